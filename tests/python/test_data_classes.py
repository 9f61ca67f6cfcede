"""The rules every data class shares, as tables over every class: each registers its
members in its table's order with their docstrings; properties read latest, twins read
previous (True) or current (False) and never fall back, a missing snapshot gives the
default, and the classes cannot be built or changed."""

import functools
import math

import pytest

import lumora2
from data_class_tables import (ACCOUNT, ORDER, POSITION, QUOTE, SECURITIES_ORDER,
                               SECURITIES_TRADE, SECURITY_ACCOUNT, SECURITY_POSITION, TRADE,
                               TRADING_STATUS, members, props)

# The special methods a data class may register itself.
DUNDERS = {"__len__", "__getitem__", "__repr__"}
# (class, registration table, (member path, start of its signature text), ...)
REGISTRATIONS = [
    ("Quote", QUOTE, []),
    ("TradingStatus", TRADING_STATUS, [("symbol.fget", "(self: lumora2.TradingStatus) -> str")]),
    ("Order", ORDER, [
        ("is_dead.fget", "(self: lumora2.Order) -> bool"),
        ("_get_insert_date_time", "_get_insert_date_time(self: lumora2.Order, arg0: bool) -> int"),
    ]),
    ("Trade", TRADE, [("__getitem__", "__getitem__(self: lumora2.Trade, arg0: str) -> str")]),
    ("Account", ACCOUNT,
     [("_get_currency", "_get_currency(self: lumora2.Account, arg0: bool) -> str")]),
    ("Position", POSITION, [("_get_pos", "_get_pos(self: lumora2.Position, arg0: bool) -> int")]),
    ("SecurityAccount", SECURITY_ACCOUNT, [
        ("_get_available", "_get_available(self: lumora2.SecurityAccount, arg0: bool) -> float"),
        ("__repr__", "__repr__(self: lumora2.SecurityAccount) -> str"),
    ]),
    ("SecurityPosition", SECURITY_POSITION,
     [("volume.fget", "(self: lumora2.SecurityPosition) -> int")]),
    ("SecuritiesOrder", SECURITIES_ORDER, [
        ("_get_status", "_get_status(self: lumora2.SecuritiesOrder, arg0: bool) -> str"),
        ("__len__", "__len__(self: lumora2.SecuritiesOrder) -> int"),
    ]),
    ("SecuritiesTrade", SECURITIES_TRADE,
     [("trade_date_time.fget", "(self: lumora2.SecuritiesTrade) -> int")]),
]


@pytest.mark.parametrize("name, table, signatures", REGISTRATIONS,
                         ids=[r[0] for r in REGISTRATIONS])
def test_members_are_registered_in_table_order_with_their_docstrings(name, table, signatures):
    cls = getattr(lumora2, name)
    own = [n for n in vars(cls) if n in DUNDERS or not n.startswith(("__", "_pybind11"))]
    assert own == members(table)
    for row in props(table):
        if row.doc is not None:
            assert vars(cls)[row.name].__doc__ == row.doc, row.name
    for path, start in signatures:
        member = functools.reduce(getattr, path.split("."), cls)
        assert member.__doc__.startswith(start), path


# (class, node factory, record class, float field, int field, text field, text default)
CLASSES = [
    ("Quote", "quote", "Instrument", "last_price", "volume", "instrument_id", ""),
    ("Order", "order", "Order", "limit_price", "volume_left", "order_id", ""),
    ("Trade", "trade", "Trade", "price", "volume", "order_id", ""),
    ("Account", "account", "Account", "balance", None, "currency", "CNY"),
    ("Position", "position", None, None, "unit_id", "exchange_id", ""),
    # Stock amounts read 0.0 when missing: checked with the stock classes.
    ("SecurityAccount", "stock_account", "StockAccount", None, None, "user_id", ""),
    ("SecurityPosition", "stock_position", "StockPosition", "last_price", "volume", "exchange_id",
     ""),
    ("SecuritiesOrder", "stock_order", "StockOrder", "limit_price", "volume_left", "order_id", ""),
    ("SecuritiesTrade", "stock_trade", "StockTrade", "price", "volume", "order_id", ""),
]


def same(a, b):
    if isinstance(b, float) and math.isnan(b):
        return isinstance(a, float) and math.isnan(a)
    return type(a) is type(b) and a == b


@pytest.fixture(params=CLASSES, ids=[c[0] for c in CLASSES])
def kind(request, testmod, record):
    name, factory, record_name, float_field, int_field, text_field, text_default = request.param
    record_class = getattr(testmod, record_name or name)

    def make_record(seed):
        fields = {text_field: f"t{seed}"}
        if float_field:
            fields[float_field] = seed + 0.5
        if int_field:
            fields[int_field] = -seed
        return record(record_class, **fields)

    return dict(cls=getattr(lumora2, name), node=getattr(testmod, factory), record=make_record,
                fields=[(f, d) for f, d in ((float_field, math.nan), (int_field, 0),
                                            (text_field, text_default)) if f])


def test_snapshot_rules(testmod, kind):
    r1, r2, r3 = (kind["record"](seed) for seed in (1, 2, 3))
    full = kind["node"](latest=r3, current=r2, previous=r1)
    for field, _ in kind["fields"]:
        twin = getattr(full, "_get_" + field)
        assert same(getattr(full, field), getattr(r3, field)), field
        assert same(twin(False), getattr(r2, field)), field
        assert same(twin(True), getattr(r1, field)), field
    fresh = kind["node"](latest=r3)  # no update step yet
    empty = kind["node"]()
    for field, default in kind["fields"]:
        assert same(getattr(fresh, "_get_" + field)(False), default), field
        assert same(getattr(fresh, "_get_" + field)(True), default), field
        assert same(getattr(empty, field), default), field
    testmod.step(fresh)
    for field, _ in kind["fields"]:
        assert same(getattr(fresh, "_get_" + field)(False), getattr(r3, field)), field


def test_class_rules(testmod, kind):
    obj = kind["node"]()
    with pytest.raises(TypeError, match="No constructor defined"):
        kind["cls"]()
    field = kind["fields"][0][0]
    with pytest.raises(AttributeError):
        setattr(obj, field, getattr(obj, field))
    with pytest.raises(AttributeError):
        obj.note = 1
    with pytest.raises(TypeError):
        getattr(obj, "_get_" + field)(prev=True)
    assert testmod.same_node(obj) is obj
    assert str(obj) == repr(obj)
    if kind["cls"] is lumora2.Quote:
        with pytest.raises(TypeError):
            len(obj)
    else:
        assert len(obj) == 1


def test_text_fields_decode_strictly(testmod, kind):
    field = kind["fields"][-1][0]
    bad = kind["record"](1)
    setattr(bad, field, b"\xc3\x28")
    obj = kind["node"](latest=bad)
    with pytest.raises(UnicodeDecodeError):
        getattr(obj, field)
    with pytest.raises(UnicodeDecodeError):
        repr(obj)
