"""Reading a K-line frame against a plain pandas DataFrame of the same shape.

Run after scripts/build: .venv/bin/python bench/frame_reads.py
A 200-row K-line frame of a backtest and a plain DataFrame copied from it; each
read is timed on both, in turns, and the best of the rounds is kept, so the two
figures of one line come from the same minutes of the machine.
"""

import datetime as dt
import timeit

import pandas

import lumora2
from bench_user import make_bench_user
from lumora2 import LumApi, LumBacktest

SYMBOL = "SHFE.cu2105"
ROUNDS, NUMBER = 25, 2000


def main():
    auth = make_bench_user()
    api = LumApi(auth=auth, disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 3, 1), dt.date(2021, 3, 5)))
    k = api.get_kline_serial(SYMBOL, 60, 200)
    for _ in range(50):
        api.wait_update()
    plain = pandas.DataFrame(k.to_numpy().copy(), columns=list(k.columns))
    reads = {
        "iloc[-1]": lambda f: f.iloc[-1],
        '["close"]': lambda f: f["close"],
        '["close"].iloc[-1]': lambda f: f["close"].iloc[-1],
        "close (attribute)": lambda f: f.close,
    }
    print(f"lumora2 {lumora2.__version__}, pandas {pandas.__version__}, {len(k)} rows; "
          f"best of {ROUNDS} rounds of {NUMBER} reads")
    for name, read in reads.items():
        calls = {"frame": lambda read=read: read(k), "plain": lambda read=read: read(plain)}
        best = dict.fromkeys(calls, float("inf"))
        for _ in range(ROUNDS):
            for who, call in calls.items():
                best[who] = min(best[who], timeit.timeit(call, number=NUMBER) / NUMBER * 1e6)
        print(f"{name:20s} K-line frame {best['frame']:6.2f} us, plain DataFrame "
              f"{best['plain']:6.2f} us, ratio {best['frame'] / best['plain']:.3f}")
    # The idiomatic new-bar test: the row read above plus the change test.
    test = min(timeit.repeat(lambda: api.is_changing(k.iloc[-1], "datetime"), number=NUMBER,
                             repeat=ROUNDS)) / NUMBER * 1e6
    print(f'is_changing(k.iloc[-1], "datetime"): {test:6.2f} us')
    api.close()


if __name__ == "__main__":
    main()
