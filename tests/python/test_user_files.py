"""The user's own files that a login or a change of the user store trusts: the
user store, its lock file and the trading-unit data file. Another user's file
is never used, a lock is waited for a bounded time, and a damaged file is
refused naming what is wrong, with nothing written."""

import fcntl
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pytest
from test_data_files import log_in as log_in_each

TOOL = Path(sys.executable).parent / "lumora2-users"
OTHER_UID = 65534  # nobody
ROOT_ONLY = pytest.mark.skipif(os.geteuid() != 0,
                               reason="another user's file needs root to make")


def users_tool(*args, stdin="pw-123456\npw-123456\n", timeout=60):
    return subprocess.run([str(TOOL), *args], input=stdin, capture_output=True, text=True,
                          errors="backslashreplace", timeout=timeout)


def log_in(auth, cases):
    """The refusal of each case (None when it logged in), its home and store as paths."""
    return log_in_each(auth, [{k: str(v) if isinstance(v, Path) else v for k, v in c.items()}
                              for c in cases])


def files_beside(path):
    return sorted(p.name for p in path.parent.iterdir() if p.name.startswith(path.name))


# -- another user's files -------------------------------------------------------

@ROOT_ONLY
def test_another_users_store_is_refused_not_logged_in_with(lum_user, lum_home):
    # A neighbour's store in a shared home would let them choose the password.
    store = lum_home / "users.json"
    os.chown(store, OTHER_UID, OTHER_UID)
    store.chmod(0o644)
    before = store.read_bytes()
    refusal = f"用户库 {store} 无法使用: 属于其他用户 (uid {OTHER_UID})"
    (error,) = log_in(lum_user, [dict(users=store, home=lum_home)])
    assert error is not None and refusal in error, error
    for args in [("list",), ("add", "bob"), ("remove", "tester@example.com")]:
        result = users_tool(*args)
        assert (result.returncode, result.stderr) == (1, f"lumora2-users: {refusal}\n"), args
    assert store.read_bytes() == before and store.stat().st_uid == OTHER_UID


@ROOT_ONLY
def test_another_users_lock_file_is_refused_at_once(lum_user, lum_home):
    store = lum_home / "users.json"
    lock = lum_home / "users.json.lock"
    lock.touch()
    os.chown(lock, OTHER_UID, OTHER_UID)
    lock.chmod(0o666)
    before = store.read_bytes()
    with open(lock, "r+") as held:  # as its owner would hold it, for ever
        fcntl.flock(held, fcntl.LOCK_EX)
        start = time.monotonic()
        result = users_tool("add", "bob", timeout=30)
        assert time.monotonic() - start < 8  # a wait would last 10 s
    assert (result.returncode, result.stderr) == (
        1, f"lumora2-users: 无法使用用户库锁文件 {lock}: 属于其他用户 (uid {OTHER_UID}), "
           "请删除它后再试\n")
    assert store.read_bytes() == before


@ROOT_ONLY
def test_a_change_to_a_store_made_immutable_says_so_in_the_stores_words(lum_user, lum_home):
    """An administrator froze the store (chattr +i): not even root may replace it, and the
    refusal gives the system's reason in Chinese, as every refusal of the store does."""
    store = lum_home / "users.json"
    if subprocess.run(["chattr", "+i", str(store)], capture_output=True).returncode != 0:
        pytest.skip("the immutable flag cannot be set here")
    before = store.read_bytes()
    try:
        result = users_tool("add", "bob")
    finally:
        subprocess.run(["chattr", "-i", str(store)], check=True)
    temp = f"{lum_home}/.users.json.lumora2-tmp."
    assert result.returncode == 1, result.stderr
    assert result.stderr.startswith(f"lumora2-users: 无法写入用户库 {store}: 把 {temp}"), \
        result.stderr
    assert result.stderr.endswith(f" 改名为 {store} 失败: 不允许的操作\n"), result.stderr
    assert store.read_bytes() == before
    assert sorted(os.listdir(lum_home)) == ["users.json", "users.json.lock"]


def _as_nobody():
    os.setgid(OTHER_UID)
    os.setuid(OTHER_UID)


@ROOT_ONLY
@pytest.mark.parametrize("mode, refusal", [
    (0o666, "其他用户可写 (权限 0666), 其他用户可借它改写密码, 请确认其内容后执行 chmod go-w {store} "
            "再运行"),
    (0o664, "其他用户可写 (权限 0664), 其他用户可借它改写密码, 请确认其内容后执行 chmod go-w {store} "
            "再运行"),
    (0o600, "没有权限"),
    (0o644, None),
], ids=["0666", "0664", "0600", "0644"])
def test_a_store_an_administrator_keeps_is_refused_when_others_may_write_it(
        lum_user, mode, refusal):
    # Root's store seen by another user: anyone who may write it may choose the hashes.
    with tempfile.TemporaryDirectory() as folder:
        shared = Path(folder)
        shared.chmod(0o755)
        _list_as_nobody(shared, mode, refusal)


def _list_as_nobody(shared, mode, refusal):
    store = shared / "users.json"
    store.write_bytes((Path(os.environ["LUMORA2_USERS"])).read_bytes())
    store.chmod(mode)
    home = shared / "home"
    home.mkdir()
    os.chown(home, OTHER_UID, OTHER_UID)
    env = dict(os.environ, LUMORA2_USERS=str(store), LUMORA2_HOME=str(home))
    listed = subprocess.run([str(TOOL), "list"], capture_output=True, text=True, env=env,
                            preexec_fn=_as_nobody, timeout=60)
    if refusal is None:
        assert (listed.returncode, listed.stderr) == (0, ""), listed.stderr
        assert "tester@example.com" in listed.stdout
    else:
        told = f"lumora2-users: 用户库 {store} 无法使用: {refusal.format(store=store)}\n"
        assert (listed.returncode, listed.stderr) == (1, told)
    assert store.stat().st_mode & 0o7777 == mode


def test_our_own_store_that_others_may_write_is_refused_by_the_tool_and_made_private_at_login(
        lum_user, lum_home):
    store = lum_home / "users.json"
    store.chmod(0o666)
    listed = users_tool("list")
    assert (listed.returncode, listed.stderr) == (
        1, f"lumora2-users: 用户库 {store} 无法使用: 其他用户可写 (权限 0666), 其他用户可借它改写密码, "
           f"请确认其内容后执行 chmod go-w {store} 再运行\n")
    (error,) = log_in(lum_user, [dict(users=store, home=lum_home)])
    assert error is None, error
    assert store.stat().st_mode & 0o7777 == 0o600


def test_a_lock_held_by_our_own_process_is_waited_for_a_bounded_time(lum_user, lum_home):
    store = lum_home / "users.json"
    lock = lum_home / "users.json.lock"
    with open(lock, "a") as held:
        # Released within the wait: the change lands.
        fcntl.flock(held, fcntl.LOCK_EX)
        adding = subprocess.Popen([str(TOOL), "add", "bob"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        adding.stdin.write("pw-bob\npw-bob\n")
        adding.stdin.close()
        time.sleep(1)
        assert adding.poll() is None  # waiting, not refused
        fcntl.flock(held, fcntl.LOCK_UN)
        assert adding.wait(timeout=30) == 0, adding.stderr.read()
        before = store.read_bytes()
        # Never released: refused after the wait, naming the lock.
        fcntl.flock(held, fcntl.LOCK_EX)
        start = time.monotonic()
        result = users_tool("add", "carol", timeout=60)
        waited = time.monotonic() - start
    assert (result.returncode, result.stderr) == (
        1, f"lumora2-users: 用户库锁文件 {lock} 已被另一个进程锁定 10 秒仍未释放, "
           "请等它结束后再试; 未做任何修改\n")
    assert 9 < waited < 30, waited
    assert store.read_bytes() == before


# -- a damaged user store ---------------------------------------------------------

def _user_text(pairs):
    """One user's object with the pairs in order, a key possibly twice."""
    return "{" + ", ".join(f"{json.dumps(k)}: {json.dumps(v)}" for k, v in pairs) + "}"


def _store_text(user, users_key_twice=False, after=""):
    pairs = list(user.items())
    text = '{"users": [' + _user_text(pairs) + "]"
    return text + (', "users": 5' if users_key_twice else "") + "}" + after


# (name, the store's text made from the good user's fields, what the refusal says after
# "用户库 <store> 已损坏: ")
DAMAGED_STORES = [
    ("users given twice", lambda u: _store_text(u, users_key_twice=True), "字段 users 重复"),
    ("name given twice",
     lambda u: '{"users": [' + _user_text([("name", "v")] + list(u.items())) + "]}",
     "第 1 个用户: 字段 name 重复"),
    ("NUL and garbage after the JSON", lambda u: _store_text(u, after="\0garbage{"),
     "个字节是 NUL"),
    ("a user id with controls", lambda u: _store_text(dict(u, user_id="abc\n\x1b[31mRED")),
     "第 1 个用户 tester@example.com: user_id 含控制字符"),
    ("an empty user id", lambda u: _store_text(dict(u, user_id="")),
     "第 1 个用户 tester@example.com: user_id 为空"),
    ("a salt that is no hex", lambda u: _store_text(dict(u, salt="zz" + u["salt"][2:])),
     "第 1 个用户 tester@example.com: salt 不是十六进制文本"),
    ("a salt of an odd length", lambda u: _store_text(dict(u, salt=u["salt"][1:])),
     "第 1 个用户 tester@example.com: salt 不是十六进制文本"),
    # Damage, named for what it is: never taken for a wrong password or a missing field.
    ("a hash that is no hex", lambda u: _store_text(dict(u, hash="zz" + u["hash"][2:])),
     "第 1 个用户 tester@example.com: hash 不是 64 位十六进制文本"),
    ("a hash cut short", lambda u: _store_text(dict(u, hash=u["hash"][:63])),
     "第 1 个用户 tester@example.com: hash 不是 64 位十六进制文本"),
    ("iterations beyond 32 bits", lambda u: _store_text(dict(u, iterations=2**40)),
     "第 1 个用户 tester@example.com: iterations 1099511627776 不在 1000 到 10000000 之间"),
    ("iterations as a text", lambda u: _store_text(dict(u, iterations="120000")),
     "第 1 个用户 tester@example.com: iterations 不是整数"),
    ("iterations as a fraction", lambda u: _store_text(dict(u, iterations=120000.5)),
     "第 1 个用户 tester@example.com: iterations 不是整数"),
    ("no iterations",
     lambda u: _store_text({k: v for k, v in u.items() if k != "iterations"}),
     "第 1 个用户 tester@example.com: 缺少 iterations"),
]


def test_a_damaged_user_store_is_refused_naming_the_user(lum_user, lum_home, tmp_path):
    (good,) = json.loads((lum_home / "users.json").read_text())["users"]
    cases, stores = [], []
    for i, (_, make, _) in enumerate(DAMAGED_STORES):
        store = tmp_path / f"users{i}.json"
        store.write_bytes(make(good).encode())
        store.chmod(0o600)
        stores.append((store, store.read_bytes()))
        cases.append(dict(users=store, home=lum_home))
    errors = log_in(lum_user, cases)
    wrong = []  # every case told at once
    for (name, _, text), (store, before), error in zip(DAMAGED_STORES, stores, errors):
        refused = error is not None and f"用户库 {store} 已损坏: " in error and text in error
        if not refused or "\x1b" in error or store.read_bytes() != before:
            wrong.append((name, error))
    assert not wrong, "\n".join(map(repr, wrong))


# -- a damaged trading-unit data file ------------------------------------------------

def _overwrite_a_table_page(path):
    with open(path, "r+b") as f:
        page = int.from_bytes(f.read(18)[16:18], "big")
        f.seek(page)  # page 2: a table's first page
        f.write(b"\x07" * page)


def _drop_a_column(path):
    db = sqlite3.connect(path)
    db.execute("ALTER TABLE unit_accounts DROP COLUMN margin")
    db.commit()
    db.close()


def _a_paper_store_in_its_place(path):
    (store,) = (path.parent.parent / "paper").glob("futures-*.db")
    shutil.copyfile(store, path)


def _another_database_in_its_place(path):
    path.unlink()
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE notes(text)")
    db.execute("INSERT INTO notes VALUES('mine')")
    db.commit()
    db.close()


# (name, what is done to the file, what the refusal says after "无法使用: ")
DAMAGED_UNIT_FILES = [
    ("a page overwritten", _overwrite_a_table_page, "已损坏: "),
    ("a column dropped", _drop_a_column, "已损坏: 表 unit_accounts 缺少字段 margin"),
    # Not of a later version, and never to have our tables added.
    ("a paper store in its place", _a_paper_store_in_its_place,
     "是模拟账户数据库, 不是交易单元数据文件, 请把它移走后再试"),
    ("another database in its place", _another_database_in_its_place,
     "不是交易单元数据文件 (没有表 unit_positions 和 unit_accounts), 请把它移走后再试"),
]


@pytest.mark.parametrize("name, damage, text", DAMAGED_UNIT_FILES,
                         ids=[name for name, _, _ in DAMAGED_UNIT_FILES])
def test_a_damaged_trading_unit_file_is_refused_before_any_write(lum_user, lum_home, name,
                                                                 damage, text):
    case = dict(users=lum_home / "users.json", home=lum_home)
    assert log_in(lum_user, [dict(case, trade=True)]) == [None]
    data = lum_home / ".lumora2" / "data" / "trade_unit.db"
    assert files_beside(data) == ["trade_unit.db"]
    damage(data)
    before = data.read_bytes()
    (error,) = log_in(lum_user, [dict(case, trade=True)])
    assert error is not None and f"交易单元数据文件 {data} 无法使用: {text}" in error, error
    assert data.read_bytes() == before
    assert files_beside(data) == ["trade_unit.db"]


KILLED_WRITER = """
import os, signal, sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA journal_mode=" + ("DELETE" if sys.argv[2] == "rollback" else "WAL"))
db.execute("PRAGMA wal_autocheckpoint=0")
db.execute("INSERT INTO unit_accounts(account_key, unit_id, balance) VALUES('other', 7, 1.0)")
if sys.argv[2] == "inside":
    db.execute("BEGIN IMMEDIATE")
    db.execute("UPDATE unit_accounts SET balance = 2.0 WHERE unit_id = 7")
if sys.argv[2] == "rollback":
    rows = "INSERT INTO unit_positions VALUES(?, 1, 'DCE', 'm', 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)"
    db.execute("BEGIN IMMEDIATE")
    for i in range(20000):
        db.execute(rows, (f"many{i:06}",))
    db.execute("COMMIT")
    # More than the cache holds: part of the change reaches the file.
    db.execute("PRAGMA cache_size=2")
    db.execute("BEGIN IMMEDIATE")
    db.execute("DELETE FROM unit_positions WHERE account_key > 'many00500'")
    for i in range(20000):
        db.execute(rows, (f"half{i:06}",))
os.kill(os.getpid(), signal.SIGKILL)
"""


# (how the writer was killed, the file it left beside the data file)
KILLED = [("after a commit", "-wal"), ("inside", "-wal"), ("rollback", "-journal")]


@pytest.mark.parametrize("when, left", KILLED)
def test_a_data_file_left_by_a_killed_writer_opens(lum_user, lum_home, when, left):
    case = dict(users=lum_home / "users.json", home=lum_home)
    assert log_in(lum_user, [dict(case, trade=True)]) == [None]
    data = lum_home / ".lumora2" / "data" / "trade_unit.db"
    killed = subprocess.run([sys.executable, "-c", KILLED_WRITER, str(data), when])
    assert killed.returncode == -9
    assert (data.parent / f"trade_unit.db{left}").exists()
    assert log_in(lum_user, [dict(case, trade=True)]) == [None]
    db = sqlite3.connect(f"file:{data}?mode=ro", uri=True)
    assert db.execute("SELECT balance FROM unit_accounts WHERE unit_id = 7").fetchall() == [
        (1.0,)]
    assert db.execute("SELECT count(*) FROM unit_positions WHERE account_key LIKE 'half%'"
                      ).fetchall() == [(0,)]
    db.close()
