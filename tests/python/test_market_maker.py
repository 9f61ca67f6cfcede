"""LumMarketMaker: quoting, its status texts, cancel, and set_market_maker's parameters."""

import collections
import datetime as dt
import json
import re
import time

import pytest

from lumora2 import (BacktestFinished, LumApi, LumBacktest, LumMarketMaker, LumPaper, LumSim,
                     TargetPosTask)
from china_time import CHINA, china_ns
from live_helpers import wait_until

# Live steps every 20 ms: these tests wait for steps, not for time.
pytestmark = pytest.mark.usefixtures("quick_steps")

ALL_DAY = [("000000", "240000")]


@pytest.fixture
def maker(api, symbol):
    return LumMarketMaker(api, symbol)


def alive_orders(api):
    return [o for o in api.get_order().values() if o.status == "ALIVE"]


def test_quotes_both_sides_then_cancels_only_its_own(api, symbol, maker):
    q = api.get_quote(symbol)
    own = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=q.lower_limit)
    assert maker.status == "NOT_RUNNING"  # nothing to quote yet
    maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=ALL_DAY)
    assert wait_until(api, lambda: maker.status == "RUNNING"
                      and {o.direction for o in alive_orders(api) if o is not own}
                      == {"BUY", "SELL"})
    assert maker.status_msg == "运行中: 做市运行中"
    maker.cancel("停止")
    assert maker.status == "NOT_RUNNING" and maker.status_msg == "停止"
    # Only the script's own order is still alive: cancel waited for the strategy's.
    assert [o.order_id for o in alive_orders(api)] == [own.order_id]
    for _ in range(3):
        api.wait_update()
    assert [o.order_id for o in alive_orders(api)] == [own.order_id]


def test_cancel_names_the_orders_still_alive_after_30_seconds(lum_user, capsys):
    # Slow on purpose: a closed API never ends an order, so cancel waits its full time.
    api = LumApi(auth=lum_user)
    maker = LumMarketMaker(api, api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0])
    maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=ALL_DAY)
    assert wait_until(api, lambda: len(alive_orders(api)) == 2)
    ids = sorted(o.order_id for o in alive_orders(api))
    api.close()
    capsys.readouterr()
    started = time.monotonic()
    assert maker.cancel() is None
    assert 30 <= time.monotonic() - started < 60
    notice = capsys.readouterr().out.strip().split(" - ", 1)[1]
    prefix = "通知: 做市策略撤单未完成, 委托单ID:"
    assert notice.startswith(prefix)
    assert sorted(notice[len(prefix):].split(",")) == ids


def test_pauses_outside_its_time_range(api, maker):
    maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=[("000000", "000000")])
    assert wait_until(api, lambda: maker.status_msg == "暂停: 不在做市时间段内")
    assert maker.status == "PAUSE" and alive_orders(api) == []


CLOSED_MARKET = """
import json, sys, lumora2
api = lumora2.LumApi(auth=sys.argv[1], _mock_date_time=int(sys.argv[2]), disable_print=True)
maker = lumora2.LumMarketMaker(api, "DCE.m2205")
maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=[("000000", "240000")])
seen = []
for _ in range(8):
    api.wait_update(int(sys.argv[2]) / 1e9 + 0.001)
    seen.append([maker.status, maker.status_msg])
alive = [o.order_id for o in api.get_order().values() if o.status == "ALIVE"]
print(json.dumps({"seen": seen, "alive": alive}))
api.close()
"""


def test_says_it_waits_while_its_contract_does_not_trade(lum_user, run_python, tmp_path):
    # The lunch break, with trading hours kept: every quote is refused for the hours.
    script = tmp_path / "closed.py"
    script.write_text(CLOSED_MARKET)
    run = run_python(f"import runpy, sys; sys.argv = ['x', {lum_user!r}, "
                     f"'{china_ns('2021-12-14 12:00:00')}']; runpy.run_path({str(script)!r})",
                     LUMORA2_SIM_SESSIONS="1")
    assert run.returncode == 0, run.stderr
    got = json.loads(run.stdout.strip().splitlines()[-1])
    assert got["alive"] == []
    # From the first step: it never reads RUNNING on a market that is closed.
    assert got["seen"] == [["PAUSE", "暂停: 合约 DCE.m2205 当前为非交易时段, 等待开市"]] * 8, got


def test_trades_in_the_default_trading_unit_of_its_account(lum_user):
    api = LumApi(LumPaper(default_trading_unit=2), auth=lum_user, disable_print=True)
    try:
        symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
        maker = LumMarketMaker(api, symbol)
        maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=ALL_DAY)
        # Its orders show where the API's other calls without a unit look.
        assert wait_until(api, lambda: {o.direction for o in alive_orders(api)} == {"BUY", "SELL"})
        # A task of the same unit shares its position: once the task holds a lot, the maker's
        # ask closes it.
        task = TargetPosTask(api, symbol)
        task.set_target_volume(1)
        assert wait_until(api, lambda: api.get_position(symbol).pos == 1 and any(
            o.direction == "SELL" and o.offset == "CLOSETODAY" for o in alive_orders(api)),
                          steps=300)
    finally:
        api.close()


def test_cancel_without_orders_returns_at_once(maker):
    maker.cancel()
    assert maker.status == "NOT_RUNNING"


def test_two_makers_are_both_stepped(api, symbol):
    au = api.query_cont_quotes(exchange_id="SHFE", product_id="au")[0]
    makers = [LumMarketMaker(api, s) for s in (symbol, au)]
    for m in makers:
        m.set_market_maker(quote_spread=2, quote_volume=1, time_range=ALL_DAY)
    assert wait_until(api, lambda: all(m.status == "RUNNING" for m in makers))


BASE = {"quote_spread": 2, "quote_volume": 1, "time_range": ALL_DAY}
KEYS = ("quote_spread, quote_volume, quote_spread_2, quote_volume_2, min_position_volume, "
        "bid_min_volume, ask_min_volume, use_quote_command, spread_limit, price_limit, time_range, "
        "net_position_limit, close_profit_limit, move_speed_limit, pause_seconds_when_trade, "
        "run_hedge, hedge_instrument_id, hedge_order_max_price_adjust")
TIME_TEXT = ("的时间必须是 HHMMSS 形式的 6 位数字文本, 如 '091000'; 过零点的夜盘写作 '250000', "
             "最晚为 '300000', 而不是 ")


def ints(key, low, value):
    return f"做市参数 {key} 必须是 {low} 到 2147483647 之间的整数, 而不是 {value}."


def typed(key, expected, given):
    return f"做市参数 {key} 的类型必须为 {expected}, 而不是 {given}."


def required(key):
    return f"做市参数 {key} 为必填项, 首次调用 set_market_maker 时必须设置."


PAIR_TEXT = "的每个时间段必须是 (开始, 结束) 两个时间文本, 如 ('091000', '101000'), 而不是 "


def time_form(expected):
    return f"做市时间段格式错误. time_range {expected}"


def number(key, value):
    return f"做市参数 {key} 必须是不小于 0 的有限数, 而不是 {value}."


@pytest.mark.parametrize("kwargs, error, text", [
    (BASE, None, None),
    (dict(BASE, run_hedge=1, close_profit_limit=5000, hedge_instrument_id="SHFE.au2106"),
     None, None),
    (dict(BASE, run_hedge=True, hedge_instrument_id=""), None, None),  # the quoted contract
    (dict(BASE, time_range=[["091000", "101000"], ("210000", "263000")]), None, None),
    (dict(BASE, use_quote_command=False, pause_seconds_when_trade=0, spread_limit=0,
          hedge_order_max_price_adjust=-2, close_profit_limit=0.5), None, None),
    ({}, TypeError, required("quote_spread")),
    ({"quote_spread": 2, "time_range": ALL_DAY}, TypeError, required("quote_volume")),
    ({"quote_spread": 2, "quote_volume": 1}, TypeError, required("time_range")),
    (dict(BASE, bogus=3), TypeError, f"set_market_maker 没有做市参数 bogus, 可设置的参数为: {KEYS}."),
    ({"quote_sprad": 1}, TypeError, f"set_market_maker 没有做市参数 quote_sprad, 可设置的参数为: {KEYS}."),
    (dict(BASE, quote_volume=-5), ValueError, ints("quote_volume", 1, -5)),
    (dict(BASE, quote_volume=0), ValueError, ints("quote_volume", 1, 0)),
    (dict(BASE, quote_spread=2**31), ValueError, ints("quote_spread", 1, 2**31)),
    (dict(BASE, spread_limit=-1), ValueError, ints("spread_limit", 0, -1)),
    (dict(BASE, quote_spread="1"), TypeError, typed("quote_spread", "int", "str")),
    (dict(BASE, quote_spread=1.5), TypeError, typed("quote_spread", "int", "float")),
    (dict(BASE, quote_volume=True), TypeError, typed("quote_volume", "int", "bool")),
    # Every wrong time_range: the one sentence first, then what it must be and the value.
    (dict(BASE, time_range=[("25:00:00", "x")]), ValueError, time_form(TIME_TEXT + "'25:00:00'.")),
    (dict(BASE, time_range=[("091000", "096000")]), ValueError,
     time_form(TIME_TEXT + "'096000'.")),
    (dict(BASE, time_range=[("091000", "301000")]), ValueError,
     time_form(TIME_TEXT + "'301000'.")),
    # Five digits: a dropped one ("21000" for 21:00) would move the period unseen.
    (dict(BASE, time_range=[("91000", "101000")]), ValueError, time_form(TIME_TEXT + "'91000'.")),
    (dict(BASE, time_range=[("210000", "023000")]), ValueError,
     time_form("的时间段开始时间不能晚于结束时间, 过零点的夜盘写作如 ('210000', '263000'), "
               "而不是 ('210000', '023000').")),
    (dict(BASE, time_range=[]), ValueError, time_form("至少要有一个做市时间段, 而不是 [].")),
    (dict(BASE, time_range=("091000", "101000")), ValueError,
     time_form("必须是 (开始, 结束) 时间文本对的列表, 如 [('091000', '101000'), "
               "('210000', '263000')], 而不是 ('091000', '101000').")),
    (dict(BASE, time_range=[("091000",)]), ValueError, time_form(PAIR_TEXT + "('091000',).")),
    (dict(BASE, time_range=[("091000", "101000", "103000")]), ValueError,
     time_form(PAIR_TEXT + "('091000', '101000', '103000').")),
    (dict(BASE, time_range=[(91000, 101000)]), TypeError, time_form(TIME_TEXT + "91000.")),
    (dict(BASE, time_range=[1]), TypeError, time_form(PAIR_TEXT + "1.")),  # not a sequence
    (dict(BASE, close_profit_limit=float("nan")), ValueError, number("close_profit_limit", "nan")),
    (dict(BASE, close_profit_limit=float("inf")), ValueError, number("close_profit_limit", "inf")),
    (dict(BASE, close_profit_limit=-1), ValueError, number("close_profit_limit", -1)),
    (dict(BASE, close_profit_limit="5"), TypeError, typed("close_profit_limit", "float 或 int", "str")),
    (dict(BASE, pause_seconds_when_trade=-0.5), ValueError,
     number("pause_seconds_when_trade", -0.5)),
    (dict(BASE, run_hedge="yes"), TypeError, typed("run_hedge", "bool", "str")),
    (dict(BASE, hedge_instrument_id=1), TypeError, typed("hedge_instrument_id", "str", "int")),
])
def test_set_market_maker_parameters(api, maker, kwargs, error, text):
    if error is None:
        assert maker.set_market_maker(**kwargs) is None
        api.wait_update()
        assert maker.status != "NOT_RUNNING"
        return
    with pytest.raises(error) as raised:
        maker.set_market_maker(**kwargs)
    if text is not None:
        assert str(raised.value) == text
    # Nothing was written and nothing started; the API goes on.
    for _ in range(2):
        api.wait_update()
    assert maker.status == "NOT_RUNNING" and alive_orders(api) == []
    maker.set_market_maker(**BASE)
    assert wait_until(api, lambda: maker.status == "RUNNING")


def test_a_maker_never_configured_is_not_running(api, maker):
    for _ in range(3):
        api.wait_update()
    assert maker.status == "NOT_RUNNING"
    assert maker.status_msg == "未运行: 尚未设置做市参数 (set_market_maker)"
    assert alive_orders(api) == []


def test_later_calls_change_only_what_they_give(api, maker):
    maker.set_market_maker(**BASE)
    assert wait_until(api, lambda: maker.status == "RUNNING" and alive_orders(api))
    maker.set_market_maker()  # the required keys were given before
    # A refused call writes none of its keys, not even the good ones before the bad one.
    with pytest.raises(ValueError, match="close_profit_limit"):
        maker.set_market_maker(quote_volume=3, close_profit_limit=float("nan"))
    for _ in range(5):
        api.wait_update()
    volumes = lambda: {o.volume_orign for o in api.get_order().values()}  # noqa: E731
    assert volumes() == {1}
    maker.set_market_maker(quote_volume=3)
    assert wait_until(api, lambda: 3 in volumes())


def test_a_maker_cancelled_before_its_parameters_stays_stopped(api, maker):
    maker.cancel("不做了")
    maker.set_market_maker(**BASE)
    for _ in range(3):
        api.wait_update()
    assert (maker.status, maker.status_msg) == ("NOT_RUNNING", "不做了")
    assert alive_orders(api) == []


def test_construction_errors(api):
    for not_an_api in (None, 1):
        with pytest.raises((TypeError, RuntimeError)):
            LumMarketMaker(not_an_api, "SHFE.cu2201")
    # The quote is taken as get_quote takes it: an unknown symbol is refused, the API stays.
    with pytest.raises(RuntimeError, match="合约代码 SHFE.cu1 不存在"):
        LumMarketMaker(api, "SHFE.cu1")
    api.wait_update()


def test_docstrings():
    assert (
        " \n      律摩期货做市商策略模板.\n\n      创建做市商策略实例.\n\n      Args:\n"
        "        api (LumApi):      [必选] LumApi实例，该做市商策略依托于指定api实例\n"
        "        symbol (str):     [必选] 做市标的合约\n     ") in LumMarketMaker.__init__.__doc__
    assert LumMarketMaker.status.__doc__.endswith("具体原因可以通过 status_msg 获取.")
    assert "cancel(self: lumora2.LumMarketMaker, reason: str = '') -> None" in \
        LumMarketMaker.cancel.__doc__


@pytest.mark.parametrize("hedge, text", [
    ("DCE.nosuch", "合约代码 DCE.nosuch 不存在, 请检查合约代码是否填写正确."),
    ("m2705", "合约代码 m2705 不存在, 请检查合约代码是否填写正确."),
    # Known to the market, but no futures account trades them.
    ("SSE.510050", "对冲合约 SSE.510050 是股票或基金, 期货账户不能交易."),
    ("SSE.600000", "对冲合约 SSE.600000 是股票或基金, 期货账户不能交易."),
    ("LUM.main@DCE.m", "对冲合约 LUM.main@DCE.m 是主连(连续)合约, 不能下单, 请使用具体月份的合约."),
    ("LUM.index@DCE.m", "对冲合约 LUM.index@DCE.m 是指数合约, 不能下单."),
])
def test_a_hedge_contract_it_cannot_trade_is_refused_and_nothing_written(api, maker, hedge, text):
    with pytest.raises(ValueError) as refused:
        maker.set_market_maker(**BASE, run_hedge=True, hedge_instrument_id=hedge)
    assert str(refused.value) == text
    for _ in range(2):
        api.wait_update()
    assert maker.status == "NOT_RUNNING" and alive_orders(api) == []


HEDGED = """
import json, math
import collections
import datetime as dt
from lumora2 import BacktestFinished, LumApi, LumBacktest, LumMarketMaker
api = LumApi(auth={auth!r}, disable_print=True,
             backtest=LumBacktest(dt.date(2021, 3, 2), dt.date(2021, 3, 2)))
quoted, hedge = "DCE.m2105", "DCE.m2109"
q, h = api.get_quote(quoted), api.get_quote(hedge)
maker = LumMarketMaker(api, quoted)
maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=[("000000", "300000")],
                       net_position_limit=1000, run_hedge=True, hedge_instrument_id=hedge)
seen, hedges, gaps = set(), [], []
try:
    while len(hedges) < 8:
        api.wait_update()
        gaps.append(abs(q.last_price - h.last_price))
        for t in api.get_trade().values():
            if t.trade_id in seen:
                continue
            seen.add(t.trade_id)
            if t.instrument_id == "m2109":
                # The hedge contract's own book at the fill, and how far from it.
                hedges.append([t.direction, t.price, h.bid_price1, h.ask_price1])
    maker.cancel()
    for _ in range(5):
        api.wait_update()
except BacktestFinished:
    pass
pos = {{s: api.get_position(s).pos for s in (quoted, hedge)}}
print(json.dumps({{"hedges": hedges, "pos": pos, "gap": min(gaps),
                  "alive": [o.order_id for o in api.get_order().values() if o.status == "ALIVE"]}}))
"""


def test_hedges_trade_at_their_own_contracts_price(run_python, lum_user):
    done = run_python(HEDGED.format(auth=lum_user), timeout=300, LUMORA2_SIM_BT_TICK_MS="6000")
    assert done.returncode == 0, done.stderr
    out = json.loads(done.stdout.splitlines()[-1])
    assert len(out["hedges"]) == 8
    assert out["gap"] > 20  # the two contracts' prices lie apart: a wrong price shows
    for direction, price, bid, ask in out["hedges"]:
        # At the opposite price of the step it was sent in, seen here a step later.
        assert abs(price - (ask if direction == "BUY" else bid)) <= 3, out["hedges"]
    # Every fill hedged: the two positions net to nothing.
    assert out["alive"] == []
    assert sum(out["pos"].values()) == 0, out["pos"]


def hedging_backtest(lum_user, days, **hedging):
    """A backtest quoting SHFE.cu2103 and hedging each fill."""
    api = LumApi(auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 1, 4), dt.date(2021, 1, 3 + days)))
    maker = LumMarketMaker(api, "SHFE.cu2103")
    maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=[("000000", "300000")],
                           net_position_limit=1000, run_hedge=True, **hedging)
    return api, maker


def test_hedges_cancelled_at_a_close_are_sent_again(lum_user):
    # Hedges resting 30 ticks away from the book: some are still out at each close (nearer,
    # they fill or are priced again as the book moves, and few are out at a close).
    quoted, hedge = "SHFE.cu2103", "SHFE.cu2104"
    api, maker = hedging_backtest(lum_user, 3, hedge_instrument_id=hedge,
                                  hedge_order_max_price_adjust=-30)
    positions = [api.get_position(s) for s in (quoted, hedge)]
    cancelled_at_close = set()
    in_flight = 0
    try:
        while True:
            api.wait_update()
            hedges = [o for o in api.get_order().values() if o.instrument_id == "cu2104"]
            cancelled_at_close.update(o.order_id for o in hedges if o.last_msg == "收盘撤单")
            # Signed as the position it would bring.
            in_flight = sum(o.volume_left * (1 if o.direction == "BUY" else -1)
                            for o in hedges if o.status == "ALIVE")
    except BacktestFinished:
        pass
    assert len(cancelled_at_close) > 2
    # Every quote fill is hedged but for the hedges still out when the backtest ended.
    unhedged = sum(p.pos for p in positions)
    assert unhedged + in_flight == 0, (unhedged, in_flight)


def test_a_hedge_always_refused_pauses_the_maker(lum_user):
    # A hedge priced far beyond the daily limit is refused at every try: the maker stops
    # quoting rather than take fills it cannot hedge.
    api, maker = hedging_backtest(lum_user, 1, hedge_order_max_price_adjust=10**6)
    statuses = []
    try:
        while True:
            api.wait_update()
            statuses.append((maker.status, maker.status_msg))
    except BacktestFinished:
        pass
    paused = [i for i, (_, msg) in enumerate(statuses) if msg.startswith("暂停: 对冲单被拒: ")]
    assert paused, "no hedge was refused"
    assert all(status == "PAUSE" for status, _ in statuses[paused[0]:]), set(statuses)
    waiting = [int(m.group(1)) for _, msg in statuses
               if (m := re.search(r", (\d+) 手待对冲", msg))]
    # Only the fills already on their way when the first hedge was refused.
    assert max(waiting) <= 2, max(waiting)


def test_a_task_beside_a_maker_hedging_on_its_own_contract_never_runs_short_of_lots(lum_user):
    # Hedges sent again after each close, quotes and the task's closes go out in the same
    # steps: each must leave the lots the others will close.
    api = LumApi(LumSim(1e9), auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 1, 4), dt.date(2021, 1, 6)))
    maker = LumMarketMaker(api, "SHFE.cu2103")
    maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=[("000000", "300000")],
                           net_position_limit=1000, close_profit_limit=1e9, run_hedge=True)
    task = TargetPosTask(api, "SHFE.cu2103")
    targets = [0, 5, -5, 20, 0, -12]
    statuses = set()
    steps = 0
    try:
        while True:
            if steps % 200 == 0:
                task.set_target_volume(targets[steps // 200 % len(targets)])
            api.wait_update()  # a refused order of the task raises here
            statuses.add(maker.status_msg)
            steps += 1
    except BacktestFinished:
        pass
    assert steps > 1000
    assert not [msg for msg in statuses if "可平仓手数不足" in msg]


@pytest.mark.parametrize("volume, funds, refusal", [
    (600, 10_000_000, "下单数量 600 超过单笔最大下单量 500"),  # copper's largest order is 500 lots
    (400, 1_000_000, "可用资金不足"),
])
def test_refused_quotes_pause_while_the_backtest_goes_on(lum_user, volume, funds, refusal):
    api = LumApi(LumSim(funds), auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 1, 4), dt.date(2021, 1, 4)))
    maker = LumMarketMaker(api, "SHFE.cu2103")
    maker.set_market_maker(quote_spread=2, quote_volume=volume, time_range=ALL_DAY)
    statuses = []
    # Sent again at every step, a refused quote held the backtest at its first instant.
    try:
        for _ in range(20_000):
            api.wait_update()
            statuses.append((maker.status, maker.status_msg))
        pytest.fail(f"the backtest did not end: {set(statuses)}")
    except BacktestFinished:
        pass
    # Running until its first quotes are answered, paused from then on.
    refused = ("PAUSE", f"暂停: 报价单被拒: {refusal}")
    assert refused in statuses
    assert set(statuses[statuses.index(refused):]) == {refused}


def test_a_maker_says_it_no_longer_runs_once_its_api_is_closed(api, maker):
    maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=ALL_DAY)
    assert wait_until(api, lambda: maker.status == "RUNNING")
    api.close()
    assert (maker.status, maker.status_msg) == ("NOT_RUNNING", "未运行: API 已关闭")


def test_a_maker_says_it_no_longer_runs_once_the_backtest_ends(lum_user):
    api = LumApi(auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 1, 4), dt.date(2021, 1, 4)))
    maker = LumMarketMaker(api, "SHFE.cu2103")
    maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=ALL_DAY)
    with pytest.raises(BacktestFinished):
        while True:
            api.wait_update()
    assert (maker.status, maker.status_msg) == ("NOT_RUNNING", "未运行: 回测结束")


NIGHT_HEDGED = """
import datetime as dt, json
from lumora2 import BacktestFinished, LumApi, LumBacktest, LumMarketMaker, LumSim
api = LumApi(LumSim(1e8), auth={auth!r}, disable_print=True,
             backtest=LumBacktest(dt.date(2021, 11, 2), dt.date(2021, 11, 3)))
h = api.get_quote("CFFEX.IF2111")
maker = LumMarketMaker(api, "SHFE.ag2112")
maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=[("000000", "300000")],
                       net_position_limit=1000, close_profit_limit=1e12, run_hedge=True,
                       hedge_instrument_id="CFFEX.IF2111")
sent, statuses, behind, worst = {{}}, set(), {{}}, 0
try:
    while True:
        api.wait_update()
        statuses.add(maker.status_msg)
        for o in api.get_order().values():
            if o.instrument_id != "IF2111":
                continue
            sent.setdefault(o.order_id, o.insert_date_time)
            # Steps in a row that an alive hedge rested behind its own book.
            left = o.status == "ALIVE" and (o.limit_price < h.ask_price1 - 1 if o.direction == "BUY"
                                            else o.limit_price > h.bid_price1 + 1)
            behind[o.order_id] = behind.get(o.order_id, 0) + 1 if left else 0
            worst = max(worst, behind[o.order_id])
except BacktestFinished:
    pass
times = sorted(dt.datetime.fromtimestamp(t / 1e9, dt.timezone(dt.timedelta(hours=8))).strftime("%H%M%S")
               for t in sent.values())
print(json.dumps({{"times": times, "worst": worst,
                  "waiting": any("手待对冲" in s for s in statuses)}}))
"""


def test_hedges_on_a_contract_that_does_not_trade_wait_for_its_session(run_python, lum_user):
    # Silver quoted at night, hedged on the index future, which trades by day only.
    done = run_python(NIGHT_HEDGED.format(auth=lum_user), timeout=600,
                      LUMORA2_SIM_BT_TICK_MS="6000")
    assert done.returncode == 0, done.stderr
    out = json.loads(done.stdout.splitlines()[-1])
    assert out["times"], "nothing was hedged"
    # Sent only while the index future trades; the night's fills waited, counted.
    assert all("093000" <= t <= "113000" or "130000" <= t <= "150000" for t in out["times"]), \
        out["times"]
    assert out["waiting"]
    # A hedge the market moved away from is priced again within a step or two.
    assert out["worst"] <= 3, out["worst"]


EXPIRING_HEDGE = """
import datetime as dt, json, re
from lumora2 import BacktestFinished, LumApi, LumBacktest, LumMarketMaker, LumSim
api = LumApi(LumSim(1e8), auth={auth!r}, disable_print=True,
             backtest=LumBacktest(dt.date(2021, 10, 14), dt.date(2021, 10, 19)))
quoted, old, new = "CFFEX.IC2111", "CFFEX.IC2110", "CFFEX.IC2112"
expiring = api.get_quote(old)
maker = LumMarketMaker(api, quoted)
maker.set_market_maker(quote_spread=2, quote_volume=3, time_range=[("000000", "240000")],
                       run_hedge=True, hedge_instrument_id=old, net_position_limit=1000,
                       close_profit_limit=1e12)
pos = {{s: api.get_position(s) for s in (quoted, old, new)}}
at_expiry = None
try:
    while True:
        api.wait_update()
        if at_expiry is None and expiring.expired and pos[old].pos == 0:
            # The exchange closed the hedge leg: the quoted leg is naked.
            at_expiry = [maker.status_msg, pos[quoted].pos]
            maker.set_market_maker(hedge_instrument_id=new)
except BacktestFinished:
    pass
in_flight = sum(o.volume_left * (1 if o.direction == "BUY" else -1)
                for o in api.get_order().values() if o.status == "ALIVE" and o.instrument_id != "IC2111")
print(json.dumps({{"at_expiry": at_expiry, "net": sum(p.pos for p in pos.values()) + in_flight,
                  "new": pos[new].pos, "status": maker.status_msg}}))
"""


def test_a_hedge_leg_closed_at_expiry_counts_as_naked_and_is_hedged_again(run_python, lum_user):
    done = run_python(EXPIRING_HEDGE.format(auth=lum_user), timeout=600,
                      LUMORA2_SIM_BT_TICK_MS="6000")
    assert done.returncode == 0, done.stderr
    out = json.loads(done.stdout.splitlines()[-1])
    assert out["at_expiry"], out
    status, quoted = out["at_expiry"]
    assert quoted != 0
    # The whole quoted leg waits, and the maker says why it cannot hedge it.
    assert status.startswith("暂停: 对冲合约 CFFEX.IC2110 已到期, 不能对冲, "), status
    assert status.endswith(f", {abs(quoted)} 手待对冲"), (status, quoted)
    # Hedged on the contract named next: the legs net to nothing at the end.
    assert out["new"] != 0 and out["net"] == 0, out


def test_a_quote_refused_for_funds_is_named_as_such_while_its_contract_trades(lum_user):
    # A backtest never refuses an order for the hours: a maker short of funds, one of its
    # quotes accepted and the other refused, must name the refusal, not a closed market.
    api = LumApi(LumSim(200_000), auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 12, 7), dt.date(2021, 12, 8)))
    maker = LumMarketMaker(api, "INE.sc2201")
    maker.set_market_maker(quote_spread=1, quote_volume=1, time_range=[("000000", "300000")],
                           close_profit_limit=1e12, net_position_limit=1000, run_hedge=True,
                           hedge_instrument_id="INE.sc2112")
    statuses = collections.Counter()
    try:
        while True:
            api.wait_update()
            statuses[maker.status, maker.status_msg] += 1
    except BacktestFinished:
        pass
    assert statuses["PAUSE", "暂停: 报价单被拒: 可用资金不足"] > 0, statuses
    assert not [msg for _, msg in statuses if "非交易时段" in msg], statuses


def test_the_lots_waiting_are_counted_at_every_step_while_hedges_are_refused(lum_user):
    # Funds for the quotes, not for their hedges: each hedge is refused, and sent again as
    # the hedge contract's book moves. A hedge sent and not yet answered hedges nothing yet.
    api = LumApi(LumSim(2e6), auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 12, 7), dt.date(2021, 12, 7)))
    maker = LumMarketMaker(api, "SHFE.cu2202")
    maker.set_market_maker(quote_spread=1, quote_volume=5, time_range=[("000000", "300000")],
                           net_position_limit=1000, run_hedge=True,
                           hedge_instrument_id="SHFE.cu2201")
    refused = []
    try:
        while True:
            api.wait_update()
            if maker.status_msg.startswith("暂停: 对冲单被拒: "):
                refused.append(maker.status_msg)
    except BacktestFinished:
        pass
    assert len(refused) > 100, refused
    assert set(refused) == {"暂停: 对冲单被拒: 可用资金不足, 5 手待对冲"}, collections.Counter(refused)


# In backtest: every fill at or before the end of its period, every quote sent inside it.
@pytest.mark.parametrize("symbol, start, end", [
    ("SHFE.cu2201", "210000", "250000"),  # ends at the night session's close
    ("DCE.m2201", "090000", "101500"),    # ends where the morning break begins
])
def test_quotes_end_with_the_quoting_hours_by_the_clock(lum_user, symbol, start, end):
    api = LumApi(LumSim(1e8), auth=lum_user, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 12, 7), dt.date(2021, 12, 10)))
    maker = LumMarketMaker(api, symbol)
    maker.set_market_maker(quote_spread=1, quote_volume=1, time_range=[(start, end)],
                           net_position_limit=1000, close_profit_limit=1e12)
    with pytest.raises(BacktestFinished):
        while True:
            api.wait_update()
    orders, trades = api.get_order(), api.get_trade()
    assert len(trades) > 50

    def clock(ns):
        hhmmss = int(dt.datetime.fromtimestamp(ns / 1e9, CHINA).strftime("%H%M%S"))
        return hhmmss + 240000 if hhmmss < 60000 else hhmmss  # the night past midnight

    late = [(o.direction, o.offset, clock(o.insert_date_time), clock(t.trade_date_time))
            for t in trades.values() for o in [orders[t.order_id]]
            if not int(start) <= clock(t.trade_date_time) <= int(end)]
    assert late == []
    assert [o.insert_date_time for o in orders.values()
            if not int(start) <= clock(o.insert_date_time) < int(end)] == []


QUOTING_HOURS = """
import json, sys, lumora2
symbol, now, start, end = sys.argv[2:6]
api = lumora2.LumApi(auth=sys.argv[1], _mock_date_time=int(now), disable_print=True)
maker = lumora2.LumMarketMaker(api, symbol)
maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=[(start, end)])
seen = []
for _ in range(8):
    api.wait_update(int(now) / 1e9 + 0.001)
    seen.append([maker.status, maker.status_msg])
print(json.dumps({"seen": seen, "orders": len(api.get_order())}))
api.close()
"""


# Live, keeping trading hours: just after a period that ends at a close or in a break, the
# market's last quote still stands inside it, but the clock is past it.
@pytest.mark.parametrize("symbol, now, start, end", [
    ("SHFE.cu2201", "2021-12-08 01:00:21", "210000", "250000"),
    ("DCE.m2201", "2021-12-08 10:15:21", "090000", "101500"),
])
def test_live_quoting_hours_go_by_the_clock(lum_user, run_python, tmp_path, symbol, now, start,
                                            end):
    script = tmp_path / "hours.py"
    script.write_text(QUOTING_HOURS)
    run = run_python(f"import runpy, sys; sys.argv = ['x', {lum_user!r}, {symbol!r}, "
                     f"'{china_ns(now)}', {start!r}, {end!r}]; runpy.run_path({str(script)!r})",
                     LUMORA2_SIM_SESSIONS="1")
    assert run.returncode == 0, run.stderr
    got = json.loads(run.stdout.strip().splitlines()[-1])
    assert got == {"seen": [["PAUSE", "暂停: 不在做市时间段内"]] * 8, "orders": 0}, got
