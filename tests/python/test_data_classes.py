"""The rules every data class shares, as tables over every class: each registers its
members in its table's order with their docstrings; properties read latest, twins read
previous (True) or current (False) and never fall back, a missing snapshot gives the
default, and the classes cannot be built or changed; each property, twin and key of the
text reads its own member of the record."""

import functools
import itertools
import json
import math
import re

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


# -- each member reads its own ---------------------------------------------------

SIDE_LONG, SIDE_SHORT = 0, 2  # the first long and the first short side of a position


def fill_distinct(obj, counter, enums=None):
    """Gives every plain member of a record its own value: texts, counts and amounts that
    no other member holds; `enums` sets codes to values of their tables instead."""
    enums = enums or {}
    for name in dir(obj):
        value = getattr(obj, name)
        if name.startswith("_") or callable(value):
            continue
        if name in enums:
            setattr(obj, name, enums[name])
        elif isinstance(value, bool):
            setattr(obj, name, not value)
        elif isinstance(value, int):
            setattr(obj, name, next(counter))
        elif isinstance(value, float):
            setattr(obj, name, next(counter) + 0.25)
        elif isinstance(value, str):
            setattr(obj, name, f"v{next(counter)}")
    return obj


def position_reads(r):
    long, short = r.sides[SIDE_LONG], r.sides[SIDE_SHORT]
    long_volume = sum(s.volume_today + s.volume_his for s in r.sides[:2])
    short_volume = sum(s.volume_today + s.volume_his for s in r.sides[2:])
    reads = {"symbol": f"{r.exchange_id}.{r.instrument_id}", "volume_long": long_volume,
             "volume_short": short_volume, "pos_long": long_volume, "pos_short": short_volume,
             "pos": long_volume - short_volume}
    for side, own in (("long", long), ("short", short)):
        for name in ("his", "today"):
            reads[f"pos_{side}_{name}"] = reads[f"volume_{side}_{name}"] = getattr(
                own, f"volume_{name}")
            reads[f"volume_{side}_frozen_{name}"] = getattr(own, f"volume_frozen_{name}")
        reads[f"volume_{side}_yd"] = own.volume_yd
        for name in ("open_price", "open_cost", "position_price", "position_cost",
                     "float_profit", "position_profit", "margin", "market_value"):
            reads[f"{name}_{side}"] = getattr(own, name)
    for name in ("float_profit", "position_profit", "margin", "close_profit"):
        reads[name] = sum(getattr(s, name) for s in r.sides)
    return reads


# (class, node factory, record class, codes set to values of their tables, what the
# properties read where it is not the member of the same name: a function of the record
# giving {property: value}, and where the text's key reads otherwise than its property)
READS = [
    ("Quote", "quote", "Instrument", {}, lambda r: {}, lambda r: {}),
    ("Order", "order", "Order",
     dict(direction=1, offset=2, price_type=1, volume_condition=2, time_condition=3, status=1),
     lambda r: dict(direction="SELL", offset="CLOSETODAY", price_type="ANY",
                    volume_condition="ALL", time_condition="GFD", status="FINISHED"),
     lambda r: {}),
    ("Trade", "trade", "Trade", dict(direction=1, offset=2),
     lambda r: dict(trade_id=r.exchange_trade_id, direction="SELL", offset="CLOSETODAY"),
     lambda r: {}),
    # The account's investor id is its key, the record's first text.
    ("Account", "account", "Account", {},
     lambda r: dict(ctp_balance=r.balance, ctp_available=r.available, investor_id=r.user_id),
     lambda r: {}),
    ("Position", "position", None, {}, position_reads, lambda r: {}),
    ("SecurityAccount", "stock_account", "StockAccount", {}, lambda r: {},
     lambda r: dict(currency="CNY")),
    ("SecurityPosition", "stock_position", "StockPosition", {},
     lambda r: dict(symbol=f"{r.exchange_id}.{r.instrument_id}"), lambda r: {}),
    ("SecuritiesOrder", "stock_order", "StockOrder", dict(direction=1, price_type=1, status=1),
     lambda r: dict(direction="SELL", price_type="ANY", status="FINISHED"), lambda r: {}),
    ("SecuritiesTrade", "stock_trade", "StockTrade", dict(direction=1),
     lambda r: dict(trade_id=r.exchange_trade_id, direction="SELL"),
     lambda r: dict(trade_id=r.trade_id)),
]
TABLES = dict(Quote=QUOTE, Order=ORDER, Trade=TRADE, Account=ACCOUNT, Position=POSITION,
              SecurityAccount=SECURITY_ACCOUNT, SecurityPosition=SECURITY_POSITION,
              SecuritiesOrder=SECURITIES_ORDER, SecuritiesTrade=SECURITIES_TRADE)


def text_items(text):
    """The keys and values of a data object's text: JSON for stocks, else the dict-like
    form {'key': 'text', 'key': 1.500000}."""
    if text.startswith('{"'):
        return json.loads(text)
    pairs = re.finditer(r"'([^']*)': (?:'([^']*)'|([^,}]+))", text)
    return {m[1]: m[2] if m[2] is not None else float(m[3]) for m in pairs}


@pytest.mark.parametrize("name, factory, record_name, enums, reads, text_reads", READS,
                         ids=[r[0] for r in READS])
def test_each_property_and_text_key_reads_its_own_member(testmod, name, factory, record_name,
                                                         enums, reads, text_reads):
    counter = itertools.count(101)
    r = fill_distinct(getattr(testmod, record_name or name)(), counter, enums)
    if name == "Position":
        r.sides = [fill_distinct(side, counter) for side in r.sides]
    obj = getattr(testmod, factory)(latest=r, current=r, previous=r)
    expected = reads(r)
    checked = 0
    for row in props(TABLES[name]):
        if row.name in expected:
            want = expected[row.name]
        elif row.twin and hasattr(r, row.name):
            want = getattr(r, row.name)
        else:
            continue  # computed from several members: tested with its class
        assert same(getattr(obj, row.name), want), row.name
        if row.twin:
            assert same(getattr(obj, "_get_" + row.name)(False), want), row.name
            assert same(getattr(obj, "_get_" + row.name)(True), want), row.name
        checked += 1
    assert checked >= len(props(TABLES[name])) // 2
    shown = text_items(repr(obj))
    expected_text = {**expected, **text_reads(r)}
    for key, value in shown.items():
        want = expected_text[key] if key in expected_text else getattr(r, key)
        if isinstance(value, str):
            assert value == want, key
        else:
            assert value == float(want), key
