"""Cost of one paper order (its insert and its fill, each a commit of the account's
store) with 10 lots held and with 5,000: the wall time of the insert, the CPU time of
both and the bytes they write, for two builds side by side: the interpreter running this
script and another one (--old, an older build's virtual environment). Each case runs in a process of its own with a fresh home, the builds
taking turns; the figures are medians over the rounds.

Run after scripts/build:
    .venv/bin/python bench/paper_orders.py --old /path/to/old/.venv/bin/python

An order alternately buys one lot (a new lot at the back of today's) and sells one (the
oldest of yesterday's lots): a store that writes what changed costs the same whatever is
held.
"""

import glob
import json
import os
import sqlite3
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_user import make_bench_user  # noqa: E402
from builds_in_turn import parse_args, run_in_turn  # noqa: E402

SYMBOL = "DCE.m2105"
KEY = "0|DCE.m2105"
BOUGHT = 1614650400 * 10**9  # 2021-03-02 10:00 China: the store is made then
TRADED = 1614652200 * 10**9  # 10:30 the same trading day: the orders
YESTERDAY = 20210301
ORDERS = 40


def written_bytes():
    with open("/proc/self/io") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("wchar:"))


def hold(store, lots):
    """Makes the position hold `lots` lots of yesterday's, one each, at several prices,
    with the funds their margin takes."""
    prices = [3300 + i % 40 for i in range(lots)]
    cost = sum(prices) * 10.0
    with sqlite3.connect(store) as db:
        db.execute("DELETE FROM futures_lots")
        db.executemany("INSERT INTO futures_lots(position_key, side, today, seq, open_day, volume,"
                       " open_price, position_price) VALUES (?, 0, 0, ?, ?, 1, ?, ?)",
                       [(KEY, i, YESTERDAY, p, p) for i, p in enumerate(prices)])
        db.execute("UPDATE futures_positions SET long_volume_his = ?, long_volume_yd = ?,"
                   " long_volume_today = 0, long_open_cost = ?, long_position_cost = ?,"
                   " long_open_price = ?, long_position_price = ? WHERE position_key = ?",
                   (lots, lots, cost, cost, cost / lots / 10, cost / lots / 10, KEY))
        db.execute("UPDATE futures_account SET pre_balance = pre_balance + 1e9,"
                   " balance = balance + 1e9, available = available + 1e9")
    db.close()


def log_in(auth, when):
    import lumora2

    return lumora2.LumApi(lumora2.LumPaper(), auth=auth, disable_print=True,
                          _mock_date_time=when)


def fill(api, quote, direction, offset):
    """One lot bought or sold, stepped until filled; the wall time of the insert
    (answered after its commit)."""
    price = quote.ask_price1 if direction == "BUY" else quote.bid_price1
    start = time.perf_counter()
    order = api.insert_order(SYMBOL, direction, offset, 1, limit_price=price)
    inserted = time.perf_counter() - start
    while order.status != "FINISHED":
        api.wait_update()
    assert order.volume_left == 0, order.last_msg
    return inserted


def make_store(auth, lots):
    """The account's store, made by a buy at BOUGHT, then holding `lots` lots."""
    api = log_in(auth, BOUGHT)
    quote = api.get_quote(SYMBOL)
    api.wait_update()
    fill(api, quote, "BUY", "OPEN")
    api.close()
    (store,) = glob.glob(os.path.join(os.environ["LUMORA2_HOME"], ".lumora2", "paper",
                                      "futures-*.db"))
    hold(store, lots)


def run_case(lots):
    """One build, one case: ms per order and bytes written per order."""
    auth = make_bench_user()
    make_store(auth, lots)

    api = log_in(auth, TRADED)
    quote = api.get_quote(SYMBOL)
    api.wait_update()
    inserts, cpu, written = [], [], []
    for i in range(ORDERS):
        before, start = written_bytes(), time.process_time()
        inserts.append(fill(api, quote, *(("BUY", "OPEN") if i % 2 == 0 else ("SELL", "CLOSE"))))
        cpu.append(time.process_time() - start)
        written.append(written_bytes() - before)
    held = api.get_position(SYMBOL).pos_long
    api.close()
    assert held == lots, (held, lots)
    return {"insert_ms": statistics.median(inserts) * 1e3, "cpu_ms": statistics.median(cpu) * 1e3,
            "bytes": statistics.mean(written)}


def main():
    args = parse_args()
    if args.case is not None:
        print(json.dumps(run_case(args.case)))
        return
    cases = (10, 5000)
    builds, seen = run_in_turn(__file__, cases, args)

    def median(field):
        return {k: statistics.median(r[field] for r in v) for k, v in seen.items()}

    figures = {"insert ms": median("insert_ms"), "CPU ms": median("cpu_ms"),
               "KB": {k: v / 1024 for k, v in median("bytes").items()}}
    print(f"a paper order with lots held: the wall time of its insert (one commit), the CPU "
          f"time of the insert and its fill, the KB both write; medians of {args.rounds} "
          f"rounds of {ORDERS} orders")
    print(f"{'lots held':>10}" + "".join(f"{build + ' ' + name:>20}"
                                         for name in figures for build in builds))
    for lots in cases:
        print(f"{lots:>10}" + "".join(f"{values[build, lots]:>20.2f}"
                                      for values in figures.values() for build in builds))
    for build in builds:
        print(f"{build}: with {cases[1]} lots held against {cases[0]}: " + ", ".join(
            f"{name} {values[build, cases[1]] / values[build, cases[0]]:.2f}x"
            for name, values in figures.items()))


if __name__ == "__main__":
    main()
