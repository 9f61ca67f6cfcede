"""Paper stores that cannot be written: a read-only folder or file, a file-size
limit. Each failure names its cause, a login's with the login's own prefix, and
the API closes cleanly after it."""

import glob
import os
import sqlite3
import subprocess
import sys
import textwrap

import pytest

from china_time import china_ns
from conftest import NOBODY
from test_data_files import Home
from test_data_files import log_in as log_in_each

MONDAY = china_ns("2021-03-01 10:00")

# Logs in at an instant under a file-size limit (0: none), then buys once per
# "buy" and prints what each step said. "freeze" makes the store's files
# immutable before the next step (as root; the test undoes it).
SCRIPT = """
import glob, os, resource, signal, subprocess, sys, lumora2
from lumora2 import LumApi
auth, when, limit, steps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
if limit:
    # The write fails with EFBIG instead of the signal ending the process.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
try:
    api = LumApi(lumora2.LumPaper(), auth=auth, disable_print=True, _mock_date_time=when)
except Exception as e:
    print("login:", e, flush=True)
    sys.exit(0)
print("login: ok", flush=True)
q = api.get_quote("DCE.m2105")
api.wait_update()
for step in steps:
    if step == "freeze":
        store = glob.glob(os.environ["LUMORA2_HOME"] + "/.lumora2/paper/futures-*.db")[0]
        if subprocess.run(["chattr", "+i"] + glob.glob(store + "*")).returncode != 0:
            print("freeze: failed", flush=True)
        continue
    try:
        order = api.insert_order("DCE.m2105", "BUY", "OPEN", 1, limit_price=q.ask_price1)
        while order.status != "FINISHED":
            api.wait_update()
        print("buy: ok", flush=True)
    except Exception as e:
        print("buy:", e, flush=True)
api.close()
print("closed", flush=True)
"""


def run(lum_user, *steps, limit=0, when=MONDAY):
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(SCRIPT), lum_user, str(when),
                           str(limit), *steps], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, (done.returncode, done.stderr)
    return [line for line in done.stdout.splitlines()
            if line.startswith(("login:", "buy:", "freeze:", "closed"))]


def store_of(lum_home):
    (store,) = glob.glob(str(lum_home / ".lumora2" / "paper" / "futures-*.db"))
    return store


@pytest.fixture
def unwritable():
    """unwritable(path): nothing may be written at `path` any more, root included (its
    mode bits for others, the immutable flag for root); undone after the test."""
    frozen = []

    def make(path):
        if os.geteuid() != 0:
            os.chmod(path, 0o500 if os.path.isdir(path) else 0o400)
            return
        if subprocess.run(["chattr", "+i", path], capture_output=True).returncode != 0:
            pytest.skip("the immutable flag cannot be set here")
        frozen.append(path)

    yield make
    for path in frozen:
        subprocess.run(["chattr", "-i", path], check=True)


def chattr_unfreeze(folder):
    for path in glob.glob(os.path.join(folder, "*")):
        subprocess.run(["chattr", "-i", path], capture_output=True)


LIMITED = "已达到文件大小上限"


def test_a_file_size_limit_at_the_first_login_is_named(lum_user, lum_home):
    told = run(lum_user, limit=40000)
    store = str(lum_home / ".lumora2" / "paper" / os.path.basename(store_of(lum_home)))
    assert told[0].startswith(f"login: 用户登录失败, 模拟账户数据库 {store} 无法使用: "
                              f"无法写入: {LIMITED} ("), told
    assert "cannot rollback" not in told[0]


def test_a_file_size_limit_during_an_upgrade_is_named(lum_user, lum_home):
    """A store of the first schema, brought up to date at login under a limit: the upgrade
    is refused with its cause and the store keeps its first schema."""
    assert run(lum_user)[0] == "login: ok"
    store = store_of(lum_home)
    for extra in ("", "-wal", "-shm"):
        if os.path.exists(store + extra):
            os.remove(store + extra)
    here = os.path.dirname(__file__)
    with sqlite3.connect(store) as db, open(os.path.join(here, "paper_store_v1.sql")) as f:
        db.executescript(f.read())
        db.execute("PRAGMA user_version = 1")
        db.execute("PRAGMA journal_mode = WAL")
    db.close()
    # The index SQLite maps, made before the limit (32 KB, more than the limit allows):
    # room for one page of the upgrade's log, not for the upgrade.
    with open(store + "-shm", "wb") as f:
        f.write(bytes(32768))
    told = run(lum_user, limit=8192, when=china_ns("2026-12-15 18:14"))
    assert told[0].startswith(f"login: 用户登录失败, 模拟账户数据库 {store} 无法使用: "
                              f"无法写入: {LIMITED} ("), told
    with sqlite3.connect(store) as db:
        assert db.execute("PRAGMA user_version").fetchone() == (1,)
    db.close()


def test_a_file_size_limit_at_an_order_is_named_and_the_api_still_closes(lum_user, lum_home):
    assert run(lum_user, "buy")[:2] == ["login: ok", "buy: ok"]
    store = store_of(lum_home)
    # Room for the index SQLite maps (32 KB), not for an order's log.
    told = run(lum_user, "buy", "buy", limit=40000)
    assert told[0] == "login: ok", told
    assert told[1].startswith(f"buy: 数据库 {store} 执行失败: {LIMITED} ("), told
    assert told[-1] == "closed"


def test_a_read_only_paper_folder_is_named(lum_user, lum_home, unwritable):
    assert run(lum_user)[0] == "login: ok"
    folder = str(lum_home / ".lumora2" / "paper")
    unwritable(folder)
    told = run(lum_user)
    store = store_of(lum_home)
    assert told[0].startswith(f"login: 用户登录失败, 模拟账户数据库 {store} 无法使用: "
                              f"无法写入: 文件夹 {folder} 只读"), told


def test_a_read_only_store_is_named(lum_user, lum_home, unwritable):
    assert run(lum_user)[0] == "login: ok"
    store = store_of(lum_home)
    unwritable(store)
    told = run(lum_user)
    assert told[0] == (f"login: 用户登录失败, 模拟账户数据库 {store} 无法使用: "
                       f"无法写入: 文件 {store} 只读"), told


def test_a_refused_read_only_store_gains_no_file_and_opens_once_mended(lum_user, lum_home,
                                                                      unwritable):
    assert run(lum_user, "buy")[:2] == ["login: ok", "buy: ok"]
    store = store_of(lum_home)
    folder = os.path.dirname(store)
    before = sorted(os.listdir(folder))
    unwritable(store)
    told = run(lum_user)
    assert told[0].endswith(f"无法写入: 文件 {store} 只读"), told
    assert sorted(os.listdir(folder)) == before
    # Mended: writable again, as it was.
    if os.geteuid() == 0:
        subprocess.run(["chattr", "-i", store], check=True)
    else:
        os.chmod(store, 0o600)
    assert run(lum_user, "buy")[:2] == ["login: ok", "buy: ok"]


def test_a_store_made_immutable_while_in_use_fails_clearly_and_closes(lum_user, lum_home):
    """Writing to the mapping of a file that became immutable would end the process with
    SIGBUS; the store is refused before that, and the API closes."""
    if os.geteuid() != 0:
        pytest.skip("only root may set the immutable flag")
    folder = str(lum_home / ".lumora2" / "paper")
    try:
        told = run(lum_user, "buy", "freeze", "buy")
    finally:
        chattr_unfreeze(folder)
    if "freeze: failed" in told:
        pytest.skip("the immutable flag cannot be set here")
    store = store_of(lum_home)
    assert told[:2] == ["login: ok", "buy: ok"], told
    refusal = f"模拟账户数据库 {store} 无法写入: 文件 {store} 只读"
    assert told[2:] == [f"buy: {refusal}", "closed"], told


def _frozen_by_root(units):
    if subprocess.run(["chattr", "+i", units], capture_output=True).returncode != 0:
        pytest.skip("the immutable flag cannot be set here")
    return lambda: subprocess.run(["chattr", "-i", units], check=True)


def _made_read_only_by_its_owner(units):
    os.chmod(units, 0o400)
    return lambda: os.chmod(units, 0o600)


@pytest.mark.parametrize("make_read_only", [_made_read_only_by_its_owner, _frozen_by_root],
                         ids=["chmod 0400 by its owner", "chattr +i by root"])
def test_a_read_only_trading_unit_file_gains_no_file_and_opens_once_mended(
        request, lum_user, lum_home, make_read_only):
    """Refused before SQLite opens it: SQLite would open the file read-only without a word and
    leave a -wal and -shm beside it in the file's mode, for which the next login, after the
    file is mended, would be refused."""
    by_owner = make_read_only is _made_read_only_by_its_owner
    if not by_owner and os.geteuid() != 0:
        pytest.skip("only root may set the immutable flag")
    # Root passes mode bits: as root, the owner who made the file read-only is nobody.
    as_nobody = by_owner and os.geteuid() == 0
    where = request.getfixturevalue("nobody_root") if as_nobody else lum_home.parent
    home = Home(where, "units", lum_home / "users.json")
    if as_nobody:
        for folder, dirs, files in os.walk(home.path):
            for path in [folder, *(os.path.join(folder, name) for name in files)]:
                os.chown(path, NOBODY, NOBODY)
    case = home.case(unit=1, trade=True)

    def log_in():
        (error,) = log_in_each(lum_user, [case], as_nobody_in=where if as_nobody else None)
        return error

    assert log_in() is None
    units = home.data / "data" / "trade_unit.db"
    assert sorted(os.listdir(units.parent)) == ["trade_unit.db"]
    mend = make_read_only(str(units))
    try:
        error = log_in()
    finally:
        mend()
    assert error is not None and (f"交易单元数据文件 {units} 无法使用: 无法写入: 文件 {units} 只读"
                                  in error), error
    assert sorted(os.listdir(units.parent)) == ["trade_unit.db"]
    assert log_in() is None
