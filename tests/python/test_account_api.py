"""get_account, get_position and the trading-unit methods, live on LumSim."""

import math

import pytest

import lumora2


LOCAL_SIM = "本地模拟账户 LumSim 暂不支持交易单元功能."
RANGE = "交易单元指定错误, 交易单元仅支持 1 - 99 中的数字类型."


@pytest.fixture
def api(lum_user):
    api = lumora2.LumApi(auth=lum_user, disable_print=True)
    yield api
    api.close()


@pytest.fixture
def symbol(api):
    return api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]


def wait_until(api, done, steps=200):
    for _ in range(steps):
        if done():
            return True
        api.wait_update()
    return done()


def balance_holds(a):
    expected = (a.pre_balance + a.deposit - a.withdraw + a.close_profit + a.position_profit
                - a.commission)
    return math.isclose(a.balance, expected, rel_tol=0, abs_tol=1e-6)


def test_open_then_close_today(api, symbol):
    account = api.get_account()
    assert isinstance(account, lumora2.Account)
    q = api.get_quote(symbol)
    position = api.get_position(symbol)
    assert position.pos == 0
    order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=q.ask_price1)
    assert wait_until(api, lambda: order.status == "FINISHED")
    api.wait_update()
    assert position.pos_long_today == 1
    assert position.pos == 1
    assert position.open_price_long > 0
    assert position.margin > 0
    assert symbol in api.get_position()
    for _ in range(3):
        api.wait_update()
        assert balance_holds(account)
    close = api.insert_order(symbol, "SELL", "CLOSETODAY", 1, limit_price=q.bid_price1)
    assert wait_until(api, lambda: close.status == "FINISHED")
    api.wait_update()
    assert position.pos == 0
    assert balance_holds(account)
    assert account.close_profit == position.close_profit or math.isclose(
        account.close_profit, position.close_profit, abs_tol=1e-6)


def test_never_traded_symbol_gives_a_default_position(api, symbol):
    positions = api.get_position()
    assert api.get_position(trading_unit=0) is positions
    other = api.query_quotes(ins_class="FUTURE", exchange_id="SHFE", product_id="cu",
                             expired=False)[-1]
    position = api.get_position(other)
    assert (position.exchange_id, position.instrument_id) == tuple(other.split(".", 1))
    assert position.pos == 0 and position.float_profit == 0.0
    assert api.get_position(other) is position
    assert other in positions


@pytest.mark.parametrize("call, exception, message", [
    (lambda api: api.get_position(trading_unit=3), ValueError, LOCAL_SIM),
    (lambda api: api.get_position(trading_unit=300), ValueError, RANGE),
    (lambda api: api.get_account(3), RuntimeError, LOCAL_SIM),
    (lambda api: api.get_trade(-1), RuntimeError, RANGE),
])
def test_trading_unit_errors_on_lumsim(api, call, exception, message):
    with pytest.raises(exception) as raised:
        call(api)
    assert str(raised.value) == message


def test_lumsim_lists_no_trading_units(api):
    assert api.get_trading_unit() == []
    assert api.get_order("x", 100) is None  # keyed lookups ignore the unit
