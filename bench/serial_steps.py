"""wait_update steps per second in a backtest with 0, 1, 10 and 50 K-line serials.

Run after scripts/build: .venv/bin/python bench/serial_steps.py
The serials are one symbol's periods of 1, 2, ..., N minutes, each of 200 or of 8964
rows; the loop only calls wait_update. The cost per serial is the step time over the
run without serials, divided by the number of serials.
"""

import datetime as dt
import time

import lumora2
from bench_user import make_bench_user
from lumora2 import BacktestFinished, LumApi, LumBacktest

SYMBOL = "SHFE.cu2105"


def run(auth, serial_count, length, ticks):
    api = LumApi(auth=auth, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 3, 1), dt.date(2021, 3, 5)))
    frames = [api.get_kline_serial(SYMBOL, 60 * (i + 1), length) for i in range(serial_count)]
    if ticks:
        frames.append(api.get_tick_serial(SYMBOL, 10))  # steps at the tick pace
    elif not frames:
        api.get_quote(SYMBOL)  # steps at the minute, as with one-minute K-lines
    steps = 0
    begin = time.perf_counter()
    try:
        while True:
            api.wait_update()
            steps += 1
    except BacktestFinished:
        pass
    return steps, time.perf_counter() - begin


def main():
    auth = make_bench_user()
    print(f"lumora2 {lumora2.__version__}, backtest 2021-03-01 .. 2021-03-05, {SYMBOL}")
    for ticks in (False, True):
        pace = "tick-paced steps (one tick serial)" if ticks else "minute steps"
        print(f"-- {pace}")
        base_steps, base_time = run(auth, 0, 200, ticks)
        base_us = base_time / base_steps * 1e6
        print(f" 0 serials            : {base_steps:7d} steps, {base_steps / base_time:9.0f} "
              f"steps/s, {base_us:6.2f} us/step")
        for length in (200, 8964):
            for count in (1, 10, 50):
                steps, seconds = run(auth, count, length, ticks)
                us = seconds / steps * 1e6
                print(f"{count:2d} serials x {length:4d} rows: {steps:7d} steps, "
                      f"{steps / seconds:9.0f} steps/s, {us:6.2f} us/step, "
                      f"{(us - base_us) / count:6.3f} us/step/serial")


if __name__ == "__main__":
    main()
