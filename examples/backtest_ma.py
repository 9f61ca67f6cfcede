"""A moving-average crossover backtested over one month: soybean meal DCE.m2201 in
November 2021 on 1-minute K-lines, on the local simulated account (LumSim).

At each new bar it compares the 5-bar and the 20-bar average of the close: when the
short one crosses above it holds one lot long, when it crosses below one lot short.
Pointed at a SHFE or INE contract it closes today's lots with CLOSETODAY, as those
exchanges require.
At the end the backtest prints the trades, one account line per trading day and the
statistics (winning rate, return, drawdown, Sharpe ratio), then raises
BacktestFinished.

It logs in as the user in LUMORA2_DEMO_AUTH ("name,password"): scripts/demo makes
one in a temporary user store and runs this script; to run it yourself, make one with
lumora2-users:

    printf 'secret\nsecret\n' | lumora2-users add alice
    LUMORA2_DEMO_AUTH=alice,secret python examples/backtest_ma.py
"""
import datetime as dt
import os
import sys

import numpy as np

from lumora2 import BacktestFinished, LumApi, LumBacktest

SYMBOL = "DCE.m2201"
SHORT, LONG = 5, 20

AUTH = os.environ.get("LUMORA2_DEMO_AUTH")
if not AUTH:
    sys.exit("Set LUMORA2_DEMO_AUTH to the \"name,password\" of a user made with lumora2-users:\n"
             "    printf 'secret\\nsecret\\n' | lumora2-users add alice\n"
             "    LUMORA2_DEMO_AUTH=alice,secret python examples/backtest_ma.py")

api = LumApi(auth=AUTH, backtest=LumBacktest(dt.date(2021, 11, 1), dt.date(2021, 11, 30)))
quote = api.get_quote(SYMBOL)
klines = api.get_kline_serial(SYMBOL, 60, 200)
# Taken once: the frame changes in place, and this array views its buffer, so it shows
# every step's closes without a pandas call per bar.
close = klines["close"].to_numpy()
position = api.get_position(SYMBOL)
account = api.get_account()


def close_lots(direction, today, older, price):
    """Closes `today` lots opened this trading day and `older` ones from earlier days. SHFE
    and INE take today's lots only with CLOSETODAY (their CLOSE takes yesterday's); the other
    exchanges close both with CLOSE."""
    if today > 0 and SYMBOL.startswith(("SHFE.", "INE.")):
        api.insert_order(SYMBOL, direction, "CLOSETODAY", today, price)
        today = 0
    if today + older > 0:
        api.insert_order(SYMBOL, direction, "CLOSE", today + older, price)


def trade_to(target):
    """Closes the other side and opens toward target (+1 long, -1 short) at the quote."""
    if target > 0:
        close_lots("BUY", position.pos_short_today, position.pos_short_his, quote.ask_price1)
        if position.pos_long < target:
            api.insert_order(SYMBOL, "BUY", "OPEN", target - position.pos_long, quote.ask_price1)
    else:
        close_lots("SELL", position.pos_long_today, position.pos_long_his, quote.bid_price1)
        if position.pos_short < -target:
            api.insert_order(SYMBOL, "SELL", "OPEN", -target - position.pos_short,
                             quote.bid_price1)


try:
    while True:
        api.wait_update()
        # A new bar: the frame's own test, not a row read (klines.iloc[-1]) through pandas.
        if not api.is_changing(klines, "datetime"):
            continue
        # The bar that just began has one price; decide on the finished ones.
        window = close[-LONG - 1:-1]
        if np.isnan(window).any():
            continue
        # sum() / n: numpy's mean() adds microseconds of Python to each call.
        short, long = window[-SHORT:].sum() / SHORT, window.sum() / LONG
        if short > long and position.pos <= 0:
            trade_to(1)
        elif short < long and position.pos >= 0:
            trade_to(-1)
except BacktestFinished:
    print(f"final balance {account.balance}, position {position.pos}")
