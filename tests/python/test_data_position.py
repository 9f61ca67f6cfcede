"""The data class Position and its map Positions, read from nodes that the test module
makes."""

import math

import pytest

import lumora2
from data_class_tables import POSITION, props

TEXTS = ["exchange_id", "instrument_id", "investor_id", "symbol"]
INTS = ["pos_long_his", "pos_long_today", "pos_short_his", "pos_short_today",
        "volume_long_today", "volume_long_his", "volume_long", "volume_long_frozen_today",
        "volume_long_frozen_his", "volume_short_today", "volume_short_his", "volume_short",
        "volume_short_frozen_today", "volume_short_frozen_his", "pos", "pos_long", "pos_short",
        "volume_long_yd", "volume_short_yd", "unit_id"]
FLOATS = [row.name for row in props(POSITION) if row.name not in TEXTS and row.name not in INTS]

EXAMPLE_TEXT = (
    "{'exchange_id': 'SHFE', 'instrument_id': 'cu2201', 'pos': 3, 'pos_long_his': 1, "
    "'pos_long_today': 2, 'pos_short_his': 0, 'pos_short_today': 0, 'volume_long_today': 2, "
    "'volume_long_his': 1, 'volume_long_frozen_today': 0, 'volume_long_frozen_his': 1, "
    "'volume_short_today': 0, 'volume_short_his': 0, 'volume_short_frozen_today': 0, "
    "'volume_short_frozen_his': 0, 'open_price_long': 71400.000000, "
    "'open_price_short': 0.000000, 'open_cost_long': 0.000000, 'open_cost_short': 0.000000, "
    "'position_price_long': 71400.000000, 'position_price_short': 0.000000, "
    "'position_cost_long': 0.000000, 'position_cost_short': 0.000000, "
    "'float_profit_long': 750.000000, 'float_profit_short': 0.000000, "
    "'position_profit_long': 250.000000, 'position_profit_short': 0.000000, "
    "'margin_long': 0.000000, 'margin_short': 0.000000, 'market_value_long': 0.000000, "
    "'market_value_short': 0.000000, 'pos_long': 3, 'pos_short': 0, 'volume_long': 3, "
    "'volume_short': 0, 'investor_id': 'A0001'}"
)
EMPTY_TEXT = (
    "{'exchange_id': '', 'instrument_id': '', 'pos': 0, 'pos_long_his': 0, 'pos_long_today': 0, "
    "'pos_short_his': 0, 'pos_short_today': 0, 'volume_long_today': 0, 'volume_long_his': 0, "
    "'volume_long_frozen_today': 0, 'volume_long_frozen_his': 0, 'volume_short_today': 0, "
    "'volume_short_his': 0, 'volume_short_frozen_today': 0, 'volume_short_frozen_his': 0, "
    "'open_price_long': nan, 'open_price_short': nan, 'open_cost_long': nan, "
    "'open_cost_short': nan, 'position_price_long': nan, 'position_price_short': nan, "
    "'position_cost_long': nan, 'position_cost_short': nan, 'float_profit_long': nan, "
    "'float_profit_short': nan, 'position_profit_long': nan, 'position_profit_short': nan, "
    "'margin_long': nan, 'margin_short': nan, 'market_value_long': nan, "
    "'market_value_short': nan, 'pos_long': 0, 'pos_short': 0, 'volume_long': 0, "
    "'volume_short': 0, 'investor_id': ''}"
)


@pytest.fixture
def position(testmod, record):
    """position(long1={...}, long2={...}, short1={...}, short2={...}, **record fields)"""

    def make(long1=None, long2=None, short1=None, short2=None, **fields):
        p = record(testmod.Position, **fields)
        sides = p.sides
        for side, values in zip(sides, (long1, long2, short1, short2)):
            for name, value in (values or {}).items():
                setattr(side, name, value)
        p.sides = sides
        return p

    return make


def test_empty_position(testmod):
    p = testmod.position()
    for name in FLOATS:
        assert math.isnan(getattr(p, name)) and math.isnan(getattr(p, "_get_" + name)(False))
    for name in INTS:
        assert getattr(p, name) == 0 and getattr(p, "_get_" + name)(True) == 0
    for name in TEXTS:
        assert getattr(p, name) == "" and getattr(p, "_get_" + name)(True) == ""
    assert len(p) == 1 and bool(p)
    assert repr(p) == EMPTY_TEXT
    with pytest.raises(TypeError, match="No constructor defined"):
        lumora2.Position()
    with pytest.raises(TypeError):
        p._get_pos()
    with pytest.raises(AttributeError):
        p.pos = 1


def test_fresh_record_shows_zero_prices(testmod, position):
    p = testmod.position(latest=position())
    assert p.open_price_long == 0.0 and p.margin == 0.0 and p.pos == 0
    assert p.symbol == "."


def test_example_text_and_values(testmod, position):
    p = testmod.position(latest=position(
        exchange_id="SHFE", instrument_id="cu2201", investor_id="A0001", user_id="key",
        long1=dict(volume_today=2, volume_his=1, volume_frozen_his=1, open_price=71400.0,
                   position_price=71400.0, float_profit=750.0, position_profit=250.0)))
    assert repr(p) == EXAMPLE_TEXT and str(p) == repr(p)
    assert (p.symbol, p.investor_id, p.pos, p.pos_long, p.volume_long) == (
        "SHFE.cu2201", "A0001", 3, 3, 3)


def test_sums_over_the_side_records(testmod, position):
    p = testmod.position(latest=position(
        long1=dict(volume_today=2, volume_his=1, float_profit=750.0, margin=10.0,
                   close_profit=1.0, volume_yd=5),
        long2=dict(volume_today=4, margin=20.0, close_profit=2.0),
        short1=dict(volume_today=1, float_profit=-300.0, margin=30.0, close_profit=4.0,
                    volume_yd=6),
        short2=dict(margin=40.0, close_profit=8.0),
        unit_id=-1))
    assert (p.pos_long, p.volume_long, p.pos_long_today, p.pos_long_his) == (7, 7, 2, 1)
    assert (p.pos_short, p.volume_short, p.pos) == (1, 1, 6)
    assert (p.float_profit, p.float_profit_long, p.float_profit_short) == (450.0, 750.0, -300.0)
    assert (p.margin, p.margin_long, p.margin_short, p.close_profit) == (100.0, 10.0, 30.0, 15.0)
    assert (p.volume_long_yd, p.volume_short_yd, p.unit_id) == (5, 6, -1)
    net_short = testmod.position(latest=position(long1=dict(volume_today=1),
                                                 short2=dict(volume_his=4)))
    assert net_short.pos == -3 and "'pos': -3" in repr(net_short)
    with_nan = testmod.position(latest=position(long1=dict(float_profit=750.0),
                                                short2=dict(float_profit=math.nan)))
    assert math.isnan(with_nan.float_profit) and with_nan.float_profit_long == 750.0


def test_volume_sums_wrap_instead_of_overflowing(testmod, position):
    p = testmod.position(latest=position(long1=dict(volume_today=2**31 - 1, volume_his=1)))
    assert p.pos_long == -(2**31)


def test_twins_read_current_and_previous(testmod, position):
    p = testmod.position(
        latest=position(long1=dict(volume_today=3), exchange_id="SHFE", instrument_id="cu2201"),
        current=position(long1=dict(volume_today=2), exchange_id="DCE", instrument_id="m2205"))
    assert (p.pos, p._get_pos(False), p._get_pos(True)) == (3, 2, 0)
    assert (p.symbol, p._get_symbol(False), p._get_symbol(True)) == ("SHFE.cu2201", "DCE.m2205",
                                                                    "")
    assert math.isnan(p._get_float_profit(True)) and p._get_margin(False) == 0.0


def test_positions_map(testmod, position):
    one = testmod.position(latest=position(exchange_id="SHFE", instrument_id="cu2201",
                                           unit_id=2))
    positions = testmod.positions([("SHFE.cu2201", one), ("DCE.m2205", testmod.position())])
    assert positions.keys() == positions._keys == list(positions) == ["DCE.m2205", "SHFE.cu2201"]
    assert positions._unit_id == 0  # the first key's node has no latest value
    assert testmod.positions([("a", one)])._unit_id == 2
    assert str(positions) == "{'DCE.m2205': " + EMPTY_TEXT + ", 'SHFE.cu2201': " + repr(one) + "}"
    assert positions.values()[1] is one and positions["SHFE.cu2201"] is one
    assert "x" not in positions and 1 not in positions
    with pytest.raises(KeyError):
        positions["x"]
    with pytest.raises(KeyError):
        del positions["x"]
    empty = lumora2.Positions()
    assert (empty._unit_id, empty._keys, empty.keys(), empty.values(), str(empty)) == (
        0, [], [], [], "{}")
