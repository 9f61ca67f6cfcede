"""Reads per second of data-object properties, twins and text forms.

Run after scripts/build: .venv/bin/python bench/data_objects.py
The nodes come from the test-only module in $LUMORA2_BUILD_DIR (default build/release).
"""

import os
import sys
import timeit
from pathlib import Path

import lumora2  # noqa: F401  (registers the classes the test module hands out)

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(Path(os.environ.get("LUMORA2_BUILD_DIR", ROOT / "build/release"))
                    / "tests/testmod"))
import lumora2_testmod as t  # noqa: E402


def filled_instrument():
    r = t.Instrument()
    r.symbol, r.exchange_id, r.instrument_id, r.instrument_name = (
        "SHFE.cu2201", "SHFE", "cu2201", "沪铜2201")
    r.last_price, r.ask_price1, r.bid_price1, r.volume = 71400.0, 71410.0, 71390.0, 12345
    r.trading_time_day = [["09:00:00", "10:15:00"], ["10:30:00", "11:30:00"],
                          ["13:30:00", "15:00:00"]]
    r.trading_time_night = [["21:00:00", "25:00:00"]]
    return r


def main():
    quote = t.quote(latest=filled_instrument(), current=filled_instrument(),
                    previous=filled_instrument())
    order = t.order(latest=t.Order())
    position = t.position(latest=t.Position())
    cases = [
        ("Quote.last_price", lambda: quote.last_price),
        ("Quote._get_last_price(True)", lambda: quote._get_last_price(True)),
        ("Quote.instrument_name", lambda: quote.instrument_name),
        ("Quote.datetime", lambda: quote.datetime),
        ("Quote.trading_time", lambda: quote.trading_time),
        ("repr(Quote)", lambda: repr(quote)),
        ("Order.status", lambda: order.status),
        ("repr(Order)", lambda: repr(order)),
        ("Position.pos", lambda: position.pos),
        ("repr(Position)", lambda: repr(position)),
    ]
    for name, call in cases:
        runs = 50_000 if name.startswith(("repr", "Quote.trading")) else 200_000
        best = min(timeit.repeat(call, number=runs, repeat=3))
        print(f"{name:30s} {runs / best / 1e6:8.2f} M calls/s  {best / runs * 1e9:8.0f} ns/call")


if __name__ == "__main__":
    main()
