"""A stock strategy on LumPaperStock, end to end: each day is a script in its own process,
since the library clock is fixed at 10:00 China time of that day. A stock API and futures
APIs in one process each answer for their own account kind."""

import os
from pathlib import Path

import pytest

SYMBOL = "SSE.600000"
# 10:00 China time on two consecutive trading days.
MONDAY = 1609725600 * 10**9
TUESDAY = 1609812000 * 10**9
T_PLUS_ONE = "可卖股数不足 (当日买入的股票下一交易日才能卖出)"
DIRECTION_REFUSED = "下单方向 buy 错误, 请检查 direction 参数是否填写正确."

PRELUDE = """
    import math
    import lumora2
    from live_helpers import wait_until

    api = lumora2.LumApi(lumora2.LumPaperStock(), auth={auth!r}, _mock_date_time={now})
    symbol = {symbol!r}
    quote = api.get_quote(symbol)
    account = api.get_account()
    position = api.get_position(symbol)
"""

BUY_DAY = """
    assert isinstance(account, lumora2.SecurityAccount)
    assert isinstance(position, lumora2.SecurityPosition)
    # A position of a symbol never held is made at once, before any update step.
    assert (position.exchange_id, position.volume, position.cost) == ("SSE", 0, 0.0)
    assert math.isnan(position._get_cost(False)) and position._get_exchange_id(False) == ""
    available, asset = account.available, account.asset

    order = api.insert_order(symbol, "BUY", 100, quote.ask_price1)
    assert isinstance(order, lumora2.SecuritiesOrder) and order.direction == "BUY"
    assert wait_until(api, lambda: order.status == "FINISHED")
    assert order.volume_left == 0
    trades = api.get_trade()
    assert isinstance(trades, dict) and len(trades) == 1
    trade = next(iter(trades.values()))
    assert isinstance(trade, lumora2.SecuritiesTrade)
    assert (trade.order_id, trade.volume, trade.price) == (order.order_id, 100, quote.ask_price1)
    assert api.get_trade(trade.trade_id) is trade
    assert trade.balance == 100 * trade.price + trade.fee
    assert api.get_order(order.order_id) is order and order.order_id in api.get_order()
    assert api.get_position()[symbol] is position
    assert (position.volume, position.buy_volume_today) == (100, 100)
    assert position.cost == trade.balance
    assert position.market_value == 100 * position.last_price
    assert math.isclose(account.available, available - trade.balance)
    assert account.market_value == position.market_value
    assert math.isclose(account.asset, account.available + account.market_value)
    assert account.asset != asset

    # Bought today, sellable tomorrow: a finished local order carries the refusal.
    sell = api.insert_order(symbol, "SELL", 100, quote.bid_price1)
    assert sell.order_id.startswith("lumora2|") and sell.status == "FINISHED"
    assert (sell.status_msg, sell.volume_left) == ({refusal!r}, 100)
    assert position.volume == 100

    # A resting order is cancelled through the stock method.
    resting = api.insert_order(symbol, "BUY", 100, quote.lower_limit)
    api.cancel_order(resting)
    assert wait_until(api, lambda: resting.status == "FINISHED")
    assert resting.volume_left == 100

    # Any text but BUY and SELL is refused: "buy" must never sell.
    orders = len(api.get_order())
    try:
        api.insert_order(symbol, "buy", 100, quote.ask_price1)
    except RuntimeError as e:
        assert str(e) == {direction_refused!r}, e
    else:
        raise AssertionError("buy was accepted")
    # A bool is not a number of shares.
    try:
        api.insert_order(symbol, "BUY", True, quote.ask_price1)
    except TypeError as e:
        assert str(e) == "参数 volume 的类型必须为 int (32 位整数), 而不是 bool.", e
    else:
        raise AssertionError("volume True was accepted")
    assert len(api.get_order()) == orders
    print("ok")
"""

SELL_DAY = """
    # The account of the day before, settled: yesterday's shares may be sold.
    assert (position.volume, position.volume_his, position.buy_volume_today) == (100, 100, 0)
    order = api.insert_order(symbol, "SELL", 100, quote.bid_price1)
    # The key-less forms give a new dict at each call.
    assert order.order_id in api.get_order() and api.get_order() is not api.get_order()
    assert wait_until(api, lambda: order.status == "FINISHED")
    assert order.volume_left == 0, order.status_msg
    assert (position.volume, position.sell_volume_today) == (0, 100)
    assert account.market_value == 0.0 and account.sell_balance_today == 100 * quote.bid_price1
    api.close()
    print("ok")
"""


def run_day(run_python, auth, now, body, symbol=SYMBOL):
    code = (PRELUDE + body).format(auth=auth, now=now, symbol=symbol, refusal=T_PLUS_ONE,
                                   direction_refused=DIRECTION_REFUSED)
    # The script imports the test helpers.
    path = os.pathsep.join(filter(None, [str(Path(__file__).parent), os.environ.get("PYTHONPATH")]))
    result = run_python(code, PYTHONPATH=path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip().endswith("ok"), result.stdout
    return result.stdout


def test_buy_then_sell_on_the_next_day(lum_user, run_python):
    out = run_day(run_python, lum_user, MONDAY, BUY_DAY)
    assert "通知: 下单失败, 委托单ID:" in out and T_PLUS_ONE in out
    run_day(run_python, lum_user, TUESDAY, SELL_DAY)


TWO_KINDS = """
    futures = lumora2.LumApi(auth={auth!r}, disable_print=True)
    later = lumora2.LumApi(lumora2.LumSim(), auth={auth!r}, disable_print=True)
    F = futures.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
    kinds = [  # api, symbol, order arguments, account, order, orders, position classes
        (futures, F, ("BUY", "OPEN", 1), lumora2.Account, lumora2.Order, lumora2.Orders,
         lumora2.Position),
        (api, symbol, ("BUY", 100), lumora2.SecurityAccount, lumora2.SecuritiesOrder, dict,
         lumora2.SecurityPosition),
        (later, F, ("BUY", "OPEN", 1), lumora2.Account, lumora2.Order, lumora2.Orders,
         lumora2.Position),
    ]
    for each, s, args, account_class, order_class, orders_class, position_class in kinds:
        q = each.get_quote(s)
        assert wait_until(each, lambda: q.ask_price1 > 0)
        assert isinstance(each.get_account(), account_class)
        assert isinstance(each.get_position(s), position_class)
        order = each.insert_order(s, *args, q.upper_limit)
        assert isinstance(order, order_class)
        assert wait_until(each, lambda: order.status == "FINISHED") and order.volume_left == 0
        assert isinstance(each.get_order(), orders_class) and order.order_id in each.get_order()
        assert len(each.get_trade()) == 1
        resting = each.insert_order(s, *args, q.lower_limit)
        each.cancel_order(resting)
        assert wait_until(each, lambda: resting.status == "FINISHED")
        assert resting.volume_left == resting.volume_orign
    # help() of a method read from each object shows that object's method; the class keeps
    # the futures ones.
    assert api.insert_order.__doc__.startswith("_insert_stock_order(")
    assert futures.insert_order.__doc__.startswith("insert_order(")
    assert lumora2.LumApi.insert_order.__doc__.startswith("insert_order(")
    assert lumora2.LumApi.get_order.__doc__ == futures.get_order.__doc__
    print("ok")
"""


def test_stock_and_futures_apis_in_one_process(lum_user, run_python):
    """A futures API made before the stock one and one made after it keep the futures methods
    (they answered None and the stock order's refusal); orders fill on both kinds."""
    run_day(run_python, lum_user, MONDAY, TWO_KINDS)


# Whole cents, half up, for commission and stamp duty each, as a broker charges them.
FEES = """
    from decimal import Decimal, ROUND_HALF_UP

    def cents(x):
        return float(Decimal(x).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP))

    def fee_of(direction, price, volume):
        amount = Decimal(str(price)) * volume
        fee = max(Decimal(5), cents(amount * Decimal("0.0003")))
        return cents(Decimal(str(fee)) + (amount * Decimal("0.001") if direction == "SELL" else 0))

    def dust(obj, fields):
        return {{f: getattr(obj, f) for f in fields if round(getattr(obj, f), 2) != getattr(obj, f)}}

    MONEY = ["available", "available_his", "buy_frozen_balance", "buy_frozen_fee",
             "buy_balance_today", "buy_fee_today", "sell_balance_today", "sell_fee_today",
             "drawable", "market_value", "asset", "asset_his", "cost", "hold_profit",
             "float_profit_today", "real_profit_today", "profit_today"]
    POSITION_MONEY = ["buy_balance_today", "buy_fee_today", "sell_balance_today",
                      "sell_fee_today", "cost", "market_value_his", "market_value",
                      "float_profit_today", "real_profit_today", "profit_today", "hold_profit"]

    def trade(direction, volume):
        price = quote.ask_price1 if direction == "BUY" else quote.bid_price1
        order = api.insert_order(symbol, direction, volume, price)
        assert wait_until(api, lambda: order.status == "FINISHED")
        assert order.volume_left == 0, order.status_msg
        t = [t for t in api.get_trade().values() if t.order_id == order.order_id][0]
        assert t.fee == fee_of(direction, t.price, volume), (t.price, volume, t.fee)
        api.wait_update()
        assert dust(account, MONEY) == {{}} and dust(position, POSITION_MONEY) == {{}}
"""

VALUED_BUY_DAY = FEES + """
    for volume in (3100, 1700, 900):
        trade("BUY", volume)
    api.close()
    print("ok")
"""

VALUED_SELL_DAY = FEES + """
    # Yesterday's shares are worth yesterday's close: nothing moved yet but today's price.
    assert position.volume_his == 5700
    assert position.market_value_his == round(5700 * quote.pre_close, 2), (
        position.market_value_his, quote.pre_close, quote.pre_settlement)
    assert account.asset_his == round(account.available_his + position.market_value_his, 2)
    assert position.float_profit_today == round(5700 * (quote.last_price - quote.pre_close), 2)
    assert account.float_profit_today == position.float_profit_today
    for volume in (1300, 700):
        trade("SELL", volume)
    api.close()
    print("ok")
"""


# Their close of that Monday is not the price the day settled at: 37.17 against 37.22 for
# the stock, 3.043 against 3.044 for the fund.
@pytest.mark.parametrize("symbol", ["SSE.600036", "SSE.510050"])
def test_stocks_are_valued_at_the_close_and_charged_whole_cents(quick_steps, lum_user, run_python,
                                                               symbol):
    run_day(run_python, lum_user, MONDAY, VALUED_BUY_DAY, symbol)
    run_day(run_python, lum_user, TUESDAY, VALUED_SELL_DAY, symbol)
