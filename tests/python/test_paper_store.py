"""Paper accounts kept in SQLite as a user sees them: several processes on one
account, kill -9 while trading, private files."""

import json
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import textwrap
import time

import pytest

from china_time import china_ns

TRADER = """
import sys, lumora2
from lumora2 import LumApi
api = LumApi(lumora2.LumPaper(), auth=sys.argv[1])
symbol = api.query_cont_quotes(exchange_id="DCE", product_id="m")[0]
quote = api.get_quote(symbol)
seen = set()
for i in range(int(sys.argv[2])):
    # Through the book: it fills at the next step, wherever the market goes.
    order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=quote.upper_limit)
    while order.status != "FINISHED":
        api.wait_update()
    for trade_id in api.get_trade():
        if trade_id not in seen:
            seen.add(trade_id)
            print("seen", trade_id, flush=True)
print("orders", *sorted(api.get_order()), flush=True)
api.close()
"""

READER = """
import sys, lumora2
from lumora2 import LumApi
api = LumApi(lumora2.LumPaper(), auth=sys.argv[1])
api.wait_update()
print("trades", *sorted(api.get_trade()))
print("orders", *sorted(api.get_order()))
symbol = api.query_cont_quotes(exchange_id="DCE", product_id="m")[0]
print("long", api.get_position(symbol).pos_long)
api.close()
"""


def python(code, *args, env):
    return [sys.executable, "-c", textwrap.dedent(code), *args]


def words(out, tag):
    for line in out.splitlines():
        if line.startswith(tag + " ") or line == tag:
            return line.split()[1:]
    return []


def test_two_processes_trade_one_paper_account(quick_steps, lum_user):
    env = dict(os.environ)
    procs = [subprocess.Popen(python(TRADER, lum_user, "15", env=env), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, env=env) for _ in range(2)]
    outs = [p.communicate(timeout=300) for p in procs]
    for p, (out, err) in zip(procs, outs):
        assert p.returncode == 0, err
    read = subprocess.run(python(READER, lum_user, env=env), capture_output=True, text=True,
                          env=env, timeout=120)
    assert read.returncode == 0, read.stderr
    orders = words(read.stdout, "orders")
    assert len(orders) == 30 == len(set(orders)), read.stdout
    trades = words(read.stdout, "trades")
    assert len(trades) == 30
    assert words(read.stdout, "long") == ["30"]
    seen = {w.split()[1] for out, _ in outs for w in out.splitlines() if w.startswith("seen")}
    assert seen <= set(trades)


def test_kill_9_never_loses_a_fill_a_script_had_seen(lum_user, lum_home):
    env = dict(os.environ)
    seen = set()
    rng = random.Random(7)
    # Kills land at random moments once a run has seen its first fill (however long its start
    # took on a loaded machine), in the middle of its later ones.
    for _ in range(20):
        p = subprocess.Popen(python(TRADER, lum_user, "50", env=env), stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, env=env)
        lines = []
        for line in p.stdout:
            lines.append(line)
            if line.startswith("seen"):
                break
        time.sleep(rng.uniform(0.0, 1.2))
        p.send_signal(signal.SIGKILL)
        out, _ = p.communicate(timeout=60)
        seen |= {line.split()[1] for line in lines + out.splitlines(True)
                 if line.startswith("seen")}
    read = subprocess.run(python(READER, lum_user, env=env), capture_output=True, text=True,
                          env=env, timeout=120)
    assert read.returncode == 0, read.stderr
    assert len(seen) >= 20
    assert seen <= set(words(read.stdout, "trades"))
    paper = lum_home / ".lumora2" / "paper"
    for name in os.listdir(paper):
        assert name.endswith((".db", ".db-wal", ".db-shm", ".db-owners")), name


def test_a_hot_journal_beside_a_store_is_rolled_back_and_its_rows_kept(quick_steps, lum_user,
                                                                       lum_home):
    """A writer in rollback-journal mode killed while committing leaves a hot journal that a
    read-only connection cannot roll back: the login rolls it back, as SQLite does on a
    writable open, and the store is read as its last commit left it, never made anew."""
    import sqlite3

    env = dict(os.environ)
    traded = subprocess.run(python(TRADER, lum_user, "2", env=env), capture_output=True,
                            text=True, env=env, timeout=120)
    assert traded.returncode == 0, traded.stderr
    store = paper_store(lum_home)
    journal, kept = f"{store}-journal", f"{store}-journal-kept"
    # A commit whose journal outlives it (a second name keeps it from the unlink): the files
    # as a kill between writing the store and removing the journal leaves them.
    con = sqlite3.connect(store, isolation_level=None)
    assert con.execute("PRAGMA journal_mode=DELETE").fetchone() == ("delete",)
    con.execute("BEGIN IMMEDIATE")
    con.execute("DELETE FROM trades")
    os.link(journal, kept)
    con.execute("COMMIT")
    con.close()
    os.rename(kept, journal)
    assert os.path.getsize(journal) > 0

    read = subprocess.run(python(READER, lum_user, env=env), capture_output=True, text=True,
                          env=env, timeout=120)
    assert read.returncode == 0, read.stderr
    assert len(words(read.stdout, "trades")) == 2, read.stdout
    assert words(read.stdout, "orders") == words(traded.stdout, "orders")
    assert words(read.stdout, "long") == ["2"]
    assert not os.path.exists(journal)


def test_folders_and_files_are_private_under_umask_022(lum_user, lum_home):
    env = dict(os.environ)
    code = "import os; os.umask(0o022)\n" + READER
    read = subprocess.run(python(code, lum_user, env=env), capture_output=True, text=True,
                          env=env, timeout=120)
    assert read.returncode == 0, read.stderr
    root = lum_home / ".lumora2"
    for folder, dirs, files in os.walk(root):
        assert stat.S_IMODE(os.stat(folder).st_mode) == 0o700, folder
        for name in files:
            assert stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode) == 0o600, name


DAY_SCRIPT = """
import json, sys, lumora2
from lumora2 import LumApi
auth, when, action = sys.argv[1], int(sys.argv[2]), sys.argv[3]
api = LumApi(lumora2.LumPaper(), auth=auth, _mock_date_time=when, disable_print=True)
print("logged in", flush=True)
symbol = "DCE.m2105"
q = api.get_quote(symbol)
api.wait_update()
if action != "look":
    if action == "buy":
        order = api.insert_order(symbol, "BUY", "OPEN", 2, limit_price=q.ask_price1)
    else:
        order = api.insert_order(symbol, "SELL", "CLOSE", 1, limit_price=q.bid_price1)
    while order.status != "FINISHED":
        api.wait_update()
    api.wait_update()
a, p = api.get_account(), api.get_position(symbol)
print(json.dumps({"pre_balance": a.pre_balance, "balance": a.balance,
                  "close_profit": a.close_profit, "position_profit": a.position_profit,
                  "position_price_long": p.position_price_long,
                  "position_profit_long": p.position_profit_long,
                  "open_price_long": p.open_price_long, "float_profit": p.float_profit,
                  "his": p.pos_long_his, "today": p.pos_long_today,
                  "pre_settlement": q.pre_settlement, "bid": q.bid_price1}))
api.close()
"""


def run_day(lum_user, home, day, action):
    """DAY_SCRIPT in `home` at 10:00 on a day of March 2021."""
    env = dict(os.environ, LUMORA2_HOME=str(home))
    at = str(china_ns(f"2021-03-{day:02d} 10:00"))
    done = subprocess.run(python(DAY_SCRIPT, lum_user, at, action, env=env), env=env,
                          text=True, capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])


def test_paper_account_reopened_days_later_settles_each_missed_day(quick_steps, lum_user, tmp_path):
    """A paper account left from Monday to Friday is settled like one opened every day."""

    def run(home, day, action):
        return run_day(lum_user, home, day, action)

    daily, late = tmp_path / "daily", tmp_path / "late"
    for home in (daily, late):
        home.mkdir()
        run(home, 1, "buy")
    for day in (2, 3, 4):
        run(daily, day, "look")
    day_by_day, missed = run(daily, 5, "look"), run(late, 5, "look")
    assert missed == pytest.approx(day_by_day, rel=0, abs=1e-6)
    # Carried over at Thursday's settlement price, the day before.
    assert missed["position_price_long"] == missed["pre_settlement"]
    assert run(late, 5, "sell") == pytest.approx(run(daily, 5, "sell"), rel=0, abs=1e-6)


LOGIN = """
import sys, time, lumora2
from lumora2 import LumApi
start = float(sys.argv[2]) if len(sys.argv) > 2 else 0
time.sleep(max(0.0, start - time.time()))
unit = int(sys.argv[4]) if len(sys.argv) > 4 else 0
api = LumApi(lumora2.LumPaper(default_trading_unit=unit), auth=sys.argv[1], disable_print=True,
             debug=sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else False)
print("balance", api.get_account().balance, flush=True)
api.close()
"""


def login(lum_user, *args, timeout=120):
    env = dict(os.environ)
    return subprocess.run(python(LOGIN, lum_user, *args, env=env), capture_output=True,
                          text=True, env=env, timeout=timeout)


def paper_store(lum_home):
    """The one paper database of the test's user."""
    paper = lum_home / ".lumora2" / "paper"
    (name,) = [n for n in os.listdir(paper) if n.endswith(".db")]
    return paper / name


# Buys one lot at the instant given, prints the balance, and is killed before any checkpoint.
KILLED_AFTER_A_BUY = """
import os, signal, sys, lumora2
from lumora2 import LumApi
api = LumApi(lumora2.LumPaper(), auth=sys.argv[1], disable_print=True,
             _mock_date_time=int(sys.argv[2]))
q = api.get_quote("DCE.m2105")
api.wait_update()
order = api.insert_order("DCE.m2105", "BUY", "OPEN", 1, limit_price=q.ask_price1)
while order.status != "FINISHED":
    api.wait_update()
print("balance", api.get_account().balance, flush=True)
os.kill(os.getpid(), signal.SIGKILL)
"""


def test_a_store_gone_from_beside_its_log_is_refused_and_the_log_kept(quick_steps, lum_user,
                                                                     lum_home):
    """Killed before its first checkpoint, a new account lies wholly in the store's log. With
    the store gone, opening it anew would make a new account and delete the log, the only copy
    of the old one: the login is refused saying so and what to do, the log is kept, and the
    account is back once the store is."""
    at = china_ns("2021-03-01 10:00")
    killed = subprocess.run(python(KILLED_AFTER_A_BUY, lum_user, str(at), env=None),
                            capture_output=True, text=True, timeout=120)
    assert killed.returncode == -signal.SIGKILL, killed.stderr
    (balance,) = words(killed.stdout, "balance")
    store = paper_store(lum_home)
    wal = store.with_name(store.name + "-wal")
    assert wal.stat().st_size > store.stat().st_size  # the account is in the log
    log = wal.read_bytes()
    kept = store.rename(store.with_name("kept"))

    refused = subprocess.run(python(DAY_SCRIPT, lum_user, str(at), "look", env=None),
                             capture_output=True, text=True, timeout=120)
    assert refused.returncode != 0
    assert (f"模拟账户数据库 {store} 无法使用: 已损坏: 文件不存在, 而 {wal} 表明曾有账户: "
            f"请从备份恢复 {store} 后再试; 若要放弃这个账户, 移走 {wal} 后再试") in refused.stderr, \
        refused.stderr
    assert not store.exists() and wal.read_bytes() == log

    kept.rename(store)
    back = run_day(lum_user, lum_home, 1, "look")
    assert (back["balance"], back["today"]) == (pytest.approx(float(balance)), 1), back


def test_a_login_waits_for_a_store_another_connection_holds(lum_user, lum_home):
    import sqlite3

    assert login(lum_user).returncode == 0
    holder = sqlite3.connect(paper_store(lum_home), isolation_level=None)
    holder.execute("PRAGMA locking_mode=EXCLUSIVE")
    holder.execute("BEGIN EXCLUSIVE")  # readers are shut out too
    env = dict(os.environ)
    proc = subprocess.Popen(python(LOGIN, lum_user, env=env), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=env)
    time.sleep(3)
    still_waiting = proc.poll() is None
    holder.execute("COMMIT")
    holder.close()
    out, err = proc.communicate(timeout=120)
    assert proc.returncode == 0, err
    assert still_waiting
    assert words(out, "balance") == ["10000000.0"]


def test_a_store_held_in_a_write_transaction_is_refused_saying_who_holds_it(lum_user, lum_home):
    """A process of the account stopped inside its write transaction (Ctrl+Z): the
    login waits its bounded time, then says what holds the store and what to do."""
    import sqlite3

    assert login(lum_user).returncode == 0
    store = paper_store(lum_home)
    holder = sqlite3.connect(store, isolation_level=None)
    holder.execute("BEGIN IMMEDIATE")
    try:
        done = login(lum_user)
    finally:
        holder.execute("ROLLBACK")
        holder.close()
    assert done.returncode != 0
    assert (f"模拟账户数据库 {store} 无法使用: 本账户的另一个进程占用它已超过 30 秒" in done.stderr
            and "请让那个进程继续运行或结束它" in done.stderr), done.stderr
    assert "database is locked" not in done.stderr


@pytest.mark.parametrize("suffix", ["", "-owners"])
def test_a_store_file_of_another_user_is_refused_and_left_as_it_was(lum_user, lum_home, suffix):
    """In a shared home a neighbour's file in the place of the store (or of its owners
    file) is neither traded in nor tightened."""
    if os.geteuid() != 0:
        pytest.skip("only root may give a file to another user")
    assert login(lum_user).returncode == 0
    store = paper_store(lum_home)
    theirs = f"{store}{suffix}"
    os.chown(theirs, 65534, 65534)
    os.chmod(theirs, 0o666)
    before = {p.name: p.read_bytes() for p in store.parent.iterdir()}
    done = login(lum_user)
    assert done.returncode != 0
    named = f"{theirs} " if suffix else ""
    assert f"模拟账户数据库 {store} 无法使用: {named}不属于当前用户" in done.stderr, done.stderr
    assert {p.name: p.read_bytes() for p in store.parent.iterdir()} == before
    assert stat.S_IMODE(os.stat(theirs).st_mode) == 0o666


@pytest.mark.parametrize("theirs, refusal", [
    ("data/trade_unit.db", "交易单元数据文件 {units} 无法使用: 不属于当前用户"),
    ("data", "交易单元数据文件 {units} 无法使用: 文件夹 {theirs} 不属于当前用户"),
    ("paper", "模拟账户数据库 {store} 无法使用: 文件夹 {theirs} 不属于当前用户"),
    ("", "模拟账户数据库 {store} 无法使用: 文件夹 {theirs} 不属于当前用户"),
])
def test_a_trading_unit_file_or_a_folder_of_another_user_is_refused_and_left_as_it_was(
        lum_user, lum_home, theirs, refusal):
    if os.geteuid() != 0:
        pytest.skip("only root may give a file to another user")
    assert login(lum_user, "0", "", "1").returncode == 0
    root = lum_home / ".lumora2"
    store, units, theirs = paper_store(lum_home), root / "data" / "trade_unit.db", root / theirs
    os.chown(theirs, 65534, 65534)
    before = {p: p.read_bytes() for p in (store, units)}
    done = login(lum_user, "0", "", "1")
    assert done.returncode != 0
    assert refusal.format(units=units, store=store, theirs=theirs) in done.stderr, done.stderr
    assert {p: p.read_bytes() for p in (store, units)} == before
    assert not os.path.exists(f"{units}-wal")


def test_a_refused_import_of_the_earlier_file_leaves_no_store(lum_user, lum_home):
    user_id = json.loads((lum_home / "users.json").read_text())["users"][0]["user_id"]
    paper = lum_home / ".lumora2" / "paper"
    paper.mkdir(parents=True)
    legacy = paper / f"futures-{user_id}.json"
    legacy.write_text('{"version": 1, "futures": {"account": 5}}')
    done = login(lum_user)
    assert done.returncode != 0
    assert f"模拟账户文件 {legacy} 无法读取" in done.stderr, done.stderr
    assert os.listdir(paper) == [legacy.name]


# Buys once, then another writer commits an order's message that is not UTF-8;
# prints what the next steps say.
CAUGHT_UP = """
import glob, os, sqlite3, sys, time, lumora2
from lumora2 import LumApi
api = LumApi(lumora2.LumPaper(), auth=sys.argv[1], disable_print=True,
             _mock_date_time=1614650400 * 10**9)
q = api.get_quote("DCE.m2105")
api.wait_update()
order = api.insert_order("DCE.m2105", "BUY", "OPEN", 1, limit_price=q.ask_price1)
while order.status != "FINISHED":
    api.wait_update()
(store,) = glob.glob(os.environ["LUMORA2_HOME"] + "/.lumora2/paper/futures-*.db")
db = sqlite3.connect(store)
db.execute("UPDATE state SET rev = rev + 1")
db.execute("UPDATE orders SET last_msg = CAST(X'FF41' AS TEXT), rev = (SELECT rev FROM state)")
db.commit()
db.close()
try:
    for _ in range(5):
        api.wait_update(deadline=time.time() + 1)
    print("seen", repr(api.get_order()[order.order_id].last_msg))
except Exception as e:
    print("refused", type(e).__name__, e)
"""


def test_a_text_another_process_commits_that_is_not_utf8_is_refused_naming_its_row(lum_user):
    done = subprocess.run(python(CAUGHT_UP, lum_user, env=None), capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    said = done.stdout.strip().splitlines()[-1]
    assert said.startswith("refused RuntimeError 模拟账户数据库 "), said
    assert said.endswith("已损坏: 表 orders 的 last_msg 为 '\ufffdA' (委托单 0)"), said


LOGIN_ROUNDS = """
import os, sys, time, lumora2
from lumora2 import LumApi
rounds, start, gap = int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
base = os.environ["LUMORA2_HOME"]
for round_ in range(rounds):
    # A home of its own each round: every round meets a store nobody has made yet.
    os.environ["LUMORA2_HOME"] = os.path.join(base, f"round{round_}")
    time.sleep(max(0.0, start + round_ * gap - time.time()))
    try:
        api = LumApi(lumora2.LumPaper(), auth=sys.argv[1], disable_print=True)
    except Exception as e:
        print("refused", round_, repr(e), flush=True)
        continue
    print("balance", round_, api.get_account().balance, flush=True)
    api.close()
"""


def test_processes_creating_one_account_at_once_all_log_in(lum_user, lum_home):
    """Six processes log in at the same instant to an account none has made yet, round after
    round; each process stays for every round, so a round costs a login, not a start."""
    env = dict(os.environ)
    rounds, gap = 20, 0.3
    start = time.time() + 1.5  # after every process has imported the module
    procs = [subprocess.Popen(python(LOGIN_ROUNDS, lum_user, str(rounds), str(start), str(gap),
                                     env=env),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
             for _ in range(6)]
    for p in procs:
        out, err = p.communicate(timeout=120)
        assert p.returncode == 0, err
        told = [line for line in out.splitlines() if line.startswith(("balance", "refused"))]
        assert told == [f"balance {r} 10000000.0" for r in range(rounds)], out


def test_a_pipe_in_the_stores_place_is_refused(lum_user, lum_home):
    assert login(lum_user).returncode == 0
    store = paper_store(lum_home)
    for name in os.listdir(store.parent):
        os.remove(store.parent / name)
    os.mkfifo(store, 0o600)
    done = login(lum_user, timeout=60)
    assert done.returncode != 0
    assert f"模拟账户数据库 {store} 无法使用: 不是普通文件" in done.stderr
    assert stat.S_ISFIFO(os.stat(store).st_mode)


@pytest.mark.parametrize("home_is_a_link", [False, True])
def test_loose_modes_of_existing_files_are_tightened_and_logged(lum_user, lum_home, tmp_path,
                                                                monkeypatch, home_is_a_link):
    if home_is_a_link:
        # The home itself may be a link: what is inside it is still ours.
        home = tmp_path / "home-link"
        os.symlink(lum_home, home)
        monkeypatch.setenv("LUMORA2_HOME", str(home))
    else:
        home = lum_home
    assert login(lum_user, "0", "", "1").returncode == 0
    root = home / ".lumora2"
    store = paper_store(home)
    units = root / "data" / "trade_unit.db"
    users = lum_home / "users.json"
    # Every folder and file we own, as an older version, a copy or a restore
    # may leave them. SQLite's side files are removed at a clean close: made
    # here as a crash leaves them.
    loose = {root: 0o755, root / "paper": 0o755, root / "data": 0o777, store: 0o644,
             f"{store}-wal": 0o644, f"{store}-shm": 0o644, f"{store}-owners": 0o644,
             units: 0o666, f"{units}-wal": 0o644, f"{units}-shm": 0o644,
             users: 0o644, f"{users}.lock": 0o644}
    for path, mode in loose.items():
        if not os.path.exists(path):
            open(path, "wb").close()
        os.chmod(path, mode)
    log = tmp_path / "run.log"
    done = login(lum_user, "0", str(log), "1")
    assert done.returncode == 0, done.stderr
    for path, mode in loose.items():
        if os.path.exists(path):
            assert stat.S_IMODE(os.stat(path).st_mode) == mode & 0o700, path
    told = [json.loads(line)["msg"] for line in log.read_text().splitlines()
            if "收紧权限" in line]
    for path, mode in loose.items():
        assert f"收紧权限: {path} 的权限已由 {mode:04o} 改为 {mode & 0o700:04o}" in told, told
    # Nothing more to say the next time.
    os.remove(log)
    assert login(lum_user, "0", str(log), "1").returncode == 0
    assert "收紧权限" not in log.read_text()


FIRST_SCHEMA = os.path.join(os.path.dirname(__file__), "paper_store_v1.sql")
MADE_AT = 1797329600 * 10**9  # a minute after that store's last order, the same trading day

FIRST_SCHEMA_LOGIN = """
import json, sys, lumora2
from lumora2 import LumApi
api = LumApi(lumora2.LumPaper(), auth=sys.argv[1], _mock_date_time=int(sys.argv[2]),
             disable_print=True)
api.wait_update()
out = {}
if sys.argv[3] == "option":
    call = "DCE.m2705-C-3300"
    q = api.get_quote(call)
    while q.ask_price1 != q.ask_price1:
        api.wait_update()
    order = api.insert_order(call, "BUY", "OPEN", 2, limit_price=q.ask_price1)
    while order.status != "FINISHED":
        api.wait_update()
    api.wait_update()
    out["call"] = api.get_position(call).pos_long
a, p = api.get_account(), api.get_position("DCE.m2705")
out.update(pos_long=p.pos_long, balance=a.balance, premium=a.premium,
           market_value=a.market_value, trades=len(api.get_trade()),
           orders=sorted((o.order_id, o.status) for o in api.get_order().values()))
print(json.dumps(out))
api.close()
"""


def test_a_store_of_the_first_schema_is_read_and_brought_up_to_date(quick_steps, lum_user, lum_home):
    import sqlite3

    def log_in(action):
        done = subprocess.run(python(FIRST_SCHEMA_LOGIN, lum_user, str(MADE_AT), action, env=None),
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stderr
        return json.loads(done.stdout.strip().splitlines()[-1])

    # The account's store, as the first release left it: two lots of m2705
    # bought, one more resting.
    log_in("look")
    paper = lum_home / ".lumora2" / "paper"
    (store,) = [p for p in paper.iterdir() if p.name.endswith(".db")]
    for extra in ("", "-wal", "-shm"):
        if os.path.exists(str(store) + extra):
            os.remove(str(store) + extra)
    with sqlite3.connect(store) as db:
        with open(FIRST_SCHEMA, encoding="utf-8") as f:
            db.executescript(f.read())
        db.execute("PRAGMA user_version = 1")
    seen = log_in("look")
    assert seen["pos_long"] == 2 and seen["trades"] == 1
    assert seen["balance"] == 9999997.0
    assert seen["orders"] == [["0", "FINISHED"], ["1", "ALIVE"]]
    with sqlite3.connect(store) as db:
        assert db.execute("PRAGMA user_version").fetchone() == (3,)
        assert db.execute("SELECT frozen_premium FROM orders ORDER BY order_id").fetchall() == [
            (0.0,), (0.0,)]
        assert db.execute("SELECT premium FROM futures_positions").fetchall() == [(0.0,)]
        # The two lots bought that day are one lot at the stored average.
        assert db.execute("SELECT position_key, side, today, volume, open_price, position_price"
                          " FROM futures_lots").fetchall() == [
            ("0|DCE.m2705", 0, 1, 2, 3330.0, 3330.0)]
    # Options trade on it, and their premium is kept.
    bought = log_in("option")
    assert bought["call"] == 2 and bought["premium"] < 0 and bought["market_value"] > 0
    again = log_in("look")
    assert again["premium"] == bought["premium"] and again["pos_long"] == 2


SHARED = """
import json, sys, lumora2
from lumora2 import LumApi
auth, action, volume, when = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
api = LumApi(lumora2.LumPaper(), auth=auth, _mock_date_time=when, disable_print=True)
print("logged in", flush=True)
symbol = "DCE.m2105"
q = api.get_quote(symbol)
api.wait_update()
for _ in range(volume if action == "buy" else 1):
    # Through the book at the shown opposite price, one lot at a time.
    if action == "buy":
        order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=q.upper_limit)
    elif action == "close":
        order = api.insert_order(symbol, "SELL", "CLOSE", volume, limit_price=q.lower_limit)
    else:
        break
    while order.status != "FINISHED":
        api.wait_update()
a, p = api.get_account(), api.get_position(symbol)
print(json.dumps({
    "account": {k: getattr(a, k) for k in ACCOUNT},
    "position": [p.pos_long, p.open_price_long, p.position_price_long, p.close_profit],
    # In the order the account booked them, which its trade ids follow.
    "trades": sorted((int(t.exchange_trade_id), t.offset, t.volume, t.price)
                     for t in api.get_trade().values())}))
api.close()
"""
SHARED_ACCOUNT = ("balance", "available", "margin", "float_profit", "position_profit",
                  "close_profit", "commission", "frozen_margin", "frozen_commission",
                  "risk_ratio")


def test_a_shared_paper_account_closes_the_oldest_lots_and_stores_what_it_shows(
        quick_steps, lum_user, lum_home):
    import sqlite3

    env = dict(os.environ)
    code = f"ACCOUNT = {SHARED_ACCOUNT!r}\n" + SHARED

    def start(action, volume, when):
        at = str(china_ns(f"2021-03-01 {when}"))
        return subprocess.Popen(python(code, lum_user, action, str(volume), at, env=env),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=env)

    def result(proc):
        out, err = proc.communicate(timeout=300)
        assert proc.returncode == 0, err
        return json.loads(out.strip().splitlines()[-1])

    # Two processes buy at once, each at the prices of its own instant. The
    # earlier clock logs in first: a login refuses a store holding an order
    # placed after its clock.
    first = start("buy", 4, "09:30")
    for line in first.stdout:  # after the disclaimer
        if line.strip() == "logged in":
            break
    buyers = [first, start("buy", 4, "13:30")]
    for proc in buyers:
        result(proc)
    closed = result(start("close", 5, "14:00"))
    # The stored row is what the closing process showed at its commit.
    with sqlite3.connect(paper_store(lum_home)) as db:
        row = db.execute(f"SELECT {','.join(SHARED_ACCOUNT)} FROM futures_account").fetchone()
    assert dict(zip(SHARED_ACCOUNT, row)) == pytest.approx(closed["account"], abs=1e-6)

    # Both processes' lots in the order they were bought; the close took the
    # five oldest, each against its open price (all bought today).
    opens = [price for _, offset, _, price in closed["trades"] if offset == "OPEN"]
    ((_, _, _, close_price),) = [t for t in closed["trades"] if t[1] == "CLOSE"]
    assert len(opens) == 8 and len(set(opens)) > 1, closed
    expected = sum(close_price - price for price in opens[:5]) * 10
    left = opens[5:]
    pos_long, open_price, position_price, close_profit = closed["position"]
    assert (pos_long, close_profit) == (3, pytest.approx(expected, abs=1e-6))
    assert open_price == pytest.approx(sum(left) / 3) == position_price
    # Another process reads the same figures.
    seen = result(start("look", 0, "14:30"))
    assert seen["position"] == pytest.approx(closed["position"], abs=1e-6)
    assert seen["account"]["close_profit"] == pytest.approx(expected, abs=1e-6)


def test_a_store_without_lots_keeps_its_positions(quick_steps, lum_user, tmp_path):
    """A store of schema 2 (no lots) reads as it was written: each side becomes one lot of
    yesterday's volume and one of today's at the stored averages, which closes price."""
    import sqlite3

    kept, old = tmp_path / "kept", tmp_path / "old"
    for home in (kept, old):
        home.mkdir()
        run_day(lum_user, home, 1, "buy")
        bought = run_day(lum_user, home, 2, "buy")
    assert (bought["his"], bought["today"]) == (2, 2)
    (store,) = (old / ".lumora2" / "paper").glob("*.db")
    with sqlite3.connect(store) as db:
        db.execute("DROP TABLE futures_lots")
        db.execute("PRAGMA user_version = 2")
    migrated = run_day(lum_user, old, 2, "look")
    assert migrated == pytest.approx(run_day(lum_user, kept, 2, "look"), rel=0, abs=1e-6)
    assert migrated == pytest.approx(bought, rel=0, abs=1e-6)
    with sqlite3.connect(store) as db:
        assert db.execute("PRAGMA user_version").fetchone() == (3,)
        lots = db.execute("SELECT side, today, volume, open_price, position_price"
                          " FROM futures_lots ORDER BY side, today, seq").fetchall()
    assert lots == [(0, today, 2, bought["open_price_long"], bought["position_price_long"])
                    for today in (0, 1)]
    # The first lot closes against the stored average, not yesterday's settlement.
    sold = run_day(lum_user, old, 2, "sell")
    assert sold["close_profit"] == pytest.approx(
        (migrated["bid"] - bought["position_price_long"]) * 10)
    assert (sold["his"], sold["today"]) == (1, 2)
