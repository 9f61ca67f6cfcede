"""Damaged paper stores: every row no trading could have written is refused at
login with a text naming the table, the row and the value, and the refused
store is left as it was, byte for byte, its write-ahead log included."""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import textwrap

import pytest

from china_time import china_ns
from conftest import USER_NAME, USER_PASSWORD
from test_data_files import DAMAGED, IMPOSSIBLE, Home

FUTURES, STOCK = "DCE.m2105", "SSE.600000"
# One lot (100 shares) bought at 10:00 on each of six trading days: six orders,
# six trades, and six futures lots that never merge (each of its own day).
DAYS = [f"2021-03-{d:02d} 10:00" for d in (1, 2, 3, 4, 5, 8)]
LATER = china_ns("2021-03-08 14:00")  # the same trading day as the last buy

# Logs in once per case (each with a home of its own) at the case's instant;
# buys when asked. Prints per case the refusal, or None and what it holds.
LOGINS = """
import json, os, sys, lumora2
from lumora2 import LumApi
auth, cases = sys.argv[1], json.loads(sys.argv[2])
told = []
for case in cases:
    os.environ["LUMORA2_HOME"] = case["home"]
    os.environ["LUMORA2_USERS"] = case["users"]
    stock = case.get("stock", False)
    try:
        api = LumApi(lumora2.LumPaperStock() if stock else lumora2.LumPaper(), auth=auth,
                     disable_print=True, _mock_date_time=case["at"])
    except Exception as e:
        told.append({"error": str(e)})
        continue
    symbol = case["symbol"]
    q = api.get_quote(symbol)
    api.wait_update()
    # Each order of the case in turn: "buy" and "sell" fill, "rest" (a buy at the lower limit)
    # stays alive.
    for action in case.get("orders", ["buy"] if case.get("buy") else []):
        direction = "SELL" if action == "sell" else "BUY"
        price = {"buy": q.ask_price1, "sell": q.bid_price1, "rest": q.lower_limit}[action]
        if stock:
            order = api.insert_order(symbol, direction, 100, price)
        else:
            order = api.insert_order(symbol, direction, "CLOSE" if action == "sell" else "OPEN",
                                     1, limit_price=price)
        while order.status != ("ALIVE" if action == "rest" else "FINISHED"):
            api.wait_update()
        assert order.volume_left == (order.volume_orign if action == "rest" else 0)
    p = api.get_position(symbol)
    told.append({"error": None, "held": p.volume if stock else p.pos_long,
                 "orders": len(api.get_order()), "trades": len(api.get_trade())})
    api.close()
print(json.dumps(told))
"""


def log_in(lum_user, cases):
    # Quick steps: a case waits for steps, not for time.
    env = dict(os.environ, LUMORA2_SIM_TICK_MS="20")
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(LOGINS), lum_user,
                           json.dumps(cases)], capture_output=True, text=True, timeout=300, env=env)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


@pytest.fixture(scope="module")
def made(tmp_path_factory, _user_store_template):
    """A home whose futures and stock stores each hold six filled buys."""
    root = tmp_path_factory.mktemp("made")
    home = Home(root, "home", _user_store_template)
    auth = f"{USER_NAME},{USER_PASSWORD}"
    cases = [home.case(at=china_ns(day), symbol=symbol, stock=stock, buy=True)
             for stock, symbol in ((False, FUTURES), (True, STOCK)) for day in DAYS]
    told = log_in(auth, cases)
    assert [t["error"] for t in told] == [None] * len(cases), told
    assert (told[5]["held"], told[11]["held"]) == (6, 600)
    return home


def _sql(*statements, stock=False):
    def damage(home):
        with sqlite3.connect(home.paper("stock" if stock else "futures", ".db")) as db:
            for sql in statements:
                db.execute(sql)
        db.close()
    return damage


STORE = "模拟账户数据库 {store} 无法使用: 已损坏: "
OLDEST = ("side = 0 AND today = 0 AND seq = "
          "(SELECT min(seq) FROM futures_lots WHERE side = 0 AND today = 0)")
LOT = "UPDATE futures_lots SET {} WHERE " + OLDEST
KEY = "0|DCE.m2105"
TRADE = "UPDATE trades SET {} WHERE trade_id = '1'"

# (name, damage, refusal): rows no trading could have written.
FUTURES_ROWS = [
    ("no state row", _sql("DELETE FROM state"),
     STORE + "缺少表 state 的账户状态行, 而表 futures_account 有 1 行"),
    ("order sequence below the orders", _sql("UPDATE state SET futures_order_seq = 3"),
     STORE + "表 state 的 futures_order_seq 为 3, 而委托单 5 已存在"),
    ("negative order sequence", _sql("UPDATE state SET futures_order_seq = -5"),
     STORE + "表 state 的 futures_order_seq 为 -5, 而委托单 5 已存在"),
    ("trade sequence below the trades", _sql("UPDATE state SET futures_trade_seq = 2"),
     STORE + "表 state 的 futures_trade_seq 为 2, 而成交 6 已存在"),
    ("settled at no settlement time", _sql(
        f"UPDATE state SET last_settlement = {china_ns('2021-03-05 15:00')}"),
     STORE + "表 state 的 last_settlement 为 2021-03-05 15:00:00.000000, 不是结算时间"),
    ("order sequence at the last order", _sql("UPDATE state SET futures_order_seq = 5"),
     STORE + "表 state 的 futures_order_seq 为 5, 而委托单 5 已存在"),
    ("a lot at an infinite price", _sql(LOT.format("open_price = 1e999")),
     STORE + f"表 futures_lots 的 open_price 为 inf (持仓 {KEY})"),
    ("a lot at a negative price", _sql(LOT.format("open_price = -3000")),
     STORE + f"表 futures_lots 的 open_price 为 -3000 (持仓 {KEY})"),
    ("a lot at no price", _sql(LOT.format("open_price = NULL")),
     STORE + f"表 futures_lots 的 open_price 为 NULL (持仓 {KEY})"),
    ("a lot settled at no price", _sql(LOT.format("position_price = -1e999")),
     STORE + f"表 futures_lots 的 position_price 为 -inf (持仓 {KEY})"),
    ("a lot at price 0", _sql(LOT.format("open_price = 0")),
     STORE + f"表 futures_lots 的 open_price 为 0 (持仓 {KEY})"),
    ("a lot opened on no day", _sql(LOT.format("open_day = 20211341")),
     STORE + f"表 futures_lots 的 open_day 为 20211341 (持仓 {KEY})"),
    ("lots short of the position", _sql(
        "DELETE FROM futures_lots WHERE " + OLDEST),
     STORE + f"表 futures_lots 中持仓 {KEY} 的手数合计 4, 与持仓的 5 手不符"),
    ("an infinite balance before", _sql("UPDATE futures_account SET pre_balance = 1e999"),
     STORE + "表 futures_account 的 pre_balance 为 inf (账户)"),
    ("a balance before that is not the balance's", _sql(
        "UPDATE futures_account SET pre_balance = -1e12"),
     STORE + "表 futures_account 的 balance 为 "),
    ("no deposit", _sql("UPDATE futures_account SET deposit = NULL"),
     STORE + "表 futures_account 的 deposit 为 NULL (账户)"),
    ("a negative withdrawal", _sql(
        "UPDATE futures_account SET withdraw = -30, balance = balance + 30"),
     STORE + "表 futures_account 的 withdraw 为 -30 (账户)"),
    ("no account row", _sql("DELETE FROM futures_account"),
     STORE + "缺少表 futures_account 的账户行"),
    ("a trade at an infinite price", _sql(TRADE.format("price = 1e999")),
     STORE + "表 trades 的 price 为 inf (成交 1)"),
    ("a trade at a negative price", _sql(TRADE.format("price = -1")),
     STORE + "表 trades 的 price 为 -1 (成交 1)"),
    ("a negative commission", _sql(TRADE.format("commission = -1e9")),
     STORE + "表 trades 的 commission 为 -1000000000 (成交 1)"),
    ("a trade of no volume", _sql(TRADE.format("volume = 0")),
     STORE + "表 trades 的 volume 为 0 (成交 1)"),
    ("a trade of an order never placed", _sql(TRADE.format("order_id = '99'")),
     STORE + "表 trades 的 order_id 为 99, 没有这个委托单 (成交 1)"),
    ("a trade of no direction", _sql(TRADE.format("direction = 5")),
     STORE + "表 trades 的 direction 为 5 (成交 1)"),
    ("an order of status 7", _sql("UPDATE orders SET status = 7 WHERE order_id = '0'"),
     STORE + "表 orders 的 status 为 7 (委托单 0)"),
    ("an order of no offset", _sql("UPDATE orders SET offset = 9 WHERE order_id = '0'"),
     STORE + "表 orders 的 offset 为 9 (委托单 0)"),
    ("an order at an infinite price", _sql(
        "UPDATE orders SET limit_price = 1e999 WHERE order_id = '0'"),
     STORE + "表 orders 的 limit_price 为 inf (委托单 0)"),
    ("an order of unit 100", _sql("UPDATE orders SET unit_id = 100 WHERE order_id = '0'"),
     STORE + "表 orders 的 unit_id 为 100 (委托单 0)"),
    ("a position under another contract's key", _sql(
        "UPDATE futures_positions SET instrument_id = 'm2109'"),
     STORE + f"表 futures_positions 的键 {KEY} 与行的 0|DCE.m2109 不符"),
    ("a position under another unit's key", _sql("UPDATE futures_positions SET unit_id = 99"),
     STORE + f"表 futures_positions 的键 {KEY} 与行的 99|DCE.m2105 不符"),
    ("a position in no contract", _sql(
        "UPDATE futures_positions SET instrument_id = 'x2105', position_key = '0|DCE.x2105'",
        "UPDATE futures_lots SET position_key = '0|DCE.x2105'"),
     STORE + "表 futures_positions 的合约 DCE.x2105 不存在 (持仓 0|DCE.x2105)"),
    ("a position at an infinite cost", _sql(
        "UPDATE futures_positions SET long_open_cost = 1e999"),
     STORE + f"表 futures_positions 的 long_open_cost 为 inf (持仓 {KEY})"),
    # Averages and costs are made of the lots: one changed alone was never written.
    ("an average open price not of the lots", _sql(
        "UPDATE futures_positions SET long_open_price = 1, long_open_cost = 60"),
     STORE + "表 futures_positions 的 long_open_price 为 1, 与表 futures_lots 中的均价 "),
    ("an open cost not of the lots", _sql(
        "UPDATE futures_positions SET long_open_cost = long_open_cost * 2"),
     STORE + "表 futures_positions 的 long_open_cost 为 "),
    ("a position cost not of the lots", _sql(
        "UPDATE futures_positions SET long_position_cost = long_position_cost + 10"),
     STORE + "表 futures_positions 的 long_position_cost 为 "),
    ("an average position price not of the lots", _sql(
        "UPDATE futures_positions SET long_position_price = long_position_price + 1"),
     STORE + "表 futures_positions 的 long_position_price 为 "),
]

# An alive order to sell and close one lot of the position, holding back
# `frozen` of yesterday's lots.
def _alive_close(frozen):
    return _sql("CREATE TEMP TABLE o AS SELECT * FROM orders WHERE order_id = '5'",
                "UPDATE o SET order_id = '6', direction = 1, offset = 1, status = 0, "
                f"volume_left = 1, frozen_his = {frozen}",
                "INSERT INTO orders SELECT * FROM o",
                "UPDATE state SET futures_order_seq = 7")


# An alive order (a copy of order 5) whose position is not there: a close of another contract
# of the futures store, a sale of another stock of the stock store.
def _alive_order_of_no_position(stock):
    changes = ("instrument_id = '600036', direction = 1, offset = 1, status = 0, "
               "volume_left = volume_orign, frozen_his = 100, frozen_balance = 0, frozen_fee = 0"
               if stock else
               "instrument_id = 'm2109', direction = 1, offset = 1, status = 0, "
               "volume_left = 1, frozen_his = 1, frozen_margin = 0, frozen_commission = 0")
    return _sql("CREATE TEMP TABLE o AS SELECT * FROM orders WHERE order_id = '5'",
                f"UPDATE o SET order_id = '6', {changes}",
                "INSERT INTO orders SELECT * FROM o",
                f"UPDATE state SET {'stock' if stock else 'futures'}_order_seq = 7", stock=stock)


# An alive buy of 100 shares (a copy of order 5) holding back 1044 and its fee of 5, and
# what the account holds back of it (by default nothing).
def _alive_buy(*account):
    return _sql("CREATE TEMP TABLE o AS SELECT * FROM orders WHERE order_id = '5'",
                "UPDATE o SET order_id = '6', status = 0, volume_left = volume_orign, "
                "frozen_balance = 1044, frozen_fee = 5",
                "INSERT INTO orders SELECT * FROM o",
                "UPDATE state SET stock_order_seq = 7", *account, stock=True)


_alive_buy_not_held_back = _alive_buy()
# Held back with a fee 3 cents off, taken from the funds so that the assets still add up.
_alive_buy_held_back_cents_off = _alive_buy(
    "UPDATE stock_account SET buy_frozen_balance = 1044, buy_frozen_fee = 5.03, "
    "available = available - 1049.03")


def _emptied(home):
    """The store cut to nothing, its owners file (and so its account) still there."""
    os.truncate(home.paper("futures", ".db"), 0)


def _removed_beside_its_log(home):
    """The store gone, its log (holding its last change) still there."""
    store = home.paper("futures", ".db")
    _write_ahead(store)
    os.remove(store)


# Rows that passed the load checks and were refused only after the user's next
# action, texts that are not UTF-8 or not of the column's range, and a store
# emptied beside its owners file or gone from beside its log.
FUTURES_ROWS += [
    ("lots of no position row", _sql(
        "INSERT INTO futures_lots(position_key, side, today, seq, open_day, volume, "
        "open_price, position_price) VALUES('0|DCE.m2109', 0, 0, 0, 20210301, 3, 3000, 3000)"),
     STORE + "表 futures_lots 的 position_key 为 '0|DCE.m2109', 而表 futures_positions "
     "没有这个持仓"),
    ("a close order holding back more than the position", _alive_close(3),
     STORE + "表 futures_positions 的 long_volume_frozen_his 为 0, 与未完成的平仓委托单冻结的 "
     f"3 手不符 (持仓 {KEY})"),
    ("two trades of one id", _sql("UPDATE trades SET trade_id = '1' WHERE trade_id = '2'"),
     STORE + "表 trades 的 trade_id 1 出现不止一次"),
    ("the state of another account", _sql("UPDATE state SET key = 'someone-else'"),
     STORE + "表 state 的 key 为 someone-else, 不是本账户 "),
    ("a stock account in the futures store", _sql("UPDATE state SET stock = 1"),
     STORE + "表 state 的 stock 为 1 (股票账户), 而这是期货账户的数据库"),
    ("a trigger", _sql("CREATE TRIGGER wipe AFTER INSERT ON orders BEGIN DELETE FROM trades; END"),
     STORE + "有本数据库不建立的 trigger wipe"),
    ("a trigger named as a table", _sql(
        "CREATE TRIGGER trades AFTER INSERT ON orders BEGIN DELETE FROM trades; END"),
     STORE + "有本数据库不建立的 trigger trades"),
    ("a close order of no position", _alive_order_of_no_position(False),
     STORE + "表 orders 中平仓委托单冻结 1 手, 而没有持仓 0|DCE.m2109"),
    ("a view", _sql("CREATE VIEW v AS SELECT * FROM trades"),
     STORE + "有本数据库不建立的 view v"),
    ("a table", _sql("CREATE TABLE extra(a)"), STORE + "有本数据库不建立的 table extra"),
    ("an index", _sql("CREATE INDEX extra ON orders(status)"),
     STORE + "有本数据库不建立的 index extra"),
    ("a text that is not UTF-8", _sql(
        "UPDATE orders SET last_msg = CAST(X'FF41' AS TEXT) WHERE order_id = '0'"),
     STORE + "表 orders 的 last_msg 为 '\ufffdA' (委托单 0)"),
    ("a position key that is not UTF-8", _sql(
        "UPDATE futures_positions SET position_key = CAST(X'30FF' AS TEXT)"),
     STORE + "表 futures_positions 的 position_key 为 '0\ufffd'"),
    ("a lot's volume beyond 32 bits", _sql(LOT.format("volume = 3000000000")),
     STORE + f"表 futures_lots 的 volume 为 3000000000 (持仓 {KEY})"),
    ("a flag of 2", _sql("UPDATE state SET futures_has_traded = 2"),
     STORE + "表 state 的 futures_has_traded 为 2"),
    ("an exchange that is not text", _sql("UPDATE orders SET exchange_id = NULL "
                                          "WHERE order_id = '0'"),
     STORE + "表 orders 的 exchange_id 为 NULL (委托单 0)"),
    ("emptied beside its owners file", _emptied,
     STORE + "文件为空, 而 {store}-owners 表明曾有账户"),
    ("removed beside its log", _removed_beside_its_log,
     STORE + "文件不存在, 而 {store}-wal 表明曾有账户"),
]

STOCK_STORE = STORE.replace("{store}", "{stock}")
STOCK_KEY = STOCK
STOCK_ROWS = [
    ("no state row", _sql("DELETE FROM state", stock=True),
     STOCK_STORE + "缺少表 state 的账户状态行, 而表 stock_account 有 1 行"),
    ("order sequence below the orders", _sql("UPDATE state SET stock_order_seq = 2", stock=True),
     STOCK_STORE + "表 state 的 stock_order_seq 为 2, 而委托单 5 已存在"),
    ("trade sequence below the trades", _sql("UPDATE state SET stock_trade_seq = 0", stock=True),
     STOCK_STORE + "表 state 的 stock_trade_seq 为 0, 而成交 6 已存在"),
    ("settled at no settlement time", _sql(
        f"UPDATE state SET last_settlement = {china_ns('2021-03-05 16:00:01')}", stock=True),
     STOCK_STORE + "表 state 的 last_settlement 为 2021-03-05 16:00:01.000000, 不是结算时间"),
    ("no account row", _sql("DELETE FROM stock_account", stock=True),
     STOCK_STORE + "缺少表 stock_account 的账户行"),
    ("infinite funds", _sql("UPDATE stock_account SET available = 1e999", stock=True),
     STOCK_STORE + "表 stock_account 的 available 为 inf (账户)"),
    ("funds that are not the assets'", _sql(
        "UPDATE stock_account SET available = -1e12", stock=True),
     STOCK_STORE + "表 stock_account 的 asset 为 "),
    ("no deposit", _sql("UPDATE stock_account SET deposit = NULL", stock=True),
     STOCK_STORE + "表 stock_account 的 deposit 为 NULL (账户)"),
    ("a negative fee", _sql(TRADE.format("commission = -5"), stock=True),
     STOCK_STORE + "表 trades 的 commission 为 -5 (成交 1)"),
    ("a trade at an infinite price", _sql(TRADE.format("price = 1e999"), stock=True),
     STOCK_STORE + "表 trades 的 price 为 inf (成交 1)"),
    ("a trade of an order never placed", _sql(TRADE.format("order_id = '99'"), stock=True),
     STOCK_STORE + "表 trades 的 order_id 为 99, 没有这个委托单 (成交 1)"),
    ("an order of status 7", _sql(
        "UPDATE orders SET status = 7 WHERE order_id = '0'", stock=True),
     STOCK_STORE + "表 orders 的 status 为 7 (委托单 0)"),
    ("a position under another stock's key", _sql(
        "UPDATE stock_positions SET instrument_id = '600036'", stock=True),
     STOCK_STORE + f"表 stock_positions 的键 {STOCK_KEY} 与行的 SSE.600036 不符"),
    ("a position in no stock", _sql(
        "UPDATE stock_positions SET instrument_id = '999999', symbol = 'SSE.999999'",
        stock=True),
     STOCK_STORE + "表 stock_positions 的合约 SSE.999999 不存在 (持仓 SSE.999999)"),
    ("a position made on no day", _sql(
        "UPDATE stock_positions SET create_date = '20210230'", stock=True),
     STOCK_STORE + f"表 stock_positions 的 create_date 为 20210230 (持仓 {STOCK_KEY})"),
    ("sell volume held back with no sell order", _sql(
        "UPDATE stock_positions SET frozen_sell = 99999", stock=True),
     STOCK_STORE + "表 stock_positions 的 frozen_sell 为 99999, 与未完成的卖出委托单冻结的 0 股不符 "
     f"(持仓 {STOCK_KEY})"),
    ("more held at the day's start than held and sold", _sql(
        "UPDATE stock_positions SET volume_his = 900", stock=True),
     STOCK_STORE + "表 stock_positions 的 volume_his 为 900, 大于 volume 600 与今日卖出 0 之和 "
     f"(持仓 {STOCK_KEY})"),
    ("a futures account in the stock store", _sql("UPDATE state SET stock = 0", stock=True),
     STOCK_STORE + "表 state 的 stock 为 0 (期货账户), 而这是股票账户的数据库"),
    ("a position of a negative fee", _sql(
        "UPDATE stock_positions SET buy_fee_today = -1", stock=True),
     STOCK_STORE + f"表 stock_positions 的 buy_fee_today 为 -1 (持仓 {STOCK_KEY})"),
    ("a sell order of no position", _alive_order_of_no_position(True),
     STOCK_STORE + "表 orders 中卖出委托单冻结 100 股, 而没有持仓 SSE.600036"),
    ("a buy the account does not hold back", _alive_buy_not_held_back,
     STOCK_STORE + "表 stock_account 的 buy_frozen_balance 为 0, 与未完成的买入委托单冻结的 1044 "
     "不符 (账户)"),
    ("a buy held back a few cents off", _alive_buy_held_back_cents_off,
     STOCK_STORE + "表 stock_account 的 buy_frozen_fee 为 5.03, 与未完成的买入委托单冻结的 5 "
     "不符 (账户)"),
]


def _write_ahead(store):
    """Leaves a store's last change in its write-ahead log, as a process that ended
    before its checkpoint does (a clean close folds the log into the file)."""
    if os.path.getsize(store) == 0:
        return  # opening it would make a new database
    db = sqlite3.connect(store)
    try:
        db.execute("PRAGMA wal_autocheckpoint = 0")
        # A change SQLite writes (it skips an update to the same values).
        db.execute("CREATE TABLE logged(a)")
        db.execute("DROP TABLE logged")
        db.commit()
        keep = {suffix: open(f"{store}{suffix}", "rb").read() for suffix in ("", "-wal")}
    except sqlite3.DatabaseError:
        return  # damaged past SQLite's reading: as it is
    finally:
        db.close()  # now, not when collected: its close removes the files it made
    assert keep["-wal"], store
    for suffix, data in keep.items():
        with open(f"{store}{suffix}", "wb") as f:
            f.write(data)


def _files(home):
    """Each file of the stores' folder by name: its bytes, or "folder"."""
    folder = home.data / "paper"
    return {p.name: "folder" if p.is_dir() else p.read_bytes() for p in folder.iterdir()}


def _size(data):
    return data if data is None or isinstance(data, str) else f"{len(data)} bytes"


def test_a_damaged_store_is_refused_and_left_as_it_was(lum_user, tmp_path, made):
    cases = ([(name, False, damage, text) for name, damage, text in DAMAGED + IMPOSSIBLE] +
             [(name, False, damage, text) for name, damage, text in FUTURES_ROWS] +
             [(name, True, damage, text) for name, damage, text in STOCK_ROWS])
    homes = []
    for i, (name, stock, damage, _) in enumerate(cases):
        home = Home(tmp_path, f"case{i}", made.users)
        shutil.rmtree(home.data / "paper")
        shutil.copytree(made.data / "paper", home.data / "paper")
        damage(home)
        for kind in ("futures", "stock"):
            if home.paper(kind, ".db").is_file():
                _write_ahead(home.paper(kind, ".db"))
        homes.append(home)
    before = [_files(home) for home in homes]
    told = log_in(lum_user, [
        home.case(at=LATER, stock=stock, symbol=STOCK if stock else FUTURES)
        for home, (_, stock, _, _) in zip(homes, cases)])
    wrong = []
    for home, (name, _, _, text), seen, was in zip(homes, cases, told, before):
        expected = text.format(store=home.paper("futures", ".db"), users=home.users,
                               stock=home.paper("stock", ".db"))
        if seen["error"] is None or expected not in seen["error"]:
            wrong.append((name, seen))
        elif _files(home) != was:
            now = _files(home)
            wrong.append((name, "changed: " + ", ".join(
                f"{p} {_size(was.get(p))} -> {_size(now.get(p))}"
                for p in sorted(set(was) | set(now)) if was.get(p) != now.get(p))))
    assert not wrong, "\n".join(f"{name}: {what}" for name, what in wrong)


def test_an_intact_copy_of_the_stores_logs_in(lum_user, tmp_path, made):
    home = Home(tmp_path, "intact", made.users)
    shutil.rmtree(home.data / "paper")
    shutil.copytree(made.data / "paper", home.data / "paper")
    told = log_in(lum_user, [home.case(at=LATER, symbol=FUTURES),
                             home.case(at=LATER, symbol=STOCK, stock=True)])
    assert told == [{"error": None, "held": 6, "orders": 6, "trades": 6},
                    {"error": None, "held": 600, "orders": 6, "trades": 6}]


def test_honest_stores_after_sales_closes_and_resting_buys_log_in(lum_user, tmp_path,
                                                                  _user_store_template):
    """Yesterday's shares sold this morning, yesterday's lot closed beside today's, a buy left
    alive: what honest trading writes, which every later login takes as it is."""
    home = Home(tmp_path, "honest", _user_store_template)
    day1, day2 = china_ns("2021-03-01 10:00"), china_ns("2021-03-02 10:00")
    later = china_ns("2021-03-02 14:00")
    cases = [home.case(at=day1, symbol=STOCK, stock=True, orders=["buy"]),
             home.case(at=day2, symbol=STOCK, stock=True, orders=["sell", "rest"]),
             home.case(at=later, symbol=STOCK, stock=True),
             home.case(at=day1, symbol=FUTURES, orders=["buy", "buy"]),
             home.case(at=day2, symbol=FUTURES, orders=["buy", "sell", "rest"]),
             home.case(at=later, symbol=FUTURES)]
    told = log_in(lum_user, cases)
    assert [t["error"] for t in told] == [None] * len(cases), told
    assert [(t["held"], t["orders"], t["trades"]) for t in told] == [
        (100, 1, 1), (0, 3, 2), (0, 3, 2), (2, 2, 2), (2, 5, 4), (2, 5, 4)]
