"""The web GUI's server: snapshots over a WebSocket, the routes, the static files, and
its life with the LumApi that started it.

Each scenario runs a strategy process (the server and its Ctrl+C handler are
process-wide) driven line by line through its standard input.
"""
import contextlib
import datetime as dt
import http.client
import itertools
import json
import os
import queue
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest
from websockets.exceptions import InvalidStatus
from websockets.sync.client import connect

INFO_LINE = " INFO - 您可以访问  http://127.0.0.1:{port}  查看策略绘制出的 K 线图形."
ERROR_LINE = " ERROR - Web GUI 启动失败, 请检查参数是否正确或端口是否被占用."
WEB_ROOT_ERROR_LINE = " ERROR - Web GUI 启动失败: 网页目录未通过检查, 原因见上一行."
STOPPED_LINE = " INFO - 收到 Ctrl+C, 网页已停止; 再按一次 Ctrl+C 可中断仍在运行的策略."
END_LINE = "----------- Backtest finished, press [Ctrl + C] to exit. -----------"
BIG = 10 * 1024 * 1024 + 1

DRIVER = r'''
import datetime as dt
import sys

import lumora2

auth, address, mode = sys.argv[1:4]
extra = {}
if mode == "backtest":
    extra["backtest"] = lumora2.LumBacktest(dt.date(2021, 1, 4), dt.date(2021, 1, 4))
api = lumora2.LumApi(auth=auth, web_gui=address, disable_print=True, debug="web.log", **extra)
if mode == "backtest":
    quote = api.get_quote("SHFE.cu2105")  # several hundred steps that day
print("READY", flush=True)
for line in sys.stdin:
    command, *args = line.split()
    if command == "step":
        for _ in range(int(args[0])):
            api.wait_update()
    elif command == "run":
        try:
            while True:
                api.wait_update()
        except lumora2.BacktestFinished:
            pass
    elif command == "busy":
        other = lumora2.LumApi(auth=auth, web_gui=args[0], disable_print=True)
        print("CONSTRUCTED", type(other).__name__, flush=True)
        del other
    elif command == "del":
        del api
    elif command == "limit":
        # Descriptors: those open now and a few more.
        import os, resource
        spare = len(os.listdir("/proc/self/fd")) + int(args[0])
        resource.setrlimit(resource.RLIMIT_NOFILE, (spare, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
    elif command == "cpu":
        # Processor time the whole process takes while the script sleeps.
        import os, time
        before = os.times()
        time.sleep(float(args[0]))
        after = os.times()
        used = after.user + after.system - before.user - before.system
        print("CPU", used, flush=True)
    elif command == "clock":
        print("CLOCK", quote.datetime, flush=True)
    elif command == "rss":
        # The resident size now and its peak since the last "rss" (kB).
        with open("/proc/self/status") as status:
            sizes = {line.split(":")[0]: line.split()[1] for line in status
                     if line.startswith(("VmRSS:", "VmHWM:"))}
        with open("/proc/self/clear_refs", "w") as refs:
            refs.write("5")  # starts a new peak
        print("RSS", sizes["VmRSS"], sizes["VmHWM"], flush=True)
    print("DONE", command, flush=True)
'''


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Strategy:
    """A strategy process with the web GUI on `port`."""

    def __init__(self, tmp_path, auth, port, mode="run", root=None, address=None, code=DRIVER,
                 name="driver.py"):
        """`code` is the script to run, as the file `name`, with the arguments auth, address
        and `mode` (a list of arguments for another script than the driver)."""
        script = tmp_path / name
        script.write_text(code)
        env = dict(os.environ, LUMORA2_SIM_TICK_MS="20")
        if root is not None:
            env["LUMORA2_WEB_PATH"] = str(root)
        self.port = port
        self.cwd = tmp_path
        self.lines = []
        modes = mode if isinstance(mode, list) else [mode]
        self.process = subprocess.Popen(
            [sys.executable, str(script), auth, address or str(port), *modes], cwd=tmp_path, env=env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self._output = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.expect("READY")

    def _read(self):
        for line in self.process.stdout:
            self._output.put(line.rstrip("\n"))
        self._output.put(None)

    def expect(self, start, timeout=60):
        """Reads lines until one starts with `start`; returns it."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self._output.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError(f"no {start!r} in {self.lines}") from None
            if line is None:
                raise AssertionError(f"ended before {start!r}: {self.lines} {self.stderr()}")
            self.lines.append(line)
            if line.startswith(start):
                return line

    def rest(self):
        """The lines after the process ended."""
        lines = []
        while (line := self._output.get(timeout=10)) is not None:
            lines.append(line)
        return lines

    def command(self, text, timeout=60):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        return self.expect("DONE", timeout)

    def stderr(self):
        return self.process.stderr.read() if self.process.poll() is not None else ""

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def url(self, path=""):
        return f"ws://127.0.0.1:{self.port}{path}"

    def page(self, path="/ws", **kwargs):
        """A WebSocket connection as the page opens it, from its own origin."""
        kwargs.setdefault("origin", f"http://127.0.0.1:{self.port}")
        return connect(self.url(path), **kwargs)

    def log(self):
        return (self.cwd / "lumora2" / "logs" / "web.log").read_text(encoding="utf-8")


def get(port, path, host="127.0.0.1", headers=None):
    """(status, headers, body) of a GET; None when the server closed without an answer."""
    connection = http.client.HTTPConnection(host, port, timeout=10)
    try:
        connection.request("GET", path, headers=headers or {})
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read()
    except (http.client.RemoteDisconnected, ConnectionResetError):
        return None
    finally:
        connection.close()


class _AnyHeaders:
    def __eq__(self, other):
        return isinstance(other, dict)


ANY_HEADERS = _AnyHeaders()


def refused(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) != 0


@pytest.fixture
def web_root(tmp_path):
    root = tmp_path / "web"
    root.mkdir()
    (root / "index.html").write_text("<!DOCTYPE html><meta charset=\"utf-8\">页面")
    (root / "app.js").write_text("let a = 1;")
    (root / "data.json").write_text("{}")
    (root / "big.bin").write_bytes(bytes(range(256)) * (BIG // 256) + b"!")
    (root / "sub").mkdir()
    (root / "sub" / "a b.txt").write_text("blank")
    (root / "中文.txt").write_text("wide")
    (root / ".hidden").write_text("secret")
    (tmp_path / "outside.txt").write_text("outside")
    (root / "link_out").symlink_to(tmp_path / "outside.txt")
    (root / "link_sub").symlink_to(root / "sub")
    (root / "link_gone").symlink_to(root / "gone.js")
    return root


@pytest.fixture
def live(tmp_path, lum_user, web_root):
    strategy = Strategy(tmp_path, lum_user, free_port(), root=web_root)
    yield strategy
    strategy.end()


def test_prints_the_url_and_serves_the_routes(live, web_root):
    assert live.lines[-2:] == [INFO_LINE.format(port=live.port), "READY"]
    # The links below the folder that are not served are named, in no fixed order.
    assert sorted(line for line in live.lines if line.startswith(" INFO - 网页目录 ")) == sorted(
        f" INFO - 网页目录 {web_root} 中的 {name} {why}, 不提供."
        for name, why in [("link_out", "是指向网页目录之外的链接"),
                          ("link_sub", "是指向文件夹的链接"), ("link_gone", "是失效的链接")])
    page = (web_root / "index.html").read_bytes()
    cases = [
        ("/", 200, None, page),
        ("/index.html", 200, None, page),
        ("/web/app.js", 200, "application/javascript", b"let a = 1;"),
        ("/web/data.json", 200, "application/json", b"{}"),
        ("/web/big.bin", 200, None, (web_root / "big.bin").read_bytes()),
        ("/web/missing.js", 404, None, b""),
        ("/web/../outside.txt", 404, None, b""),
        ("/web/link_out", 404, None, b""),
        ("/web/link_sub", 404, None, b""),
        ("/web/link_sub/a%20b.txt", 404, None, b""),
        ("/web/.hidden", 404, None, b""),
        # Percent-escapes are decoded once, then looked up in the folder as before.
        ("/web/sub/a%20b.txt", 200, None, b"blank"),
        ("/web/%E4%B8%AD%E6%96%87.txt", 200, None, "wide".encode()),
        ("/web/sub%2Fa%20b.txt", 200, None, b"blank"),
        ("/web/%2e%2e/outside.txt", 404, None, b""),
        ("/web/..%2Foutside.txt", 404, None, b""),
        ("/web/%252e%252e/outside.txt", 404, None, b""),
        ("/web/link%5Fout", 404, None, b""),
        ("/web/%2ehidden", 404, None, b""),
        ("/web/app.js%00", 404, None, b""),
        ("/web/app.js%00.png", 404, None, b""),
        ("/web/%zz", 404, None, b""),
        ("/web/app.js%2", 404, None, b""),
    ]
    for path, status, content_type, body in cases:
        got_status, headers, got_body = get(live.port, path)
        assert (path, got_status) == (path, status)
        assert headers.get("Content-Type") == content_type, path
        assert got_body == body, path
    status, headers, body = get(live.port, "/url?x=1")
    assert status == 200 and "Access-Control-Allow-Origin" not in headers
    assert headers["Content-Type"] == "application/json"
    assert list(json.loads(body)) == ["ins_url", "md_url"]
    # No route: closed without an answer.
    assert get(live.port, "/app.js") is None


def test_url_hands_the_page_escaped_addresses_without_credentials(tmp_path, lum_user, web_root,
                                                                   monkeypatch):
    monkeypatch.setenv("LUMORA2_INS_URL", 'https://user:p/w1@ins.example/x.json", "evil": "1')
    monkeypatch.setenv("LUMORA2_MD_URL", "wss://tok?en2@md.example/front")
    strategy = Strategy(tmp_path, lum_user, free_port(), root=web_root)
    try:
        status, headers, body = get(strategy.port, "/url")
    finally:
        strategy.end()
    assert status == 200 and "Access-Control-Allow-Origin" not in headers
    # "tok?en2@md.example" is a host and a query whose value holds an "@": the value is hidden.
    assert json.loads(body) == {"ins_url": 'https://***@ins.example/x.json", "evil": "1',
                                "md_url": "wss://tok?***"}
    assert b"w1" not in body and b"en2" not in body


def test_url_hides_query_values_and_stays_json_whatever_bytes_a_setting_holds(
        tmp_path, lum_user, web_root, monkeypatch):
    # Not UTF-8: "\udcff" is the byte 0xff in the environment.
    monkeypatch.setenv("LUMORA2_INS_URL", "user:pw3@ins.example/\udcff/?next=http://x/")
    monkeypatch.setenv("LUMORA2_MD_URL", "wss://md.example/front?access_token=tok4&v=2")
    strategy = Strategy(tmp_path, lum_user, free_port(), root=web_root)
    try:
        status, _, body = get(strategy.port, "/url")
    finally:
        strategy.end()
    assert status == 200
    # One blank after each colon and after the comma.
    assert body.decode("utf-8") == ('{"ins_url": "***@ins.example/\ufffd/?next=***", '
                                    '"md_url": "wss://md.example/front?access_token=***&v=***"}')


def test_server_notes_go_to_the_debug_log_not_the_scripts_output(live):
    big = http.client.HTTPConnection("127.0.0.1", live.port, timeout=10)
    big.request("GET", "/web/big.bin")
    big.getresponse()  # the head only: the rest of the file is left unread
    big.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    big.close()
    assert get(live.port, "/web/missing.js")[0] == 404
    assert get(live.port, "/web/big.bin")[0] == 200
    notes = ["Did not find file: /missing.js", "ABORTED!", "LESS THAN A CACHE 1 MB!",
             "Zero size!?"]
    deadline = time.monotonic() + 10
    while not all(note in live.log() for note in notes) and time.monotonic() < deadline:
        time.sleep(0.05)
    live.command("noop")
    log = live.log()
    for note in notes:
        assert note in log, note
        assert not any(note in line for line in live.lines), note


def test_running_out_of_descriptors_backs_off_instead_of_spinning(live):
    assert get(live.port, "/url")[0] == 200
    live.command("limit 8")
    held = []
    try:
        for _ in range(40):  # more than the descriptors left: the rest wait in the backlog
            held.append(socket.create_connection(("127.0.0.1", live.port)))
        live.command("cpu 2")
        used = float(next(line for line in reversed(live.lines) if line.startswith("CPU"))
                     .split()[1])
        assert used < 0.5, used
    finally:
        for connection in held:
            connection.close()
    # Descriptors back: connections are served again.
    deadline = time.monotonic() + 10
    while (answer := get(live.port, "/url")) is None or answer[0] != 200:
        assert time.monotonic() < deadline, answer
        time.sleep(0.1)
    assert "页面服务器暂时无法接受新连接" in live.log()


def test_a_page_gets_a_full_compressed_snapshot_and_only_from_its_origin(live):
    with live.page(compression="deflate") as page:
        extensions = page.response.headers["Sec-WebSocket-Extensions"]
        assert "permessage-deflate" in extensions
        assert "server_max_window_bits=9" in extensions
        first = json.loads(page.recv(timeout=10))
        assert first["aid"] == "rtn_data"
        snapshot = first["data"][0]
        assert list(snapshot) == ["changed", "action", "trade", "subscribed",
                                  "_lumora_backtest", "snapshots"]
        assert snapshot["action"]["mode"] == "run"
        assert snapshot["action"]["file_name"] == "driver.py"
        # Then the balance curve: the money the run began with.
        curve = json.loads(page.recv(timeout=10))
        assert curve["aid"] == "lumora_equity" and curve["from"] == 0
        assert [balance for _, balance in curve["data"]] == [10_000_000.0]
        # Nothing more without update steps.
        with pytest.raises(TimeoutError):
            page.recv(timeout=0.3)
    for path, origin in [("/ws", "http://127.0.0.1:%d" % live.port),
                         ("/any/path", "http://localhost:%d" % live.port)]:
        with connect(live.url(path), origin=origin) as page:
            assert json.loads(page.recv(timeout=10))["aid"] == "rtn_data"
    # An upgrade on a route is answered as the route.
    with pytest.raises(InvalidStatus) as served:
        connect(live.url("/"))
    assert served.value.response.status_code == 200
    # Another web site, or a client that names no origin, is refused.
    for origin in ["http://evil.example", None]:
        with pytest.raises(InvalidStatus) as refused_upgrade:
            connect(live.url("/ws"), origin=origin)
        assert refused_upgrade.value.response.status_code == 403, origin


def test_a_page_served_on_every_interface_connects_from_the_address_it_was_opened_at(
        tmp_path, lum_user, web_root):
    """Another machine opens the page at one of ours (127.0.0.2 stands in for it): its
    Origin names the Host it reached. Another site's page is still refused, and so is a page
    opened by a host name, which any web site can point at this machine."""
    port = free_port()
    strategy = Strategy(tmp_path, lum_user, port, root=web_root,
                        address=f"http://0.0.0.0:{port}")
    try:
        assert strategy.lines[-2] == INFO_LINE.replace("127.0.0.1:{port}", f"0.0.0.0:{port}")
        with connect(f"ws://127.0.0.2:{port}/ws", origin=f"http://127.0.0.2:{port}") as page:
            assert json.loads(page.recv(timeout=10))["aid"] == "rtn_data"
        assert get(port, "/page_access", host="127.0.0.2") == (
            200, ANY_HEADERS, b'{"allowed":true}')
        for origin in ["http://evil.example", f"http://127.0.0.3:{port}", None]:
            with pytest.raises(InvalidStatus) as foreign:
                connect(f"ws://127.0.0.2:{port}/ws", origin=origin)
            assert foreign.value.response.status_code == 403, origin

        # Opened as http://lumora.test:<port>/, the name leading here.
        name = f"lumora.test:{port}"
        for _ in range(2):
            with pytest.raises(InvalidStatus) as named:
                connect(f"ws://{name}/ws", origin=f"http://{name}",
                        sock=socket.create_connection(("127.0.0.1", port)))
            assert named.value.response.status_code == 403
        why = named.value.response.body.decode("utf-8")
        assert "lumora.test" in why and f"http://127.0.0.1:{port}" in why
        status, _, body = get(port, "/page_access", headers={"Host": name})
        assert status == 200 and json.loads(body) == {"allowed": False, "reason": why}
        # The script's user learns it once, not once per attempt.
        line = strategy.expect(" ERROR - ", timeout=10)
        assert why in line
        strategy.command("noop")
        assert sum(why in line for line in strategy.lines) == 1
    finally:
        strategy.end()


def test_a_page_served_on_ipv6_loopback(tmp_path, lum_user, web_root):
    port = free_port()
    strategy = Strategy(tmp_path, lum_user, port, root=web_root, address=f"http://[::1]:{port}")
    try:
        assert strategy.lines[-2] == INFO_LINE.replace("127.0.0.1:{port}", f"[::1]:{port}")
        assert get(port, "/", host="::1")[0] == 200
        with connect(f"ws://[::1]:{port}/ws", origin=f"http://[::1]:{port}") as page:
            assert json.loads(page.recv(timeout=10))["aid"] == "rtn_data"
    finally:
        strategy.end()


def test_kept_alive_connections_at_the_cap_make_room_for_the_page(live):
    """A crowd of keep-alive connections, each idle after its request, fills the cap of 128:
    the page's upgrade takes the place of the one idle the longest instead of a 503."""
    crowd = []
    try:
        for _ in range(128):
            connection = http.client.HTTPConnection("127.0.0.1", live.port, timeout=10)
            connection.request("GET", "/url")
            response = connection.getresponse()
            response.read()
            assert response.status == 200
            crowd.append(connection)
        with live.page() as page:
            assert json.loads(page.recv(timeout=10))["aid"] == "rtn_data"
        assert get(live.port, "/url")[0] == 200
    finally:
        for connection in crowd:
            connection.close()


def test_a_busy_port_prints_the_error_line_and_destroying_stops_the_server(live):
    # A second LumApi on the port this one holds.
    live.command(f"busy {live.port}")
    assert live.lines[-3:-1] == [ERROR_LINE, "CONSTRUCTED LumApi"]
    # What went wrong, before the fixed line.
    assert live.lines[-4].startswith(f"网页服务器无法在 127.0.0.1:{live.port} 监听 (")
    assert get(live.port, "/web/app.js")[0] == 200
    with live.page() as page:
        page.recv(timeout=10)  # the snapshot
        page.recv(timeout=10)  # the balance curve
        live.command("del", timeout=20)
        assert refused(live.port)
        with pytest.raises(Exception):
            page.recv(timeout=10)
    assert live.process.poll() is None


def test_the_first_ctrl_c_stops_the_server_and_the_second_reaches_python(live):
    # A server that failed to listen, come and gone, leaves the handler alone.
    live.command(f"busy {live.port}")
    live.process.send_signal(signal.SIGINT)
    live.expect(STOPPED_LINE, timeout=10)  # the user learns why the script goes on
    deadline = time.monotonic() + 10
    while not refused(live.port) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert refused(live.port)
    live.command("noop")  # the script goes on
    live.process.send_signal(signal.SIGINT)
    live.process.stdin.close()
    assert live.process.wait(timeout=20) != 0
    assert "KeyboardInterrupt" in live.process.stderr.read()
    assert live.lines.count(STOPPED_LINE) + live.rest().count(STOPPED_LINE) == 1


def test_the_web_root_is_the_setting_then_web_then_the_shipped_page(tmp_path, lum_user):
    import lumora2
    shipped = Path(lumora2.__file__).parent / "lumora2" / "web" / "index.html"
    own = tmp_path / "web"

    def first_page(root=None):
        strategy = Strategy(tmp_path, lum_user, free_port(), root=root)
        try:
            line = strategy.lines[-2]
            return line, get(strategy.port, "/")[2] if line.startswith(" INFO - ") else None
        finally:
            strategy.end()

    line, page = first_page()
    assert line.startswith(" INFO - ") and page == shipped.read_bytes()
    own.mkdir()
    (own / "index.html").write_text("own page")
    assert first_page()[1] == b"own page"
    assert first_page(root=tmp_path / "missing") == (WEB_ROOT_ERROR_LINE, None)


@pytest.mark.parametrize("kind", ["missing", "file"])
def test_a_web_path_that_is_no_folder_says_so_and_blames_the_folder(tmp_path, lum_user, kind):
    root = tmp_path / "页面\x1b[31m"
    if kind == "file":
        root.write_text("not a folder")
    strategy = Strategy(tmp_path, lum_user, free_port(), root=root)
    try:
        shown = str(tmp_path) + "/页面\\u001B[31m"
        problem = "不存在" if kind == "missing" else "不是目录"
        assert strategy.lines[-3:] == [
            f"网页目录 {shown} {problem}, 请把 LUMORA2_WEB_PATH 设为存放网页的文件夹.",
            WEB_ROOT_ERROR_LINE, "READY"]
        assert refused(strategy.port)
    finally:
        strategy.end()


def test_a_script_whose_name_is_no_utf8_shows_it_with_replacement_characters(
        tmp_path, lum_user, web_root):
    # A file copied from a system that names files in GBK: 测试.py.
    name = os.fsdecode("测试.py".encode("gbk"))
    strategy = Strategy(tmp_path, lum_user, free_port(), root=web_root, name=name)
    try:
        assert strategy.lines[-2] == INFO_LINE.format(port=strategy.port)
        with strategy.page() as page:
            action = json.loads(page.recv(timeout=10))["data"][0]["action"]
        assert action["file_name"] == "\ufffd" * 4 + ".py"
        assert action["file_path"] == str(tmp_path) + "/" + "\ufffd" * 4 + ".py"
    finally:
        strategy.end()


BAD_PORT = "网页服务器的端口 {port} 无效 (应为 1 到 65535 之间的整数)."


@pytest.mark.parametrize("text, shown", [
    ("127.0.0.1:{port}\x1b[31mRED", BAD_PORT.format(port="{port}\\u001B[31mRED")),
    (":{port}x", BAD_PORT.format(port="{port}x")),
    ("{port}.5", BAD_PORT.format(port="{port}.5")),
    ("{port}e3", BAD_PORT.format(port="{port}e3")),
    ("http://user:secret@127.0.0.1:{port}/",
     "web_gui 的地址 http://***@127.0.0.1:{port}/ 带有用户信息, 而网页不设登录: 请去掉用户名和密码."),
], ids=["escape", "letter", "fraction", "exponent", "user information"])
def test_a_web_gui_address_with_no_port_of_digits_or_with_user_information_is_refused_as_shown(
        tmp_path, lum_user, web_root, text, shown):
    port = free_port()
    strategy = Strategy(tmp_path, lum_user, port, root=web_root, address=text.format(port=port))
    try:
        assert strategy.lines[-3:] == [shown.format(port=port), ERROR_LINE, "READY"]
        assert refused(port)
        assert "secret" not in "\n".join(strategy.lines)
    finally:
        strategy.end()


def test_the_printed_link_escapes_what_the_address_holds(tmp_path, lum_user, web_root):
    port = free_port()
    strategy = Strategy(tmp_path, lum_user, port, root=web_root,
                        address=f"http://127.0.0.1:{port}/\u202eevil\x1b[2J")
    try:
        assert strategy.lines[-2] == (f" INFO - 您可以访问  http://127.0.0.1:{port}/\\u202Eevil"
                                      f"\\u001B[2J  查看策略绘制出的 K 线图形.")
        assert get(port, "/")[0] == 200
    finally:
        strategy.end()


OTHER_UID = 65534  # nobody


@pytest.mark.skipif(os.geteuid() != 0, reason="gives a folder to another user")
def test_a_web_folder_of_another_user_is_refused(tmp_path, lum_user):
    """A shared working folder: another user's ./web would run its scripts as the page."""
    own = tmp_path / "own"
    own.mkdir()
    (own / "index.html").write_text("own page")
    web = tmp_path / "web"

    def their_folder(folder):
        folder.mkdir()
        (folder / "index.html").write_text("their page")
        os.chown(folder, OTHER_UID, OTHER_UID)

    def place(kind):
        if web.is_symlink():
            web.unlink()
        elif web.exists():
            shutil.rmtree(web)
        if kind == "theirs":
            their_folder(web)
        elif kind == "link to theirs":
            shutil.rmtree(tmp_path / "theirs", ignore_errors=True)
            their_folder(tmp_path / "theirs")
            web.symlink_to(tmp_path / "theirs")
        elif kind == "their link to ours":
            web.symlink_to(own)
            os.lchown(web, OTHER_UID, OTHER_UID)
        else:
            web.mkdir()
            (web / "index.html").write_text("own page")
            web.chmod(0o777)

    # LUMORA2_WEB_PATH naming ./web itself changes nothing: the folder is checked, not its
    # name; naming a folder of ours that their ./web leads to serves ours.
    cases = [("theirs", None, None), ("theirs", "web", None), ("theirs", web, None),
             ("link to theirs", None, None), ("link to theirs", web, None),
             ("their link to ours", None, None), ("their link to ours", web, None),
             ("their link to ours", own, b"own page"),
             ("ours, others may write", None, b"own page"),
             ("ours, others may write", "./web", b"own page")]
    for kind, setting, served in cases:
        place(kind)
        strategy = Strategy(tmp_path, lum_user, free_port(), root=setting)
        kind = (kind, setting)
        try:
            if served is None:
                assert strategy.lines[-3:] == [
                    f"网页目录 {web} 不属于当前用户, 其他用户可借它替换网页, 请换一个工作目录{OTHER_FOLDER}",
                    WEB_ROOT_ERROR_LINE, "READY"], kind
                assert refused(strategy.port), kind
            else:
                assert get(strategy.port, "/")[2] == served, kind
                if kind[0] == "ours, others may write":
                    assert web.stat().st_mode & 0o777 == 0o700, kind
                    assert notes(strategy) == [tightened(web, 0o777, 0o700)], kind
        finally:
            strategy.end()


# The mend the refusals name: the setting helps only when it names another folder.
OTHER_FOLDER = "或把 LUMORA2_WEB_PATH 设为您自己的另一个文件夹."


def web_refusal(web, entry, problem="不属于当前用户"):
    return (f"网页目录 {web} 中的 {entry} {problem}, 其他用户可借它替换网页, "
            f"请换一个工作目录{OTHER_FOLDER}")


def writable_by_all(web, entry):
    return (f"网页目录 {web} 中的 {entry} 所有用户可写, 其他用户可借它替换网页, 请确认其内容后执行 "
            f"chmod o-w {web / entry} 再运行, {OTHER_FOLDER}")


def tightened(path, old, new):
    return f" INFO - 收紧权限: {path} 的权限已由 {old:04o} 改为 {new:04o}"


def notes(strategy):
    """The lines before READY that say what was made private."""
    return [line for line in strategy.lines if line.startswith(" INFO - 收紧权限: ")]


def test_the_page_folders_lines_escape_the_names_they_show(tmp_path, lum_user):
    """A name in ./web (or the folder's own) holding a terminal escape or a direction override
    is shown escaped, in the lines that say what was made private or refused as in those of
    the links not served."""
    odd, shown = "\x1b[31m\u202e", "\\u001B[31m\\u202E"
    web = tmp_path / "web"
    web.mkdir()
    (web / "index.html").write_text("page")
    (web / f"sub{odd}").mkdir(mode=0o775)
    (web / f"sub{odd}").chmod(0o775)
    strategy = Strategy(tmp_path, lum_user, free_port())
    try:
        assert notes(strategy) == [tightened(f"{web}/sub{shown}", 0o775, 0o700)]
    finally:
        strategy.end()

    (web / f"app{odd}.js").write_text("let a = 1;")
    (web / f"app{odd}.js").chmod(0o666)
    strategy = Strategy(tmp_path, lum_user, free_port())
    try:
        assert strategy.lines[-3:] == [writable_by_all(web, f"app{shown}.js"),
                                       WEB_ROOT_ERROR_LINE, "READY"]
    finally:
        strategy.end()

    # A folder named by the setting, with a link out of it.
    root = tmp_path / f"page{odd}"
    root.mkdir()
    (root / "index.html").write_text("page")
    (root / f"out{odd}").symlink_to(tmp_path / "elsewhere.txt")
    strategy = Strategy(tmp_path, lum_user, free_port(), root=root)
    try:
        assert strategy.lines[-3:-1] == [
            f" INFO - 网页目录 {tmp_path}/page{shown} 中的 out{shown} 是失效的链接, 不提供.",
            INFO_LINE.format(port=strategy.port)]
    finally:
        strategy.end()


@pytest.mark.skipif(os.geteuid() != 0, reason="gives files to another user")
def test_every_folder_and_file_below_web_is_checked_as_web_itself(tmp_path, lum_user):
    """Below a ./web of ours, a folder or file of another user is refused as ./web would be,
    and so is a file every user may write; one of ours that only our group (or, for a folder,
    anyone) may write is made private, which the script's output says. Hidden entries are
    never served, and what a served link leads to is checked wherever it lies."""
    web = tmp_path / "web"

    def theirs(path, mode=None):
        os.lchown(path, OTHER_UID, OTHER_UID)
        if mode is not None:
            path.chmod(mode)

    def hidden(folder, name, text="hidden-evil"):
        (web / folder).mkdir(exist_ok=True)
        (web / folder / name).write_text(text)
        return web / folder / name

    def place(kind):
        if web.exists():
            shutil.rmtree(web)
        (web / "js").mkdir(parents=True)
        (web / "index.html").write_text("own page")
        (web / "js" / "app.js").write_text("own script")
        web.chmod(0o755)
        (web / "js").chmod(0o755)
        (web / "js" / "app.js").chmod(0o644)
        if kind == "their folder":
            theirs(web / "js")
        elif kind == "their file":
            theirs(web / "js" / "app.js")
        elif kind == "their link":
            os.symlink("app.js", web / "js" / "lib.js")
            theirs(web / "js" / "lib.js")
        elif kind == "a file every user may write":
            (web / "js" / "app.js").chmod(0o666)
        elif kind == "a file its group may write":
            (web / "js" / "app.js").chmod(0o664)
        elif kind == "a folder others may write":
            (web / "js").chmod(0o777)
        elif kind == "a folder others may write holding their file":
            (web / "js").chmod(0o777)
            theirs(web / "js" / "app.js")
        elif kind == "their hidden folder":
            (web / ".cache").mkdir()
            theirs(web / ".cache")
        elif kind == "a link into their hidden folder":
            evil = hidden(".h", "evil.js")
            theirs(evil, 0o666)
            theirs(web / ".h", 0o777)
            (web / "x.js").symlink_to(".h/evil.js")
        elif kind == "the page a link into their hidden folder":
            theirs(hidden(".cache", "index.html", "their page"))
            theirs(web / ".cache")
            (web / "index.html").unlink()
            (web / "index.html").symlink_to(".cache/index.html")
        elif kind == "a link to a file every user may write in our hidden folder":
            hidden(".h", "evil.js").chmod(0o666)
            (web / ".h").chmod(0o700)
            os.symlink("../.h/evil.js", web / "js" / "x.js")

    cases = [
        ("their folder", web_refusal(web, "js"), None),
        # What was made private before the refusal is said too.
        ("a folder others may write holding their file",
         [tightened(web / "js", 0o777, 0o700), web_refusal(web, "js/app.js")], None),
        ("their file", web_refusal(web, "js/app.js"), None),
        ("their link", web_refusal(web, "js/lib.js"), None),
        ("a file every user may write", writable_by_all(web, "js/app.js"), None),
        ("a link into their hidden folder", web_refusal(web, ".h"), None),
        ("the page a link into their hidden folder", web_refusal(web, ".cache"), None),
        ("a link to a file every user may write in our hidden folder",
         writable_by_all(web, ".h/evil.js"), None),
        ("a file its group may write", None, [tightened(web / "js" / "app.js", 0o664, 0o600)]),
        ("a folder others may write", None, [tightened(web / "js", 0o777, 0o700)]),
        ("their hidden folder", None, []),
    ]
    for kind, refusal, tightened_lines in cases:
        place(kind)
        strategy = Strategy(tmp_path, lum_user, free_port())
        try:
            if refusal is not None:
                said = refusal if isinstance(refusal, list) else [refusal]
                assert strategy.lines[-2 - len(said):] == [*said, WEB_ROOT_ERROR_LINE, "READY"], kind
                assert refused(strategy.port), kind
            else:
                assert notes(strategy) == tightened_lines, kind
                assert get(strategy.port, "/web/js/app.js")[2] == b"own script", kind
                assert get(strategy.port, "/")[2] == b"own page", kind
                for entry in (web / "js", web / "js" / "app.js"):
                    assert entry.stat().st_mode & 0o022 == 0, (kind, entry)
        finally:
            strategy.end()


def test_a_large_file_swapped_after_start_serves_only_its_own_bytes(live, web_root, tmp_path):
    """Its later chunks come from the file opened and checked at start."""
    original = (web_root / "big.bin").read_bytes()
    outside = tmp_path / "outside.bin"
    outside.write_bytes(b"X" * (BIG + 100))
    (web_root / "big.bin").unlink()
    (web_root / "big.bin").symlink_to(outside)
    status, _, body = get(live.port, "/web/big.bin")
    assert status == 200
    assert body[10 * 1024 * 1024:] == original[10 * 1024 * 1024:]  # the tail: not "XX"
    assert body == original


class Page:
    """A page that records every snapshot (the other messages apart) and answers each message,
    as ours does."""

    def __init__(self, strategy):
        self.messages = []
        self.others = []
        self.arrived = []
        self.thread = threading.Thread(target=self._read, args=(strategy,), daemon=True)
        self.thread.start()

    def _read(self, strategy):
        try:
            with strategy.page(compression="deflate") as connection:
                for text in connection:
                    self._take(json.loads(text))
                    connection.send('{"aid":"peek_message"}')
        except Exception:  # noqa: BLE001 - closed by the server
            pass

    def _take(self, message):
        if message.get("aid") == "rtn_data":
            self.messages.append(message)
            self.arrived.append(time.monotonic())
        else:
            self.others.append(message)

    def wait_for(self, count, timeout=10):
        deadline = time.monotonic() + timeout
        while len(self.messages) < count and time.monotonic() < deadline:
            time.sleep(0.01)
        return len(self.messages) >= count


def current_dt(message):
    return message["data"][0]["_lumora_backtest"]["current_dt"]


def test_a_backtest_broadcasts_its_steps_and_flushes_the_report(tmp_path, lum_user, web_root):
    strategy = Strategy(tmp_path, lum_user, free_port(), mode="backtest", root=web_root)
    try:
        page = Page(strategy)
        assert page.wait_for(1)
        first = page.messages[0]["data"][0]
        assert first["action"]["mode"] == "backtest"
        assert first["_lumora_backtest"]["start_dt"] > 0

        # One step: one broadcast soon after.
        sent = time.monotonic()
        strategy.command("step 1")
        assert page.wait_for(2)
        assert page.arrived[1] - sent < 3.0
        time.sleep(0.2)
        assert len(page.messages) == 2

        # Many steps at once: only the newest snapshots reach the page.
        strategy.command("step 300")
        time.sleep(0.3)
        received = len(page.messages)
        assert received - 2 < 300 / 10
        times = [current_dt(m) for m in page.messages]
        assert times == sorted(times)

        strategy.command("run", timeout=120)
        assert strategy.lines.count(END_LINE) == 1
        final = page.messages[-1]["data"][0]
        account = final["trade"][final["action"]["account_key"]]["accounts"]["CNY"]
        assert list(account)[-1] == "_lumora_stat"
        assert current_dt(page.messages[-1]) == first["_lumora_backtest"]["end_dt"] or \
            current_dt(page.messages[-1]) >= times[-1]

        # A page that comes late gets the final snapshot, then the curve up to it.
        late = Page(strategy)
        assert late.wait_for(1)
        deadline = time.monotonic() + 10
        while not late.others and time.monotonic() < deadline:
            time.sleep(0.01)
        assert [m["aid"] for m in late.others] == ["lumora_equity"]
        curve = late.others[0]["data"]
        assert len(curve) >= len(times) // 2
        assert [t for t, _ in curve] == sorted({t for t, _ in curve})
        assert curve[-1][0] == current_dt(late.messages[0])

        # The page stays until Ctrl+C.
        strategy.process.stdin.close()
        time.sleep(0.5)
        assert strategy.process.poll() is None
        strategy.process.send_signal(signal.SIGINT)
        assert strategy.process.wait(timeout=20) == 0
        assert END_LINE not in strategy.rest()
    finally:
        strategy.end()


def epoch_nanos(china_text):
    """"2021-01-04 09:01:02.500000" (China time) as epoch nanoseconds."""
    day, clock = china_text.split()
    return round(dt.datetime.fromisoformat(f"{day}T{clock}+08:00").timestamp() * 1e9)


def test_the_page_catches_up_with_a_paused_backtest(tmp_path, lum_user, web_root):
    # Steps far quicker than the snapshot pace leave the last ones unbuilt; once
    # the script pauses, the page must still come to show where it stopped.
    strategy = Strategy(tmp_path, lum_user, free_port(), mode="backtest", root=web_root)
    try:
        page = Page(strategy)
        assert page.wait_for(1)
        for steps in (40, 120, 7):
            strategy.command(f"step {steps}")
            strategy.command("clock")
            clock = epoch_nanos(strategy.lines[-2].removeprefix("CLOCK "))
            # Generous: a page that lags waits for the next step, which never comes.
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and current_dt(page.messages[-1]) != clock:
                time.sleep(0.005)
            assert current_dt(page.messages[-1]) == clock, steps
    finally:
        strategy.end()


EARLY_END = r"""
import datetime as dt
import sys

import lumora2

auth, port, how = sys.argv[1:4]
api = lumora2.LumApi(auth=auth, web_gui=port, disable_print=True, backtest=lumora2.LumBacktest(
    dt.date(2021, 11, 1), dt.date(2021, 11, 5)))
api.get_quote("DCE.m2201")
for _ in range(5):
    api.wait_update()
print("STEPPED", flush=True)
if how == "raise":
    raise ValueError("the script's own error")
if how == "close":
    api.close()
if how == "release":
    del api
    print("RELEASED", flush=True)
"""


@pytest.mark.parametrize("how", ["raise", "close", "end", "release"])
def test_a_backtest_that_ends_early_says_that_its_page_waits_for_ctrl_c(
        start_python, lum_user, web_root, how):
    # The script's own error, close(), the script ending before the window's end, or the
    # LumApi released mid-script: the page stays until Ctrl+C, and the script says so.
    script = start_python(EARLY_END, lum_user, str(free_port()), how,
                          LUMORA2_WEB_PATH=str(web_root))
    script.wait_line("STEPPED", timeout=60)
    script.wait_line(END_LINE, timeout=30)
    time.sleep(0.5)
    assert script.process.poll() is None  # it waits
    script.process.send_signal(signal.SIGINT)
    code, lines, stderr = script.finish(timeout=20)
    assert code == (1 if how == "raise" else 0), stderr
    assert lines.count(END_LINE) == 1
    if how == "raise":
        assert "ValueError: the script's own error" in stderr
    if how == "release":  # the script goes on after the Ctrl+C
        assert lines.index(END_LINE) < lines.index("RELEASED")


def test_a_backtest_whose_page_could_not_listen_ends_without_waiting(start_python, lum_user,
                                                                      web_root):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        script = start_python(EARLY_END, lum_user, str(taken.getsockname()[1]), "end",
                              LUMORA2_WEB_PATH=str(web_root))
        code, lines, stderr = script.finish(timeout=30)
    assert code == 0, stderr
    assert ERROR_LINE in lines and END_LINE not in lines


# The moving-average strategy on DCE.m2201 over the window given, at full speed once the test
# says "go": its report's day lines and every step's balance tell what the curve must hold.
CURVE_STRATEGY = r"""
import datetime as dt
import json
import sys

import numpy as np

import lumora2

auth, address, start, end = sys.argv[1:5]
SYMBOL = "DCE.m2201"
api = lumora2.LumApi(auth=auth, web_gui=address, backtest=lumora2.LumBacktest(
    dt.date.fromisoformat(start), dt.date.fromisoformat(end)))
quote = api.get_quote(SYMBOL)
klines = api.get_kline_serial(SYMBOL, 60, 30)
position = api.get_position(SYMBOL)
account = api.get_account()
print("READY", flush=True)
sys.stdin.readline()
balances = []
try:
    while True:
        api.wait_update()
        balances.append(account.balance)
        if not api.is_changing(klines.iloc[-1], "datetime"):
            continue
        close = klines["close"].to_numpy()[-21:-1]
        if np.isnan(close).any():
            continue
        short, long = close[-5:].mean(), close.mean()
        if short > long and position.pos <= 0:
            if position.pos_short > 0:
                api.insert_order(SYMBOL, "BUY", "CLOSE", position.pos_short, quote.ask_price1)
            api.insert_order(SYMBOL, "BUY", "OPEN", 1, quote.ask_price1)
        elif short < long and position.pos >= 0:
            if position.pos_long > 0:
                api.insert_order(SYMBOL, "SELL", "CLOSE", position.pos_long, quote.bid_price1)
            api.insert_order(SYMBOL, "SELL", "OPEN", 1, quote.bid_price1)
except lumora2.BacktestFinished:
    print("BALANCES " + json.dumps(balances), flush=True)
"""


class CurvePage(Page):
    """A page that follows the balance curve as ours does: each "lumora_equity" message
    replaces the curve from its "from" on; every message is answered."""

    def __init__(self, strategy):
        self.curve = []
        super().__init__(strategy)

    @property
    def snapshots(self):
        return len(self.messages)

    def _take(self, message):
        if message.get("aid") == "lumora_equity":
            self.curve = (self.curve[:message.get("from", 0)] +
                          [tuple(point) for point in message["data"]])
        else:
            super()._take(message)

    def settled(self, timeout=10):
        """The curve once no message came for a while."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            now = (self.snapshots, list(self.curve))
            if now == last and self.snapshots > 0:
                return now[1]
            last = now
            time.sleep(0.5)
        return list(self.curve)


def day_lines(lines):
    """The balances of the report's day lines, in order."""
    return [float(line.split("账户权益: ")[1].split(",")[0]) for line in lines
            if line.startswith(" INFO - 日期: ")]


@pytest.mark.parametrize("start, end", [("2021-11-01", "2021-11-05"),  # about 1,900 steps
                                        ("2021-10-08", "2021-11-19")])  # thinned: 4 times that
def test_the_balance_curve_has_every_steps_balance_for_a_page_open_during_the_run_and_a_late_one(
        tmp_path, lum_user, web_root, start, end):
    strategy = Strategy(tmp_path, lum_user, free_port(), mode=[start, end], root=web_root,
                        code=CURVE_STRATEGY)
    try:
        watching = CurvePage(strategy)
        deadline = time.monotonic() + 10
        while watching.snapshots == 0 and time.monotonic() < deadline:
            time.sleep(0.01)
        strategy.process.stdin.write("go\n")
        strategy.process.stdin.flush()
        balances = json.loads(strategy.expect("BALANCES ", timeout=180)[len("BALANCES "):])
        days = day_lines(strategy.lines)
        late = CurvePage(strategy)
        seen, opened_late = watching.settled(), late.settled()
    finally:
        strategy.end()

    # One point per step by the backtest's clock: steps of one instant share it.
    assert len(days) >= 5 and len(balances) > 1500
    shown = [balance for _, balance in opened_late]
    if len(balances) < 4096:
        assert len(opened_late) > 0.9 * len(balances), (len(opened_late), len(balances))
    else:  # thinned, bounded
        assert 4096 / 2 <= len(opened_late) <= 4096 + 8, len(opened_late)
    assert set(shown) <= set(balances)
    assert shown[0] == 10_000_000.0 and shown[-1] == balances[-1]
    times = [t for t, _ in opened_late]
    assert times == sorted(set(times))
    # The report's highest and lowest day lines are on it, so its drawdown can be read there.
    assert max(days) in shown and min(days) in shown
    peaks = list(itertools.accumulate([10_000_000.0] + days, max))[1:]
    trough = max(range(len(days)), key=lambda i: (peaks[i] - days[i]) / peaks[i])
    assert peaks[trough] in shown and days[trough] in shown
    # The page that watched ends with the very same curve.
    assert seen == opened_late


def test_long_page_messages_and_a_flood_of_pages_leave_memory_as_it_was(live):
    """12 pages each sending one 16 MB message, all of them halfway through their message at
    once; at most 64 pages at once, one more is refused with a reason. A server holding whole
    messages peaks at 12 x 16 MB, even when it gives them back at once."""
    pages = 12
    big = "x" * (16 * 1024 * 1024 - 64)
    halfway = threading.Barrier(pages, timeout=60)

    def message():
        # In fragments: every page has sent all but its last byte before any finishes.
        yield big[:-1]
        halfway.wait()
        yield big[-1:]

    def rss():
        """(resident, peak since the last call) in bytes."""
        live.command("rss")
        words = next(line for line in reversed(live.lines) if line.startswith("RSS")).split()
        return int(words[1]) * 1024, int(words[2]) * 1024

    def page_sends_big(results):
        deadline = time.monotonic() + 10
        while True:
            try:
                with live.page(compression=None, max_size=None,
                               open_timeout=30, close_timeout=60) as page:
                    page.send(message())
                results.append("sent")  # the close handshake follows the message
                return
            except InvalidStatus:  # pages just closed may not have ended yet
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
            except Exception as e:  # noqa: BLE001 - reported by the assertion
                results.append(repr(e))
                return

    live.command("step 2")
    before, _ = rss()
    with contextlib.ExitStack() as held:
        for _ in range(64):
            held.enter_context(live.page(compression=None))
        with pytest.raises(InvalidStatus) as refused_page:
            live.page(compression=None)
        assert refused_page.value.response.status_code == 503
        assert "64" in refused_page.value.response.body.decode("utf-8")
    results = []
    threads = [threading.Thread(target=page_sends_big, args=(results,)) for _ in range(pages)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == ["sent"] * pages
    live.command("step 2")
    after, peak = rss()
    assert after - before < 100 * 1024 * 1024
    assert peak - before < 100 * 1024 * 1024
