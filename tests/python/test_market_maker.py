"""LumMarketMaker: quoting, its status texts, cancel, and set_market_maker's parameters."""

import time

import pytest

from lumora2 import LumApi, LumMarketMaker
from live_helpers import wait_until

ALL_DAY = [("000000", "240000")]


@pytest.fixture
def maker(api, symbol):
    return LumMarketMaker(api, symbol)


def alive_orders(api):
    return [o for o in api.get_order().values() if o.status == "ALIVE"]


def test_quotes_both_sides_then_cancels_only_its_own(api, symbol, maker):
    q = api.get_quote(symbol)
    own = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=q.lower_limit)
    assert maker.status == "PAUSE"  # running, nothing to quote yet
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


def test_cancel_without_orders_returns_at_once(maker):
    maker.cancel()
    assert maker.status == "NOT_RUNNING"


def test_two_makers_are_both_stepped(api, symbol):
    au = api.query_cont_quotes(exchange_id="SHFE", product_id="au")[0]
    makers = [LumMarketMaker(api, s) for s in (symbol, au)]
    for m in makers:
        m.set_market_maker(quote_spread=2, quote_volume=1, time_range=ALL_DAY)
    assert wait_until(api, lambda: all(m.status == "RUNNING" for m in makers))


@pytest.mark.parametrize("kwargs, error, text", [
    ({}, None, None),
    ({"quote_sprad": 1}, None, None),  # a misspelt key is ignored
    ({"run_hedge": 1, "close_profit_limit": 5000, "hedge_instrument_id": "SHFE.au2106"},
     None, None),
    ({"time_range": [["091000", "101000"]]}, None, None),
    ({"use_quote_command": None, "pause_seconds_when_trade": 0}, None, None),
    ({"time_range": ("091000", "101000")}, ValueError, "做市时间段格式错误."),
    ({"time_range": [("091000",)]}, ValueError, "做市时间段格式错误."),
    ({"time_range": [("091000", "101000", "103000")]}, ValueError, "做市时间段格式错误."),
    ({"time_range": [(91000, 101000)]}, RuntimeError, None),
    ({"time_range": [1]}, TypeError, None),
    ({"quote_spread": 1.5}, RuntimeError, None),
    ({"hedge_instrument_id": 1}, RuntimeError, None),
])
def test_set_market_maker_parameters(maker, kwargs, error, text):
    if error is None:
        assert maker.set_market_maker(**kwargs) is None
        return
    with pytest.raises(error) as raised:
        maker.set_market_maker(**kwargs)
    if text is not None:
        assert str(raised.value) == text


def test_construction_errors(api):
    for not_an_api in (None, 1):
        with pytest.raises((TypeError, RuntimeError)):
            LumMarketMaker(not_an_api, "SHFE.cu2201")
    # The quote is taken as get_quote takes it: a failure closes the API.
    with pytest.raises(RuntimeError, match="合约代码 SHFE.cu1 不存在"):
        LumMarketMaker(api, "SHFE.cu1")
    with pytest.raises(RuntimeError, match="LumApi 实例已关闭"):
        api.wait_update()


def test_docstrings():
    assert (
        " \n      律摩期货做市商策略模板.\n\n      创建做市商策略实例.\n\n      Args:\n"
        "        api (LumApi):      [必选] LumApi实例，该做市商策略依托于指定api实例\n"
        "        symbol (str):     [必选] 做市标的合约\n     ") in LumMarketMaker.__init__.__doc__
    assert LumMarketMaker.status.__doc__.endswith("具体原因可以通过 status_msg 获取.")
    assert "cancel(self: lumora2.LumMarketMaker, reason: str = '') -> None" in \
        LumMarketMaker.cancel.__doc__
