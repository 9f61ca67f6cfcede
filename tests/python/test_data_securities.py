"""SecuritiesOrder, SecuritiesTrade, SecurityPosition and SecurityAccount: their property
texts and computed values, and their compact JSON text, on nodes of the test module."""

import json
import math

import pytest

ORDER_TEXT = ('{"user_id":"","exchange_id":"SSE","instrument_id":"600000","order_id":"o1",'
              '"volume_orign":100,"volume_left":100,"limit_price":"-","insert_date_time":123,'
              '"status_msg":"","direction":"BUY","price_type":"ANY","status":"ALIVE"}')
TRADE_TEXT = ('{"user_id":"u1","exchange_id":"SSE","instrument_id":"600000","trade_id":"t1",'
              '"order_id":"o1","exchange_trade_id":"e1","price":10.5,"volume":100,"fee":5.0,'
              '"direction":"SELL","trade_date_time":456}')
POSITION_TEXT = (
    '{"user_id":"","exchange_id":"SSE","instrument_id":"600000","create_date":"","volume":200,'
    '"last_price":10.5,"buy_volume_today":100,"buy_balance_today":1050.0,"buy_fee_today":5.0,'
    '"sell_volume_today":0,"sell_balance_today":0.0,"sell_fee_today":0.0,'
    '"shared_volume_today":0,"devidend_balance_today":0.0,"cost":2080.0,"market_value":2100.0,'
    '"float_profit_today":0.0,"real_profit_today":0.0,"profit_today":0.0,'
    '"profit_rate_today":0.0,"hold_profit":20.0,"real_profit_total":0.0,"profit_total":20.0,'
    '"profit_rate_total":0.0}')
ACCOUNT_TEXT = (
    '{"user_id":"u1","currency":"CNY","available":1000.5,"available_his":0.0,'
    '"buy_frozen_balance":0.0,"buy_frozen_fee":0.0,"buy_balance_today":0.0,"buy_fee_today":0.0,'
    '"sell_balance_today":0.0,"sell_fee_today":0.0,"deposit":0.0,"withdraw":0.0,"drawable":0.0,'
    '"market_value":0.0,"asset":2000.0,"asset_his":0.0,"dividend_balance_today":0.0,"cost":0.0,'
    '"hold_profit":0.0,"float_profit_today":0.0,"real_profit_today":0.0,"profit_today":0.0,'
    '"profit_rate_today":0.0}')


@pytest.fixture
def stock(testmod, record):
    """stock(kind, **fields): a node of kind "order", "trade", "position" or "account"
    whose latest snapshot holds a record with the fields."""

    def make(kind, **fields):
        record_class = getattr(testmod, "Stock" + kind.capitalize())
        return getattr(testmod, "stock_" + kind)(latest=record(record_class, **fields))

    return make


def test_texts_of_the_examples(stock):
    order = stock("order", exchange_id="SSE", instrument_id="600000", order_id="o1",
                  volume_orign=100, volume_left=100, limit_price=math.nan, insert_date_time=123,
                  direction=0, price_type=1, status=0)
    trade = stock("trade", user_id="u1", exchange_id="SSE", instrument_id="600000",
                  trade_id="t1", order_id="o1", exchange_trade_id="e1", price=10.5, volume=100,
                  fee=5.0, direction=1, trade_date_time=456)
    position = stock("position", exchange_id="SSE", instrument_id="600000", volume=200,
                     last_price=10.5, buy_volume_today=100, buy_balance_today=1050.0,
                     buy_fee_today=5.0, cost=2080.0, market_value=2100.0, hold_profit=20.0,
                     profit_total=20.0, volume_his=7, cost_his=1.0)
    account = stock("account", user_id="u1", currency="USD", available=1000.5, asset=2000.0)
    assert repr(order) == str(order) == ORDER_TEXT
    assert repr(trade) == TRADE_TEXT
    assert repr(position) == POSITION_TEXT
    assert len(json.loads(repr(position))) == 24
    assert repr(account) == ACCOUNT_TEXT
    assert account.currency == "USD"


def test_empty_nodes(testmod):
    order, trade = testmod.stock_order(), testmod.stock_trade()
    position, account = testmod.stock_position(), testmod.stock_account()
    for node in (order, trade, position, account):
        assert repr(node) == "null"
        assert len(node) == 1
    assert (order.direction, order.price_type, order.status) == ("", "", "ALIVE")
    assert order._get_status(True) == order._get_status(False) == "ALIVE"
    assert math.isnan(order.limit_price) and order.volume_orign == 0
    assert (trade.balance, trade.fee, trade.volume, trade.direction) == (0.0, 0.0, 0, "")
    assert math.isnan(trade.price) and trade.trade_date_time == 0
    assert position.symbol == "" and math.isnan(position.cost)
    assert (account.available, account.asset, account.currency, account.user_id) == (
        0.0, 0.0, "CNY", "")
    assert (account._get_drawable(True), account._get_currency(False)) == (0.0, "CNY")


# (field, value, property text, JSON text): the JSON tables name 0 and 1 only.
ORDER_CODES = [
    ("direction", 0, "BUY", "BUY"),
    ("direction", 1, "SELL", "SELL"),
    ("direction", 2, "SELL", "UNKNOWN"),
    ("price_type", 0, "LIMIT", "LIMIT"),
    ("price_type", 1, "ANY", "ANY"),
    ("price_type", 2, "LIMIT", "UNKNOWN"),
    ("status", 0, "ALIVE", "ALIVE"),
    ("status", 1, "FINISHED", "FINISHED"),
    ("status", 2, "Unknown ORDER_STATUS_TYPE", "UNKNOWN"),
]


@pytest.mark.parametrize("field, value, text, json_text", ORDER_CODES)
def test_order_code_texts(stock, field, value, text, json_text):
    order = stock("order", **{field: value})
    assert getattr(order, field) == text
    assert json.loads(repr(order))[field] == json_text


def test_order_status_twin(testmod, record):
    alive = record(testmod.StockOrder, status=0)
    done = record(testmod.StockOrder, status=1)
    order = testmod.stock_order(latest=alive)
    # Put but not yet through an update step: the twins show the defaults.
    assert (order._get_status(True), order._get_status(False)) == ("ALIVE", "ALIVE")
    assert order._get_volume_orign(False) == 0
    testmod.step(order)
    testmod.set_latest(order, done)
    testmod.step(order)
    assert (order.status, order._get_status(False), order._get_status(True)) == (
        "FINISHED", "FINISHED", "ALIVE")
    # False reads the latest value, not the current snapshot.
    testmod.set_latest(order, record(testmod.StockOrder, status=2))
    assert order._get_status(False) == "Unknown ORDER_STATUS_TYPE"


# (direction, volume, price, fee, balance, direction text)
BALANCES = [
    (0, 100, 10.5, 5.0, 1055.0, "BUY"),
    (1, 100, 10.5, 5.0, 1045.0, "SELL"),
    (2, 100, 10.5, 5.0, math.nan, "SELL"),
    (3, 100, 10.5, 5.0, 1045.0, "SELL"),
    (0, 100, 10.5, 0.0, 1050.0, "BUY"),
    (1, 100, math.nan, 5.0, math.nan, "SELL"),
]


@pytest.mark.parametrize("direction, volume, price, fee, balance, text", BALANCES)
def test_trade_balance(testmod, record, direction, volume, price, fee, balance, text):
    fill = record(testmod.StockTrade, direction=direction, volume=volume, price=price, fee=fee)
    trade = testmod.stock_trade(latest=fill, previous=fill)
    for value in (trade.balance, trade._get_balance(True)):
        assert value == balance or (math.isnan(balance) and math.isnan(value))
    assert trade._get_balance(False) == 0.0  # no current snapshot
    assert trade.direction == text
    assert "balance" not in json.loads(repr(trade))


def test_trade_numbers(stock):
    trade = stock("trade", trade_id="t1", exchange_trade_id="e1")
    assert (trade.trade_id, trade.exchange_trade_id) == ("e1", "e1")
    shown = json.loads(repr(trade))
    assert (shown["trade_id"], shown["exchange_trade_id"]) == ("t1", "e1")


def test_position_symbol_and_hidden_members(testmod, record):
    old = record(testmod.StockPosition, exchange_id="SZSE", instrument_id="000001")
    new = record(testmod.StockPosition, exchange_id="SSE", instrument_id="600000")
    position = testmod.stock_position(latest=new, current=new, previous=old)
    assert (position.symbol, position._get_symbol(True)) == ("SSE.600000", "SZSE.000001")
    assert testmod.stock_position(latest=testmod.StockPosition()).symbol == "."
    keys = list(json.loads(repr(position)))
    assert (keys[0], keys[-1], len(keys)) == ("user_id", "profit_rate_total", 24)
    assert not {"symbol", "volume_his", "cost_his", "market_value_his"} & set(keys)


def test_json_forms(stock):
    order = stock("order", limit_price=math.inf, status_msg="第一行\n\x1f/末")
    text = repr(order)
    assert '"limit_price":Infinity' in text
    assert '"status_msg":"第一行\\n\\u001F/末"' in text
    assert '"limit_price":-Infinity' in repr(stock("order", limit_price=-math.inf))
    assert '"cost":"-"' in repr(stock("account", cost=math.nan))
    assert math.isnan(stock("account", cost=math.nan).cost)


# (argument, reads the previous snapshot); None and numbers convert as bool does.
@pytest.mark.parametrize("flag, previous", [(1, True), (True, True), (0, False), (None, False)])
def test_account_twin_flags(testmod, record, flag, previous):
    before = record(testmod.StockAccount, available=1.0)
    after = record(testmod.StockAccount, available=2.0)
    account = testmod.stock_account(latest=after, current=after, previous=before)
    assert account._get_available(flag) == (1.0 if previous else 2.0)


@pytest.mark.parametrize("args", [(), ("yes",)])
def test_account_twin_refuses(testmod, args):
    with pytest.raises(TypeError):
        testmod.stock_account()._get_available(*args)
