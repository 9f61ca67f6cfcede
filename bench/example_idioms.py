"""The example's strategy (examples/backtest_ma.py) in bars per second, written two ways.

Run after scripts/build: .venv/bin/python bench/example_idioms.py [days] [repeats]
Both loops trade the same 5/20 moving-average crossover on a 200-row 1-minute K-line
frame of DCE.m2201, one lot long or short, through the example's trade_to:
- row read (the example as it was): the new-bar test on the frame's last row
  (`klines.iloc[-1]`, a pandas row read), the closes fetched through pandas at each bar and
  averaged with numpy's mean();
- frame test (the example now): the new-bar test on the frame itself, the close column
  taken once as a numpy array (it views the frame's buffer, so it shows every step's
  values) and averaged as sum() / n, without mean()'s microseconds of Python per call.
The runs alternate (row read, frame test, ...) so both meet the same minutes of the
machine; each figure is the best of `repeats` runs (3 by default). The window is one
year from 2021-01-18 (fewer days when given); the report is built but not printed.
"""

import sys
import time

import numpy as np

from backtest_bars import SYMBOL, close_lots, open_backtest, window_from_args
from bench_user import make_bench_user
from lumora2 import BacktestFinished

SHORT, LONG = 5, 20


def run(auth, end, frame_test):
    api, quote, klines, position, close = open_backtest(auth, end)
    bars = orders = 0

    def trade_to(target):
        nonlocal orders
        orders += 1
        if target > 0:
            close_lots(api, "BUY", position.pos_short_today, position.pos_short_his,
                       quote.ask_price1)
            if position.pos_long < target:
                api.insert_order(SYMBOL, "BUY", "OPEN", target - position.pos_long,
                                 quote.ask_price1)
        else:
            close_lots(api, "SELL", position.pos_long_today, position.pos_long_his,
                       quote.bid_price1)
            if position.pos_short < -target:
                api.insert_order(SYMBOL, "SELL", "OPEN", -target - position.pos_short,
                                 quote.bid_price1)

    begin = time.perf_counter()
    try:
        while True:
            api.wait_update()
            if frame_test:
                if not api.is_changing(klines, "datetime"):
                    continue
                window = close[-LONG - 1:-1]
                bars += 1
                if np.isnan(window).any():
                    continue
                short, long = window[-SHORT:].sum() / SHORT, window.sum() / LONG
            else:
                if not api.is_changing(klines.iloc[-1], "datetime"):
                    continue
                window = klines["close"].to_numpy()[-LONG - 1:-1]
                bars += 1
                if np.isnan(window).any():
                    continue
                short, long = window[-SHORT:].mean(), window.mean()
            if short > long and position.pos <= 0:
                trade_to(1)
            elif short < long and position.pos >= 0:
                trade_to(-1)
    except BacktestFinished:
        pass
    return bars, orders, time.perf_counter() - begin


def main():
    auth = make_bench_user()
    end, repeats = window_from_args(sys.argv)
    labels = {False: "row read (iloc[-1])", True: "frame test + numpy view"}
    runs = {idiom: [] for idiom in labels}
    for _ in range(repeats):
        for idiom in labels:
            runs[idiom].append(run(auth, end, idiom))
    best = {idiom: min(results, key=lambda r: r[2]) for idiom, results in runs.items()}
    rates = {}
    for idiom, label in labels.items():
        bars, orders, seconds = best[idiom]
        rates[idiom] = bars / seconds
        print(f"{label:24s}: {bars:6d} bars, {orders:5d} crossovers, {seconds:6.2f} s, "
              f"{rates[idiom]:8.0f} bars/s, {seconds / bars * 1e6:6.2f} us/bar")
    if best[False][:2] != best[True][:2]:
        print("the two idioms traded differently: the figures do not compare")
    print(f"frame test / row read: {rates[True] / rates[False]:.2f}x")


if __name__ == "__main__":
    main()
