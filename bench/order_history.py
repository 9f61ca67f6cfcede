"""Cost of an idle wait_update and of one insert_order as orders pile up in
one backtest session (each order is cancelled again, so few stay alive).

Run after scripts/build: .venv/bin/python bench/order_history.py
"""

import datetime as dt
import os
import time

from bench_user import make_bench_user

# ORDER_CHECKPOINTS=20000 profiles the last one alone.
CHECKPOINTS = tuple(
    int(n) for n in os.environ.get("ORDER_CHECKPOINTS", "1,1000,10000,20000").split(","))
SAMPLES = 200


def per_call_ms(fn, samples=SAMPLES):
    begin = time.perf_counter()
    for _ in range(samples):
        fn()
    return (time.perf_counter() - begin) / samples * 1e3


def main():
    auth = make_bench_user()
    os.chdir(os.environ["LUMORA2_HOME"])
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
