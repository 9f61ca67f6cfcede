"""CPU a second process spends catching up with the orders of another on one paper
account, with 10 lots held and with 40,000: process A places orders (alternately
buying one lot and selling the oldest), process B steps and reads each change from
the store. B reads only what changed, so its CPU per order of A should not grow with
the lots held. For two builds side by side: the interpreter running this script and
another one (--old, an older build's virtual environment). Each case runs in a
process of its own with a fresh home, the builds taking turns; the figures are
medians over the rounds.

Run after scripts/build:
    .venv/bin/python bench/paper_catch_up.py --old /path/to/old/.venv/bin/python
"""

import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_user import make_bench_user  # noqa: E402
from builds_in_turn import parse_args, run_in_turn  # noqa: E402
from paper_orders import SYMBOL, TRADED, fill, log_in, make_store  # noqa: E402

ORDERS = 60

# Process B: logs in, says so, then steps until it has read `orders` more trades
# and prints the CPU time that took.
READER = """
import json, sys, time, lumora2
auth, when, orders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
api = lumora2.LumApi(lumora2.LumPaper(), auth=auth, disable_print=True, _mock_date_time=when)
api.wait_update()
seen = len(api.get_trade())
print("ready", flush=True)
start = time.process_time()
while len(api.get_trade()) < seen + orders:
    api.wait_update(deadline=time.time() + 1)
print(json.dumps({"cpu": time.process_time() - start}), flush=True)
api.close()
"""


def run_case(lots):
    """One build, one case: B's CPU ms per order of A."""
    auth = make_bench_user()
    make_store(auth, lots)
    reader = subprocess.Popen([sys.executable, "-c", READER, auth, str(TRADED), str(ORDERS)],
                              stdout=subprocess.PIPE, text=True)
    for line in reader.stdout:  # after the disclaimer
        if line.strip() == "ready":
            break
    api = log_in(auth, TRADED)
    quote = api.get_quote(SYMBOL)
    api.wait_update()
    for i in range(ORDERS):
        fill(api, quote, *(("BUY", "OPEN") if i % 2 == 0 else ("SELL", "CLOSE")))
        time.sleep(0.005)  # B steps between A's orders, as a script's loop would
    api.close()
    out, _ = reader.communicate(timeout=600)
    assert reader.returncode == 0
    return {"cpu_ms": json.loads(out.strip().splitlines()[-1])["cpu"] / ORDERS * 1e3}


def main():
    args = parse_args()
    if args.case is not None:
        print(json.dumps(run_case(args.case)))
        return
    cases = (10, 40000)
    builds, seen = run_in_turn(__file__, cases, args)
    cpu = {k: statistics.median(r["cpu_ms"] for r in v) for k, v in seen.items()}
    print(f"process B's CPU ms per order of process A on one paper account; medians of "
          f"{args.rounds} rounds of {ORDERS} orders")
    print(f"{'lots held':>10}" + "".join(f"{build:>12}" for build in builds))
    for lots in cases:
        print(f"{lots:>10}" + "".join(f"{cpu[build, lots]:>12.3f}" for build in builds))
    for build in builds:
        print(f"{build}: {cases[1]} lots against {cases[0]}: "
              f"{cpu[build, cases[1]] / cpu[build, cases[0]]:.2f}x")


if __name__ == "__main__":
    main()
