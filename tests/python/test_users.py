"""The lumora2-users command installed with the package: add, list, remove."""

import json
import os
import stat
import subprocess
import sys
from pathlib import Path

import pytest

TOOL = Path(sys.executable).parent / "lumora2-users"


@pytest.fixture
def store(tmp_path):
    path = tmp_path / "users.json"
    env = dict(os.environ, LUMORA2_USERS=str(path), LUMORA2_HOME=str(tmp_path))
    return path, env


def run(env, *args, stdin=""):
    return subprocess.run([str(TOOL), *args], input=stdin, env=env, capture_output=True,
                          text=True, errors="backslashreplace", timeout=60)


def test_add_list_remove_round_trip(store):
    path, env = store
    assert run(env, "list").stdout == ""
    added = run(env, "add", "alice", stdin="pw-alice\npw-alice\n")
    assert added.returncode == 0, added.stderr
    assert run(env, "add", "bob", stdin="pw-bob\npw-bob\n").returncode == 0
    listed = run(env, "list")
    names = [line.split("\t")[0] for line in listed.stdout.splitlines()]
    assert names == ["alice", "bob"]
    assert stat.S_IMODE(path.stat().st_mode) == 0o600
    text = path.read_text()
    assert "pw-alice" not in text and "pw-bob" not in text
    assert {u["name"] for u in json.loads(text)["users"]} == {"alice", "bob"}

    assert run(env, "remove", "alice").returncode == 0
    assert [l.split("\t")[0] for l in run(env, "list").stdout.splitlines()] == ["bob"]
    missing = run(env, "remove", "alice")
    assert (missing.returncode, missing.stderr) == (
        1, "lumora2-users: no such user alice; nothing changed\n")


@pytest.mark.parametrize("stdin", ["one\ntwo\n", "only-once\n", ""])
def test_add_refuses_without_two_equal_passwords(store, stdin):
    path, env = store
    result = run(env, "add", "alice", stdin=stdin)
    assert result.returncode == 1
    assert not path.exists()


@pytest.mark.parametrize("args", [[], ["add"], ["list", "x"], ["frobnicate"], ["add", "a", "pw"]])
def test_bad_usage(store, args):
    _, env = store
    result = run(env, *args)
    assert result.returncode == 2
    assert "usage:" in result.stderr


def test_add_refuses_an_existing_user_and_passwd_changes_a_password(store):
    path, env = store
    assert run(env, "add", "alice", stdin="pw1\npw1\n").returncode == 0
    before = json.loads(path.read_text())["users"][0]
    again = run(env, "add", "alice", stdin="pw2\npw2\n")
    assert again.returncode == 1 and "已存在" in again.stderr
    assert json.loads(path.read_text())["users"][0] == before
    missing = run(env, "passwd", "bob", stdin="pw2\npw2\n")
    # In the tool's own words, as for remove.
    assert (missing.returncode, missing.stderr) == (
        1, "lumora2-users: no such user bob; nothing changed\n")
    changed = run(env, "passwd", "alice", stdin="pw2\npw2\n")
    assert changed.returncode == 0, changed.stderr
    after = json.loads(path.read_text())["users"][0]
    assert after["user_id"] == before["user_id"] and after["hash"] != before["hash"]


def test_concurrent_adds_from_two_processes_keep_every_user(store):
    path, env = store
    script = (
        "import subprocess, sys\n"
        "for i in range(int(sys.argv[2])):\n"
        "    name = f'{sys.argv[1]}{i}'\n"
        "    r = subprocess.run([sys.argv[3], 'add', name], input='pw\\npw\\n', text=True,\n"
        "                       capture_output=True)\n"
        "    assert r.returncode == 0, r.stderr\n")
    count = 8
    procs = [subprocess.Popen([sys.executable, "-c", script, prefix, str(count), str(TOOL)],
                              env=env) for prefix in ("a", "b")]
    assert all(p.wait(timeout=120) == 0 for p in procs)
    names = {u["name"] for u in json.loads(path.read_text())["users"]}
    assert names == {f"{p}{i}" for p in ("a", "b") for i in range(count)}
    left = sorted(n for n in os.listdir(path.parent) if n.startswith("users.json"))
    assert left == ["users.json", "users.json.lock"]


# Names no "user,password" login could reach, or that would print as
# terminal commands.
BAD_NAMES = ["a,b", "a\nb", "\x1b[31mred", " lead", "trail ", "tab\tname", "del\x7f"]


@pytest.mark.parametrize("name", BAD_NAMES)
def test_add_refuses_a_name_no_login_could_use(store, name):
    path, env = store
    result = run(env, "add", name, stdin="pw\npw\n")
    assert result.returncode == 1, result.stdout
    assert "用户名" in result.stderr and "nothing changed" in result.stderr
    assert not path.exists()


# Beyond ASCII: bytes that are no text (the store would no longer read as JSON), controls and
# format characters (U+202E reorders what `list` shows), Unicode blanks at the edges, and a
# name longer than anyone's.
UNICODE_NAMES = [
    (b"\xff\xfe", "用户名不是有效的 UTF-8 文本"),
    (b"u1\xc3", "用户名不是有效的 UTF-8 文本"),
    ("a\u0085b", "用户名不能含控制字符"),
    ("\u202eevil", "用户名不能含控制字符"),
    ("a\u200bb", "用户名不能含控制字符"),
    ("\u3000u1", "用户名首尾不能有空格"),
    ("u1\u00a0", "用户名首尾不能有空格"),
    ("x" * 5001, "用户名不能超过 128 个字符"),
]


@pytest.mark.parametrize("command", ["add", "passwd"])
def test_add_and_passwd_refuse_names_beyond_ascii_with_the_same_texts(store, command):
    path, env = store
    for name, text in UNICODE_NAMES:
        result = run(env, command, name, stdin="pw\npw\n")
        assert (result.returncode, result.stderr) == (
            1, f"lumora2-users: {text}; nothing changed\n"), repr(name)[:40]
        assert not path.exists()


def test_a_name_beyond_ascii_within_the_rules_is_a_name(store):
    path, env = store
    for name in ["张三", "a\u3000b", "x" * 128]:
        assert run(env, "add", name, stdin="pw\npw\n").returncode == 0, name
    assert {u["name"] for u in json.loads(path.read_text(encoding="utf-8"))["users"]} == {
        "张三", "a\u3000b", "x" * 128}


def test_changes_keep_the_users_own_files_beside_the_store(store):
    """Only the store's own hidden, marked temporary files are taken for crash leftovers."""
    path, env = store
    mine = ["users.json.backup", "users.json.2024Q4", "users.json.notes1", "users.json.Ab12Cd"]
    for name in mine:
        (path.parent / name).write_text("my own " + name)
    (path.parent / ".users.json.lumora2-tmp.Xy12Zw").write_text("half")
    assert run(env, "add", "alice", stdin="pw\npw\n").returncode == 0
    assert run(env, "passwd", "alice", stdin="pw2\npw2\n").returncode == 0
    assert run(env, "remove", "alice").returncode == 0
    beside = sorted(n for n in os.listdir(path.parent) if "users.json" in n)
    assert beside == sorted(mine + ["users.json", "users.json.lock"])
    for name in mine:
        assert (path.parent / name).read_text() == "my own " + name


LOG_IN = """
import sys, lumora2
try:
    lumora2.LumAuth(sys.argv[1], sys.argv[2])
    print("logged in")
except Exception as e:
    print(e)
"""


def test_a_stored_name_no_login_could_use_is_refused_when_read(store):
    path, env = store
    assert run(env, "add", "u1", stdin="pw-123456\npw-123456\n").returncode == 0
    good = json.loads(path.read_text())
    for stored in ["u1\u0000x", "u1,x", "\x1b[2Ju1", " u1", "u1 "]:
        users = json.loads(json.dumps(good))
        users["users"][0]["name"] = stored
        path.write_text(json.dumps(users))
        listed = run(env, "list")
        assert listed.returncode == 1 and "\x1b" not in listed.stdout, repr(stored)
        assert f"用户库 {path} 已损坏: 第 1 个用户: 用户名" in listed.stderr, listed.stderr
        login = subprocess.run([sys.executable, "-c", LOG_IN, "u1", "pw-123456"], env=env,
                               capture_output=True, text=True, timeout=60)
        assert f"用户库 {path} 已损坏" in login.stdout, (repr(stored), login.stdout)


def test_a_store_naming_one_user_twice_is_damaged(store):
    path, env = store
    assert run(env, "add", "u1", stdin="pw-123456\npw-123456\n").returncode == 0
    assert run(env, "add", "u2", stdin="pw-654321\npw-654321\n").returncode == 0
    users = json.loads(path.read_text())
    users["users"][1]["name"] = "u1"
    path.write_text(json.dumps(users))
    before = path.read_bytes()
    damaged = f"用户库 {path} 已损坏: 第 2 个用户: 用户名 u1 与第 1 个用户相同"
    for args in [("list",), ("remove", "u1")]:
        result = run(env, *args)
        assert (result.returncode, result.stderr) == (1, f"lumora2-users: {damaged}\n"), args
    login = subprocess.run([sys.executable, "-c", LOG_IN, "u1", "pw-123456"], env=env,
                           capture_output=True, text=True, timeout=60)
    assert damaged in login.stdout
    assert path.read_bytes() == before


def test_a_store_whose_path_is_no_utf8_is_named_in_its_refusals(tmp_path):
    """The path is shown with each byte that is no UTF-8 as U+FFFD: a text Python can hold."""
    folder = os.fsdecode(os.fsencode(tmp_path) + b"/users\xff")
    os.mkdir(folder)
    shown = f"{tmp_path}/users\ufffd"
    for name, content, why in [
        ("none.json", None, "不存在: 请检查 LUMORA2_USERS, 或用 lumora2-users add 添加用户"),
        ("users.json", "{", "已损坏: 不是有效的 JSON"),
    ]:
        if content is not None:
            with open(os.path.join(folder, name), "w") as stored:
                stored.write(content)
            os.chmod(os.path.join(folder, name), 0o600)
        env = dict(os.environ, LUMORA2_USERS=os.path.join(folder, name),
                   LUMORA2_HOME=str(tmp_path))
        login = subprocess.run([sys.executable, "-c", LOG_IN, "u1", "pw-123456"], env=env,
                               capture_output=True, text=True, timeout=60)
        assert login.stdout.startswith(f"用户权限认证失败. 用户库 {shown}/{name} {why}"), (
            login.stdout + login.stderr)
