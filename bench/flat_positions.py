"""The step cost of positions that hold nothing: K futures quotes subscribed, first alone, then
after one lot of each was opened and closed again, leaving K positions of 0 lots.

Run after scripts/build: .venv/bin/python bench/flat_positions.py [--old PYTHON] [-k K]
    [--rounds N] [--steps S]

A backtest over 1-12 March 2021 subscribes K live futures contracts spread over the catalogue's
list (150 by default: all it lists then) and times S steps (1,500 by default), each wait_update
on its own; then it buys one lot of each at its upper limit, sells it back at its
lower limit (CLOSETODAY on SHFE and INE) once filled, and when every order has finished times S
more steps. Printed per build: the median step with quotes only and with the K flat positions,
and their ratio; a flat position should cost the step next to nothing. With --old, the Python of
another build (an older checkout's .venv/bin/python) runs in turn with this one, alternating,
`rounds` times (2 by default), and each figure is its best over the rounds.
"""

import argparse
import datetime as dt
import json
import os
import statistics
import subprocess
import sys
import time

START, END = dt.date(2021, 3, 1), dt.date(2021, 3, 12)
SPLITS_CLOSE_TODAY = ("SHFE", "INE")


def timed_steps(api, steps):
    """The median wait_update of `steps` steps, in microseconds."""
    times = []
    for _ in range(steps):
        begin = time.perf_counter()
        api.wait_update()
        times.append(time.perf_counter() - begin)
    return statistics.median(times) * 1e6


def step_until_finished(api, orders):
    while any(o.status != "FINISHED" for o in orders):
        api.wait_update()


def child(k, steps):
    """Runs the backtest; prints one JSON line with both medians."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from bench_user import make_bench_user
    from lumora2 import LumApi, LumBacktest

    api = LumApi(auth=make_bench_user(), disable_print=True, backtest=LumBacktest(START, END))
    live = sorted(api.query_quotes(ins_class="FUTURE", expired=False))
    if len(live) < k:
        sys.exit(f"only {len(live)} live futures contracts")
    symbols = live[::len(live) // k][:k]  # spread over the exchanges and their hours
    quotes = {s: api.get_quote(s) for s in symbols}
    for _ in range(200):  # every quote has met the clock
        api.wait_update()
    quotes_only = timed_steps(api, steps)

    buys = [api.insert_order(s, "BUY", "OPEN", 1, q.upper_limit) for s, q in quotes.items()]
    step_until_finished(api, buys)
    sells = []
    for s, q in quotes.items():
        offset = "CLOSETODAY" if s.startswith(SPLITS_CLOSE_TODAY) else "CLOSE"
        sells.append(api.insert_order(s, "SELL", offset, 1, q.lower_limit))
    step_until_finished(api, sells)
    positions = api.get_position()
    flat = sum(1 for s in symbols if s in positions and positions[s].pos_long == 0)
    if flat != k:
        sys.exit(f"{flat} of {k} positions are flat")
    with_flat = timed_steps(api, steps)
    api.close()
    print(json.dumps({"quotes_only": quotes_only, "flat": with_flat}))


def run_child(python, k, steps):
    done = subprocess.run([python, os.path.abspath(__file__), "--child", "-k", str(k),
                           "--steps", str(steps)], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{python} failed:\n{done.stderr[-3000:]}")
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--old", help="the Python of the build to compare with")
    parser.add_argument("-k", type=int, default=150)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--steps", type=int, default=1500)
    args = parser.parse_args()
    if args.child:
        return child(args.k, args.steps)
    builds = {"new": sys.executable}
    if args.old:
        builds = {"old": args.old, "new": sys.executable}
    runs = {name: [] for name in builds}
    for r in range(args.rounds):
        for name in (list(builds) if r % 2 == 0 else list(reversed(builds))):
            runs[name].append(run_child(builds[name], args.k, args.steps))
    print(f"K = {args.k} futures quotes, {args.steps} steps each, best of {args.rounds} "
          f"alternated runs; median step in microseconds")
    print(f"{'build':6s} {'quotes only':>12s} {'K flat':>10s} {'flat / quotes':>14s}")
    for name, rs in runs.items():
        quotes_only = min(r["quotes_only"] for r in rs)
        flat = min(r["flat"] for r in rs)
        print(f"{name:6s} {quotes_only:12.1f} {flat:10.1f} {flat / quotes_only:14.2f}")


if __name__ == "__main__":
    main()
