"""get_account, get_position and the trading-unit methods, live on LumSim."""

import sqlite3
import datetime as dt
import math

import pytest

import lumora2
from live_helpers import follow_account_changes, through_the_book, wait_until


LOCAL_SIM = "本地模拟账户 LumSim 暂不支持交易单元功能."
RANGE = "交易单元指定错误, 交易单元仅支持 1 - 99 中的数字类型."


def balance_holds(a):
    expected = (a.pre_balance + a.deposit - a.withdraw + a.close_profit + a.position_profit
                - a.commission)
    return math.isclose(a.balance, expected, rel_tol=0, abs_tol=1e-6)


def assert_follows_the_quote(position, q):
    expected = (q.last_price - position.open_price_long) * q.volume_multiple * position.pos_long
    assert position.float_profit == pytest.approx(expected, abs=1e-6)


def trade_price(api, order):
    prices = [t.price for t in api.get_trade().values() if t.order_id == order.order_id]
    assert len(prices) == 1
    return prices[0]


def available_holds(a):
    expected = (a.balance - a.frozen_margin - a.margin - a.frozen_premium - a.frozen_commission
                - a.market_value)
    return math.isclose(a.available, expected, rel_tol=0, abs_tol=1e-6)


def test_open_then_close_today(api, symbol):
    account = api.get_account()
    assert isinstance(account, lumora2.Account)
    q = api.get_quote(symbol)
    position = api.get_position(symbol)
    assert position.pos == 0
    order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=through_the_book(q, "BUY"))
    assert wait_until(api, lambda: order.status == "FINISHED")
    api.wait_update()
    assert position.pos_long_today == 1
    assert position.pos == 1
    assert position.open_price_long == trade_price(api, order)
    assert position.position_price_long == position.open_price_long
    assert position.margin > 0 and account.margin == position.margin
    assert symbol in api.get_position()
    # The float profit follows the quote at every step; the funds stay whole.
    for _ in range(3):
        api.wait_update()
        assert_follows_the_quote(position, q)
        assert balance_holds(account)
        assert available_holds(account)
    close = api.insert_order(symbol, "SELL", "CLOSETODAY", 1,
                             limit_price=through_the_book(q, "SELL"))
    assert wait_until(api, lambda: close.status == "FINISHED")
    api.wait_update()
    assert position.pos == 0
    assert balance_holds(account)
    assert available_holds(account)
    assert position.close_profit == pytest.approx(
        (trade_price(api, close) - trade_price(api, order)) * q.volume_multiple)
    assert account.close_profit == pytest.approx(position.close_profit)


def test_float_profit_moves_with_the_quote(lum_user):
    # Live quotes stand still outside trading hours; a backtest day moves.
    api = lumora2.LumApi(auth=lum_user, disable_print=True,
                         backtest=lumora2.LumBacktest(dt.date(2026, 12, 7), dt.date(2026, 12, 8)))
    try:
        symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
        q = api.get_quote(symbol)
        account, position = api.get_account(), api.get_position(symbol)
        assert wait_until(api, lambda: math.isfinite(q.ask_price1))
        order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=q.ask_price1 + 100)
        assert wait_until(api, lambda: order.status == "FINISHED")
        api.wait_update()
        assert position.pos_long_today == 1
        profits = set()
        for _ in range(100):
            api.wait_update()
            assert_follows_the_quote(position, q)
            assert balance_holds(account) and available_holds(account)
            assert account.float_profit == pytest.approx(position.float_profit)
            profits.add(position.float_profit)
        assert len(profits) > 5, "the quote never moved"
    finally:
        api.close()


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


NOT_ENABLED = "交易单元功能未启用, 请在初始化账户实例时指定默认交易单元."


def unit_calls(unit):
    """(name, call on an API and its copper contract) for every call that takes a trading unit."""
    return [
        ("insert_order", lambda api, s: api.insert_order(
            s, "BUY", "OPEN", 1, api.get_quote(s).lower_limit, trading_unit=unit)),
        ("get_account", lambda api, s: api.get_account(unit)),
        ("get_order", lambda api, s: api.get_order(trading_unit=unit)),
        ("get_trade", lambda api, s: api.get_trade(trading_unit=unit)),
        ("get_position", lambda api, s: api.get_position(trading_unit=unit)),
        ("get_position(symbol)", lambda api, s: api.get_position(s, unit)),
        ("TargetPosTask", lambda api, s: lumora2.TargetPosTask(api, s, trading_unit=unit)),
    ]


def unit_refusals(api, cases):
    """What each call raised other than a ValueError with its text; the API must stay open."""
    s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
    wrong = []
    for name, call, text in cases:
        try:
            call(api, s)
            wrong.append(f"{name}: nothing raised")
        except Exception as raised:  # noqa: BLE001 (reported below)
            if type(raised) is not ValueError or str(raised) != text:
                wrong.append(f"{name}: {raised!r}")
    api.get_quote(s)
    assert api.get_order() is not None
    return wrong


def test_a_trading_unit_is_refused_by_one_value_error_from_every_call(api, lum_user, monkeypatch):
    """One text, one type, whichever call names the unit."""
    cases = [(f"{name} {unit}", call, text)
             for unit, text in [(3, LOCAL_SIM), (100, RANGE), (-1, RANGE)]
             for name, call in unit_calls(unit)]
    cases += [("_delete_trading_unit 100", lambda api, s: api._delete_trading_unit(100), RANGE)]
    assert unit_refusals(api, cases) == []
    monkeypatch.setenv("LUMORA2_SIM_COUNTERS", "1")
    account = lumora2.LumAccount("B1", "8002", "pw", _td_url="tcp://127.0.0.1:1")
    no_units = lumora2.LumApi(account, auth=lum_user, disable_print=True)
    try:
        assert unit_refusals(no_units, [(f"{name} 5", call, NOT_ENABLED)
                                        for name, call in unit_calls(5)]) == []
    finally:
        no_units.close()


def test_lumsim_lists_no_trading_units(api):
    assert api.get_trading_unit() == []
    # Keyed lookups take a unit and ignore it, one a LumSim refuses elsewhere included.
    assert api.get_order("x", 100) is None and api.get_trade("x", 3) is None


@pytest.fixture
def unit_api(lum_user, monkeypatch):
    """A live counter account with trading units, simulated by the library."""
    monkeypatch.setenv("LUMORA2_SIM_COUNTERS", "1")
    account = lumora2.LumAccount("B1", "8001", "pw", default_trading_unit=1,
                                 _td_url="tcp://127.0.0.1:1")
    api = lumora2.LumApi(account, auth=lum_user, disable_print=True)
    yield api
    api.close()


def test_trading_units_keep_their_own_positions_and_funds(unit_api, lum_home):
    api = unit_api
    symbol = api.query_cont_quotes(exchange_id="DCE", product_id="m")[0]
    q = api.get_quote(symbol)
    price = through_the_book(q, "BUY")
    first = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=price)  # unit 1
    second = api.insert_order(symbol, "BUY", "OPEN", 2, limit_price=price,
                              trading_unit=2)
    tenth = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=price,
                             trading_unit=10)
    assert wait_until(api, lambda: first.status == second.status == tenth.status == "FINISHED")
    api.wait_update()
    assert api.get_position(symbol).pos_long_today == 1  # the default unit
    assert api.get_position(symbol, 2).pos_long_today == 2
    assert api.get_position(trading_unit=2)[symbol].pos == 2
    unit_1, unit_2 = api.get_account(), api.get_account(2)
    assert unit_2.margin == pytest.approx(2 * unit_1.margin)
    assert unit_1.commission > 0 and unit_2.commission == pytest.approx(2 * unit_1.commission)
    # In the byte order of the record keys: "8001|10|" sorts before "8001|1|".
    assert api.get_trading_unit() == [10, 1, 2]
    data_file = lum_home / ".lumora2" / "data" / "trade_unit.db"

    def stored_units():
        with sqlite3.connect(f"file:{data_file}?mode=ro", uri=True) as db:
            return {row[0] for row in db.execute("SELECT unit_id FROM unit_positions")}

    assert 2 in stored_units()

    api._delete_trading_unit(2)
    for _ in range(5):
        api.wait_update()
    assert api.get_trading_unit() == [10, 1]
    assert 2 not in stored_units()
    assert api.get_position(symbol).pos_long_today == 1
    api._delete_trading_unit()  # every unit
    api.wait_update()
    assert api.get_trading_unit() == []


def test_each_units_listing_holds_every_symbol_it_holds(unit_api):
    """Listings made before the trades: the same contract held on another unit changes under
    the same symbol, and must take nothing out of this unit's listing."""
    api = unit_api
    symbol = api.query_cont_quotes(exchange_id="DCE", product_id="m")[0]
    q = api.get_quote(symbol)
    listings = {"default": api.get_position(), 1: api.get_position(trading_unit=1),
                2: api.get_position(trading_unit=2)}
    held = {1: 0, 2: 0}
    for unit, volume in ((1, 3), (2, 1), (1, 1), (2, 2)):
        order = api.insert_order(symbol, "BUY", "OPEN", volume,
                                 limit_price=through_the_book(q, "BUY"), trading_unit=unit)
        assert wait_until(api, lambda: order.status == "FINISHED")
        api.wait_update()
        held[unit] += volume
        shown = {name: (listing[symbol].pos if symbol in listing else None)
                 for name, listing in listings.items()}
        assert shown == {"default": held[1], 1: held[1], 2: held[2] or None}, (unit, volume)
    # Listed anew, and looked up directly: the same.
    assert api.get_position(trading_unit=2)[symbol].pos == held[2]
    assert api.get_position(symbol, 2).pos == held[2]


def test_the_first_and_the_last_unit_trade(unit_api):
    api = unit_api
    symbol = api.query_cont_quotes(exchange_id="DCE", product_id="m")[0]
    q = api.get_quote(symbol)
    orders = {unit: api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=q.lower_limit,
                                     trading_unit=unit) for unit in (1, 99)}
    assert wait_until(api, lambda: all(o.status == "ALIVE" for o in orders.values()))
    for unit, order in orders.items():
        assert order.unit_id == unit
        assert api.get_order(trading_unit=unit)[order.order_id] is order
        assert api.get_account(unit).frozen_margin > 0


@pytest.mark.parametrize("call, message", [
    (lambda api: api.get_position(trading_unit=100), RANGE),
    (lambda api: api.get_position(trading_unit=-1), RANGE),
])
def test_unit_range_on_a_unit_account(unit_api, call, message):
    with pytest.raises(ValueError) as raised:
        call(unit_api)
    assert str(raised.value) == message


def test_unit_accounts_from_the_login_on_with_their_own_frozen_funds(unit_api):
    api = unit_api
    api.wait_update()
    # The default unit's account is there before any order names it.
    unit_1 = api.get_account()
    assert unit_1 is not None and unit_1.balance == unit_1.available > 0
    symbol = api.query_cont_quotes(exchange_id="DCE", product_id="m")[0]
    q = api.get_quote(symbol)
    filled = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=through_the_book(q, "BUY"))
    resting = api.insert_order(symbol, "BUY", "OPEN", 2, limit_price=q.lower_limit,
                               trading_unit=2)
    assert wait_until(api, lambda: filled.status == "FINISHED")
    api.wait_update()
    assert resting.status == "ALIVE"
    unit_2 = api.get_account(2)
    assert unit_2 is not None
    # Unit 2's resting order freezes unit 2's funds, never unit 1's.
    assert (unit_1.frozen_margin, unit_1.frozen_commission) == (0, 0)
    assert unit_2.frozen_margin > 0 and unit_2.frozen_commission > 0
    assert unit_1.margin > 0 and unit_2.margin == 0
    for unit in (unit_1, unit_2):
        assert balance_holds(unit) and available_holds(unit), unit
        assert unit.balance >= unit.available > 0
    # Both spend the same funds of the account.
    assert unit_1.available == unit_2.available
    api.cancel_order(resting)
    assert wait_until(api, lambda: resting.status == "FINISHED")
    api.wait_update()
    assert (unit_2.frozen_margin, unit_2.frozen_commission) == (0, 0)
    assert unit_2.balance == unit_2.available == unit_1.available


def test_change_test_of_a_unit_account_is_its_own(unit_api):
    api = unit_api
    symbol = api.query_cont_quotes(exchange_id="DCE", product_id="m")[0]
    q = api.get_quote(symbol)
    resting = api.insert_order(symbol, "BUY", "OPEN", 2, limit_price=q.lower_limit,
                               trading_unit=2)
    assert wait_until(api, lambda: resting.status == "ALIVE")
    api.wait_update()
    unit_1, unit_2 = api.get_account(), api.get_account(2)
    assert unit_2.frozen_margin > 0
    # The cancel is answered in a later step, which frees unit 2's funds only.
    api.cancel_order(resting)
    counts = follow_account_changes(api, [unit_1, unit_2],
                                    (api.wait_update() for _ in range(3)))
    assert resting.status == "FINISHED" and unit_2.frozen_margin == 0
    assert counts[1]["frozen_margin"] == 1 and counts[0]["frozen_margin"] == 0, counts
    assert counts[0]["available"] == counts[1]["available"] == 1


def test_units_need_a_default_unit(lum_user, monkeypatch):
    monkeypatch.setenv("LUMORA2_SIM_COUNTERS", "1")
    account = lumora2.LumAccount("B1", "8002", "pw", _td_url="tcp://127.0.0.1:1")
    api = lumora2.LumApi(account, auth=lum_user, disable_print=True)
    try:
        with pytest.raises(ValueError) as raised:
            api.get_position(trading_unit=5)
        assert str(raised.value) == "交易单元功能未启用, 请在初始化账户实例时指定默认交易单元."
        assert api.get_trading_unit() == []
    finally:
        api.close()
