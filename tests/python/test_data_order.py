"""The data class Order and its map Orders, read from nodes that the test module makes."""

import math

import pytest

import lumora2


@pytest.fixture
def order(testmod, record):
    def make(**fields):
        return record(testmod.Order, **fields)

    return make


def test_order_id_docstring_names_each_counter():
    doc = lumora2.Order.order_id.__doc__
    assert doc.startswith("委托单ID, 对于一个用户的所有委托单，这个ID都是不重复的, 不同柜台的委托单号规则:\n\n")
    assert doc.endswith("\n     ")
    bullets = [line for line in doc.split("\n") if line.startswith("        * ")]
    assert [b.split("`")[1] for b in bullets] == [
        "~lumora2.LumSim", "~lumora2.LumPaper", "~lumora2.LumAccount", "~lumora2.LumCtp",
        "~lumora2.LumRohon"]
    assert "**当前连接 session_id + 自增长序列 + 交易单元编号**" in doc
    assert "**报单引用类型 + 连接 session_id + CTP 前置编号**" in doc


def test_order_surface(testmod):
    o = testmod.order()
    assert len(o) == 1 and bool(o)
    with pytest.raises(TypeError, match="No constructor defined"):
        lumora2.Order()
    with pytest.raises(AttributeError):
        o.status = "FINISHED"
    for missing in ["_get_direction", "_get_is_dead", "_get_time_condition", "__getitem__"]:
        assert not hasattr(o, missing)
    with pytest.raises(TypeError):
        o._get_volume_left()
    with pytest.raises(TypeError):
        lumora2.Order.status.fget(testmod.quote())
    assert testmod.same_node(o) is o


def test_empty_order(testmod):
    o = testmod.order()
    assert (o.order_id, o.volume_left, o.insert_date_time, o.unit_id) == ("", 0, 0, 0)
    assert math.isnan(o.limit_price)
    assert (o.direction, o.offset, o.price_type, o.volume_condition, o.time_condition) == (
        "", "", "", "", "")
    assert o.status == "ALIVE" == o._get_status(False) == o._get_status(True)
    assert (o.is_dead, o.is_online, o.is_error) == (False, False, False)
    assert repr(o) == (
        "{'order_id': '', 'exchange_order_id': '', 'exchange_id': '', 'instrument_id': '', "
        "'volume_orign': nan, 'volume_left': nan, 'limit_price': nan, 'insert_date_time': nan, "
        "'last_msg': '', 'direction': '', 'offset': '', 'price_type': '', "
        "'volume_condition': '', 'time_condition': '', 'status': ''}"
    )


def test_default_built_record_shows_the_fallback_texts(testmod, order):
    o = testmod.order(latest=order())
    assert (o.direction, o.offset, o.price_type, o.volume_condition, o.time_condition,
            o.status) == ("Unknown DIRECTION_TYPE", "Unknown OFFSET_TYPE", "Unknown PRICE_TYPE",
                          "Unknown ORDERVOLUMECONDITION_TYPE", "Unknown ORDERTIMECONDITION_TYPE",
                          "ALIVE")


@pytest.mark.parametrize(
    "field, code, text",
    [("direction", 0, "BUY"), ("direction", 1, "SELL"), ("direction", 2, "Unknown DIRECTION_TYPE"),
     ("offset", 2, "CLOSETODAY"), ("offset", 3, "Unknown OFFSET_TYPE"),
     ("price_type", 0, "LIMIT"), ("price_type", 1, "ANY"), ("price_type", 3, "FIVELEVEL"),
     ("volume_condition", 2, "ALL"), ("time_condition", 0, "Unknown ORDERTIMECONDITION_TYPE"),
     ("time_condition", 6, "GFA"), ("status", 5, "Unknown ORDER_STATUS_TYPE")],
)
def test_enum_texts(testmod, order, field, code, text):
    assert getattr(testmod.order(latest=order(**{field: code})), field) == text


@pytest.mark.parametrize(
    "status, exchange_order_id, dead, online, error",
    [(0, "123", False, True, False), (0, "", False, False, False), (1, "", True, False, True),
     (1, "123", True, False, False), (2, "123", False, False, False), (2, "", False, False, False)],
)
def test_state_predicates(testmod, order, status, exchange_order_id, dead, online, error):
    o = testmod.order(latest=order(status=status, exchange_order_id=exchange_order_id))
    assert (o.is_dead, o.is_online, o.is_error) == (dead, online, error)


def test_snapshots_and_the_status_twin(testmod, order):
    o = testmod.order(latest=order(volume_left=0, status=1, unit_id=-1),
                      current=order(volume_left=1, status=0),
                      previous=order(volume_left=2, status=0))
    assert (o.volume_left, o._get_volume_left(False), o._get_volume_left(True)) == (0, 1, 2)
    assert o.unit_id == -1
    # Unlike every other twin, _get_status(False) reads the latest value.
    assert o.status == "FINISHED" == o._get_status(False)
    assert o._get_status(True) == "ALIVE"
    fresh = testmod.order(latest=order(volume_left=3, limit_price=1.0, order_id="A1"))
    assert fresh.volume_left == 3 and fresh._get_volume_left(False) == 0
    assert math.isnan(fresh._get_limit_price(False)) and math.isnan(fresh._get_limit_price(True))
    assert fresh._get_order_id(True) == "" and fresh._get_status(True) == "ALIVE"


def test_order_text(testmod, order):
    o = testmod.order(latest=order(
        order_id="A1", exchange_order_id="123", exchange_id="SHFE", instrument_id="cu2201",
        volume_orign=2, volume_left=2, limit_price=71400, insert_date_time=1639800000000000000,
        last_msg="o'k", direction=0, offset=0, price_type=0, volume_condition=0, time_condition=3,
        status=0, investor_id="hidden", unit_id=7))
    assert repr(o) == (
        "{'order_id': 'A1', 'exchange_order_id': '123', 'exchange_id': 'SHFE', "
        "'instrument_id': 'cu2201', 'volume_orign': 2.000000, 'volume_left': 2.000000, "
        "'limit_price': 71400.000000, 'insert_date_time': 1639800000000000000.000000, "
        "'last_msg': 'o'k', 'direction': 'BUY', 'offset': 'OPEN', 'price_type': 'LIMIT', "
        "'volume_condition': 'ANY', 'time_condition': 'GFD', 'status': 'ALIVE'}"
    )
    assert str(o) == repr(o)
    late = testmod.order(latest=order(insert_date_time=1640934000250000099))
    assert "'insert_date_time': 1640934000250000128.000000" in repr(late)


# --- Orders ---------------------------------------------------------------------------------


def test_orders_map_surface():
    assert {"_unit_id", "_keys", "keys", "values", "__str__"} <= set(vars(lumora2.Orders))
    assert lumora2.Orders.keys.__doc__.startswith("keys(self: lumora2.Orders) -> list[str]")
    assert lumora2.Orders.__bool__.__doc__.endswith("Check whether the map is nonempty\n")
    empty = lumora2.Orders()
    assert (empty._unit_id, empty._keys, empty.keys(), empty.values()) == (0, [], [], [])
    assert bool(empty) is False and str(empty) == "{}" and len(empty) == 0


def test_orders_lists_text_and_unit(testmod, order):
    ten = testmod.order(latest=order(order_id="10", unit_id=-1))
    nine = testmod.order(latest=order(order_id="9", unit_id=3))
    orders = testmod.orders([("9", nine), ("10", ten)])
    assert type(orders.keys()) is list
    assert orders.keys() == orders._keys == list(orders) == ["10", "9"]
    assert orders.values()[0] is ten and orders["9"] is nine
    assert orders._unit_id == 0  # the first key's unit -1 reads 0; the second is not consulted
    assert testmod.orders([("a", nine), ("b", ten)])._unit_id == 3
    assert str(orders) == "{'10': " + repr(ten) + ", '9': " + repr(nine) + "}"
    assert repr(orders) != str(orders)
    assert "9" in orders and 9 not in orders and "8" not in orders
    with pytest.raises(KeyError):
        orders["8"]
    with pytest.raises(TypeError):
        orders._unit_id()
    assert [key for key, _ in orders.items()] == ["10", "9"]
    assert testmod.orders([("it's", nine)]).keys() == ["it's"]
    assert str(testmod.orders([("it's", nine)])).startswith("{'it's': {")


def test_orders_tolerate_an_entry_set_to_none(testmod, order):
    orders = testmod.orders([("a", testmod.order(latest=order(unit_id=4)))])
    orders["0"] = None
    assert orders.values()[0] is None and orders._unit_id == 0
    assert str(orders).startswith("{'0': {'order_id': '', ")
    assert testmod.orders([("a", testmod.order())])._unit_id == 0
