"""A position keeps its lots: a close takes the oldest lots of the kind its offset names,
each against its own reference (the open price on its first day, the settlement price
after), and the backtest report pairs the same lots. Hand figures from the simulated
market of March 2021."""

import datetime as dt
import re

import pytest

from lumora2 import BacktestFinished, LumApi, LumBacktest

WINNING_RATE = re.compile(r"^胜率:(\S+)%")


def run_to(api, quote, when):
    while quote.datetime < when:
        api.wait_update()


def trade(api, symbol, direction, offset, volume=1):
    """Fills an order at the shown opposite price; its trade price."""
    q = api.get_quote(symbol)
    price = q.ask_price1 if direction == "BUY" else q.bid_price1
    order = api.insert_order(symbol, direction, offset, volume, limit_price=price)
    while order.status != "FINISHED":
        api.wait_update()
    assert order.volume_left == 0, order.last_msg
    (filled,) = {t.price for t in api.get_trade().values() if t.order_id == order.order_id}
    return filled


def expect_long(position, open_price, position_price, float_profit, position_profit,
                close_profit):
    seen = (position.open_price_long, position.position_price_long, position.float_profit,
            position.position_profit, position.close_profit)
    assert seen == pytest.approx(
        (open_price, position_price, float_profit, position_profit, close_profit),
        abs=1e-6, nan_ok=True)


def winning_rate(out):
    (line,) = [line for line in out.splitlines() if WINNING_RATE.match(line)]
    return float(WINNING_RATE.match(line).group(1))


def finish(api):
    with pytest.raises(BacktestFinished):
        while True:
            api.wait_update()


# SHFE.cu2105, multiple 5: one lot bought on 1 March at 60070 (settled at 60100),
# one on 2 March at 60060, one closed at 59950. CLOSETODAY closes today's lot,
# CLOSE yesterday's; the other stays at its own reference.
@pytest.mark.parametrize("offset, close_profit, left", [
    ("CLOSETODAY", (59950 - 60060) * 5, (60070, 60100, (59950 - 60070) * 5, (59950 - 60100) * 5)),
    ("CLOSE", (59950 - 60100) * 5, (60060, 60060, (59950 - 60060) * 5, (59950 - 60060) * 5)),
])
def test_shfe_offsets_close_their_own_lots(lum_user, capsys, offset, close_profit, left):
    api = LumApi(auth=lum_user, backtest=LumBacktest(dt.date(2021, 3, 1), dt.date(2021, 3, 2)))
    symbol = "SHFE.cu2105"
    q, p = api.get_quote(symbol), api.get_position(symbol)
    run_to(api, q, "2021-03-01 14:00")
    assert trade(api, symbol, "BUY", "OPEN") == 60070
    last = q.last_price
    expect_long(p, 60070, 60070, (last - 60070) * 5, (last - 60070) * 5, 0)

    # The settlement carries the lot over at 60100.
    run_to(api, q, "2021-03-02 09:10")
    assert q.pre_settlement == 60100 and (p.pos_long_his, p.pos_long_today) == (1, 0)
    last = q.last_price
    expect_long(p, 60070, 60100, (last - 60070) * 5, (last - 60100) * 5, 0)

    assert trade(api, symbol, "BUY", "OPEN") == 60060
    run_to(api, q, "2021-03-02 09:20")
    assert q.last_price == 59950
    expect_long(p, 60065, 60080, (59950 - 60070) * 5 + (59950 - 60060) * 5,
                (59950 - 60100) * 5 + (59950 - 60060) * 5, 0)

    assert trade(api, symbol, "SELL", offset) == 59950
    assert p.pos_long == 1
    expect_long(p, *left, close_profit)
    assert api.get_account().close_profit == pytest.approx(close_profit)
    finish(api)
    # The report pairs the same lot: a loss either way.
    assert winning_rate(capsys.readouterr().out) == 0


# INE.sc2104, multiple 1000: one lot bought on 1 March at 14:00 (554.8), one in the night
# session of 2 March at 21:05 (557.5). A CLOSETODAY on 2 March at 10:35 (556.1) takes the
# night's lot, a loss, where the older lot would have won: the report pairs the same.
def test_ine_closetoday_pairs_with_an_open_of_its_own_trading_day(lum_user, capsys):
    api = LumApi(auth=lum_user, backtest=LumBacktest(dt.date(2021, 3, 1), dt.date(2021, 3, 2)))
    symbol = "INE.sc2104"
    q, p = api.get_quote(symbol), api.get_position(symbol)
    for when, price in (("2021-03-01 14:00", 554.8), ("2021-03-01 21:05", 557.5)):
        run_to(api, q, when)
        assert trade(api, symbol, "BUY", "OPEN") == price
    run_to(api, q, "2021-03-02 10:35")
    assert (p.pos_long_his, p.pos_long_today) == (1, 1)
    assert trade(api, symbol, "SELL", "CLOSETODAY") == 556.1
    assert api.get_account().close_profit == pytest.approx((556.1 - 557.5) * 1000)
    finish(api)
    assert winning_rate(capsys.readouterr().out) == 0


# DCE.m2109, multiple 10: three lots bought on 1 March (3069, 3068, 3056), the
# first closed at 3067; on 2 March one more bought at 3069 and two closed at 3067,
# which takes yesterday's two lots at the settlement price.
def test_dce_closes_take_the_oldest_lots_across_a_settlement(lum_user, capsys):
    api = LumApi(auth=lum_user, backtest=LumBacktest(dt.date(2021, 3, 1), dt.date(2021, 3, 2)))
    symbol = "DCE.m2109"
    q, p = api.get_quote(symbol), api.get_position(symbol)
    opened = []
    for when, price in (("2021-03-01 09:03", 3069), ("2021-03-01 10:01", 3068),
                        ("2021-03-01 13:44", 3056)):
        run_to(api, q, when)
        assert trade(api, symbol, "BUY", "OPEN") == price
        opened.append(price)
        last = q.last_price
        average = sum(opened) / len(opened)
        expect_long(p, average, average, sum(last - o for o in opened) * 10,
                    sum(last - o for o in opened) * 10, 0)

    run_to(api, q, "2021-03-01 13:55")
    assert trade(api, symbol, "SELL", "CLOSE") == 3067
    last = q.last_price
    # The first lot, 3069, not the average 3064.33: a loss of 20.
    expect_long(p, 3062, 3062, ((last - 3068) + (last - 3056)) * 10,
                ((last - 3068) + (last - 3056)) * 10, -20)

    run_to(api, q, "2021-03-02 09:00")
    settled = q.pre_settlement
    assert (p.pos_long_his, p.pos_long_today) == (2, 0)
    last = q.last_price
    expect_long(p, 3062, settled, ((last - 3068) + (last - 3056)) * 10,
                (last - settled) * 2 * 10, 0)

    assert trade(api, symbol, "BUY", "OPEN") == 3069
    last = q.last_price
    expect_long(p, (3068 + 3056 + 3069) / 3, (settled * 2 + 3069) / 3,
                ((last - 3068) + (last - 3056) + (last - 3069)) * 10,
                ((last - settled) * 2 + (last - 3069)) * 10, 0)

    run_to(api, q, "2021-03-02 09:11")
    assert trade(api, symbol, "SELL", "CLOSE", 2) == 3067
    last = q.last_price
    expect_long(p, 3069, 3069, (last - 3069) * 10, (last - 3069) * 10,
                (3067 - settled) * 2 * 10)
    assert (p.pos_long_his, p.pos_long_today) == (0, 1)
    finish(api)
    # Closes pair with the same lots: 3069 loses, then 3068 loses and 3056 wins.
    assert winning_rate(capsys.readouterr().out) == pytest.approx(100 / 3, abs=1e-3)
