"""The first script a new user runs: a small strategy on the default local
simulated account (LumSim).

It follows the main copper contract, buys one lot at the ask price, holds it
while the market moves, sells it back before the end, and prints each fill,
what it holds and what the account is worth.

It logs in as the user in LUMORA2_DEMO_AUTH ("name,password"), one you made with
lumora2-users:

    printf 'secret\nsecret\n' | lumora2-users add alice
    LUMORA2_DEMO_AUTH=alice,secret python examples/demo.py
"""
import os
import sys
import time

from lumora2 import LumApi

SECONDS = float(os.environ.get("LUMORA2_DEMO_SECONDS", "5"))

AUTH = os.environ.get("LUMORA2_DEMO_AUTH")
if not AUTH:
    sys.exit("Set LUMORA2_DEMO_AUTH to the \"name,password\" of a user made with lumora2-users:\n"
             "    printf 'secret\\nsecret\\n' | lumora2-users add alice\n"
             "    LUMORA2_DEMO_AUTH=alice,secret python examples/demo.py")

api = LumApi(auth=AUTH)
symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
quote = api.get_quote(symbol)
position = api.get_position(symbol)
print(f"following {symbol} ({quote.instrument_name}), last price {quote.last_price}")

start = time.time()
buy = sell = None
while api.wait_update(start + SECONDS):
    held = time.time() - start
    if buy is None:
        buy = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=quote.ask_price1)
    elif sell is None and buy.status == "FINISHED" and held > SECONDS * 0.6:
        print(f"holding {position.pos} lot, float profit {position.float_profit:.2f}")
        sell = api.insert_order(symbol, "SELL", "CLOSETODAY", 1, limit_price=quote.bid_price1)

account = api.get_account()
for trade in api.get_trade().values():
    print(f"trade {trade.direction} {trade.offset} {trade.volume} @ {trade.price}")
print(f"position {position.pos} lot(s); balance {account.balance:.2f}, "
      f"close profit {account.close_profit:.2f}, commission {account.commission:.2f}")
api.close()
