"""Cost of an idle wait_update and of one insert_order as orders pile up in
one backtest session (each order is cancelled again, so few stay alive).

Run after scripts/build: .venv/bin/python bench/order_history.py
"""

import datetime as dt
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# ORDER_CHECKPOINTS=20000 profiles the last one alone.
CHECKPOINTS = tuple(
    int(n) for n in os.environ.get("ORDER_CHECKPOINTS", "1,1000,10000,20000").split(","))
SAMPLES = 200


def make_user(home):
    store = home / "users.json"
    os.environ.update(LUMORA2_HOME=str(home), LUMORA2_USERS=str(store))
    tool = Path(sys.executable).with_name("lumora2-users")
    subprocess.run([str(tool), "add", "bench@example.com"], input="bench-pw\nbench-pw\n",
                   text=True, check=True, capture_output=True)
    return "bench@example.com,bench-pw"


def per_call_ms(fn, samples=SAMPLES):
    begin = time.perf_counter()
    for _ in range(samples):
        fn()
    return (time.perf_counter() - begin) / samples * 1e3


def main():
    home = Path(tempfile.mkdtemp(prefix="order-history-"))
    os.chdir(home)
    auth = make_user(home)
    import lumora2

    api = lumora2.LumApi(auth=auth, disable_print=True, backtest=lumora2.LumBacktest(
        dt.date(2021, 3, 1), dt.date(2021, 12, 31)))
    symbol = "SHFE.cu2112"
    quote = api.get_quote(symbol)
    api.wait_update()
    placed = 0

    def place():
        nonlocal placed
        order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=quote.lower_limit)
        api.cancel_order(order)
        placed += 1

    print(f"{'orders placed':>14s} {'idle wait_update':>17s} {'insert_order':>13s}")
    for checkpoint in CHECKPOINTS:
        while placed < checkpoint:
            place()
        wait_ms = per_call_ms(api.wait_update)
        insert_ms = per_call_ms(place, SAMPLES // 4)
        print(f"{checkpoint:14d} {wait_ms:14.3f} ms {insert_ms:10.3f} ms")


if __name__ == "__main__":
    main()
