"""The files a login reads (user store, trading-unit data, paper stores and the
JSON files they were imported from) as a user meets them when something else
is in their place: a pipe, a link, an endless or damaged file."""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import textwrap

import pytest

from conftest import AS_NOBODY, NOBODY

# Logs in once per case, each case with a home and user store of its own;
# prints per case the refusal (None when it logged in) and how long it took.
LOGINS = """
import json, os, sys, time, lumora2
from lumora2 import LumApi
auth, cases = sys.argv[1], json.loads(sys.argv[2])
told = []
for case in cases:
    os.environ["LUMORA2_HOME"] = case["home"]
    os.environ["LUMORA2_USERS"] = case["users"]
    start = time.monotonic()
    try:
        # An account of a trading unit makes the unit's data folder, or says why it cannot.
        account = (lumora2.LumPaperStock() if case.get("stock")
                   else lumora2.LumPaper(default_trading_unit=case.get("unit", 1)))
        api = LumApi(account, auth=auth, disable_print=True)
    except Exception as e:
        told.append({"error": str(e), "seconds": time.monotonic() - start})
        continue
    if case.get("trade"):
        symbol = api.query_cont_quotes(exchange_id="DCE", product_id="m")[0]
        quote = api.get_quote(symbol)
        order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=quote.upper_limit)
        while order.status != "FINISHED":
            api.wait_update()
    told.append({"error": None, "seconds": time.monotonic() - start})
    api.close()
print(json.dumps(told))
"""


def log_in(lum_user, cases, timeout=120, as_nobody_in=None):
    """The refusal of each case (None when it logged in), all in one interpreter; run as the
    user nobody, in the folder `as_nobody_in`, when given."""
    # Quick steps: a trade waits for steps, not for time.
    env = dict(os.environ, LUMORA2_SIM_TICK_MS="20")
    user = AS_NOBODY if as_nobody_in else []
    done = subprocess.run([*user, sys.executable, "-c", textwrap.dedent(LOGINS), lum_user,
                           json.dumps(cases)], capture_output=True, text=True, timeout=timeout,
                          env=env, cwd=as_nobody_in)
    assert done.returncode == 0, done.stderr
    told = json.loads(done.stdout.strip().splitlines()[-1])
    # A refusal, never a wait: a pipe read or opened for reading blocks for good.
    assert all(t["seconds"] < 30 for t in told), told
    return [t["error"] for t in told]


class Home:
    """A lumora2 home of one case, with a copy of the test's user store."""

    def __init__(self, root, name, users_template):
        self.path = root / name
        self.data = self.path / ".lumora2"
        (self.data / "paper").mkdir(parents=True)
        (self.data / "data").mkdir()
        self.users = self.path / "users.json"
        shutil.copyfile(users_template, self.users)
        os.chmod(self.users, 0o600)
        self.user_id = json.loads(self.users.read_text())["users"][0]["user_id"]

    def paper(self, kind, suffix):
        key = self.user_id + ("-sim-securities" if kind == "stock" else "")
        return self.data / "paper" / f"{kind}-{key}{suffix}"

    def case(self, **extra):
        return dict(home=str(self.path), users=str(self.users), **extra)


# Each file a login reads: (name, where it is, whether the account is the
# stock one, the refusal naming it).
def _refusal(prefix):
    return lambda home, path: f"{prefix} {path} 无法使用: 不是普通文件"


FILES = [
    ("users.json", lambda h: h.users, False, _refusal("用户库")),
    ("trade_unit.db", lambda h: h.data / "data" / "trade_unit.db", False,
     _refusal("交易单元数据文件")),
    ("trade_unit.db-journal", lambda h: h.data / "data" / "trade_unit.db-journal", False,
     lambda h, p: f"交易单元数据文件 {h.data / 'data' / 'trade_unit.db'} 无法使用: {p} 不是普通文件"),
    ("futures json", lambda h: h.paper("futures", ".json"), False, _refusal("模拟账户文件")),
    ("stock json", lambda h: h.paper("stock", ".json"), True, _refusal("模拟账户文件")),
    ("futures store", lambda h: h.paper("futures", ".db"), False, _refusal("模拟账户数据库")),
    ("stock store", lambda h: h.paper("stock", ".db"), True, _refusal("模拟账户数据库")),
    ("store -wal", lambda h: h.paper("futures", ".db-wal"), False,
     lambda h, p: f"模拟账户数据库 {h.paper('futures', '.db')} 无法使用: {p} 不是普通文件"),
    ("store -owners", lambda h: h.paper("futures", ".db-owners"), False,
     lambda h, p: f"模拟账户数据库 {h.paper('futures', '.db')} 无法使用: {p} 不是普通文件"),
    # A journal beside the store is rolled back into it.
    ("store -journal", lambda h: h.paper("futures", ".db-journal"), False,
     lambda h, p: f"模拟账户数据库 {h.paper('futures', '.db')} 无法使用: {p} 不是普通文件"),
]


def test_a_pipe_or_a_link_at_any_file_a_login_reads_is_refused_at_once(
        lum_user, lum_home, tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    notes = outside / "notes.txt"
    notes.write_text("my notes")
    os.chmod(notes, 0o644)
    places = {
        "pipe": lambda path: os.mkfifo(path, 0o600),
        "link": lambda path: os.symlink(notes, path),
        # Followed, it would make a new account outside the home.
        "dangling link": lambda path: os.symlink(outside / "new.db", path),
    }
    homes, cases, expected = [], [], []
    for name, where, stock, refusal in FILES:
        for kind, put in places.items():
            home = Home(tmp_path / "homes", f"{name} {kind}".replace(" ", "_"),
                        lum_home / "users.json")
            if where(home).exists():
                where(home).unlink()
            put(where(home))
            homes.append(home)
            cases.append(home.case(stock=stock))
            expected.append((name, kind, refusal(home, where(home))))
    errors = log_in(lum_user, cases)
    for (name, kind, refusal), error in zip(expected, errors):
        assert error is not None and refusal in error, (name, kind, error)
    # Nothing outside the home was changed or made.
    assert os.listdir(outside) == ["notes.txt"]
    assert notes.read_text() == "my notes"
    assert oct(os.stat(notes).st_mode & 0o777) == oct(0o644)


@pytest.mark.parametrize("name", ["users.json", "futures json"])
def test_a_file_read_whole_has_a_cap_named_in_the_refusal(lum_user, lum_home, tmp_path, name):
    home = Home(tmp_path, "case", lum_home / "users.json")
    _, where, stock, _ = next(f for f in FILES if f[0] == name)
    path = where(home)
    with open(path, "wb") as f:
        f.truncate(64 * 2**20 + 1)  # sparse: nothing is written
    (error,) = log_in(lum_user, [home.case(stock=stock)])
    assert error is not None and f"{path} 无法使用: 大于 64 MB 的上限" in error, error


def _damage_sql(*statements):
    def damage(home):
        with sqlite3.connect(home.paper("futures", ".db")) as db:
            for sql in statements:
                db.execute(sql)
        db.close()
    return damage


def _replace_store_with_a_folder(home):
    store = home.paper("futures", ".db")
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(f"{store}{suffix}"):
            os.remove(f"{store}{suffix}")
    os.mkdir(store)


def _break_the_schema_page(home):
    # The header stays whole; the table list behind it does not.
    with open(home.paper("futures", ".db"), "r+b") as f:
        f.seek(100)
        f.write(b"\x07" * 12)


def _empty_user_store(home):
    home.users.write_text("")


def _no_user_store(home):
    home.users.unlink()


def _user_store_folder(home):
    home.users.unlink()
    home.users.mkdir()


STORE = "模拟账户数据库 {store} 无法使用: "
# (name, damage, the refusal's text); {store} and {users} name the files.
DAMAGED = [
    ("malformed", _break_the_schema_page, STORE + "已损坏 (database disk image is malformed)"),
    ("a table missing", _damage_sql("DROP TABLE trades"),
     STORE + "不完整, 缺少表或字段 (no such table: trades)"),
    ("labelled an earlier version", _damage_sql("PRAGMA user_version = 1"),
     STORE + "格式版本与内容不符 (duplicate column name: frozen_premium)"),
    ("version -1", _damage_sql("PRAGMA user_version = -1"), STORE + "格式版本 -1 未知"),
    ("a folder", _replace_store_with_a_folder, STORE + "不是普通文件"),
    ("empty user store", _empty_user_store,
     "用户库 {users} 已损坏: 内容为空 (The document is empty. (offset 0))"),
    ("no user store", _no_user_store, "用户库 {users} 不存在"),
    ("user store is a folder", _user_store_folder, "用户库 {users} 无法使用: 不是普通文件"),
]

# Rows no trading could have written: refused as damage, never computed into
# the balance.
IMPOSSIBLE = [
    ("a negative volume", _damage_sql("UPDATE futures_positions SET long_volume_today = -5"),
     STORE + "已损坏: 表 futures_positions 的 long_volume_today 为 -5"),
    ("more left than ordered", _damage_sql("UPDATE orders SET volume_left = volume_orign + 1"),
     STORE + "已损坏: 表 orders 的 volume_left 2 大于 volume_orign 1 (委托单 0)"),
    ("fills its trades do not sum to", _damage_sql("UPDATE trades SET volume = 2"),
     STORE + "已损坏: 表 trades 中委托单 0 的成交合计 2 手, 与已成交的 1 手不符"),
    ("a lot of no volume", _damage_sql("UPDATE futures_lots SET volume = 0"),
     STORE + "已损坏: 表 futures_lots 的 volume 为 0"),
    ("lots that do not make up the position",
     _damage_sql("UPDATE futures_lots SET volume = volume + 1"),
     STORE + "已损坏: 表 futures_lots 中持仓 "),
]


def test_a_damaged_store_is_refused_saying_what_is_wrong(lum_user, lum_home, tmp_path):
    cases = DAMAGED + IMPOSSIBLE
    homes = [Home(tmp_path / "homes", f"home{i}", lum_home / "users.json")
             for i in range(len(cases))]
    # Each store made by a login that traded, then damaged.
    assert log_in(lum_user, [h.case(trade=True) for h in homes]) == [None] * len(homes)
    for home, (_, damage, _) in zip(homes, cases):
        damage(home)
    errors = log_in(lum_user, [h.case() for h in homes])
    for home, (name, _, text), error in zip(homes, cases, errors):
        expected = text.format(store=home.paper("futures", ".db"), users=home.users)
        assert error is not None and expected in error, (name, error)


# -- what this user may not enter or read ----------------------------------------------

def _give(path, uid, mode=None):
    os.chown(path, uid, uid)
    if mode is not None:
        os.chmod(path, mode)


def _root_folder(*parts):
    """The folder at `parts` (below the home) becomes root's, shut to others."""
    return lambda home: _give(home.path.joinpath(*parts), 0, 0o700)


def _users_in_a_folder_of_root(home):
    locked = home.path / "locked"
    locked.mkdir()
    home.users = home.users.rename(locked / "users.json")
    _give(locked, 0, 0o700)


def _home_of_root(home):
    # The user store stays where nobody may read it.
    home.users = home.users.rename(home.path.parent / f"{home.path.name}-users.json")
    _give(home.path, 0, 0o700)


def _shut(*parts):
    """What `parts` (below the home, a pattern) names stays nobody's, with no permission left."""
    def shut(home):
        (path,) = home.path.glob(os.path.join(*parts))
        os.chmod(path, 0)
    return shut


UNITS = (".lumora2", "data", "trade_unit.db")
# (name, the account's trading unit, what is done to its home, the refusal); {home}, {root}
# (.lumora2), {paper}, {data}, {store}, {units}, {users} name the paths.
SHUT = [
    ("a data root of another user", 0, _root_folder(".lumora2"),
     "模拟账户数据库 {store} 无法使用: 文件夹 {root} 不属于当前用户"),
    ("a data root of another user, a trading unit's folder below it", 1,
     _root_folder(".lumora2"),
     "无法创建交易单元数据目录: 创建目录 {data} 失败: 文件夹 {root} 不属于当前用户, 无法进入"),
    ("a home of another user", 0, _home_of_root,
     "模拟账户数据库 {store} 无法使用: 文件夹 {home} 不属于当前用户, 无法进入"),
    ("a user store in a folder of another user", 0, _users_in_a_folder_of_root,
     "用户库 {users} 无法使用: 文件夹 {home}/locked 不属于当前用户, 无法进入"),
    ("a paper folder of ours that cannot be entered", 0, _shut(".lumora2", "paper"),
     "模拟账户数据库 {store} 无法使用: 文件夹 {paper} 无法进入, 请执行 chmod u+rwx {paper} 后再试"),
    ("a data folder of ours that cannot be entered", 1, _shut(".lumora2", "data"),
     "交易单元数据文件 {units} 无法使用: 文件夹 {data} 无法进入, 请执行 chmod u+rwx {data} 后再试"),
    ("a store that may not be read", 0, _shut(".lumora2", "paper", "*.db"),
     "模拟账户数据库 {store} 无法使用: 无法读取: 文件 {store} 没有读取权限 (权限 0000), "
     "请执行 chmod 600 {store} 后再试"),
    ("a trading-unit file that may not be read", 1, _shut(*UNITS),
     "交易单元数据文件 {units} 无法使用: 无法读取: 文件 {units} 没有读取权限 (权限 0000), "
     "请执行 chmod 600 {units} 后再试"),
]


def _tree(path):
    """Every path below `path` (seen as root)."""
    return sorted(os.path.join(folder, name) for folder, dirs, files in os.walk(path)
                  for name in dirs + files)


def test_a_folder_or_file_this_user_may_not_enter_or_read_is_named(lum_user, lum_home,
                                                                  nobody_root):
    homes = []
    for i, (_, unit, _, _) in enumerate(SHUT):
        home = Home(nobody_root, f"home{i}", lum_home / "users.json")
        for path in [home.path, *_tree(home.path)]:
            _give(path, NOBODY)
        homes.append(home)
    # Each home with its stores, made by a login of its own.
    assert log_in(lum_user, [h.case(unit=unit) for h, (_, unit, _, _) in zip(homes, SHUT)],
                  as_nobody_in=nobody_root) == [None] * len(homes)
    for home, (_, unit, shut, _) in zip(homes, SHUT):
        assert home.paper("futures", ".db").is_file()
        assert home.path.joinpath(*UNITS).is_file() == (unit != 0)
        shut(home)
    before = [_tree(home.path) for home in homes]
    errors = log_in(lum_user, [h.case(unit=unit) for h, (_, unit, _, _) in zip(homes, SHUT)],
                    as_nobody_in=nobody_root)
    wrong = []
    for home, (name, _, _, text), error, was in zip(homes, SHUT, errors, before):
        root = home.data
        expected = text.format(home=home.path, root=root, paper=root / "paper",
                               data=root / "data", store=home.paper("futures", ".db"),
                               units=root / "data" / "trade_unit.db", users=home.users)
        if error is None or expected not in error:
            wrong.append(f"{name}: {error}")
        elif _tree(home.path) != was:
            wrong.append(f"{name}: made {sorted(set(_tree(home.path)) - set(was))}")
    assert not wrong, "\n".join(wrong)
