"""Time of one get_quote of a product not asked for before, live on LumSim, at a
5 ms, the default (500 ms) and a 500 ms tick set explicitly.

Run after scripts/build: .venv/bin/python bench/quote_latency.py
Each tick setting runs in a fresh interpreter, since the setting is read when
the market starts. The figure per product is the first get_quote of it (the
market builds its day then); the query of the contract comes before the clock.
"""

import json
import os
import subprocess
import sys

PRODUCTS = [("SHFE", "cu"), ("SHFE", "au"), ("CZCE", "SR"), ("DCE", "m"), ("SSE", "600519"),
            ("SHFE", "cu-option")]

CHILD = r"""
import json, sys, time
import lumora2
from bench_user import make_bench_user

api = lumora2.LumApi(auth=make_bench_user(), disable_print=True)
out = []
for exchange_id, product_id in json.loads(sys.argv[1]):
    if product_id == "600519":
        symbol = "SSE.600519"
    elif product_id.endswith("-option"):
        under = api.query_cont_quotes(exchange_id=exchange_id, product_id=product_id[:-7])[0]
        symbol = api.query_options(under, option_class="CALL", expired=False)[0]
    else:
        symbol = api.query_cont_quotes(exchange_id=exchange_id, product_id=product_id)[0]
    begin = time.perf_counter()
    api.get_quote(symbol)
    first = time.perf_counter() - begin
    begin = time.perf_counter()
    api.get_quote(symbol)
    again = time.perf_counter() - begin
    out.append((symbol, first * 1e3, again * 1e3))
api.close()
print(json.dumps(out))
"""


def run(tick_ms):
    env = dict(os.environ)
    env.pop("LUMORA2_SIM_TICK_MS", None)
    if tick_ms is not None:
        env["LUMORA2_SIM_TICK_MS"] = str(tick_ms)
    here = os.path.dirname(os.path.abspath(__file__))
    env["PYTHONPATH"] = here + os.pathsep + env.get("PYTHONPATH", "")
    done = subprocess.run([sys.executable, "-c", CHILD, json.dumps(PRODUCTS)], env=env,
                          check=True, capture_output=True, text=True)
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    for tick_ms in (5, None, 500):
        label = "default tick" if tick_ms is None else f"LUMORA2_SIM_TICK_MS={tick_ms}"
        print(f"-- {label}: first get_quote of a product (ms), then the same again")
        for symbol, first, again in run(tick_ms):
            print(f"{symbol:24s} {first:8.2f} ms {again:8.3f} ms")


if __name__ == "__main__":
    main()
