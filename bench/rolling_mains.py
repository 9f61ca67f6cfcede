"""A year-long backtest that follows the main contracts as they roll: the step cost before and
after many contracts have expired, and the trades of a simple rule, of two builds side by side.

Run after scripts/build: .venv/bin/python bench/rolling_mains.py [--old PYTHON] [--rounds N]

SHFE.cu, DCE.m, CZCE.SR and CFFEX.IF over 2021: at the start and every 4,000 steps the script
asks each product's main contract and subscribes its quote (the quotes of the contracts it
followed stay subscribed after they expire), and a 1-minute K-line of the DCE.m main symbol
paces the clock. Every 1,000 steps a simple rule trades one lot of each main contract: long
when it trades above its previous close, short below, and a position left in a contract that
is no longer the main is closed while it still trades.

Each block of 4,000 steps is timed. With --old, the Python of another build (an older
checkout's .venv/bin/python) runs the same script in turn with this one, alternating, `rounds`
times (2 by default); each block's figure is its best over the rounds. Printed: the median and
slowest block of each month for both builds, the ratio of the slowest block after July to the
median block before mid-May, and each build's digest of every trade and the final account
(bench/trade_digest.py): equal digests mean the same trades and money.
"""

import argparse
import datetime as dt
import json
import os
import statistics
import subprocess
import sys
import time

PRODUCTS = (("SHFE", "cu"), ("DCE", "m"), ("CZCE", "SR"), ("CFFEX", "IF"))
START, END = dt.date(2021, 1, 4), dt.date(2021, 12, 31)
BLOCK, RULE_EVERY = 4000, 1000
CLOCK = "LUM.main@DCE.m"
SPLITS_CLOSE_TODAY = ("SHFE", "INE")


def close_orders(symbol, position, direction):
    """The orders that close a side's lots: CLOSETODAY takes today's where the exchange
    splits them."""
    long_side = direction == "SELL"
    today = position.pos_long_today if long_side else position.pos_short_today
    his = position.pos_long_his if long_side else position.pos_short_his
    if symbol.split(".")[0] in SPLITS_CLOSE_TODAY:
        return [(offset, n) for offset, n in (("CLOSETODAY", today), ("CLOSE", his)) if n > 0]
    return [("CLOSE", today + his)] if today + his > 0 else []


class Rule:
    """One lot on each product's main contract, long above the previous close and short
    below; what is held in a contract that is no longer the main is closed."""

    def __init__(self, api):
        self.api = api
        self.pending = {}  # symbol -> its orders not yet finished
        self.orders = 0

    def send(self, symbol, direction, offset, volume, quote):
        price = quote.ask_price1 if direction == "BUY" else quote.bid_price1
        order = self.api.insert_order(symbol, direction, offset, volume, limit_price=price)
        self.pending.setdefault(symbol, []).append(order)
        self.orders += 1

    def close_side(self, symbol, position, quote, direction):
        for offset, volume in close_orders(symbol, position, direction):
            self.send(symbol, direction, offset, volume, quote)

    def run(self, mains):
        for symbol in list(self.pending):
            self.pending[symbol] = [o for o in self.pending[symbol] if o.status != "FINISHED"]
        for symbol, position in list(self.api.get_position().items()):
            if symbol in mains or self.pending.get(symbol) or position.pos == 0:
                continue
            quote = self.api.get_quote(symbol)
            if quote.expired or quote.ask_price1 != quote.ask_price1:
                continue
            self.close_side(symbol, position, quote, "SELL" if position.pos > 0 else "BUY")
        for symbol in mains:
            quote = self.api.get_quote(symbol)
            if self.pending.get(symbol) or quote.ask_price1 != quote.ask_price1:
                continue
            want = 1 if quote.last_price > quote.pre_close else -1
            position = self.api.get_position(symbol)
            if position.pos == want:
                continue
            if position.pos != 0:
                self.close_side(symbol, position, quote, "SELL" if position.pos > 0 else "BUY")
            self.send(symbol, "BUY" if want > 0 else "SELL", "OPEN", 1, quote)


def child():
    """Runs the backtest; prints one JSON line: the blocks (their last step's time and
    seconds), the steps, the orders and the digest."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from bench_user import make_bench_user
    from trade_digest import trade_digest
    from lumora2 import BacktestFinished, LumApi, LumBacktest

    api = LumApi(auth=make_bench_user(), disable_print=True, backtest=LumBacktest(START, END))

    def mains():
        return [api.query_cont_quotes(exchange_id=e, product_id=p)[0] for e, p in PRODUCTS]

    quotes = {s: api.get_quote(s) for s in mains()}
    api.get_kline_serial(CLOCK, 60, 10)
    clock = api.get_quote(CLOCK)
    trades, account = api.get_trade(), api.get_account()
    rule = Rule(api)
    blocks, steps = [], 0
    begin = time.perf_counter()
    try:
        while True:
            api.wait_update()
            steps += 1
            if steps % RULE_EVERY == 0:
                current = mains()
                if steps % BLOCK == 0:
                    for s in current:
                        quotes.setdefault(s, api.get_quote(s))
                rule.run(current)
            if steps % BLOCK == 0:
                now = time.perf_counter()
                blocks.append((clock.datetime[:19], now - begin))
                begin = now
    except BacktestFinished:
        pass
    print(json.dumps({"blocks": blocks, "steps": steps, "orders": rule.orders,
                      "quotes": len(quotes), "digest": trade_digest(trades, account)}))


def run_child(python):
    done = subprocess.run([python, os.path.abspath(__file__), "--child"], capture_output=True,
                          text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{python} failed:\n{done.stderr[-3000:]}")
    return json.loads(done.stdout.strip().splitlines()[-1])


def best_of(runs):
    """The run's blocks with each block's best time over the runs."""
    first = runs[0]
    for other in runs[1:]:
        if [b[0] for b in other["blocks"]] != [b[0] for b in first["blocks"]]:
            sys.exit("the runs of one build stepped differently")
    blocks = [(when, min(r["blocks"][i][1] for r in runs))
              for i, (when, _) in enumerate(first["blocks"])]
    return dict(first, blocks=blocks)


def ratio(blocks):
    """The slowest block after July against the median block before mid-May."""
    early = [s for when, s in blocks if when < "2021-05-15"]
    late = [s for when, s in blocks if when >= "2021-07-01"]
    return max(late) / statistics.median(early)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--old", help="the Python of the build to compare with")
    parser.add_argument("--rounds", type=int, default=2)
    args = parser.parse_args()
    if args.child:
        return child()
    builds = {"new": sys.executable}
    if args.old:
        builds = {"old": args.old, "new": sys.executable}
    print(f"{', '.join(p for _, p in PRODUCTS)} on their main contracts, {START} .. {END}, "
          f"blocks of {BLOCK} steps, best of {args.rounds} alternated runs")
    runs = {name: [] for name in builds}
    for r in range(args.rounds):
        order = list(builds) if r % 2 == 0 else list(reversed(builds))
        for name in order:
            runs[name].append(run_child(builds[name]))
            print(f"  round {r + 1}: {name} done", flush=True)
    result = {name: best_of(rs) for name, rs in runs.items()}

    names = list(builds)
    header = "".join(f" {name + ' median':>13s} {name + ' max':>10s}" for name in names)
    print(f"{'month':7s} {'blocks':>6s}{header}")
    months = sorted({when[:7] for when, _ in result[names[0]]["blocks"]})
    for month in months:
        line = ""
        for name in names:
            times = [s for when, s in result[name]["blocks"] if when[:7] == month]
            line += f" {statistics.median(times):12.3f}s {max(times):9.3f}s"
        count = sum(1 for when, _ in result[names[0]]["blocks"] if when[:7] == month)
        print(f"{month:7s} {count:6d}{line}")
    for name in names:
        r = result[name]
        total = sum(s for _, s in r["blocks"])
        print(f"{name:5s}: {r['steps']} steps, {r['quotes']} quotes, {r['orders']} orders, "
              f"{total:.1f} s over the blocks; slowest block after July / median block before "
              f"mid-May = {ratio(r['blocks']):.2f}")
    for name in names:
        print(f"{name:5s}: {result[name]['digest']}")
    if len(names) == 2:
        same = result["old"]["digest"] == result["new"]["digest"]
        print("digests:", "equal" if same else "DIFFER")


if __name__ == "__main__":
    main()
