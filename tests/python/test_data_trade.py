"""The data class Trade and its map Trades, read from nodes that the test module makes."""

import math

import pytest

import lumora2

EMPTY_TEXT = (
    "{'order_id': '', 'trade_id': '', 'exchange_trade_id': '', 'exchange_id': '', "
    "'instrument_id': '', 'price': nan, 'volume': nan, 'trade_date_time': nan, "
    "'direction': '', 'offset': ''}"
)


@pytest.fixture
def trade(testmod, record):
    def make(**fields):
        return record(testmod.Trade, **fields)

    return make


def test_trade_values_snapshots_and_text(testmod, trade):
    full = trade(order_id="A1", exchange_trade_id="88", exchange_id="SHFE", instrument_id="cu2201",
                 price=71420, volume=1, trade_date_time=1639800000000000000, direction=1, offset=1)
    t = testmod.trade(latest=full, current=trade(volume=4))
    assert (t.trade_id, t.exchange_trade_id, t["trade_id"], t["exchange_trade_id"]) == ("88",) * 4
    assert (t.price, t.volume, t.trade_date_time, t.direction, t.offset) == (
        71420.0, 1, 1639800000000000000, "SELL", "CLOSE")
    assert (t._get_volume(False), t._get_volume(True)) == (4, 0)
    assert math.isnan(t._get_price(True)) and t._get_trade_id(True) == ""
    assert repr(t) == (
        "{'order_id': 'A1', 'trade_id': '88', 'exchange_trade_id': '88', 'exchange_id': 'SHFE', "
        "'instrument_id': 'cu2201', 'price': 71420.000000, 'volume': 1.000000, "
        "'trade_date_time': 1639800000000000000.000000, 'direction': 'SELL', 'offset': 'CLOSE'}"
    )
    assert str(t) == repr(t) and len(t) == 1
    odd = testmod.trade(latest=trade(direction=7, offset=2, trade_date_time=1640934000250000099))
    assert (odd.direction, odd.offset) == ("Unknown DIRECTION_TYPE", "CLOSETODAY")
    assert "'trade_date_time': 1640934000250000128.000000" in repr(odd)


def test_empty_trade(testmod):
    t = testmod.trade()
    assert (t["order_id"], t.trade_date_time, t.volume, t.direction, t.offset) == ("", 0, 0, "", "")
    assert math.isnan(t.price)
    assert repr(t) == EMPTY_TEXT
    with pytest.raises(TypeError, match="No constructor defined"):
        lumora2.Trade()
    assert not hasattr(t, "_get_trade_date_time")


@pytest.mark.parametrize("key", ["price", "Trade_id", "order_id ", "", "volume", "direction"])
def test_getitem_refuses_other_names(testmod, trade, key):
    with pytest.raises(ValueError, match=r"^field not existed\.$"):
        testmod.trade(latest=trade())[key]


def test_getitem_reads_the_five_text_fields(testmod, trade):
    t = testmod.trade(latest=trade(order_id="o", exchange_trade_id="t", exchange_id="e",
                                   instrument_id="i"))
    assert [t[k] for k in ("order_id", "trade_id", "exchange_trade_id", "exchange_id",
                           "instrument_id")] == ["o", "t", "t", "e", "i"]
    with pytest.raises(TypeError):
        t[0]
    with pytest.raises(TypeError):
        list(t)
    with pytest.raises(TypeError):
        "o" in t


def test_trades_map(testmod, trade):
    first = testmod.trade(latest=trade(exchange_trade_id="1", unit_id=2))
    trades = testmod.trades([("1|x", first), ("2|y", testmod.trade())])
    assert trades._unit_id == 2
    assert trades.keys() == trades._keys == ["1|x", "2|y"]
    assert str(trades) == "{'1|x': " + repr(first) + ", '2|y': " + EMPTY_TEXT + "}"
    assert str(lumora2.Trades()) == "{}" and lumora2.Trades()._unit_id == 0
    assert type(trades.values()) is list and trades.values()[0] is first
