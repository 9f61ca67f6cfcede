import datetime as dt
import json
import math
import os
import subprocess
import sys

import pytest

import lumora2
from china_time import BOUND_SOURCE, CHINA
from lumora2 import BacktestFinished, LumApi, LumBacktest

def test_backtest_finished_is_a_plain_exception():
    assert issubclass(BacktestFinished, Exception)
    assert BacktestFinished.__module__ == "lumora2"
    assert lumora2.BacktestFinished is BacktestFinished


def test_lumbacktest_signature_and_docstring():
    doc = LumBacktest.__init__.__doc__
    assert doc.splitlines()[0] == (
        "__init__(self: lumora2.LumBacktest, start_dt: datetime.datetime, "
        "end_dt: datetime.datetime) -> None")
    assert ("\n \n      律摩2 回测类\n\n      将该类传入 LumApi 的构造函数, 则策略就会进入回测模式。\n\n"
                        "      Args:\n\n"
                        "        start_dt (datetime): 回测起始时间, 如果类型为 date 则指的是交易日, "
                        "如果为 datetime 则指的是具体时间点\n"
                        "        end_dt (datetime):   回测结束时间, 如果类型为 date 则指的是交易日, "
                        "如果为 datetime 则指的是具体时间点\n\n     ") in doc


@pytest.mark.parametrize("start, end", [
    (dt.date(2021, 1, 4), dt.date(2021, 1, 5)),
    (dt.datetime(2021, 1, 4, 9, 0, 0, 500000), dt.datetime(2021, 1, 4, 15, 0)),
    (dt.datetime(2021, 1, 4, tzinfo=dt.timezone.utc), dt.date(2021, 1, 5)),
])
def test_takes_dates_and_datetimes(start, end):
    assert isinstance(LumBacktest(start, end), LumBacktest)


@pytest.mark.parametrize("start, end", [
    ("2021-01-04", "2021-01-05"),
    (20210104, 20210105),
    (dt.date(2021, 1, 4), None),
    # A time of day alone would be one of 1 January 1970.
    (dt.time(9, 30), dt.time(15, 0)),
])
def test_other_arguments_are_a_type_error(start, end):
    with pytest.raises(TypeError):
        LumBacktest(start, end)


def run_to_the_end(api, limit=1_000_000):
    for steps in range(limit):
        api.wait_update()
    raise AssertionError(f"no end after {limit} steps")


def test_two_day_backtest_ends_with_backtest_finished(lum_user, capsys):
    api = LumApi(auth=lum_user, backtest=LumBacktest(dt.date(2021, 1, 4), dt.date(2021, 1, 5)))
    # The deadline is not looked at in backtest.
    assert api.wait_update(1.0) is True
    with pytest.raises(BacktestFinished) as finished:
        run_to_the_end(api)
    assert str(finished.value) == "回测结束!"
    # Closed by the end of the backtest.
    with pytest.raises(RuntimeError, match="LumApi 实例已关闭"):
        api.wait_update()
    api.close()
    out = capsys.readouterr().out
    assert "通知: 与交易服务器的网络连接已建立." in out


def test_except_exception_catches_the_end(lum_user):
    api = LumApi(auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 1, 4), dt.date(2021, 1, 4)))
    try:
        run_to_the_end(api)
    except Exception as e:  # noqa: BLE001 - what a script writes
        assert type(e) is BacktestFinished


def test_trading_data_stays_readable_after_the_end(lum_user):
    """After BacktestFinished the getters answer from the last records, also
    those never called before; what needs the trading library still raises."""
    api = LumApi(auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 3, 1), dt.date(2021, 3, 1)))
    symbol = "SHFE.cu2104"
    q = api.get_quote(symbol)
    order = None
    with pytest.raises(BacktestFinished):
        for _ in range(1_000_000):
            if order is None and q.ask_price1 == q.ask_price1:  # not NaN: the market is open
                order = api.insert_order(symbol, "BUY", "OPEN", 2, limit_price=q.ask_price1 + 100)
            api.wait_update()
    assert order is not None and order.status == "FINISHED"

    trades = api.get_trade()
    assert sum(t.volume for t in trades.values()) == 2
    trade_id = next(iter(trades.values())).trade_id
    assert api.get_trade(trade_id).order_id == order.order_id
    assert list(api.get_order()) == [order.order_id]
    assert api.get_order(order.order_id).volume_left == 0
    assert api.get_position(symbol).pos_long == 2
    assert symbol in api.get_position()
    account = api.get_account()
    assert account.balance > 0 and account.margin > 0
    # A symbol never seen: the empty default position, left out of the records.
    never = api.get_position("SHFE.zn2104")
    assert (never.exchange_id, never.instrument_id, never.pos) == ("SHFE", "zn2104", 0)
    assert "SHFE.zn2104" not in api.get_position()

    for needs_library in (lambda: api.wait_update(),
                          lambda: api.insert_order(symbol, "SELL", "CLOSE", 2, limit_price=1.0),
                          lambda: api.get_quote("SHFE.zn2104"),
                          lambda: api.cancel_order(order)):
        with pytest.raises(RuntimeError, match="LumApi 实例已关闭"):
            needs_library()


def test_trading_data_stays_readable_after_close(lum_user):
    api = LumApi(auth=lum_user, disable_print=True)
    balance = api.get_account().balance
    api.close()
    assert api.get_account().balance == balance
    assert len(api.get_order()) == 0 and len(api.get_trade()) == 0
    assert api.get_order("nope") is None and api.get_trade("nope") is None
    assert api.get_position("SHFE.cu2104").pos == 0


SPAN_SCRIPT = """
import datetime as dt, json, sys
from lumora2 import BacktestFinished, LumApi, LumBacktest

def span(start, end):
    api = LumApi(auth=sys.argv[1], disable_print=True, backtest=LumBacktest(start, end))
    q = api.get_quote("SHFE.cu2104")
    seen = []
    try:
        while True:
            api.wait_update()
            if api.is_changing(q, "datetime"):
                seen.append(q.datetime)
    except BacktestFinished:
        return [seen[0], seen[-1]] if seen else None

print(json.dumps([span(dt.date(2021, 3, 1), dt.date(2021, 3, 1)),
                  span(dt.date(2021, 3, 1), dt.date(2021, 3, 5))]))
"""


# Dates arrive as local midnight of the machine's time zone: the same trading
# days whatever that zone is.
@pytest.mark.parametrize("tz", ["UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0"])
def test_dates_cover_exactly_their_trading_days(tz, lum_user, tmp_path):
    script = tmp_path / "span.py"
    script.write_text(SPAN_SCRIPT)
    env = dict(os.environ, TZ=tz)
    done = subprocess.run([sys.executable, str(script), lum_user], env=env, text=True,
                          capture_output=True, timeout=600)
    assert done.returncode == 0, done.stderr
    one_day, five_days = json.loads(done.stdout.splitlines()[-1])
    # Monday's trading day opens with Friday's night session and ends with its
    # own day session; the quote's last tick is half a second before 15:00.
    assert one_day == ["2021-02-26 21:00:00.000000", "2021-03-01 14:59:59.500000"], one_day
    assert five_days == ["2021-02-26 21:00:00.000000", "2021-03-05 14:59:59.500000"], five_days


BOUNDS_SCRIPT = """
import datetime as dt, json, sys
from lumora2 import BacktestFinished, LumApi, LumBacktest

def bound(text):
    return (dt.date if len(text) == 10 else dt.datetime).fromisoformat(text)

api = LumApi(auth=sys.argv[1], disable_print=True,
             backtest=LumBacktest(bound(sys.argv[2]), bound(sys.argv[3])))
q = api.get_quote(sys.argv[4])
bars = api.get_kline_serial(sys.argv[4], 300)
seen, new_bars = [], []
try:
    while True:
        api.wait_update()
        if api.is_changing(q, "datetime"):
            seen.append([q.datetime, q.last_price])
        if api.is_changing(bars.iloc[-1], "datetime"):
            new_bars.append(int(bars.iloc[-1].datetime))
except BacktestFinished:
    pass
print(json.dumps([seen[0], seen[-1], new_bars[0]]))
"""


def china_text(ns):
    return dt.datetime.fromtimestamp(ns / 1e9, CHINA).strftime("%Y-%m-%d %H:%M")


# A window is [start, end): the event at the start is the script's first step (with a 5-minute
# serial the clock steps at its bars), nothing at the end is. A date is a whole trading day by its
# type, whatever the zone (Cairo skips 2023-04-28's midnight); a datetime, at 00:00 too, is that
# instant, not its date.
@pytest.mark.parametrize("tz, start, end, symbol, first, last, first_bar", [
    ("Asia/Shanghai", "2021-11-04T09:00", "2021-11-04T09:10", "SHFE.au2112",
     ["2021-11-04 09:00:00.000000", 359.1], "2021-11-04 09:05", "2021-11-04 09:00"),
    ("Asia/Shanghai", "2021-11-03T21:00", "2021-11-03T21:10", "SHFE.au2112",
     "2021-11-03 21:00", "2021-11-03 21:05", "2021-11-03 21:00"),
    # Tuesday 00:00 to 01:00 is Monday's night session.
    ("Asia/Shanghai", "2021-03-02T00:30", "2021-03-02", "SHFE.cu2104",
     "2021-03-02 00:30", "2021-03-02 14:59", "2021-03-02 00:30"),
    ("Asia/Shanghai", "2021-03-02T00:00:01", "2021-03-02T00:30", "SHFE.cu2104",
     "2021-03-02 00:05", "2021-03-02 00:25", "2021-03-02 00:05"),
    ("Asia/Shanghai", "2021-03-02T00:00", "2021-03-02T00:30", "SHFE.cu2104",
     "2021-03-02 00:00", "2021-03-02 00:25", "2021-03-02 00:00"),
    ("Africa/Cairo", "2023-04-28", "2023-04-28", "SHFE.cu2306",
     "2023-04-27 21:00", "2023-04-28 14:59", "2023-04-27 21:00"),
    ("Africa/Cairo", "2023-04-27", "2023-04-28", "SHFE.cu2306",
     "2023-04-26 21:00", "2023-04-28 14:59", "2023-04-26 21:00"),
])
def test_a_window_runs_from_its_start_up_to_its_end(lum_user, tmp_path, tz, start, end, symbol,
                                                    first, last, first_bar):
    script = tmp_path / "bounds.py"
    script.write_text(BOUNDS_SCRIPT)
    done = subprocess.run([sys.executable, str(script), lum_user, start, end, symbol],
                          env=dict(os.environ, TZ=tz), text=True, capture_output=True,
                          timeout=600)
    assert done.returncode == 0, done.stderr
    got_first, got_last, got_bar = json.loads(done.stdout.splitlines()[-1])
    if isinstance(first, list):
        assert got_first == first
    else:
        assert got_first[0][:16] == first, got_first
    assert got_last[0][:16] == last, got_last
    assert china_text(got_bar) == first_bar


def test_a_resting_order_is_not_filled_at_the_end(lum_user, run_python):
    # SHFE.au2112's bid is 359.46 at 09:01 and 359.56 at 09:02: a sell at 359.5 rests, and the
    # 09:02 quote, at the end, never reaches it.
    done = run_python(f"""
        import datetime as dt
        from lumora2 import BacktestFinished, LumApi, LumBacktest
        api = LumApi(auth="{lum_user}", disable_print=True, backtest=LumBacktest(
            dt.datetime(2021, 11, 4, 9, 0), dt.datetime(2021, 11, 4, 9, 2)))
        q = api.get_quote("SHFE.au2112")
        seen, order = [], None
        try:
            while True:
                api.wait_update()
                seen.append(q.datetime[11:16])
                if order is None:
                    order = api.insert_order("SHFE.au2112", "SELL", "OPEN", 1, 359.5)
        except BacktestFinished:
            print(seen, order.volume_left, order.last_msg)
    """, TZ="Asia/Shanghai")
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[-1] == "['09:00', '09:01'] 1 已撤单: 回测结束"


CLOSE_SCRIPT = BOUND_SOURCE + """
import datetime as dt, json, sys
from lumora2 import BacktestFinished, LumApi, LumBacktest

def run(symbol, at, direction, price, start, end):
    api = LumApi(auth=sys.argv[1], disable_print=True,
                 backtest=LumBacktest(bound(start), bound(end)))
    # The crude oil contract trades on after the other one has closed: its quote tells the clock.
    clock, q = api.get_quote("INE.sc2112"), api.get_quote(symbol)
    order = shown = None
    try:
        while True:
            api.wait_update()
            if order is None and clock.datetime >= at:
                shown = [clock.datetime, q.datetime, q.bid_price1, q.ask_price1]
                limit = {"lower_limit": q.lower_limit, "below_ask": q.ask_price1 - 2 * q.price_tick}
                order = api.insert_order(symbol, direction, "OPEN", 1, limit[price])
    except BacktestFinished:
        pass
    trade = next(iter(api.get_trade().values()))
    return [shown, order.limit_price,
            dt.datetime.fromtimestamp(trade.trade_date_time / 1e9, CHINA).isoformat(), trade.price]

print(json.dumps([run(*case) for case in json.loads(sys.argv[2])]))
"""


@pytest.mark.parametrize("tz", ["Asia/Shanghai", "UTC"])
@pytest.mark.parametrize("start, end", [("2021-11-03T21:00", "2021-11-04T09:01"),
                                        ("2021-11-04", "2021-11-04")])
@pytest.mark.parametrize("symbol, closing, close, later, opens", [
    ("SHFE.cu2112", "2021-11-04 00:59:59.5", "2021-11-04 01:00:00", "2021-11-04 01:01:00",
     "2021-11-04T09:00:00+08:00"),
    ("DCE.i2201", "2021-11-03 22:59:59.5", "2021-11-03 23:00:00", "2021-11-03 23:01:00",
     "2021-11-04T09:00:00+08:00"),
])
@pytest.mark.parametrize("direction, price", [
    ("SELL", "lower_limit"),  # reaches any bid
    ("BUY", "below_ask"),  # short of the closing ask, reached by the opening one
])
def test_an_order_at_its_contracts_close_meets_the_book_at_the_next_open(
        lum_user, tz, start, end, symbol, closing, close, later, opens, direction, price):
    # The closing quote has its own step, while the contract trades: an order placed there
    # fills against it at once. From the close on the contract does not trade: an order placed
    # at the close, as one placed a minute later, first meets the book at the next open and
    # fills at its opposite price.
    cases = [[symbol, at, direction, price, start, end] for at in (closing, close, later)]
    done = subprocess.run([sys.executable, "-c", CLOSE_SCRIPT, lum_user, json.dumps(cases)],
                          env=dict(os.environ, TZ=tz), text=True, capture_output=True,
                          timeout=600)
    assert done.returncode == 0, done.stderr
    at_closing, at_close, at_later = json.loads(done.stdout.splitlines()[-1])
    shown, _, traded_at, traded_price = at_closing
    assert shown[0][:21] == shown[1][:21] == closing, at_closing
    if direction == "SELL":
        assert (traded_at[:21], traded_price) == (closing.replace(" ", "T"), shown[2])
    assert at_close[0][0][:19] == close and at_close[0][1][:21] == closing, at_close
    assert at_close[1:] == at_later[1:], (at_close, at_later)
    assert at_close[2] == opens, at_close
    # Filled at the opening price, not resting at its limit from the close.
    assert at_close[3] != at_close[1], at_close


def test_a_contract_alone_has_a_step_at_its_closing_quote_and_one_at_its_close(lum_user):
    # Followed alone, copper's night session ends with two steps: its closing quote, and its
    # close, where the script sees (by its orders' times here) that the clock is past it.
    api = LumApi(auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 11, 4), dt.date(2021, 11, 4)))
    q = api.get_quote("SHFE.cu2112")
    orders = []
    with pytest.raises(BacktestFinished):
        while True:
            api.wait_update()
            if q.datetime == "2021-11-04 00:59:59.500000" and len(orders) < 4:
                orders.append(api.insert_order("SHFE.cu2112", "BUY", "OPEN", 1, q.lower_limit))
    placed = {dt.datetime.fromtimestamp(o.insert_date_time / 1e9, CHINA).strftime("%H:%M:%S.%f")
              for o in orders}
    assert placed == {"00:59:59.500000", "01:00:00.000000"}, placed


SPLIT_SCRIPT = BOUND_SOURCE + """
import datetime as dt, json, sys
from lumora2 import BacktestFinished, LumApi, LumBacktest

def arrivals(start, end, ticks):
    # The quotes each step brings, after what the script read before its first step.
    api = LumApi(auth=sys.argv[1], disable_print=True,
                 backtest=LumBacktest(bound(start), bound(end)))
    q = api.get_quote("DCE.m2201")
    if ticks:
        api.get_tick_serial("DCE.m2201", 10)
    seen, last = [], q.datetime
    try:
        while True:
            api.wait_update()
            if q.datetime != last:
                seen.append(q.datetime)
            last = q.datetime
    except BacktestFinished:
        pass
    return seen

start, split, end, ticks = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] == "ticks"
print(json.dumps([arrivals(start, split, ticks), arrivals(split, end, ticks)]))
"""


@pytest.mark.parametrize("tz", ["Asia/Shanghai", "UTC"])
@pytest.mark.parametrize("start, end", [("2021-12-06T14:58", "2021-12-06T16:30"),
                                        ("2021-12-06", "2021-12-06")])
@pytest.mark.parametrize("split, in_first", [
    ("2021-12-06T14:59:59.500", False),
    ("2021-12-06T14:59:59.700", True),
    ("2021-12-06T15:00", True),
])
@pytest.mark.parametrize("mode", ["quotes", "ticks"])
def test_a_split_window_has_the_closing_quote_in_one_half(lum_user, tz, start, end, split,
                                                          in_first, mode):
    # The closing quote is stamped 14:59:59.5: a window ending after that instant has it, one
    # starting after it has read it before its first step; never both, never neither.
    done = subprocess.run([sys.executable, "-c", SPLIT_SCRIPT, lum_user, start, split, end, mode],
                          env=dict(os.environ, TZ=tz), text=True, capture_output=True,
                          timeout=600)
    assert done.returncode == 0, done.stderr
    first, second = json.loads(done.stdout.splitlines()[-1])
    closing = "2021-12-06 14:59:59.500000"
    assert (closing in first, closing in second) == (in_first, not in_first), (first, second)
    assert first and first[-1] < split.replace("T", " "), first


def test_orders_at_the_shown_opposite_price_fill_in_the_next_step(lum_user):
    api = LumApi(auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 3, 1), dt.date(2021, 3, 2)))
    symbol = "SHFE.cu2104"
    q = api.get_quote(symbol)
    placed, missed = 0, []
    with pytest.raises(BacktestFinished):
        for step in range(1_000_000):
            api.wait_update()
            if q.ask_price1 != q.ask_price1 or not api.is_changing(q, "datetime") or step % 5:
                continue  # closed (a close brings no quote of its own), or not this step
            # Alternately a buy at the ask and a sell at the bid.
            shown = (q.datetime, q.ask_price1, q.bid_price1)
            buy = placed % 2 == 0
            order = api.insert_order(symbol, "BUY" if buy else "SELL", "OPEN", 1,
                                     limit_price=q.ask_price1 if buy else q.bid_price1)
            placed += 1
            api.wait_update()
            if order.status != "FINISHED" or order.volume_left != 0:
                missed.append((shown, order.last_msg))
    assert placed > 100
    assert not missed, missed[:5]


def test_a_price_a_float_step_off_the_tick_is_the_tick_price(lum_user):
    # round(p / tick) * tick often lands a float step beside the grid (478.90000000000003):
    # such an order is the order at the grid price, as it matches, rests and fills.
    api = LumApi(auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 11, 1), dt.date(2021, 11, 1)))
    symbol = "INE.sc2201"
    q = api.get_quote(symbol)
    pairs = []
    with pytest.raises(BacktestFinished):
        for step in range(1_000_000):
            api.wait_update()
            if q.bid_price1 != q.bid_price1 or step % 7 or len(pairs) >= 40:
                continue
            # At the opposite price, and a float step away on the side that would not reach it.
            for direction, price, away in (("SELL", q.bid_price1, math.inf),
                                           ("BUY", q.ask_price1, 0.0)):
                off = math.nextafter(price, away)
                assert off != price
                pairs.append((api.insert_order(symbol, direction, "OPEN", 1, price),
                              api.insert_order(symbol, direction, "OPEN", 1, off)))
    trades = {}
    for t in api.get_trade().values():
        trades.setdefault(t.order_id, []).append(t.price)
    seen = [(o.limit_price, o.status, o.volume_left, o.last_msg, trades.get(o.order_id))
            for pair in pairs for o in pair]
    assert seen[0::2] == seen[1::2]
    assert sum(1 for s in seen if s[4]) >= 20


@pytest.mark.parametrize("price", ["ask_price1", "bid_price1"])
def test_orders_at_one_price_fill_in_the_order_they_were_placed(lum_user, price):
    # Twelve orders, so ids "10" and "11" would sort before "2" as text. At the ask they fill
    # at the next step; at the bid they rest until the ask comes down to it.
    api = LumApi(auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 3, 1), dt.date(2021, 3, 2)))
    q = api.get_quote("SHFE.cu2104")
    while q.ask_price1 != q.ask_price1:
        api.wait_update()
    limit = getattr(q, price)
    orders = [api.insert_order("SHFE.cu2104", "BUY", "OPEN", 1, limit) for _ in range(12)]
    while any(o.status == "ALIVE" for o in orders):
        api.wait_update()
    api.close()
    trades = sorted(api.get_trade().values(), key=lambda t: int(t.exchange_trade_id))
    assert [t.order_id for t in trades] == [o.order_id for o in orders]
    assert [o.order_id for o in orders] == [str(i) for i in range(12)]
    assert {t.price for t in trades} == {limit}


def test_backtest_runs_past_an_expiry_and_closes_at_the_settlement(lum_user, capsys):
    symbol = "SHFE.cu2305"  # last trading day 2023-05-15
    api = LumApi(auth=lum_user, backtest=LumBacktest(dt.date(2023, 5, 11), dt.date(2023, 6, 2)))
    q = api.get_quote(symbol)
    order = None
    with pytest.raises(BacktestFinished):
        for _ in range(1_000_000):
            api.wait_update()
            if order is None and q.ask_price1 == q.ask_price1:
                order = api.insert_order(symbol, "BUY", "OPEN", 2, limit_price=q.ask_price1)
    out = capsys.readouterr().out
    days = [line.split("日期: ")[1][:10] for line in out.splitlines() if "日期: " in line]
    assert days[-1] == "2023-06-02", days  # to the end, not to the expiry
    assert q.expired and q.datetime.startswith("2023-05-15")
    closes = [t for t in api.get_trade().values() if t.offset == "CLOSE"]
    assert [(c.direction, c.volume) for c in closes] == [("SELL", 2)]
    close = closes[0]
    assert close.price == q.settlement
    assert lumora2_time(close.trade_date_time) == "2023-05-15 16:00:00"
    closing_order = api.get_order(close.order_id)
    assert closing_order.last_msg == "合约到期, 按结算价平仓"
    assert "信息:合约到期, 按结算价平仓" in out
    position = api.get_position(symbol)
    assert (position.pos_long, position.margin) == (0, 0)
    assert api.get_account().margin == 0


def test_the_serials_of_an_expired_contract_end_with_its_last_tick(lum_user):
    symbol = "SHFE.cu2305"  # last trading day 2023-05-15, last tick 14:59:59.5
    api = LumApi(auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2023, 5, 12), dt.date(2023, 5, 17)))
    q = api.get_quote(symbol)
    serials = {duration: api.get_kline_serial(symbol, duration, 5) for duration in (60, 3600)}
    with pytest.raises(BacktestFinished):
        while True:
            api.wait_update()
    assert q.expired and q.datetime == "2023-05-15 14:59:59.500000"
    for duration, start in ((60, "2023-05-15 14:59:00"), (3600, "2023-05-15 14:00:00")):
        last = serials[duration].iloc[-1]
        assert (lumora2_time(last["datetime"]), last["close"]) == (start, q.last_price), duration


def lumora2_time(ns):
    china = dt.timezone(dt.timedelta(hours=8))
    return dt.datetime.fromtimestamp(ns / 1e9, china).strftime("%Y-%m-%d %H:%M:%S")


def kline_run(api, symbol="SHFE.cu2105"):
    """Runs the backtest to its end; the start times of the bars it went through."""
    klines = api.get_kline_serial(symbol, 60, 10)
    starts = [klines["datetime"].iloc[-1]]
    try:
        while True:
            api.wait_update()
            if klines["datetime"].iloc[-1] != starts[-1]:
                starts.append(klines["datetime"].iloc[-1])
    except BacktestFinished:
        return starts


def reuse_after_the_end(window, auth):
    runs = []
    for _ in range(2):
        runs.append(kline_run(LumApi(auth=auth, disable_print=True, backtest=window)))
    return runs


def reuse_while_open(window, auth):
    first = LumApi(auth=auth, disable_print=True, backtest=window)
    second = LumApi(auth=auth, disable_print=True, backtest=window)
    return [kline_run(second), kline_run(first)]


# Each LumApi made with a LumBacktest runs the whole window on a clock of its
# own, whether the one before has finished or still runs (a parameter sweep).
def morning_window():
    """9:30 to 10:15 China time on 1 March 2021, as the naive local times LumBacktest reads."""
    china = dt.timezone(dt.timedelta(hours=8))
    start, end = (dt.datetime(2021, 3, 1, hour, minute, tzinfo=china) for hour, minute in
                  ((9, 30), (10, 15)))
    return LumBacktest(*(dt.datetime.fromtimestamp(t.timestamp()) for t in (start, end)))


@pytest.mark.parametrize("reuse", [reuse_after_the_end, reuse_while_open])
def test_a_lumbacktest_runs_afresh_for_each_lumapi(lum_user, reuse):
    fresh = kline_run(LumApi(auth=lum_user, disable_print=True, backtest=morning_window()))
    assert len(fresh) > 40
    for run in reuse(morning_window(), lum_user):
        assert run == fresh
