"""Backtest bars per second of a 5/20 moving-average crossover on 1-minute K-lines.

Run after scripts/build: .venv/bin/python bench/backtest_bars.py [days] [repeats]
The strategy is the example's (examples/backtest_ma.py): at each new bar of a
200-row 1-minute K-line frame it averages the last 5 and 20 finished closes with
numpy and holds one lot long or short on a crossover. The close column is taken
once as a numpy array: the frame views a buffer that never moves, so the array
shows every step's values. The window is one year of DCE.m2201 (fewer days when
given); the end-of-backtest report is built in the last wait_update, so it is
timed, but not printed (disable_print). Each figure is the best of `repeats`
runs (3 by default).

Three loops over the same bars split the cost of a bar: wait_update alone, with
the new-bar test, and with the strategy. The last line is the strategy's digest
(bench/trade_digest.py): every trade and the final account, to compare builds.
"""

import datetime as dt
import sys
import time

import numpy as np

import lumora2
from bench_user import make_bench_user
from lumora2 import BacktestFinished, LumApi, LumBacktest
from trade_digest import trade_digest

SYMBOL = "DCE.m2201"
START = dt.date(2021, 1, 18)
STEP, TEST, STRATEGY = range(3)


def close_lots(api, direction, today, older, price):
    """The example's closes: today's lots with CLOSETODAY on SHFE and INE, else with CLOSE."""
    if today > 0 and SYMBOL.startswith(("SHFE.", "INE.")):
        api.insert_order(SYMBOL, direction, "CLOSETODAY", today, price)
        today = 0
    if today + older > 0:
        api.insert_order(SYMBOL, direction, "CLOSE", today + older, price)


def open_backtest(auth, end):
    """A backtest API to `end` and what the strategy reads: the quote, the 200-row 1-minute
    K-line frame, the position and the frame's close column as a numpy array."""
    api = LumApi(auth=auth, disable_print=True, backtest=LumBacktest(START, end))
    klines = api.get_kline_serial(SYMBOL, 60, 200)
    return (api, api.get_quote(SYMBOL), klines, api.get_position(SYMBOL),
            klines["close"].to_numpy())


def run(auth, end, mode):
    api, quote, klines, position, close = open_backtest(auth, end)
    # Taken before the end: a finished backtest closes its API.
    trades, account = api.get_trade(), api.get_account()
    bars = steps = orders = 0
    begin = time.perf_counter()
    try:
        if mode == STEP:
            while True:
                api.wait_update()
                steps += 1
        while True:
            api.wait_update()
            steps += 1
            # A new bar: its datetime is the only column that changes then.
            if not api.is_changing(klines, "datetime"):
                continue
            bars += 1
            if mode != STRATEGY:
                continue
            # Sums over the window: numpy's mean() adds several microseconds of Python per call.
            short, long = close[-6:-1].sum() / 5, close[-21:-1].sum() / 20
            if short > long and position.pos <= 0:
                close_lots(api, "BUY", position.pos_short_today, position.pos_short_his,
                           quote.ask_price1)
                api.insert_order(SYMBOL, "BUY", "OPEN", 1, quote.ask_price1)
                orders += 1
            elif short < long and position.pos >= 0:
                close_lots(api, "SELL", position.pos_long_today, position.pos_long_his,
                           quote.bid_price1)
                api.insert_order(SYMBOL, "SELL", "OPEN", 1, quote.bid_price1)
                orders += 1
    except BacktestFinished:
        pass
    return bars, steps, orders, time.perf_counter() - begin, trade_digest(trades, account)


def window_from_args(argv):
    """The backtest's end and the runs per figure from [days] [repeats] (a year, 3), after
    printing the line that says what is run."""
    days = int(argv[1]) if len(argv) > 1 else 365
    repeats = int(argv[2]) if len(argv) > 2 else 3
    end = min(START + dt.timedelta(days=days), dt.date(2021, 12, 31))
    print(f"lumora2 {lumora2.__version__}, numpy {np.__version__}, {SYMBOL} 1-minute K-lines "
          f"(200 rows), backtest {START} .. {end}, best of {repeats}")
    return end, repeats


def best(auth, end, mode, repeats):
    runs = [run(auth, end, mode) for _ in range(repeats)]
    return min(runs, key=lambda r: r[3])


def main():
    auth = make_bench_user()
    end, repeats = window_from_args(sys.argv)
    labels = {STEP: "wait_update only", TEST: "+ new-bar test", STRATEGY: "5/20 MA crossover"}
    runs = {mode: best(auth, end, mode, repeats) for mode in labels}
    # The loop without the test cannot count bars; the clock, and so the bars, are the same.
    bars = runs[STRATEGY][0]
    for mode, label in labels.items():
        _, steps, orders, seconds, _ = runs[mode]
        print(f"{label:18s}: {bars:6d} bars, {steps:6d} steps, {orders:5d} orders, "
              f"{seconds:6.2f} s, {bars / seconds:8.0f} bars/s, {seconds / bars * 1e6:6.2f} us/bar")
    step, test, strategy = (runs[m][3] / bars * 1e6 for m in (STEP, TEST, STRATEGY))
    print(f"per bar: wait_update {step:.2f} us, new-bar test {test - step:.2f} us, "
          f"strategy {strategy - test:.2f} us")
    print(f"digest: {runs[STRATEGY][4]}")

if __name__ == "__main__":
    main()
