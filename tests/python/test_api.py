import ast
import math
import os
import re
import stat
import textwrap
import time
from pathlib import Path

import pytest

import lumora2

from conftest import USER_PASSWORD
from live_helpers import through_the_book, wait_until

LumApi = lumora2.LumApi

SENTENCE = "在使用律摩量化之前，默认您已经知晓并同意以下免责条款，如果不同意请立即停止使用："
NOTICE_LINE = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} - {}"
TRADE_CONNECTED = "通知: 与交易服务器的网络连接已建立."
MD_CONNECTED = "通知: 与合约服务器的网络连接已建立."
CLOSED_TEXT = "LumApi 实例已关闭"


def notice_pattern(text):
    return re.compile("^" + NOTICE_LINE.replace("{}", re.escape(text)) + "$", re.M)


pytestmark = pytest.mark.api_prints


def test_construction_prints_disclaimer_and_both_notices(lum_user, capsys, monkeypatch):
    monkeypatch.setenv("LUMORA2_DISCLAIMER_URL", "https://example.invalid/disclaimer")
    api = LumApi(auth=lum_user)
    api.close()
    out = capsys.readouterr().out
    assert out.splitlines()[0] == SENTENCE + "https://example.invalid/disclaimer"
    assert notice_pattern(TRADE_CONNECTED).search(out)
    assert notice_pattern(MD_CONNECTED).search(out)
    assert out.index(TRADE_CONNECTED) < out.index(MD_CONNECTED)


def test_default_disclaimer_is_the_shipped_text(lum_user, capsys, monkeypatch):
    monkeypatch.delenv("LUMORA2_DISCLAIMER_URL", raising=False)
    LumApi(auth=lum_user).close()
    first = capsys.readouterr().out.splitlines()[0]
    assert first.startswith(SENTENCE + "file://")
    assert Path(first[len(SENTENCE + "file://"):]).read_text(encoding="utf-8").startswith("# 免责声明")


def test_disable_print_keeps_the_disclaimer_only(lum_user, capsys):
    LumApi(auth=lum_user, disable_print=True).close()
    out = capsys.readouterr().out
    assert out.startswith(SENTENCE)
    assert "通知" not in out


@pytest.mark.parametrize("deadline, result", [
    ((), True),
    ((0,), True),
    ((0.0000005,), True),
    ((5,), False),  # an int is taken as the float 5.0, long past
])
def test_wait_update_deadlines(api, deadline, result):
    assert api.wait_update(*deadline) is result


def test_wait_update_past_and_future_deadline(slow_steps, api):
    started = time.monotonic()
    assert api.wait_update(time.time() - 1) is False
    assert api.wait_update(deadline=time.time() - 1) is False
    assert time.monotonic() - started < 2  # no step: a step waits up to 4 s here
    assert api.wait_update(time.time() + 30) is True


def test_close_is_idempotent_and_later_calls_raise(lum_user):
    api = LumApi(auth=lum_user)
    api.close()
    api.close()
    with pytest.raises(RuntimeError, match=CLOSED_TEXT):
        api.wait_update()
    api.close()


@pytest.mark.parametrize("auth", [None, 42, b"user,password", ["user", "password"]])
def test_auth_must_be_lumauth_or_text(auth, capsys):
    with pytest.raises(RuntimeError) as failure:
        LumApi(auth=auth)
    assert str(failure.value) == "用户权限认证失败, 请输入正确的科凡账户信息."
    # Refused before any connection: no notice printed.
    assert "通知" not in capsys.readouterr().out


def test_wrong_password_is_the_login_error(lum_user):
    user = lum_user.split(",")[0]
    with pytest.raises(RuntimeError, match="用户权限认证失败"):
        LumApi(auth=user + ",not-the-password")


def test_auth_text_splits_at_the_first_comma(lum_home, _user_store_template):
    import subprocess

    from conftest import _users_tool

    # name -> password as stored; the auth text that must log in.
    users = {"same": ("same", "same"), "commas": ("p,q", "commas,p,q")}
    for name, (password, _) in users.items():
        subprocess.run([_users_tool(), "add", name], input=f"{password}\n{password}\n",
                       text=True, check=True, capture_output=True)
    for _, auth in users.values():
        LumApi(auth=auth, disable_print=True).close()


def test_lumauth_object_is_accepted(lum_user):
    name, password = lum_user.split(",")
    auth = lumora2.LumAuth(name, password)
    LumApi(auth=auth, disable_print=True).close()


def test_backtest_needs_lumsim(lum_user):
    from datetime import date

    backtest = lumora2.LumBacktest(date(2021, 1, 4), date(2021, 1, 5))
    with pytest.raises(RuntimeError) as failure:
        LumApi(lumora2.LumPaper(), auth=lum_user, backtest=backtest)
    assert str(failure.value) == "回测时, 账户类型必须为LumSim."


def test_web_gui_false_texts_start_nothing(lum_user, capsys):
    LumApi(auth=lum_user, web_gui="False").close()
    assert "Web GUI" not in capsys.readouterr().out


def test_web_gui_on_no_port_prints_error_and_goes_on(lum_user, capsys):
    api = LumApi(auth=lum_user, web_gui="70000")
    assert api.wait_update() is True
    api.close()
    assert " ERROR - Web GUI 启动失败, 请检查参数是否正确或端口是否被占用." in capsys.readouterr().out


def test_instances_take_no_new_attributes(api):
    with pytest.raises(AttributeError):
        api.anything = 1


# -- debug log -----------------------------------------------------------------

LOG_DIR = Path("lumora2") / "logs"


def log_files():
    return sorted(LOG_DIR.glob("*")) if LOG_DIR.exists() else []


def test_debug_false_writes_no_log(lum_user):
    LumApi(auth=lum_user, disable_print=True).close()
    assert not Path("lumora2").exists()


def test_debug_true_writes_json_lines_without_secrets(lum_user):
    import json
    import os

    api = LumApi(auth=lum_user, debug=True, disable_print=True)
    api.wait_update()
    api.close()
    (log,) = log_files()
    assert re.fullmatch(r"\d{14} -%d\.log" % os.getpid(), log.name)
    text = log.read_text(encoding="utf-8")
    records = [json.loads(line) for line in text.splitlines()]
    assert any(r.get("level") == "info" and r.get("msg") == "合约信息订阅完成." for r in records)
    assert all(list(r)[-1] == "time" for r in records)
    assert USER_PASSWORD not in text
    for record in records:
        for key, value in record.items():
            if "token" in key.lower() or "password" in key.lower():
                assert not re.search(r"[A-Za-z0-9]{8}", str(value)), record


def test_debug_text_names_the_file_and_empties_it(lum_user):
    LOG_DIR.mkdir(parents=True)
    (LOG_DIR / "run.log").write_text("old content\n")
    api = LumApi(auth=lum_user, debug="run.log", disable_print=True)
    api.close()
    text = (LOG_DIR / "run.log").read_text(encoding="utf-8")
    assert "old content" not in text
    assert "合约信息订阅完成." in text
    size = (LOG_DIR / "run.log").stat().st_size
    # Closed: later records go nowhere.
    LumApi(auth=lum_user, disable_print=True).close()
    assert (LOG_DIR / "run.log").stat().st_size == size


def test_debug_file_in_a_missing_folder_is_an_error(lum_user):
    with pytest.raises(RuntimeError, match="无法打开调试日志文件"):
        LumApi(auth=lum_user, debug="no-such-folder/b.log", disable_print=True)


def test_an_empty_debug_text_is_refused_before_any_folder_is_made(lum_user):
    with pytest.raises(RuntimeError) as refused:
        LumApi(auth=lum_user, debug="", disable_print=True)
    assert str(refused.value).endswith(
        "参数 debug 是空文本: 请给出调试日志的文件名, 或设置 debug=True 或 debug=False.")
    assert not Path("lumora2").exists()


def test_a_link_in_the_logs_place_is_refused(lum_user, tmp_path):
    LOG_DIR.mkdir(parents=True)
    precious = tmp_path / "precious.txt"
    precious.write_text("keep")
    precious.chmod(0o644)
    (LOG_DIR / "run.log").symlink_to(precious)
    with pytest.raises(RuntimeError, match="无法打开调试日志文件 .*run.log: 不是普通文件"):
        LumApi(auth=lum_user, debug="run.log", disable_print=True)
    assert precious.read_text() == "keep" and stat.S_IMODE(precious.stat().st_mode) == 0o644


def test_a_log_file_with_a_second_name_is_refused_and_left_as_it_was(lum_user, tmp_path):
    # A link planted while the folder was open to others: emptying the log
    # would empty the user's other file.
    LOG_DIR.mkdir(parents=True)
    precious = tmp_path / "precious.txt"
    precious.write_text("keep")
    os.link(precious, LOG_DIR / "run.log")
    with pytest.raises(RuntimeError) as refused:
        LumApi(auth=lum_user, debug="run.log", disable_print=True)
    assert str(refused.value).endswith(
        f"无法打开调试日志文件 {(LOG_DIR / 'run.log').resolve()}: 它还有另外 1 个硬链接, "
        "清空它会清空另一个文件")
    assert precious.read_text() == "keep"


def test_a_pipe_in_the_logs_place_is_refused_at_once(lum_user, run_python):
    # Nobody reads it: opening it to write would hold the constructor for ever.
    LOG_DIR.mkdir(parents=True)
    os.mkfifo(LOG_DIR / "pipe.log")
    done = run_python("""
        import lumora2
        try:
            lumora2.LumApi(auth=%r, debug="pipe.log", disable_print=True)
        except RuntimeError as e:
            print(e)
        """ % lum_user, timeout=30)
    assert "无法打开调试日志文件" in done.stdout and "pipe.log: 不是普通文件" in done.stdout, done


def test_a_log_folder_of_ours_that_others_may_write_is_made_private(lum_user):
    LOG_DIR.mkdir(parents=True)
    LOG_DIR.chmod(0o777)
    (LOG_DIR / "run.log").write_text("old content\n")
    (LOG_DIR / "run.log").chmod(0o666)
    LumApi(auth=lum_user, debug="run.log", disable_print=True).close()
    assert stat.S_IMODE(LOG_DIR.stat().st_mode) == 0o700
    assert stat.S_IMODE((LOG_DIR / "run.log").stat().st_mode) == 0o600
    text = (LOG_DIR / "run.log").read_text()
    assert "old content" not in text
    assert f"收紧权限: {LOG_DIR.resolve()} 的权限已由 0777 改为 0700" in text


@pytest.mark.skipif(os.geteuid() != 0, reason="another user's folder needs root to make")
@pytest.mark.parametrize("theirs", ["lumora2", "lumora2/logs"])
def test_a_log_folder_of_another_user_is_refused(lum_user, theirs):
    LOG_DIR.mkdir(parents=True)
    os.chown(theirs, 65534, 65534)
    with pytest.raises(RuntimeError) as refused:
        LumApi(auth=lum_user, debug="run.log", disable_print=True)
    assert f"调试日志目录 {Path(theirs).resolve()} 不属于当前用户, " \
           "其他用户可借它读取或改写调试日志, 请换一个工作目录." in str(refused.value)
    assert not (LOG_DIR / "run.log").exists()


def test_second_debug_log_is_refused_and_the_first_keeps_logging(lum_user):
    first = LumApi(auth=lum_user, debug="first.log", disable_print=True)
    with pytest.raises(RuntimeError, match="正被另一个 LumApi 实例使用"):
        LumApi(auth=lum_user, debug="second.log", disable_print=True)
    assert not (LOG_DIR / "second.log").exists()
    # A third API object without a log of its own writes into the first one's.
    LumApi(auth=lum_user, disable_print=True).close()
    first.close()
    text = (LOG_DIR / "first.log").read_text(encoding="utf-8")
    assert text.count("合约信息订阅完成.") == 2


def test_debug_log_follows_a_session_without_secrets(lum_user, monkeypatch):
    import json

    monkeypatch.setenv("LUMORA2_SIM_COUNTERS", "1")
    counter_password = "counter-secret-4711"
    account = lumora2.LumAccount("B1", "8003", counter_password, _td_url="tcp://127.0.0.1:1")
    api = LumApi(account, auth=lum_user, debug="session.log", disable_print=True)
    symbol = api.query_cont_quotes(exchange_id="DCE", product_id="m")[0]
    q = api.get_quote(symbol)
    order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=through_the_book(q, "BUY"))
    assert wait_until(api, lambda: order.status == "FINISHED")
    api.close()
    text = (LOG_DIR / "session.log").read_text(encoding="utf-8")
    records = [json.loads(line) for line in text.splitlines()]
    infos = [r for r in records if r.get("level") == "info"]

    def commands(type_id):
        return [json.loads(r["command"]) for r in infos
                if r.get("msg") == "command" and r.get("type_id") == type_id]

    logins = commands(1)
    assert logins and all(c["password"] == "******" for c in logins)
    inserts = commands(3)
    assert [(c["exchange_id"] + "." + c["instrument_id"], c["volume"]) for c in inserts] == [
        (symbol, 1)]
    answers = [r for r in infos if r.get("msg") == "answer" and r.get("type_id") == 3]
    assert [(r["result_code"], r["result_message"]) for r in answers] == [(0, "报单成功")]
    trades = [r for r in infos if r.get("msg") == "trade"]
    assert [(t["order_id"], t["symbol"], t["volume"]) for t in trades] == [
        (order.order_id, symbol, 1)]
    assert any(r.get("msg") == "notice" and "登录成功" in r["content"] for r in infos)
    for secret in (USER_PASSWORD, counter_password):
        assert secret not in text


# A control or a mark that changes how a text reads or where its line ends, and its escape.
ESCAPES = [("\u202e", "\\u202E"), ("\u200f", "\\u200F"), ("\u2028", "\\u2028"),
           ("\u009b", "\\u009B"), ("\x7f", "\\u007F")]


@pytest.mark.parametrize("char, escape", ESCAPES)
def test_debug_log_writes_the_scripts_texts_escaped_one_record_a_line(lum_user, char, escape):
    # The script's texts reach the log as it gives them: an account id (its login and notices),
    # an order id (a cancel command) and a symbol (its lookup and the failure).
    import json

    account_id, order_id, symbol = f"acc{char}1", f"oid{char}2", f"SHFE.cu{char}3"
    api = LumApi(lumora2.LumSim(account_id=account_id), auth=lum_user, debug="texts.log",
                 disable_print=True)
    api.cancel_order(order_id)
    with pytest.raises(RuntimeError):
        api.get_quote(symbol)
    api.close()
    text = (LOG_DIR / "texts.log").read_text(encoding="utf-8")
    assert char not in text
    # Any reader of lines (str.splitlines also ends one at U+2028) finds one record in each.
    lines = text.split("\n")
    assert lines.pop() == "" and text.splitlines() == lines
    records = json.dumps([json.loads(line) for line in lines], ensure_ascii=False)
    for given in (account_id, order_id, symbol):
        assert given.replace(char, escape) in text, given
        assert given in records, given


# (front, what texts show of it, what they must not show)
FRONTS = [("tcp://user:%s@127.0.0.1:1" % pw, "tcp://***@127.0.0.1:1", pw)
          for pw in ["pw1a", "p/w2b", "p?w3c", "p#w4d", "p@w5e", "p/?#@w6f"]] + [
    # Without a scheme, a "://" in the query is none.
    ("user:pw7g@127.0.0.1:1/?next=http://x/", "***@127.0.0.1:1/?next=***", "pw7g"),
    # A token in the query.
    ("tcp://127.0.0.1:1/?access_token=tok8h&v=1", "tcp://127.0.0.1:1/?access_token=***&v=***",
     "tok8h"),
]


@pytest.mark.parametrize("front, shown, secret", FRONTS)
def test_a_counter_front_is_shown_without_credentials(lum_user, capsys, front, shown, secret):
    with pytest.raises(RuntimeError) as refused:
        LumApi(lumora2.LumCtp(front, "9999", "app", "code", "u1", "p1"), auth=lum_user,
               debug="ctp.log")
    assert str(refused.value) == "用户登录失败, 无法连接交易前置 %s, 本地交易库只提供模拟账户" % shown
    out = capsys.readouterr().out
    assert "无法连接交易前置 " + shown in out  # the notice
    log = (LOG_DIR / "ctp.log").read_text(encoding="utf-8")
    assert '\\"front_list\\":[\\"%s\\"]' % shown in log  # the login command
    for text in (str(refused.value), out, log):
        assert secret not in text and "user:" not in text


def test_paper_front_and_disclaimer_are_shown_without_credentials(lum_user, capsys,
                                                                   monkeypatch):
    monkeypatch.setenv("LUMORA2_PAPER_FUTURES_URL", "wss://user:p/w7g@paper.example/trade")
    monkeypatch.setenv("LUMORA2_DISCLAIMER_URL", "https://user:p#w8h@example.invalid/d")
    api = LumApi(lumora2.LumPaper(), auth=lum_user, debug="paper.log")
    api.close()
    out = capsys.readouterr().out
    assert out.splitlines()[0] == SENTENCE + "https://***@example.invalid/d"
    log = (LOG_DIR / "paper.log").read_text(encoding="utf-8")
    assert '\\"front_url\\":\\"wss://***@paper.example/trade\\"' in log
    for text in (out, log):
        assert "w7g" not in text and "w8h" not in text and "user:" not in text


def test_debug_log_holds_each_record_while_attached_and_after_kill_9(lum_user, tmp_path):
    """Each record reaches the file when it is made: the log is there after a crash."""
    import json
    import os
    import signal
    import subprocess
    import sys

    script = tmp_path / "killed.py"
    script.write_text(
        "import sys, time\n"
        "import lumora2\n"
        "api = lumora2.LumApi(auth=sys.argv[1], debug='killed.log', disable_print=True)\n"
        "symbol = api.query_cont_quotes(exchange_id='DCE', product_id='m')[0]\n"
        "q = api.get_quote(symbol)\n"
        "for _ in range(5):\n"
        "    order = api.insert_order(symbol, 'BUY', 'OPEN', 1, limit_price=q.lower_limit)\n"
        "    print('ORDER', order.order_id, flush=True)\n"
        "print('READY', flush=True)\n"
        "time.sleep(60)\n")
    child = subprocess.Popen([sys.executable, str(script), lum_user], cwd=tmp_path,
                             stdout=subprocess.PIPE, text=True)
    try:
        order_ids = []
        for line in child.stdout:
            if line.startswith("ORDER"):
                order_ids.append(line.split()[1])
            if line.startswith("READY"):
                break
        # Read while the log is attached, then after the process was killed.
        attached = (LOG_DIR / "killed.log").read_text(encoding="utf-8")
        os.kill(child.pid, signal.SIGKILL)
        child.wait(timeout=10)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    killed = (LOG_DIR / "killed.log").read_text(encoding="utf-8")
    for text in (attached, killed):
        assert text.endswith("\n")
        records = [json.loads(line) for line in text.splitlines()]  # every record whole
        assert any(r.get("msg") == "合约信息订阅完成." for r in records)
        inserted = [r for r in records if r.get("msg") == "command" and r.get("type_id") == 3]
        answered = [r for r in records if r.get("msg") == "answer" and r.get("type_id") == 3]
        assert len(order_ids) == len(inserted) == len(answered) == 5
    assert killed == attached  # nothing was left to write at the kill


# -- class registration --------------------------------------------------------

SUMMARIES = {
    "__init__": "创建律摩2 接口实例.",
    "close": "关闭律摩接口实例并释放相应资源.",
    "wait_update": "等待业务数据更新.",
}


@pytest.mark.parametrize("name, summary", sorted(SUMMARIES.items()))
def test_docstring_summaries(name, summary):
    doc = getattr(LumApi, name).__doc__
    body = doc.split(") -> ", 1)[1].split("\n", 1)[1]
    assert body.lstrip("\n ").startswith(summary)
    assert "\n      " + summary in doc


def test_trading_status_example_names_the_counter_arguments():
    # Six texts in a row are easy to misplace: the example names each one.
    example = textwrap.dedent(LumApi.get_trading_status.__doc__.split("Example::", 1)[1])
    ctp = next(node for node in ast.walk(ast.parse(example))
               if isinstance(node, ast.Call) and getattr(node.func, "id", None) == "LumCtp")
    takes = re.findall(r"(\w+): \w+ =", lumora2.LumCtp.__init__.__doc__.splitlines()[0])
    named = [keyword.arg for keyword in ctp.keywords]
    assert ctp.args == [] and named and set(named) <= set(takes), (named, takes)


def test_init_signature_names_types_and_defaults():
    first = LumApi.__init__.__doc__.splitlines()[0]
    for part in ["self: lumora2.LumApi", "account: object = <lumora2.LumSim", "auth: object = None",
                 "backtest: object = None", "web_gui: object = False", "debug: object = False",
                 "disable_print: bool = False", "_md_url: str = ''", "_srandom:",
                 "_mock_date_time:", ") -> None"]:
        assert part in first, part


def test_wait_update_is_registered_twice():
    doc = LumApi.wait_update.__doc__
    signatures = re.findall(r"^\d\. wait_update\((.*)\) -> bool$", doc, re.M)
    assert signatures == ["self: lumora2.LumApi, deadline: float = 0.0"] * 2
    assert doc.count("等待业务数据更新.") == 2


def test_close_signature():
    assert LumApi.close.__doc__.splitlines()[0] == "close(self: lumora2.LumApi) -> None"


def test_stock_names_answer_per_object(lum_user, run_python):
    result = run_python(f"""
        import lumora2
        pairs = [("get_account", "_get_stock_account"), ("get_order", "_get_stock_order"),
                 ("get_trade", "_get_stock_trade"), ("get_position", "_get_stock_position"),
                 ("insert_order", "_insert_stock_order"), ("cancel_order", "_cancel_stock_order")]
        futures = lumora2.LumApi(auth={lum_user!r}, disable_print=True)
        api = lumora2.LumApi(lumora2.LumPaperStock(), auth={lum_user!r}, disable_print=True)
        cls = lumora2.LumApi
        for name, stock in pairs:
            assert getattr(api, name) == getattr(api, stock), name
            assert getattr(futures, name) != getattr(futures, stock), name
            assert getattr(cls, name) is not getattr(cls, stock), name
            assert getattr(cls, name).__name__ == name
        api.close()
        futures.close()
        print("ok")
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip().endswith("ok")


def test_mocked_clock_drives_notices_and_deadlines(lum_user, run_python):
    # 2021-01-04 09:00:00.25 China time; the clock stands still from here on.
    mocked = (1609722000 * 1000 + 250) * 1000000
    result = run_python(f"""
        import lumora2
        api = lumora2.LumApi(auth={lum_user!r}, _mock_date_time={mocked})
        now = {mocked} / 1e9
        assert api.wait_update(now) is False
        assert api.wait_update(now + 0.001) is True
        api.close()
    """)
    assert result.returncode == 0, result.stderr
    assert "2021-01-04 09:00:00.250000 - " + TRADE_CONNECTED in result.stdout.splitlines()
