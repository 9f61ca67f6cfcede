"""Paper stores written while the machine's clock was ahead (set wrong, then
corrected; a mocked clock): they open, nothing is settled until the clock passes
their last settlement, and the login says once that the store was written under
a clock ahead of this one."""

import datetime as dt
import json
import subprocess
import sys
import textwrap

from china_time import china_ns

# Logs in at the instant given ("real": the machine's clock), buys one lot when
# asked, and prints the position and the account's orders and trades.
LOGIN = """
import json, sys, lumora2
from lumora2 import LumApi
auth, when, buy, log = sys.argv[1], sys.argv[2], sys.argv[3] == "buy", sys.argv[4]
clock = {} if when == "real" else {"_mock_date_time": int(when)}
try:
    api = LumApi(lumora2.LumPaper(), auth=auth, debug=log, **clock)
except Exception as e:
    print(json.dumps({"error": str(e)}))
    sys.exit(0)
symbol = "DCE.m2105"
q = api.get_quote(symbol)
api.wait_update()
if buy:
    order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=q.ask_price1)
    while order.status != "FINISHED":
        api.wait_update()
p = api.get_position(symbol)
print(json.dumps({"error": None, "long": p.pos_long, "today": p.pos_long_today,
                  "his": p.pos_long_his, "orders": len(api.get_order()),
                  "trades": len(api.get_trade())}))
api.close()
"""

AHEAD = "由时钟快于本机的进程写入"


def log_in(lum_user, tmp_path, when, buy=False):
    log = tmp_path / f"debug-{when}.log"
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(LOGIN), lum_user, str(when),
                           "buy" if buy else "look", str(log)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.strip().splitlines()
    told = json.loads(lines[-1])
    told["notices"] = [line for line in lines[:-1] if AHEAD in line]
    told["logged"] = [line for line in log.read_text().splitlines()
                      if AHEAD in line and '"level":"warning"' in line] if log.exists() else []
    return told


def test_a_lot_bought_a_day_ahead_opens_as_todays_and_settles_when_its_day_ends(
        lum_user, lum_home, tmp_path):
    # The clock a day ahead (Wednesday), then corrected (Tuesday).
    bought = log_in(lum_user, tmp_path, china_ns("2021-03-03 10:00"), buy=True)
    assert (bought["error"], bought["long"], bought["notices"]) == (None, 1, [])
    corrected = log_in(lum_user, tmp_path, china_ns("2021-03-02 10:00"))
    assert corrected["error"] is None, corrected["error"]
    assert (corrected["long"], corrected["today"], corrected["his"]) == (1, 1, 0)
    assert (corrected["orders"], corrected["trades"]) == (1, 1)
    # Told once on screen and in the debug log, naming what is ahead.
    assert len(corrected["notices"]) == 1, corrected["notices"]
    assert "晚于当前" in corrected["notices"][0]
    assert len(corrected["logged"]) == 1, corrected["logged"]
    # Tuesday's settlement had been applied: nothing more until Wednesday's,
    # which makes the lot yesterday's.
    same_day = log_in(lum_user, tmp_path, china_ns("2021-03-03 14:00"))
    assert (same_day["today"], same_day["his"], same_day["notices"]) == (1, 0, [])
    next_day = log_in(lum_user, tmp_path, china_ns("2021-03-04 10:00"))
    assert (next_day["error"], next_day["today"], next_day["his"]) == (None, 0, 1)


def test_a_login_under_a_clock_three_days_ahead_leaves_a_store_the_real_clock_opens(
        lum_user, lum_home, tmp_path):
    ahead = dt.datetime.now(dt.timezone.utc) + dt.timedelta(days=3)
    first = log_in(lum_user, tmp_path, int(ahead.timestamp()) * 10**9)
    assert first["error"] is None, first["error"]
    real = log_in(lum_user, tmp_path, "real")
    assert real["error"] is None, real["error"]
    assert len(real["notices"]) == 1 and "last_settlement" in real["notices"][0], real
    again = log_in(lum_user, tmp_path, "real")
    assert (again["error"], len(again["notices"])) == (None, 1)


def test_a_store_holding_a_contract_listed_after_the_clock_is_refused_saying_so(
        lum_user, lum_home, tmp_path):
    bought = log_in(lum_user, tmp_path, china_ns("2021-03-03 10:00"), buy=True)
    assert (bought["error"], bought["long"]) == (None, 1)
    # The clock set back to before DCE.m2105 was listed: the position cannot be valued, and
    # the store is not damaged.
    behind = log_in(lum_user, tmp_path, china_ns("2020-03-02 10:00"))
    assert behind["error"] is not None
    assert (f"无法使用: {AHEAD}: 表 futures_positions 的合约 DCE.m2105 于 2020-05-01 00:00:00.000000 "
            "上市, 晚于当前时间 2020-03-02 10:00:00.000000 (持仓 0|DCE.m2105)") in behind["error"], \
        behind["error"]
    assert "已损坏" not in behind["error"]
    # The store was left as it was: the right clock opens it.
    again = log_in(lum_user, tmp_path, china_ns("2021-03-03 14:00"))
    assert (again["error"], again["long"]) == (None, 1)
