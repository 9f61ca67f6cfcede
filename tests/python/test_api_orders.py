"""insert_order, cancel_order, get_order and get_trade, live on LumSim."""

import datetime
import gc
import io
import math
import re
import sys

import numpy as np
import pandas as pd
import pytest

import lumora2
from live_helpers import through_the_book, wait_until

pytestmark = pytest.mark.api_prints


def test_order_through_the_book_fills_at_the_opposite_price(api, symbol, capsys):
    q = api.get_quote(symbol)
    order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=through_the_book(q, "BUY"))
    assert isinstance(order, lumora2.Order)
    assert wait_until(api, lambda: order.status == "FINISHED")
    assert order.volume_left == 0
    trades = [t for t in api.get_trade().values() if t.order_id == order.order_id]
    # Filled in the step that followed, at that step's ask, not at its own limit.
    assert [t.price for t in trades] == [q.ask_price1]
    assert api.get_order(order.order_id) is order
    assert order.order_id in api.get_order()
    assert "通知: 订单号:" in capsys.readouterr().out


def test_resting_order_is_cancelled_with_a_notice(api, symbol, capsys):
    q = api.get_quote(symbol)
    order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=q.lower_limit)
    api.cancel_order(order)
    assert wait_until(api, lambda: order.status == "FINISHED")
    out = capsys.readouterr().out
    assert re.search(r"通知: 委托单ID:" + re.escape(order.order_id) + ", .+", out)
    assert order.volume_left == 1


def test_refused_order_is_a_finished_local_order(api, symbol, capsys):
    q = api.get_quote(symbol)
    # Nothing to close: the exchange refuses.
    first = api.insert_order(symbol, "SELL", "CLOSE", 1, limit_price=q.bid_price1)
    second = api.insert_order(symbol, "SELL", "CLOSE", 1, limit_price=q.bid_price1)
    for order in (first, second):
        assert order.order_id.startswith("lumora2|")
        assert order.status == "FINISHED"
        assert order.volume_left == 1
        assert order.last_msg
        assert order.order_id in api.get_order()
    assert second.order_id.endswith("|2")
    out = capsys.readouterr().out
    assert "通知: 下单失败, 委托单ID:" + first.order_id + ", " + first.last_msg in out


def test_a_refused_order_shows_the_grid_price_an_accepted_one_would(api, symbol):
    """A price a float step off the tick grid stands for the grid price, refused or not."""
    q = api.get_quote(symbol)
    above = q.upper_limit + q.price_tick * 3  # whole yuan: exact in a float
    refused = api.insert_order(symbol, "BUY", "OPEN", 1, math.nextafter(above, math.inf))
    accepted = api.insert_order(symbol, "BUY", "OPEN", 1, math.nextafter(q.lower_limit, 0))
    assert refused.status == "FINISHED" and "涨停" in refused.last_msg
    assert (refused.limit_price, accepted.limit_price) == (above, q.lower_limit)


def test_market_order_is_any_price_immediate_or_cancel(api):
    # DCE takes market orders: they fill at once or are cancelled, never rest.
    symbol = api.query_cont_quotes(exchange_id="DCE", product_id="m")[0]
    api.get_quote(symbol)
    order = api.insert_order(symbol, "BUY", "OPEN", 1)
    assert (order.price_type, order.time_condition, order.volume_condition) == (
        "ANY", "IOC", "ANY")
    assert wait_until(api, lambda: order.status == "FINISHED")


@pytest.mark.parametrize("args, message", [
    (("SHFE.nope", "BUY", "OPEN", 1, 1.0), "合约代码 SHFE.nope 不存在, 请检查合约代码是否填写正确."),
    ((None, "BUY", "OPEN", 0, 1.0), "下单数量 0 错误, 请检查 volume 是否填写正确."),
    ((None, "buy", "OPEN", 1, 1.0), "下单方向 buy 错误, 请检查 direction 参数是否填写正确."),
    ((None, "BUY", "closetoday", 1, 1.0), "开平标志 closetoday 错误, 请检查 offset 是否填写正确."),
    ((None, "BUY", "OPEN", 1, float("nan")), "合约价格非法, 请检查价格是否填写正确."),
    ((None, "BUY", "OPEN", 1, "abc"), "合约价格非法, 请检查价格是否填写正确."),
    ((None, "BUY", "OPEN", 1, None), "{symbol} 不支持市价单, 请使用 limit_price 参数指定价格."),
])
def test_argument_checks_raise_and_leave_the_api_open(api, symbol, args, message):
    args = (args[0] or symbol,) + args[1:]
    with pytest.raises(RuntimeError) as raised:
        api.insert_order(*args)
    assert str(raised.value) == message.format(symbol=symbol)
    api.wait_update()
    price = api.get_quote(symbol).lower_limit
    assert api.insert_order(symbol, "BUY", "OPEN", 1, price).status == "ALIVE"


@pytest.mark.parametrize("symbol, kind, market", [
    ("LUM.main@SHFE.cu", "主连(连续)合约", False),
    ("LUM.index@SHFE.cu", "指数合约", False),
    ("LUM.main@DCE.m", "主连(连续)合约", True),
    ("LUM.index@DCE.m", "指数合约", True),
])
def test_continuous_and_index_symbols_are_refused(api, symbol, kind, market):
    q = api.get_quote(symbol)
    price = None if market else q.ask_price1
    order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=price)
    assert order.order_id.startswith("lumora2|")
    assert order.status == "FINISHED" and order.volume_left == 1
    assert symbol in order.last_msg and kind in order.last_msg
    for _ in range(3):
        api.wait_update()
    assert api.get_position(symbol).pos == 0
    assert not api.get_trade()


@pytest.mark.parametrize("symbol", ["SSE.600000", "SSE.510050"])
def test_stocks_and_funds_are_left_to_a_stock_account(api, symbol):
    order = api.insert_order(symbol, "BUY", "OPEN", 100, 3.0)
    api.wait_update()
    assert order.status == "FINISHED"
    assert order.last_msg == f"合约 {symbol} 是股票或基金, 请使用证券账户下单"


def test_volume_must_be_an_int(api, symbol):
    with pytest.raises(TypeError):
        api.insert_order(symbol, "BUY", "OPEN", 1.0)


def test_cancel_arguments(api):
    with pytest.raises(ValueError, match="撤单失败, 委托或委托单号不能为空."):
        api.cancel_order()
    with pytest.raises(TypeError, match="order_or_order_id .*Order 或 str, 而不是 int"):
        api.cancel_order(5)  # neither an Order nor a text
    api.cancel_order("")  # sent; the library answers with its refusal
    api.wait_update()
    assert api.get_order("no such order") is None


FOREIGN_ORDER = ("{failed}, 委托单 {id} 属于另一个 LumApi 实例 (本进程第 {owner_number} 个, 账户 "
                 "{owner}), 不属于本实例 (本进程第 {number} 个, 账户 {account}).")


@pytest.fixture
def three_apis(lum_user):
    """Three API objects made in a row on LumSim accounts A1, A2 and A1 again, each with one
    resting order: the three share its id. Each object's number in the process, read from a
    refusal."""
    apis = {}
    try:
        for name, account in [("a1", "A1"), ("a2", "A2"), ("also_a1", "A1")]:
            apis[name] = lumora2.LumApi(lumora2.LumSim(account_id=account), auth=lum_user,
                                        disable_print=True)
        orders = {}
        for name, api in apis.items():
            symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
            orders[name] = api.insert_order(symbol, "BUY", "OPEN", 1,
                                            limit_price=api.get_quote(symbol).lower_limit)
        assert {o.order_id for o in orders.values()} == {orders["a1"].order_id}
        with pytest.raises(ValueError) as raised:
            apis["a2"].cancel_order(orders["a1"])
        first = int(re.search(r"本进程第 (\d+) 个", str(raised.value)).group(1))
        numbers = {name: first + i for i, name in enumerate(apis)}
        yield apis, orders, numbers
    finally:
        for api in apis.values():
            api.close()


def foreign_order_text(failed, orders, numbers, owner, this):
    accounts = {"a1": "A1", "a2": "A2", "also_a1": "A1"}
    return FOREIGN_ORDER.format(failed=failed, id=orders[owner].order_id,
                                owner_number=numbers[owner], owner=accounts[owner],
                                number=numbers[this], account=accounts[this])


def test_an_order_of_another_api_object_is_refused_and_nothing_cancelled(three_apis):
    """Order ids count per account, so objects side by side share them: the Order of another
    API object, of another account or of the same one, never cancels this one's order. The
    refusal names both objects, so two of one account read apart."""
    apis, orders, numbers = three_apis
    for canceller, owner in [("a2", "a1"), ("a1", "a2"), ("also_a1", "a1"), ("a1", "also_a1")]:
        with pytest.raises(ValueError) as raised:
            apis[canceller].cancel_order(orders[owner])
        assert str(raised.value) == foreign_order_text("撤单失败", orders, numbers, owner,
                                                       canceller)
    for api in apis.values():
        for _ in range(5):
            api.wait_update()
    assert [o.status for o in orders.values()] == ["ALIVE"] * 3
    # Each object still cancels its own, by the object or by its id.
    apis["a1"].cancel_order(orders["a1"])
    apis["a2"].cancel_order(orders["a2"].order_id)
    assert wait_until(apis["a1"], lambda: orders["a1"].status == "FINISHED")
    assert wait_until(apis["a2"], lambda: orders["a2"].status == "FINISHED")


def test_an_order_whose_api_object_is_gone_names_its_account_only(three_apis):
    """Closed, the owner still holds its records and is named by its number; gone, it has no
    number left to name, and the refusal names its account only."""
    apis, orders, numbers = three_apis
    apis["a1"].close()
    with pytest.raises(ValueError) as raised:
        apis["a2"].cancel_order(orders["a1"])
    assert str(raised.value) == foreign_order_text("撤单失败", orders, numbers, "a1", "a2")
    del apis["a1"]
    gc.collect()
    for failed, call in [("撤单失败", lambda: apis["a2"].cancel_order(orders["a1"])),
                         ("无法判断委托单是否更新", lambda: apis["a2"].is_changing(orders["a1"]))]:
        with pytest.raises(ValueError) as raised:
            call()
        assert str(raised.value) == (
            f"{failed}, 委托单 {orders['a1'].order_id} 属于另一个 LumApi 实例 (账户 A1), "
            f"不属于本实例 (本进程第 {numbers['a2']} 个, 账户 A2).")


def test_the_change_test_refuses_an_order_of_another_api_object(three_apis):
    """The view under the order's id is this object's own order: answering from it would tell
    about another record."""
    apis, orders, numbers = three_apis
    a2 = apis["a2"]
    a2.cancel_order(orders["a2"])
    while orders["a2"].status != "FINISHED":
        a2.wait_update()
    assert a2.is_changing(orders["a2"]) and a2.is_changing(orders["a2"], "status")
    for fields in ((), ("status",), (["status", "volume_left"],)):
        with pytest.raises(ValueError) as raised:
            a2.is_changing(orders["a1"], *fields)
        assert str(raised.value) == foreign_order_text("无法判断委托单是否更新", orders, numbers,
                                                       "a1", "a2"), fields
    assert orders["a1"].status == "ALIVE"
    # The refusal left the object whole.
    assert a2.is_changing(orders["a2"]) in (True, False)


def test_order_maps_are_live_and_keyed_forms_take_a_text(api, symbol):
    orders = api.get_order()
    assert api.get_order(trading_unit=0) is orders
    assert type(orders.keys()) is list
    q = api.get_quote(symbol)
    order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=q.lower_limit)
    assert order.order_id in orders
    with pytest.raises(TypeError):
        api.get_order(1.5)
    with pytest.raises(ValueError, match="本地模拟账户 LumSim 暂不支持交易单元功能."):
        api.get_order(3)


class BrokenStdout:
    def write(self, text):
        raise OSError("stdout broken")

    def flush(self):
        raise OSError("stdout broken")


@pytest.mark.parametrize("stdout", [BrokenStdout(), "closed"])
def test_a_notice_print_cannot_write_never_fails_the_order(lum_user, tmp_path, monkeypatch,
                                                          stdout):
    """The order is placed whatever print does with its notices: the call returns it, the API
    stays open, the notices go to the debug log, and one warning says so."""
    if stdout == "closed":
        stdout = io.StringIO()
        stdout.close()
    api = lumora2.LumApi(lumora2.LumPaper(), auth=lum_user, debug="notices.log")
    try:
        symbol = api.query_cont_quotes(exchange_id="DCE", product_id="m")[0]
        quote = api.get_quote(symbol)
        monkeypatch.setattr(sys, "stdout", stdout)
        with pytest.warns(RuntimeWarning, match="通知无法打印") as warned:
            order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=quote.lower_limit)
            refused = api.insert_order(symbol, "BUY", "OPEN", 10**6, quote.lower_limit)
            api.wait_update()
        monkeypatch.undo()
        assert len(warned) == 1
        assert order is not None and order.status == "ALIVE"
        assert refused.status == "FINISHED" and refused.order_id.startswith("lumora2|")
        assert set(api.get_order()) == {order.order_id, refused.order_id}
        api.cancel_order(order)
        while order.status != "FINISHED":
            api.wait_update()
    finally:
        api.close()
    log = (tmp_path / "lumora2" / "logs" / "notices.log").read_text()
    assert "通知无法打印" in log and refused.order_id in log


class FloatRaises:
    def __float__(self):
        raise ArithmeticError("no price here")


class FloatGivesText:
    def __float__(self):
        return "3000"


def numpy_refusal():
    try:
        float(np.array([1.0, 2.0]))
    except TypeError as refused:
        return str(refused)


NOT_TYPED = "参数 limit_price 的类型必须为 float 或 None, 而不是 {}."
NOT_CONVERTED = "参数 limit_price 无法转换为 float: {}."
NOT_A_PRICE = [
    (1 + 2j, NOT_TYPED.format("complex")),
    ([1.0], NOT_TYPED.format("list")),
    ((1.0,), NOT_TYPED.format("tuple")),
    ({1.0: 1}, NOT_TYPED.format("dict")),
    ({1.0}, NOT_TYPED.format("set")),
    (memoryview(b"\x00"), NOT_TYPED.format("memoryview")),
    (datetime.date(2024, 1, 2), NOT_TYPED.format("date")),
    (datetime.time(9), NOT_TYPED.format("time")),
    (len, NOT_TYPED.format("builtin_function_or_method")),
    (FloatRaises, NOT_TYPED.format("type")),
    (pd.Series([3000.0]), NOT_TYPED.format("Series")),
    (np.array([1.0, 2.0]), NOT_CONVERTED.format(f"TypeError: {numpy_refusal()}")),
    (FloatRaises(), NOT_CONVERTED.format("ArithmeticError: no price here")),
    (FloatGivesText(), NOT_CONVERTED.format(
        "TypeError: FloatGivesText.__float__ returned non-float (type str)")),
]


TEXT_KINDS = {"str": str, "bytes": str.encode, "bytearray": lambda t: bytearray(t.encode())}


@pytest.mark.parametrize("kind", TEXT_KINDS)
def test_a_price_given_as_text_is_read_as_float_reads_it(api, symbol, kind):
    """A text, bytes or a bytearray that reads as a number is that price; one that reads as no
    number is an illegal price, for futures and stocks alike."""
    text = TEXT_KINDS[kind]
    q = api.get_quote(symbol)
    order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=text(repr(q.lower_limit)))
    assert order.status == "ALIVE" and order.limit_price == q.lower_limit
    for wrong in ("abc", "", "\x00"):
        with pytest.raises(RuntimeError, match="^合约价格非法, 请检查价格是否填写正确.$"):
            api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=text(wrong))
        with pytest.raises(RuntimeError, match="^委托价格非法, 请检查价格是否填写正确.$"):
            api._insert_stock_order("SSE.600000", "BUY", 100, text(wrong))
    assert list(api.get_order()) == [order.order_id]


def test_a_price_that_is_no_number_is_refused_naming_it(api, symbol):
    """Refused before anything is sent, and the session stays open: an order placed before can
    still be cancelled."""
    q = api.get_quote(symbol)
    keep = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=q.lower_limit)
    wrong = []
    for price, text in NOT_A_PRICE:
        for insert in (lambda: api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=price),
                       lambda: api._insert_stock_order("SSE.600000", "BUY", 100, price)):
            try:
                insert()
                wrong.append(f"{price!r}: nothing raised")
            except Exception as raised:  # noqa: BLE001 (reported below)
                if type(raised) is not TypeError or str(raised) != text:
                    wrong.append(f"{price!r}: {raised!r}")
    assert wrong == []
    assert list(api.get_order()) == [keep.order_id]
    api.cancel_order(keep)
    assert wait_until(api, lambda: keep.status == "FINISHED")


def test_a_closed_api_refuses_its_tasks_too(api, symbol):
    task = lumora2.TargetPosTask(api, symbol)
    maker = lumora2.LumMarketMaker(api, symbol)
    api.close()
    for call in (lambda: lumora2.TargetPosTask(api, symbol), lambda: task.set_target_volume(1),
                 lambda: maker.set_market_maker(quote_spread=2, quote_volume=1,
                                                time_range=[("000000", "240000")])):
        with pytest.raises(RuntimeError, match="LumApi 实例已关闭"):
            call()


def test_a_cancel_sent_before_an_insert_counts_for_its_check_and_a_fill_after_it(lum_user):
    # insert_order runs a step of its own: a cancel_order waiting for its answer is handled
    # before the insert's check, the step's fills after it.
    api = lumora2.LumApi(lumora2.LumSim(init_balance=100000), auth=lum_user, disable_print=True,
                         backtest=lumora2.LumBacktest(datetime.date(2021, 11, 1),
                                                      datetime.date(2021, 11, 1)))
    symbol = "DCE.m2201"
    q, a = api.get_quote(symbol), api.get_account()
    while q.ask_price1 != q.ask_price1:
        api.wait_update()
    lots = int(a.available // (q.margin + q.commission))
    resting = api.insert_order(symbol, "BUY", "OPEN", lots, q.lower_limit)
    assert resting.status == "ALIVE" and a.available < q.margin
    api.cancel_order(resting)
    bought = api.insert_order(symbol, "BUY", "OPEN", lots, q.upper_limit)
    assert (resting.status, bought.status) == ("FINISHED", "ALIVE")
    while bought.status == "ALIVE":
        api.wait_update()
    api.wait_update()
    assert a.available < q.margin
    # The close fills in the next insert's step, after that insert was checked.
    sold = api.insert_order(symbol, "SELL", "CLOSE", lots, q.lower_limit)
    refused = api.insert_order(symbol, "BUY", "OPEN", 1, q.upper_limit)
    assert (sold.status, refused.status, refused.last_msg) == ("FINISHED", "FINISHED", "可用资金不足")
    assert api.insert_order(symbol, "BUY", "OPEN", 1, q.upper_limit).status == "ALIVE"
    api.close()
