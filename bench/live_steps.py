"""Processor time of one live step: wait_update on LumSim's market (a tick every 2 ms) with one
quote subscribed, the deadline given three ways: none, a float (0.0) and an int (0).

Run after scripts/build:
    .venv/bin/python bench/live_steps.py [--old /path/to/old/.venv/bin/python] [--rounds N]

Each round runs a process per build, the builds taking turns so that both meet the same
minutes of the machine, the first of the two changing each round (on some machines the second
process of a pair runs faster, be it the same build). A process steps the three forms in turn,
in blocks of STEPS steps, and prints the processor time (time.process_time, every thread) per
step of each form. Printed per form: the median over the rounds per build and, with --old, the
median and the geometric mean of each round's ratio new / old. A step starts after a wait with
cold caches, so its time swings by several percent from run to run: the instructions a step
runs, counted by valgrind's callgrind, tell a smaller difference.
"""

import json
import math
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_user import make_bench_user  # noqa: E402
from builds_in_turn import parse_args  # noqa: E402

FORMS = ("none", "float", "int")
STEPS = 150  # per block
BLOCKS = 4  # per form and process
WARM_UP = 100


def step(api, form):
    if form == "none":
        api.wait_update()
    elif form == "float":
        api.wait_update(0.0)
    else:
        api.wait_update(0)


def run_case(steps):
    """One build: microseconds of processor time per step, by form."""
    import lumora2

    api = lumora2.LumApi(auth=make_bench_user(), disable_print=True)
    symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
    quote = api.get_quote(symbol)
    for _ in range(WARM_UP):
        api.wait_update()
    spent = {form: 0.0 for form in FORMS}
    for block in range(BLOCKS):
        # Each form in each place of the order in turn.
        for form in FORMS[block % 3:] + FORMS[:block % 3]:
            begin = time.process_time()
            for _ in range(steps):
                step(api, form)
                quote.last_price
            spent[form] += time.process_time() - begin
    api.close()
    return {form: spent[form] / (BLOCKS * steps) * 1e6 for form in FORMS}


def run_in_turn(args):
    """{build: [each round's figures]}, the first build changing each round."""
    builds = {"new": sys.executable}
    if args.old:
        builds = {"old": args.old, **builds}
    seen = {build: [] for build in builds}
    for round_number in range(args.rounds):
        order = list(builds)
        if round_number % 2:
            order.reverse()
        for build in order:
            done = subprocess.run([builds[build], os.path.abspath(__file__), "--case", str(STEPS)],
                                  capture_output=True, text=True, check=True)
            seen[build].append(json.loads(done.stdout.strip().splitlines()[-1]))
    return seen


def main():
    args = parse_args()
    if args.case is not None:
        print(json.dumps(run_case(args.case)))
        return
    os.environ.setdefault("LUMORA2_SIM_TICK_MS", "2")
    seen = run_in_turn(args)
    print(f"processor time of a live step (us), one quote, a tick every "
          f"{os.environ['LUMORA2_SIM_TICK_MS']} ms; medians of {args.rounds} rounds of "
          f"{BLOCKS} x {STEPS} steps per form")
    print(f"{'deadline':>10}" + "".join(f"{build:>10}" for build in seen) +
          ("   new/old median, geometric mean" if "old" in seen else ""))
    for form in FORMS:
        line = f"{form:>10}" + "".join(
            f"{statistics.median(r[form] for r in runs):>10.2f}" for runs in seen.values())
        if "old" in seen:
            ratios = [new[form] / old[form] for old, new in zip(seen["old"], seen["new"])]
            mean = math.exp(statistics.fmean(math.log(r) for r in ratios))
            line += f"   {statistics.median(ratios):.3f}, {mean:.3f}"
        print(line)


if __name__ == "__main__":
    main()
