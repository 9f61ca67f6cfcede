"""get_kline_serial, get_tick_serial and is_changing, mostly over a short backtest."""

import datetime as dt

import numpy as np
import pandas
import pytest

import lumora2
from live_helpers import follow_account_changes
from lumora2 import BacktestFinished, LumApi, LumBacktest

SYMBOL = "SHFE.cu2105"
KLINE_COLUMNS = ["id", "datetime", "open", "high", "low", "close", "volume", "open_oi",
                 "close_oi", "duration"]
TICK_COLUMNS = (["id", "datetime", "trading_day", "last_price", "average", "highest", "lowest"]
                + [f"{side}_{what}{level}" for side in ("ask", "bid") for level in range(1, 6)
                   for what in ("price", "volume")]
                + ["volume", "amount", "open_interest"])


def china(*fields):
    """A naive local datetime (what LumBacktest reads) of a China-time instant."""
    moment = dt.datetime(*fields, tzinfo=dt.timezone(dt.timedelta(hours=8)))
    return dt.datetime.fromtimestamp(moment.timestamp())


def address(frame):
    return frame.to_numpy().__array_interface__["data"][0]


@pytest.fixture
def backtest_api(lum_user):
    api = LumApi(auth=lum_user, disable_print=True,
                 backtest=LumBacktest(china(2021, 3, 1, 9, 30), china(2021, 3, 1, 11, 0)))
    yield api
    api.close()


@pytest.fixture
def live_api(lum_user):
    api = LumApi(auth=lum_user, disable_print=True)
    yield api
    api.close()


def steps(api, count):
    """Runs up to count steps; stops quietly at the end of the backtest."""
    for _ in range(count):
        try:
            api.wait_update()
        except BacktestFinished:
            return
        yield


def test_kline_frame_views_the_buffer_and_its_slices_carry_the_key(backtest_api):
    k = backtest_api.get_kline_serial(SYMBOL, 60, 200)
    assert k.shape == (200, 10)
    assert list(k.columns) == KLINE_COLUMNS
    assert type(k).__name__ == "DataFrame" and isinstance(k, pandas.DataFrame)
    assert (k._key, k._df_type) == (SYMBOL + "60", "kline")
    for part in (k["close"], k.iloc[-1], k.close):
        assert type(part).__name__ == "Series"
        assert (part._key, part._df_type) == (SYMBOL + "60", "kline")
    assert (k["id"].diff().iloc[1:] == 1).all()
    assert (k["duration"] == 60).all()

    again = backtest_api.get_kline_serial(SYMBOL, 60, 200)
    assert again is not k and again.shape == (200, 10)
    assert address(again) == address(k)
    start = address(k)
    for _ in steps(backtest_api, 50):
        pass
    assert address(k) == start and address(backtest_api.get_kline_serial(SYMBOL, 60)) == start
    assert again["id"].iloc[-1] == k["id"].iloc[-1]


def same_rows(a, b):
    """Equal values, NaN matching NaN."""
    return np.array_equal(a.to_numpy(), b.to_numpy(), equal_nan=True)


# A later request for a serial gets the length it asked for; the earlier frame
# keeps its own. Every window ends at the newest row and moves at each step.
@pytest.mark.parametrize("kind, lengths", [
    ("kline", (10, 500)),
    ("kline", (500, 10)),
    ("kline", (10, 500, 200, 10)),
    ("tick", (10, 500)),
    ("tick", (500, 10)),
])
def test_each_request_gets_the_length_it_asked_for(backtest_api, kind, lengths):
    def request(length):
        if kind == "kline":
            return backtest_api.get_kline_serial(SYMBOL, 60, length)
        return backtest_api.get_tick_serial(SYMBOL, length)

    frames = [request(length) for length in lengths]
    for _ in steps(backtest_api, 30):
        pass
    longest = max(lengths)
    for frame, length in zip(frames, lengths):
        assert len(frame) == length
        # History reaches back as far as asked: no row before the serial's start.
        assert not frame.isna().any().any(), (length, frame.head())
        assert (frame["id"].diff().iloc[1:] == 1).all()
        # The same rows as the longest window's newest ones.
        tail = frames[lengths.index(longest)].iloc[-length:]
        assert same_rows(frame, tail)
    assert request(lengths[0]) is not frames[0] and same_rows(request(lengths[0]), frames[0])


def test_rows_before_the_history_are_missing_values(backtest_api):
    # Far more days than the contract has traded: the leading rows are NaN
    # except their ids and period, so means and guards see the gap.
    daily = backtest_api.get_kline_serial(SYMBOL, 86400, 8964)
    ticks = backtest_api.get_tick_serial(SYMBOL, 10)
    values = daily.drop(columns=["id", "duration"])
    missing = values.isna().all(axis=1)
    assert 0 < missing.sum() < 8964
    assert missing.iloc[:int(missing.sum())].all() and not values[~missing].isna().any().any()
    assert (daily["duration"] == 86400).all() and (daily["id"].diff().iloc[1:] == 1).all()
    assert daily["close"].mean() == daily["close"][~missing].mean() > 1000
    assert not ticks.isna().any().any()


def test_the_longest_windows_are_accepted(backtest_api):
    kline = backtest_api.get_kline_serial(SYMBOL, 60, 8964)
    tick = backtest_api.get_tick_serial(SYMBOL, 8964)
    for _ in steps(backtest_api, 3):
        pass
    assert kline.shape == (8964, 10) and tick.shape == (8964, 30)
    assert (tick["id"].diff().iloc[1:] == 1).all()


@pytest.mark.parametrize("call, message", [
    (lambda api: api.get_kline_serial(SYMBOL, 60, 8965),
     "K 线数据序列长度 data_length=8965 超过每个序列最大支持的 8964 个数据, 请检查参数是否填写正确."),
    (lambda api: api.get_tick_serial(SYMBOL, 8965),
     "Tick 数据序列长度 data_length=8965 超过每个序列最大支持的 8964 个数据, "
     "请检查序列长度是否填写正确."),
    (lambda api: api.get_tick_serial(SYMBOL, 10**8),
     "Tick 数据序列长度 data_length=100000000 超过每个序列最大支持的 8964 个数据, "
     "请检查序列长度是否填写正确."),
    (lambda api: api.get_tick_serial(SYMBOL, -1),
     "Tick 数据序列长度 -1 错误, 请检查序列长度是否填写正确."),
    (lambda api: api.get_kline_serial(SYMBOL, 60, -5), "K 线数据序列长度错误, 请检查参数是否填写正确."),
])
def test_window_lengths_are_bounded(backtest_api, call, message):
    with pytest.raises(Exception) as refused:
        call(backtest_api)
    assert str(refused.value) == message


def test_kline_frame_moves_one_row_at_each_bar_and_agrees_with_the_quote(backtest_api):
    quote = backtest_api.get_quote(SYMBOL)
    k = backtest_api.get_kline_serial(SYMBOL, 60, 200)
    last = k.iloc[-1]
    close = k["close"].to_numpy()
    bars = 0
    last_id, last_start = k["id"].iloc[-1], k["datetime"].iloc[-1]
    for _ in steps(backtest_api, 3000):
        new_id, new_start = k["id"].iloc[-1], k["datetime"].iloc[-1]
        moved = new_start != last_start
        assert new_id == last_id + (1 if moved else 0)
        assert backtest_api.is_changing(k.iloc[-1], "datetime") == moved
        assert backtest_api.is_changing(k, "datetime") == moved
        assert backtest_api.is_changing(last, "id") == moved
        if moved:
            assert backtest_api.is_changing(k) and backtest_api.is_changing(k, ["close"])
            bars += 1
        assert k["close"].iloc[-1] == quote.last_price
        # A column taken once as a numpy array views the frame's buffer: it moves too.
        assert close[-1] == quote.last_price
        assert np.array_equal(close, k["close"].to_numpy(), equal_nan=True)
        last_id, last_start = new_id, new_start
    assert bars > 30


def test_tick_frame_moves_at_every_tick(backtest_api):
    t = backtest_api.get_tick_serial(SYMBOL, 200)
    assert t.shape == (200, 30)
    assert list(t.columns) == TICK_COLUMNS
    assert (t._key, t._df_type) == (SYMBOL, "tick")
    assert (t["ask_price1"]._key, t.iloc[0]._df_type) == (SYMBOL, "tick")
    quote = backtest_api.get_quote(SYMBOL)
    start = address(t)
    moves = 0
    last_id = t["id"].iloc[-1]
    for _ in steps(backtest_api, 500):
        new_id = t["id"].iloc[-1]
        assert backtest_api.is_changing(t) == (new_id != last_id)
        assert backtest_api.is_changing(t["last_price"], "anything") == (new_id != last_id)
        if new_id != last_id:
            assert new_id == last_id + 1
            assert t["last_price"].iloc[-1] == quote.last_price
            assert t["id"].iloc[-2] == last_id
            moves += 1
        last_id = new_id
    assert moves > 100
    assert address(t) == start


@pytest.mark.parametrize("duration", [1, 86400, 172800])
def test_accepted_periods(live_api, duration):
    symbol = live_api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
    k = live_api.get_kline_serial(symbol, duration, 10)
    assert k._key == symbol + str(duration)
    assert k["duration"].iloc[-1] == duration and k["close"].iloc[-1] > 0


@pytest.mark.parametrize("call, message", [
    (lambda api, s: api.get_kline_serial(s, 0), "K 线数据周期 0 错误, 请检查参数是否填写正确."),
    (lambda api, s: api.get_kline_serial(s, -60), "K 线数据周期 -60 错误, 请检查参数是否填写正确."),
    (lambda api, s: api.get_kline_serial(s, 86401),
     "K 线数据周期 86401 错误, 请检查参数是否填写正确."),
    (lambda api, s: api.get_kline_serial(s, 90000),
     "K 线数据周期 90000 错误, 请检查参数是否填写正确."),
    (lambda api, s: api.get_kline_serial(s, 60, 0), "K 线数据序列长度错误, 请检查参数是否填写正确."),
    (lambda api, s: api.get_tick_serial(s, 0),
     "Tick 数据序列长度 0 错误, 请检查序列长度是否填写正确."),
    (lambda api, s: api.get_kline_serial(), "合约代码  不存在, 请检查合约代码是否填写正确."),
])
def test_refused_requests_raise_and_leave_the_api_open(live_api, call, message):
    symbol = live_api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
    with pytest.raises(RuntimeError) as refused:
        call(live_api, symbol)
    assert str(refused.value) == message
    assert len(live_api.get_kline_serial(symbol, 60, 3)) == 3


def test_receiver_must_be_a_lumapi(live_api):
    with pytest.raises(RuntimeError):
        LumApi.get_tick_serial(5, SYMBOL)


def test_change_test_of_quotes_orders_and_positions(backtest_api):
    api = backtest_api
    quote = api.get_quote(SYMBOL)
    for _ in steps(api, 5):
        pass
    order = api.insert_order(SYMBOL, "BUY", "OPEN", 1, limit_price=quote.ask_price1 + 100)
    position = api.get_position(SYMBOL)
    seen = {"quote": False, "order": False, "position": False}
    for _ in steps(api, 200):
        if api.is_changing(quote, "last_price"):
            assert quote._get_last_price(True) != quote._get_last_price(False)
            assert api.is_changing(quote) and api.is_changing(quote, ["volume", "last_price"])
            seen["quote"] = True
        seen["order"] |= api.is_changing(order)
        if api.is_changing(position, ["pos_long", "pos"]):
            assert position.pos == 1
            seen["position"] = True
    assert seen == {"quote": True, "order": True, "position": True}
    assert api.is_changing(quote, []) is False


def test_change_test_of_the_account(backtest_api):
    api = backtest_api
    account = api.get_account()
    quote = api.get_quote(SYMBOL)
    for _ in steps(api, 5):
        pass
    assert api.is_changing(account) is False
    api.insert_order(SYMBOL, "BUY", "OPEN", 2, limit_price=quote.ask_price1 + 100)
    [counts] = follow_account_changes(api, [account], steps(api, 400))
    assert counts["balance"] > 20 and counts["margin"] >= 1 and counts["commission"] >= 1


def test_change_test_refuses_a_field_the_object_has_not(backtest_api):
    """A misspelt field would otherwise answer False for good; the text shows it cut, and names
    no internal getter."""
    api = backtest_api
    quote, klines = api.get_quote(SYMBOL), api.get_kline_serial(SYMBOL, 60, 10)
    long_name = "lastprice" + "x" * 100
    for obj, known, field, owner in [(quote, "volume", long_name, "Quote"),
                                     (klines, "volume", "closed", "DataFrame"),
                                     (klines.close, "volume", "closed", "Series"),
                                     (api.get_account(), "balance", "balanse", "Account")]:
        for fields in (field, [known, field]):
            with pytest.raises(AttributeError) as refused:
                api.is_changing(obj, fields)
            assert str(refused.value) == f"{owner} 没有字段 {field[:40]}{'...' * (len(field) > 40)}."
    for _ in steps(api, 3):
        assert api.is_changing(klines, "id") in (True, False)


def test_change_test_of_the_other_objects(backtest_api, lum_user):
    api = backtest_api
    account = api.get_account()
    with pytest.raises(RuntimeError, match="^当前数据结构暂不支持 ischanging 用法.$"):
        api.is_changing(object())
    assert api.is_changing(api.get_trade(), "anything") is False
    # Objects this API keeps no view for have not changed for it.
    assert api.is_changing(lumora2.Orders()) is False
    frame = pandas.DataFrame({"a": [1.0]})
    frame._key, frame._df_type = "nothing60", "kline"
    assert api.is_changing(frame) is False and api.is_changing(frame, "close") is False
    frame._df_type = "tick"
    assert api.is_changing(frame) is False
    with pytest.raises(TypeError):
        api.is_changing(account, ("balance",))
    with pytest.raises(TypeError):
        api.is_changing(obj=account)


def test_registrations():
    kline = LumApi.get_kline_serial.__doc__
    assert kline.startswith("get_kline_serial(self: object, symbol: str = '', duration_seconds: ")
    assert "\n      获取指定时间段内的 K 线序列.\n" in kline
    tick = LumApi.get_tick_serial.__doc__
    assert tick.startswith("get_tick_serial(self: object, symbol: str = '', data_length: ")
    assert "\n      获取tick序列数据\n" in tick
    changing = LumApi.is_changing.__doc__
    assert "1. is_changing(self: lumora2.LumApi, arg0: object, arg1: str) -> bool" in changing
    assert "2. is_changing(self: lumora2.LumApi, arg0: object, arg1: list) -> bool" in changing
    assert "3. is_changing(self: lumora2.LumApi, arg0: object) -> bool" in changing
    assert changing.count("判定 obj 最近是否有更新") == 1


def test_without_pandas_the_module_loads_and_a_serial_raises_the_import_error(lum_user,
                                                                             run_python):
    """pandas is imported with the module, but a script that makes no serial needs none: the
    serial raises the import error, and the API object stays open."""
    done = run_python(f"""
        import sys

        class NoPandas:
            def find_spec(self, name, path=None, target=None):
                if name == "pandas":
                    raise ModuleNotFoundError("No module named 'pandas'", name="pandas")

        sys.meta_path.insert(0, NoPandas())
        import lumora2
        api = lumora2.LumApi(auth={lum_user!r}, disable_print=True)
        symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
        for make in (lambda: api.get_kline_serial(symbol, 60, 5),
                     lambda: api.get_tick_serial(symbol, 5)):
            try:
                make()
            except ModuleNotFoundError as refused:
                print(">", refused)
        print(">", api.get_quote(symbol).last_price > 0)
        api.close()
    """)
    shown = [line for line in done.stdout.splitlines() if line.startswith(">")]
    assert shown == [">" + " No module named 'pandas'"] * 2 + ["> True"], done.stderr[-2000:]
