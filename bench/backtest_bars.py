"""Backtest bars per second of a 5/20 moving-average crossover on 1-minute K-lines.

Run after scripts/build: .venv/bin/python bench/backtest_bars.py [days]
The strategy is the example's (examples/backtest_ma.py): at each new bar of a
200-row 1-minute K-line frame it takes the close column with numpy, averages the
last 5 and 20 finished bars and holds one lot long or short on a crossover. The
window is one year of DCE.m2201 (fewer days when given); the end-of-backtest
report is printed off (disable_print) and timed separately.
"""

import datetime as dt
import sys
import time

import numpy as np

import lumora2
from bench_user import make_bench_user
from lumora2 import BacktestFinished, LumApi, LumBacktest

SYMBOL = "DCE.m2201"
START = dt.date(2021, 1, 18)


def run(auth, end, strategy):
    api = LumApi(auth=auth, disable_print=True, backtest=LumBacktest(START, end))
    quote = api.get_quote(SYMBOL)
    klines = api.get_kline_serial(SYMBOL, 60, 200)
    position = api.get_position(SYMBOL)
    bars = steps = orders = 0
    begin = time.perf_counter()
    try:
        while True:
            api.wait_update()
            steps += 1
            if not api.is_changing(klines.iloc[-1], "datetime"):
                continue
            bars += 1
            if not strategy:
                continue
            close = klines["close"].to_numpy()
            short, long = close[-6:-1].mean(), close[-21:-1].mean()
            if short > long and position.pos <= 0:
                if position.pos_short:
                    api.insert_order(SYMBOL, "BUY", "CLOSE", position.pos_short, quote.ask_price1)
                api.insert_order(SYMBOL, "BUY", "OPEN", 1, quote.ask_price1)
                orders += 1
            elif short < long and position.pos >= 0:
                if position.pos_long:
                    api.insert_order(SYMBOL, "SELL", "CLOSE", position.pos_long, quote.bid_price1)
                api.insert_order(SYMBOL, "SELL", "OPEN", 1, quote.bid_price1)
                orders += 1
    except BacktestFinished:
        pass
    return bars, steps, orders, time.perf_counter() - begin


def main():
    days = int(sys.argv[1]) if len(sys.argv) > 1 else 365
    end = min(START + dt.timedelta(days=days), dt.date(2021, 12, 31))
    auth = make_bench_user()
    print(f"lumora2 {lumora2.__version__}, numpy {np.__version__}, {SYMBOL} 1-minute K-lines "
          f"(200 rows), backtest {START} .. {end}")
    for label, strategy in (("wait_update only", False), ("5/20 MA crossover", True)):
        bars, steps, orders, seconds = run(auth, end, strategy)
        print(f"{label:18s}: {bars:6d} bars, {steps:6d} steps, {orders:5d} orders, "
              f"{seconds:6.2f} s, {bars / seconds:8.0f} bars/s, {seconds / bars * 1e6:6.2f} us/bar")


if __name__ == "__main__":
    main()
