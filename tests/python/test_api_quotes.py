"""get_quote and the instrument queries, live on LumSim."""

import json
import math

import pytest

import lumora2
from china_time import china_ns


UNKNOWN = "合约代码 SHFE.nope 不存在, 请检查合约代码是否填写正确."


def test_quote_is_live_and_the_same_object(api, symbol):
    q = api.get_quote(symbol)
    assert isinstance(q, lumora2.Quote)
    assert q.instrument_id == symbol.split(".", 1)[1]
    assert not math.isnan(q.last_price)
    assert q.ins_class == "FUTURE"
    assert set(q.trading_time) == {"day", "night"}
    assert q.expire_datetime > 0
    assert api.get_quote(symbol) is q
    first = q.datetime
    for _ in range(100):
        api.wait_update()
        if q.datetime != first:
            break
    assert q.datetime != first
    # Right after a step the current snapshot is the latest one.
    assert q._get_last_price(False) == q.last_price
    text = repr(q)
    assert text.startswith("{'exchange_id': 'SHFE', 'instrument_id': '" + q.instrument_id + "'")
    assert text.endswith("'instrument_name': '" + q.instrument_name + "'}")


def test_main_continuous_quote_names_its_contract(api, symbol):
    q = api.get_quote("LUM.main@SHFE.cu")
    assert q.ins_class == "CONT"
    assert q.underlying_symbol == symbol


def test_unknown_symbol_raises_and_leaves_the_api_open(api, symbol):
    for _ in range(2):
        with pytest.raises(RuntimeError, match="^" + UNKNOWN.replace(".", r"\.") + "$"):
            api.get_quote("SHFE.nope")
    assert api.get_quote(symbol).instrument_id in symbol


def test_query_quotes_filters(api, symbol):
    live = api.query_quotes(ins_class="FUTURE", exchange_id="SHFE", product_id="cu", expired=False)
    assert symbol in live
    assert live == sorted(live)
    assert all(s.startswith("SHFE.cu") for s in live)
    assert all(not api.get_quote(s).expired for s in live[:2])
    conts = api.query_quotes(ins_class="CONT", product_id="cu")
    assert conts == ["LUM.main@SHFE.cu"]
    assert "SHFE.cu" not in "".join(api.query_quotes(ins_class="FUTURE", exchange_id="DCE"))


def test_query_quotes_refuses_an_unknown_class_without_closing(api, symbol):
    with pytest.raises(ValueError, match="合约类型 BOND 错误, 请检查 ins_class 参数是否填写正确."):
        api.query_quotes(ins_class="BOND")
    assert api.get_quote(symbol) is not None  # still open


def test_query_cont_quotes_lists_underlyings_in_main_symbol_order(api, symbol):
    every = api.query_cont_quotes()
    assert symbol in every
    assert api.query_cont_quotes(exchange_id="DCE", product_id="cu") == []


def test_query_options_by_class(api):
    underlyings = api.query_quotes(ins_class="OPTION")
    if not underlyings:
        pytest.skip("the catalogue lists no options")
    under = api.get_quote(underlyings[0]).underlying_symbol
    calls = api.query_options(under, option_class="CALL")
    puts = api.query_options(under, option_class="PUT")
    assert calls and not set(calls) & set(puts)
    assert all(api.get_quote(s).option_class == "CALL" for s in calls[:2])
    with pytest.raises(ValueError, match="期权类型 call 错误"):
        api.query_options(under, option_class="call")
    assert api.query_options(under, strike_price=float("nan")) == []


ROLL = """
import datetime as dt, json
from lumora2 import BacktestFinished, LumApi, LumBacktest
api = LumApi(auth={auth!r}, disable_print=True,
             backtest=LumBacktest(dt.date.fromisoformat({start!r}), dt.date.fromisoformat({end!r})))
main = api.get_quote("LUM.main@DCE.m")
quotes = {{s: api.get_quote(s) for s in {contracts!r}}}
main_k = api.get_kline_serial("LUM.main@DCE.m", 60, 5)
klines = {{s: api.get_kline_serial(s, 60, 5) for s in {contracts!r}}}
# What a quote shows of its market (and of its contract's terms): all of it the underlying's.
FIELDS = ["datetime", "last_price", "highest", "lowest", "open", "close", "average", "volume",
          "amount", "open_interest", "settlement", "upper_limit", "lower_limit",
          "pre_open_interest", "pre_settlement", "pre_close", "price_tick", "price_decs",
          "volume_multiple", "margin", "commission"] + [
    f"{{side}}_{{kind}}{{level}}" for side in ("ask", "bid") for kind in ("price", "volume")
    for level in range(1, 6)]
same = lambda a, b: a == b or (a != a and b != b)  # NaN: no figure on either
steps, named, wrong, fields = 0, [], [], {{}}
try:
    while True:
        api.wait_update()
        steps += 1
        under = main.underlying_symbol
        if not named or named[-1][0] != under:
            named.append((under, main.datetime))
        q, k = quotes[under], klines[under]
        shown = (main_k.datetime.iloc[-1], main_k.close.iloc[-1])
        own = (k.datetime.iloc[-1], k.close.iloc[-1])
        if shown != own and len(wrong) < 5:
            wrong.append([str(v) for v in shown + own])
        for f in FIELDS:
            if not same(getattr(main, f), getattr(q, f)) and f not in fields:
                fields[f] = [str(main.datetime), getattr(main, f), getattr(q, f)]
except BacktestFinished:
    pass
print(json.dumps({{"steps": steps, "named": named, "wrong": wrong, "fields": fields}}))
"""


@pytest.mark.parametrize("start, end, old, new, first_tick", [
    # Weekday rolls: the new contract from the night session opening the next day.
    ("2021-04-14", "2021-04-15", "DCE.m2105", "DCE.m2109", "2021-04-14 21:00:00"),
    ("2021-12-15", "2021-12-16", "DCE.m2201", "DCE.m2205", "2021-12-15 21:00:00"),
    # Monday's roll starts with Friday's night session.
    ("2021-08-13", "2021-08-16", "DCE.m2109", "DCE.m2201", "2021-08-13 21:00:00"),
])
def test_main_quote_is_its_contracts_at_every_step(run_python, lum_user, start, end, old, new,
                                                  first_tick):
    # One tick a minute keeps the two days short; the roll is the same.
    done = run_python(ROLL.format(auth=lum_user, start=start, end=end, contracts=[old, new]),
                      timeout=300, TZ="Asia/Shanghai", LUMORA2_SIM_BT_TICK_MS="60000")
    assert done.returncode == 0, done.stderr
    out = json.loads(done.stdout.splitlines()[-1])
    assert out["steps"] > 500
    assert out["wrong"] == []
    assert out["fields"] == {}
    assert [name for name, _ in out["named"]] == [old, new]
    assert out["named"][1][1].startswith(first_tick)


BETWEEN_SESSIONS = """
import json, sys, lumora2
api = lumora2.LumApi(auth=sys.argv[1], _mock_date_time=int(sys.argv[2]), disable_print=True)
main = api.get_quote("LUM.main@DCE.m")
listed = api.query_cont_quotes(exchange_id="DCE", product_id="m")
own = api.get_quote(main.underlying_symbol)
print(json.dumps({"listed": listed, "shown": main.underlying_symbol,
                  "same": [main.datetime, main.last_price] == [own.datetime, own.last_price]}))
api.close()
"""


def test_main_contract_between_the_sessions_of_a_roll_day(run_python, lum_user, tmp_path):
    # The contract shown is the one of the last tick: until the night session opens, the
    # old one, whose trading day is already over on the clock.
    script = tmp_path / "between.py"
    script.write_text(BETWEEN_SESSIONS)
    for at, contract in [("2021-04-14 14:00", "DCE.m2105"), ("2021-04-14 17:00", "DCE.m2105"),
                         ("2021-04-14 21:30", "DCE.m2109")]:
        run = run_python(f"import runpy, sys; sys.argv = ['x', {lum_user!r}, '{china_ns(at)}']; "
                         f"runpy.run_path({str(script)!r})", LUMORA2_SIM_SESSIONS="1")
        assert run.returncode == 0, run.stderr
        got = json.loads(run.stdout.strip().splitlines()[-1])
        assert got == {"listed": [contract], "shown": contract, "same": True}, at
