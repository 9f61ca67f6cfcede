"""Cost of a backtest step, an insert and a close against what the account holds: no resting
orders against 2,000 resting 4% below the market, and 100 lots against 40,000; and what a
year of orders costs in memory. One build against another, side by side.

Run after scripts/build:
    .venv/bin/python bench/book_growth.py [--old PYTHON] [--repeats N] [--lots N]
PYTHON is the interpreter of the other build (for example /work/old/.venv/bin/python); without
it only this build is measured. Each case runs in a fresh process of each build, the builds
alternating, and each figure is the median over the repeats (3 by default). A case prints
microseconds per call: the median and the 99th percentile of a wait_update, the median of an
insert_order, of a close and reopen (both orders filled), and the seconds it took to build the
lots one fill at a time. The memory figures are the peak resident memory of a year of
bench/backtest_bars.py's crossover (its report included), and that less the peak of the same
year's steps alone, per order.
"""

import argparse
import datetime as dt
import json
import os
import statistics
import subprocess
import sys
import time

SYMBOL = "DCE.m2201"
# Within one trading session: the day's settlement cancels resting orders.
STEPS = 200
INSERTS = 200
CYCLES = 200


def micros(samples):
    samples = sorted(samples)
    return {"median": statistics.median(samples) * 1e6,
            "p99": samples[int(len(samples) * 0.99)] * 1e6}


def timed(fn, n):
    out = []
    for _ in range(n):
        begin = time.perf_counter()
        fn()
        out.append(time.perf_counter() - begin)
    return out


def open_backtest():
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from bench_user import make_bench_user
    auth = make_bench_user()
    os.chdir(os.environ["LUMORA2_HOME"])
    import lumora2
    api = lumora2.LumApi(lumora2.LumSim(init_balance=1e11), auth=auth, disable_print=True,
                         backtest=lumora2.LumBacktest(dt.date(2021, 1, 4), dt.date(2021, 12, 31)))
    quote = api.get_quote(SYMBOL)
    api.wait_update()
    return api, quote


def below(quote):
    """A buy limit 4% below the market, on the tick."""
    return int(quote.bid_price1 * 0.96 / quote.price_tick) * quote.price_tick


def fill(api, order):
    while order.status != "FINISHED":
        api.wait_update()


def resting_case(resting):
    api, quote = open_backtest()
    orders = []
    for _ in range(resting):
        api.insert_order(SYMBOL, "BUY", "OPEN", 1, below(quote))
    steps = micros(timed(api.wait_update, STEPS))
    inserts = []
    for _ in range(INSERTS):
        inserts += timed(lambda: orders.append(
            api.insert_order(SYMBOL, "BUY", "OPEN", 1, below(quote))), 1)
        # Taken back, so that as many orders rest for each insert; a step that answers a
        # command leaves the clock where it is.
        api.cancel_order(orders.pop())
        api.wait_update()
    inserts = micros(inserts)
    return {"step": steps["median"], "step_p99": steps["p99"], "insert": inserts["median"]}


def lots_case(lots):
    api, quote = open_backtest()
    tick = quote.price_tick
    # Each open fills at the ask of its step (the clock stands while an order is answered and
    # filled); one at another price than the last is a lot of its own (lots of one day at one
    # price merge), so the clock moves on until the ask differs.
    last = None
    begin = time.perf_counter()
    for _ in range(lots):
        while quote.ask_price1 == last:
            api.wait_update()
        last = quote.ask_price1
        fill(api, api.insert_order(SYMBOL, "BUY", "OPEN", 1, last + 10 * tick))
    build = time.perf_counter() - begin
    steps = timed(api.wait_update, STEPS)

    def close_and_reopen():
        fill(api, api.insert_order(SYMBOL, "SELL", "CLOSE", 1, quote.bid_price1 - 10 * tick))
        fill(api, api.insert_order(SYMBOL, "BUY", "OPEN", 1, quote.ask_price1 + 10 * tick))

    cycles = micros(timed(close_and_reopen, CYCLES))
    s = micros(steps)
    return {"step": s["median"], "step_p99": s["p99"], "step_max": max(steps) * 1e6,
            "close_reopen": cycles["median"], "build_s": build}


def memory_case(strategy):
    """Peak resident memory of a year of bench/backtest_bars.py's crossover, or of its steps
    alone, with the orders it placed."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import backtest_bars
    auth = backtest_bars.make_bench_user()
    mode = backtest_bars.STRATEGY if strategy else backtest_bars.STEP
    digest = backtest_bars.run(auth, dt.date(2021, 12, 31), mode)[4]
    with open("/proc/self/status") as status:
        peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
    # Each order of the crossover fills whole: one trade each.
    return {"peak_kb": peak, "orders": int(digest.split()[0].split("=")[1])}


CASES = {"orders": resting_case, "lots": lots_case, "memory": memory_case}


def child(case, n):
    print(json.dumps(CASES[case](n)))


def run_child(python, case, n):
    out = subprocess.run([python, os.path.abspath(__file__), "--child", case, str(n)],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--old", help="interpreter of the build to compare with")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--lots", type=int, default=40000)
    parser.add_argument("--child", nargs=2, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        return child(args.child[0], int(args.child[1]))
    builds = {"new": sys.executable}
    if args.old:
        builds = {"old": args.old, **builds}
    cases = [("orders", 0), ("orders", 2000), ("lots", 100), ("lots", args.lots), ("memory", 0),
             ("memory", 1)]
    results = {}
    for _ in range(args.repeats):
        for case in cases:
            for name, python in builds.items():
                results.setdefault((case, name), []).append(run_child(python, *case))

    def median(case, build, figure):
        return statistics.median(r[figure] for r in results[(case, build)])

    def row(label, values, unit=""):
        ratio = f"{values['new'] / values['old']:10.3f}" if args.old else ""
        print(f"{label:40s} " + " ".join(f"{values[b]:10.1f}" for b in builds) + ratio + unit)

    print(f"{SYMBOL} backtest, LumSim: microseconds per call, medians of {args.repeats} runs "
          "of each build in turn")
    print(f"{'':40s} " + " ".join(f"{b:>10s}" for b in builds) + ("   new/old" if args.old else ""))
    labels = {"orders": "{} resting orders", "lots": "{} lots held"}
    for case in cases:
        if case[0] == "memory":
            continue
        for figure in results[(case, "new")][0]:
            row(f"{labels[case[0]].format(case[1])}: {figure}",
                {b: median(case, b, figure) for b in builds})
    print("a year of the 5/20 crossover: peak resident memory, and per order above the steps "
          "alone")
    row("peak RSS, MB", {b: median(("memory", 1), b, "peak_kb") / 1024 for b in builds})
    row("bytes per order", {b: (median(("memory", 1), b, "peak_kb") -
                                median(("memory", 0), b, "peak_kb")) * 1024 /
                               median(("memory", 1), b, "orders") for b in builds})
    print("growth with what is held (ratio to the same figure with none or with 100 lots):")
    for b in builds:
        def grows(case, base, figure):
            return median(case, b, figure) / median(base, b, figure)
        print(f"  {b}: 2000 resting orders: step {grows(cases[1], cases[0], 'step'):.2f}x, "
              f"insert {grows(cases[1], cases[0], 'insert'):.2f}x; {args.lots} lots: step "
              f"{grows(cases[3], cases[2], 'step'):.2f}x, close and reopen "
              f"{grows(cases[3], cases[2], 'close_reopen'):.2f}x")


if __name__ == "__main__":
    main()
