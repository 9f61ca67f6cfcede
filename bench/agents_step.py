"""The step cost of a market maker and a TargetPosTask on one contract of one account.

Run after scripts/build: .venv/bin/python bench/agents_step.py [--old-module DIR] [--rounds N]

A backtest of 2021-11-01 quotes CZCE.TA201 with a market maker and moves a TargetPosTask on
the same contract between +5 and -5 every 100 steps, so that the task's orders meet the
maker's quotes; printed per build: the steps run, the median wait_update in microseconds and
the orders sent. With --old-module, the folder of another build's lumora2 module (for
example build/old-build/src/module of an older checkout) runs in turn with this one,
alternating, `rounds` times (3 by default), each figure the best over the rounds, and the
ratio new / old is printed.
"""

import argparse
import os
import subprocess
import sys
import textwrap

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_user import make_bench_user  # noqa: E402

CHILD = textwrap.dedent(r'''
    import datetime as dt, statistics, sys, time
    if sys.argv[2]:
        sys.path.insert(0, sys.argv[2])
    from lumora2 import (BacktestFinished, LumApi, LumBacktest, LumMarketMaker, LumSim,
                         TargetPosTask)
    api = LumApi(LumSim(1e8), auth=sys.argv[1], disable_print=True,
                 backtest=LumBacktest(dt.date(2021, 11, 1), dt.date(2021, 11, 1)))
    maker = LumMarketMaker(api, "CZCE.TA201")
    maker.set_market_maker(quote_spread=2, quote_volume=1, time_range=[("000000", "300000")],
                           net_position_limit=1000, close_profit_limit=1e12)
    task = TargetPosTask(api, "CZCE.TA201")
    orders = api.get_order()
    times = []
    try:
        while True:
            if len(times) % 100 == 0:
                task.set_target_volume(5 if len(times) // 100 % 2 == 0 else -5)
            begin = time.perf_counter()
            api.wait_update()
            times.append(time.perf_counter() - begin)
    except BacktestFinished:
        pass
    print(len(times), statistics.median(times) * 1e6, len(orders), flush=True)
''')


def run(auth, module_dir):
    done = subprocess.run([sys.executable, "-c", CHILD, auth, module_dir or ""], text=True,
                          capture_output=True, check=True)
    steps, median, orders = done.stdout.split()[-3:]
    return int(steps), float(median), int(orders)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--old-module", default="")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    auth = make_bench_user()
    builds = [("new", "")] + ([("old", args.old_module)] if args.old_module else [])
    best = {}
    for _ in range(args.rounds):
        for label, module_dir in builds:
            steps, median, orders = run(auth, module_dir)
            if label not in best or median < best[label][1]:
                best[label] = (steps, median, orders)
    for label, (steps, median, orders) in best.items():
        print(f"{label}: {steps} steps, median step {median:.1f} us, {orders} orders")
    if "old" in best:
        print(f"ratio new / old median step: {best['new'][1] / best['old'][1]:.2f}")


if __name__ == "__main__":
    main()
