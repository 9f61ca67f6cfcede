"""Paper stores written while the machine's clock was ahead (set wrong, then
corrected; a mocked clock): a login under the earlier clock is refused naming
the row that is later than it, leaves the store as it was, and the store opens
as it was once the clock has passed that row."""

import datetime as dt
import glob
import json
import subprocess
import sys
import textwrap

from china_time import china_ns

# Logs in at the instant given ("real": the machine's clock) and, when asked,
# buys one lot ("buy") or buys one and leaves a close of it resting far above
# the market ("rest"); prints the position and the account's orders and trades.
LOGIN = """
import json, sys, lumora2
from lumora2 import LumApi
auth, when, action, symbol = sys.argv[1:5]
clock = {} if when == "real" else {"_mock_date_time": int(when)}
try:
    api = LumApi(lumora2.LumPaper(), auth=auth, **clock)
except Exception as e:
    print(json.dumps({"error": str(e)}))
    sys.exit(0)
q = api.get_quote(symbol)
api.wait_update()
if action in ("buy", "rest"):
    order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=q.ask_price1)
    while order.status != "FINISHED":
        api.wait_update()
if action == "rest":
    offset = "CLOSETODAY" if symbol.startswith("SHFE.") else "CLOSE"
    api.insert_order(symbol, "SELL", offset, 1, limit_price=q.upper_limit)
    api.wait_update()
p = api.get_position(symbol)
orders = api.get_order()
print(json.dumps({"error": None, "long": p.pos_long, "today": p.pos_long_today,
                  "his": p.pos_long_his, "orders": len(orders),
                  "alive": sum(o.status == "ALIVE" for o in orders.values()),
                  "trades": len(api.get_trade())}))
api.close()
"""

AHEAD = "由时钟快于本机的进程写入"


def log_in(lum_user, when, action="look", symbol="DCE.m2105"):
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(LOGIN), lum_user, str(when),
                           action, symbol],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.strip().splitlines()
    told = json.loads(lines[-1])
    told["notices"] = [line for line in lines[:-1] if AHEAD in line]
    return told


def store_bytes(lum_home):
    (store,) = glob.glob(str(lum_home / ".lumora2" / "paper" / "futures-*.db"))
    with open(store, "rb") as f:
        return f.read()


def test_a_resting_order_placed_after_the_clock_is_refused_never_filled_before_it(
        lum_user, lum_home):
    placed = log_in(lum_user, china_ns("2021-04-28 10:00"), "rest", "SHFE.cu2105")
    assert (placed["error"], placed["long"], placed["alive"]) == (None, 1, 1), placed
    before = store_bytes(lum_home)
    # The same morning before the order was placed, and the day before (whose
    # settlement would come before the order): the first row later than the clock.
    for when, row in [("2021-04-28 09:30", "表 orders 的 insert_date_time 为 2021-04-28 10:00:"),
                      ("2021-04-27 10:00", "表 futures_lots 的 open_day 为 20210428, "
                                           "晚于当前交易日 20210427 (持仓 0|SHFE.cu2105)")]:
        behind = log_in(lum_user, china_ns(when), symbol="SHFE.cu2105")
        assert behind["error"] is not None, (when, behind)
        assert f"无法使用: {AHEAD}: {row}" in behind["error"], behind["error"]
        assert "已损坏" not in behind["error"]
        assert store_bytes(lum_home) == before, when
    # Once the clock has passed it: the order still rests, nothing filled.
    after = log_in(lum_user, china_ns("2021-04-28 10:30"), symbol="SHFE.cu2105")
    assert (after["error"], after["long"], after["alive"], after["trades"]) == (None, 1, 1, 1), \
        after


def test_a_lot_bought_a_day_ahead_is_refused_until_its_day_and_then_settles_when_it_ends(
        lum_user, lum_home):
    # The clock a day ahead (Wednesday), then corrected (Tuesday).
    bought = log_in(lum_user, china_ns("2021-03-03 10:00"), "buy")
    assert (bought["error"], bought["long"], bought["notices"]) == (None, 1, [])
    corrected = log_in(lum_user, china_ns("2021-03-02 10:00"))
    assert corrected["error"] is not None
    assert f"{AHEAD}: 表 " in corrected["error"], corrected["error"]
    assert "晚于当前时间 2021-03-02 10:00:00.000000" in corrected["error"] or \
        "晚于当前交易日 20210302" in corrected["error"], corrected["error"]
    # Wednesday again: the lot is today's; nothing more is settled until
    # Wednesday's settlement, which makes it yesterday's.
    same_day = log_in(lum_user, china_ns("2021-03-03 14:00"))
    assert (same_day["error"], same_day["today"], same_day["his"]) == (None, 1, 0), same_day
    assert (same_day["orders"], same_day["trades"], same_day["notices"]) == (1, 1, [])
    next_day = log_in(lum_user, china_ns("2021-03-04 10:00"))
    assert (next_day["error"], next_day["today"], next_day["his"]) == (None, 0, 1)


def test_a_login_under_a_clock_three_days_ahead_leaves_a_store_the_real_clock_refuses(
        lum_user, lum_home):
    ahead = dt.datetime.now(dt.timezone.utc) + dt.timedelta(days=3)
    first = log_in(lum_user, int(ahead.timestamp()) * 10**9)
    assert first["error"] is None, first["error"]
    real = log_in(lum_user, "real")
    assert real["error"] is not None and f"{AHEAD}: 表 state 的 last_settlement 为 " \
        in real["error"], real
    # A clock past it opens the store.
    later = log_in(lum_user, int((ahead + dt.timedelta(days=1)).timestamp()) * 10**9)
    assert later["error"] is None, later["error"]


def test_a_store_holding_a_contract_listed_after_the_clock_is_refused_saying_so(
        lum_user, lum_home):
    bought = log_in(lum_user, china_ns("2021-03-03 10:00"), "buy")
    assert (bought["error"], bought["long"]) == (None, 1)
    # The clock set back to before DCE.m2105 was listed: the position cannot be valued, and
    # the store is not damaged.
    behind = log_in(lum_user, china_ns("2020-03-02 10:00"))
    assert behind["error"] is not None
    assert (f"无法使用: {AHEAD}: 表 futures_positions 的合约 DCE.m2105 于 2020-05-01 00:00:00.000000 "
            "上市, 晚于当前时间 2020-03-02 10:00:00.000000 (持仓 0|DCE.m2105)") in behind["error"], \
        behind["error"]
    assert "已损坏" not in behind["error"]
    # The store was left as it was: the right clock opens it.
    again = log_in(lum_user, china_ns("2021-03-03 14:00"))
    assert (again["error"], again["long"]) == (None, 1)
