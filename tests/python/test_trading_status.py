"""get_trading_status: the simulated service by default, and a local websockets server."""

import json
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

import lumora2
from china_time import china_ns
from status_service import (RawStatusService, ServiceProcess, StatusService, UnreadFlood, accepted,
                            close_frame, rtn_data, server_frame)


@pytest.fixture
def make_api(quick_steps, lum_user):
    made = []

    def make(**kwargs):
        api = lumora2.LumApi(auth=lum_user, disable_print=True, **kwargs)
        made.append(api)
        return api

    yield make
    for api in made:
        api.close()


@pytest.fixture
def service(monkeypatch):
    """A service that reports CONTINOUS for every symbol subscribed."""
    s = StatusService(lambda symbols: [rtn_data({sym: "CONTINOUS" for sym in symbols})])
    monkeypatch.setenv("LUMORA2_TRADING_STATUS_URL", s.url)
    yield s
    s.close()


def cont_symbol(api, product="cu"):
    return api.query_cont_quotes(exchange_id="SHFE", product_id=product)[0]


def all_peeked(service):
    """Waits until the client has asked for the next message after each one sent."""
    deadline = time.monotonic() + 10
    while service.peeks() < service.sent:
        assert time.monotonic() < deadline, "the client never asked for the next message"
        time.sleep(0.005)
    return service.peeks() == service.sent


def deliver(api, service, text):
    """Sends one text and runs a step once the client has taken it."""
    service.send(text)
    assert all_peeked(service)
    api.wait_update()


def test_default_service_reports_a_live_contract_as_continous(make_api, monkeypatch):
    monkeypatch.delenv("LUMORA2_TRADING_STATUS_URL", raising=False)
    api = make_api()
    symbol = cont_symbol(api)
    status = api.get_trading_status(symbol)
    assert isinstance(status, lumora2.TradingStatus)
    assert (status.symbol, status.trade_status) == (symbol, "CONTINOUS")
    assert api.get_trading_status(symbol) is status
    api.wait_update()
    assert status.trade_status == "CONTINOUS"


def test_handshake_subscriptions_and_peeks(make_api, service):
    api = make_api()
    cu, au = cont_symbol(api, "cu"), cont_symbol(api, "au")
    first = api.get_trading_status(cu)
    assert api.get_trading_status(cu) is first
    api.get_trading_status(au)
    assert service.path == "/status"
    token = service.headers["Authorization"]
    assert token.startswith("Bearer ") and len(token) > len("Bearer ")
    assert service.headers["Agent"] == "lumora2"
    # One request per new symbol, each with the whole list in byte order.
    assert [r["ins_list"] for r in service.requests("subscribe_trading_status")] == [
        cu, ",".join(sorted([cu, au]))]
    raw = [t for t in service.received if "subscribe" in t]
    assert raw[0] == '{"aid":"subscribe_trading_status", "ins_list":"%s"}' % cu
    deliver(api, service, rtn_data({cu: "NOTRADING"}))
    assert first.trade_status == "NOTRADING"


def test_received_texts_are_mapped(make_api, service):
    api = make_api()
    quoted = cont_symbol(api, "cu")
    api.get_quote(quoted)
    for _ in range(3):
        api.wait_update()  # the quote's node has been through two steps
    status = api.get_trading_status(quoted)
    cases = [
        ({quoted: "AUCTIONORDERING"}, status, "AUCTIONORDERING"),
        ({quoted: "CONTINUOUS"}, status, "NOTRADING"),
        ({quoted: "CONTINOUS"}, status, "CONTINOUS"),
        ({quoted: "continous"}, status, "NOTRADING"),
        ({quoted: "BEFORETRADING"}, status, "AUCTIONORDERING"),
        ({quoted: ""}, status, "NOTRADING"),
    ]
    for statuses, record, expected in cases:
        deliver(api, service, rtn_data(statuses))
        assert record.trade_status == expected, statuses


def test_malformed_messages_are_logged_and_skipped(make_api, service):
    api = make_api(debug="status.log")
    symbol = cont_symbol(api)
    status = api.get_trading_status(symbol)
    bad = [
        "not json",
        "[1, 2]",
        '{"data": {"trading_status": {"%s": {"trade_status": "NOTRADING"}}}}' % symbol,
        '{"data": [1]}',
        '{"data": [{"trading_status": [1]}]}',
        '{"data": [{"trading_status": {"%s": "NOTRADING"}}]}' % symbol,
        '{"data": [{"trading_status": {"%s": {"trade_status": 3}}}]}' % symbol,
        rtn_data({"SHFE.unknown": "NOTRADING"}),
    ]
    for text in bad:
        deliver(api, service, text)
        assert status.trade_status == "CONTINOUS", text
    deliver(api, service, rtn_data({symbol: "AUCTIONORDERING"}))
    assert status.trade_status == "AUCTIONORDERING"
    api.close()  # flushes the log
    log = (Path("lumora2") / "logs" / "status.log").read_text(encoding="utf-8")
    assert log.count("交易状态消息格式错误") == len(bad) - 1  # an unknown symbol is no fault


def closed_port():
    """A port on 127.0.0.1 that nothing listens on."""
    import socket

    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]  # released again on leaving


def test_unreachable_service_fails_with_a_clear_error(make_api, monkeypatch):
    url = "ws://127.0.0.1:%d/status" % closed_port()
    monkeypatch.setenv("LUMORA2_TRADING_STATUS_URL", url)
    api = make_api()
    symbol = cont_symbol(api)
    with pytest.raises(RuntimeError) as failed:
        api.get_trading_status(symbol)
    assert str(failed.value) == f"交易状态服务 {url} 连接失败 (Connection refused), " \
        "请检查网络是否正常或 LUMORA2_TRADING_STATUS_URL 设置是否正确."
    assert api.wait_update()  # the script goes on
    # A later call tries again.
    service = StatusService(lambda symbols: [rtn_data({sym: "NOTRADING" for sym in symbols})])
    try:
        monkeypatch.setenv("LUMORA2_TRADING_STATUS_URL", service.url)
        assert api.get_trading_status(symbol).trade_status == "NOTRADING"
    finally:
        service.close()


def test_plain_websocket_to_another_host_is_refused(make_api, monkeypatch):
    monkeypatch.setenv("LUMORA2_TRADING_STATUS_URL", "ws://192.0.2.1/status")
    api = make_api()
    with pytest.raises(RuntimeError):
        api.get_trading_status(cont_symbol(api))


def test_a_deeply_nested_message_is_refused_and_the_next_one_applied(make_api, service):
    api = make_api(debug="deep.log")
    symbol = cont_symbol(api)
    status = api.get_trading_status(symbol)
    deliver(api, service, "[" * 300000 + "]" * 300000)
    assert status.trade_status == "CONTINOUS"
    deliver(api, service, rtn_data({symbol: "NOTRADING"}))
    assert status.trade_status == "NOTRADING"
    api.close()
    log = (Path("lumora2") / "logs" / "deep.log").read_text(encoding="utf-8")
    assert log.count("交易状态消息格式错误") == 1


def test_every_json_text_is_parsed_through_the_depth_guarded_entry():
    """A text from outside parsed by another way could nest deep enough to end the process."""
    import re

    root = Path(__file__).resolve().parents[2]
    guarded = root / "base" / "struct_codec.cc"
    calls = re.compile(r"\bParse\s*<|\.Parse\s*\(|ParseInsitu|ParseStream")
    found = []
    for folder in ("base", "corvlib", "src"):
        for path in (root / folder).rglob("*"):
            if path.suffix in (".cc", ".h") and path != guarded:
                text = path.read_text(encoding="utf-8")
                found += [f"{path.relative_to(root)}: {m.group()}" for m in calls.finditer(text)]
    assert found == []
    assert calls.search(guarded.read_text(encoding="utf-8"))


def test_a_closed_connection_is_logged_and_the_next_call_connects_again(make_api, service):
    api = make_api(debug="closed.log")
    cu, au = cont_symbol(api, "cu"), cont_symbol(api, "au")
    status = api.get_trading_status(cu)
    service.drop()
    time.sleep(0.5)  # the client sees the close meanwhile
    # A new symbol is answered at once over a new connection that asks for both.
    start = time.monotonic()
    assert api.get_trading_status(au).trade_status == "CONTINOUS"
    assert time.monotonic() - start < 10
    assert service.connected == 2
    assert service.requests("subscribe_trading_status")[-1]["ins_list"] == ",".join(
        sorted([cu, au]))
    deliver(api, service, rtn_data({cu: "NOTRADING"}))
    assert status.trade_status == "NOTRADING"
    api.close()  # flushes the log
    log = (Path("lumora2") / "logs" / "closed.log").read_text(encoding="utf-8")
    assert log.count("交易状态服务连接已关闭") == 1


def test_a_symbol_asked_again_after_a_reconnect_is_sent_on_the_new_connection(make_api, service):
    api = make_api()
    cu = cont_symbol(api, "cu")
    status = api.get_trading_status(cu)
    service.drop()
    time.sleep(0.5)  # the client sees the close meanwhile
    # Only a symbol already held: the new connection must still be told of it.
    assert api.get_trading_status(cu) is status
    deadline = time.monotonic() + 10
    while len(service.requests("subscribe_trading_status")) < 2:
        assert time.monotonic() < deadline, "the held symbol was not sent again"
        time.sleep(0.01)
    assert service.connected == 2
    assert service.requests("subscribe_trading_status")[-1]["ins_list"] == cu
    deliver(api, service, rtn_data({cu: "NOTRADING"}))
    assert status.trade_status == "NOTRADING"


def raw_frame(opcode, payload, masked=False, length=None):
    """One final frame as bytes, written past the server's own checks."""
    length = len(payload) if length is None else length
    head = bytes([0x80 | opcode])
    mask_bit = 0x80 if masked else 0
    if length < 126:
        head += bytes([mask_bit | length])
    else:
        head += bytes([mask_bit | 127]) + length.to_bytes(8, "big")
    if masked:
        key = b"\x01\x02\x03\x04"
        payload = key + bytes(b ^ key[i % 4] for i, b in enumerate(payload))
    return head + payload


def write_raw(data):
    return lambda connection: connection.socket.sendall(data)


def reset(connection):
    import socket
    import struct

    # Linger 0: close sends a TCP reset instead of a FIN.
    connection.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.socket.close()


@pytest.mark.parametrize("answer, cause", [
    (write_raw(raw_frame(0x1, b"\xff\xfe")), "The WebSocket frame payload was not valid utf8"),
    (write_raw(raw_frame(0x1, b"{}", masked=True)), "The WebSocket frame was masked"),
    (write_raw(raw_frame(0x1, b"", length=16 * 1024 * 1024 + 1)),
     "The WebSocket message exceeded the locally configured limit"),
    (reset, "Connection reset by peer"),
    (lambda connection: connection.close(), "服务关闭了连接, 关闭代码 1000"),
], ids=["invalid-utf8", "masked-frame", "over-16MB", "tcp-reset", "closed"])
def test_a_connection_ended_before_the_first_status_raises_at_once(make_api, monkeypatch,
                                                                  answer, cause):
    first_call_raises_at_once(make_api, monkeypatch, StatusService(lambda symbols: [answer]),
                              cause)


def first_call_raises_at_once(make_api, monkeypatch, service, cause):
    """The first get_trading_status raises at once, naming the service, the symbol and the
    cause, instead of waiting out the time-out."""
    try:
        monkeypatch.setenv("LUMORA2_TRADING_STATUS_URL", service.url)
        api = make_api()
        symbol = cont_symbol(api)
        start = time.monotonic()
        with pytest.raises(RuntimeError) as ended:
            api.get_trading_status(symbol)
        assert time.monotonic() - start < 10  # the time-out is 60 s
        text = str(ended.value)
        assert service.url in text and symbol in text, text
        assert cause in text, text
        assert "接收数据超时" not in text
    finally:
        service.close()


GOING_AWAY = "服务关闭了连接, 关闭代码 1001 going away"


# The service keeps TCP open after each answer unless it ends by closing it (None).
@pytest.mark.parametrize("answer, cause", [
    ([close_frame(1000)], "服务关闭了连接, 关闭代码 1000"),
    ([close_frame(1001, b"going away")], GOING_AWAY),
    ([close_frame(1000, b"maintenance"), 0.3, None], "服务关闭了连接, 关闭代码 1000 maintenance"),
    ([close_frame(1001, b"going away"), None], GOING_AWAY),
    ([close_frame(1000, b"\xff\xfe")], "The WebSocket close frame payload was not valid utf8"),
    ([close_frame(0)], "The WebSocket close frame reason code was invalid"),
    # The service's words are escaped as the debug log escapes them: no terminal escapes.
    ([close_frame(4003, b"\x1b[31mred\r\nline2.")],
     "服务关闭了连接, 关闭代码 4003 \\u001B[31mred\\r\\nline2."),
    # C1 controls (a CSI), DEL and direction overrides too.
    ([close_frame(4003, "a\u009b2J\u202eevil\x7f".encode())],
     "服务关闭了连接, 关闭代码 4003 a\\u009B2J\\u202Eevil\\u007F"),
    ([server_frame(0x8, b"\x03")], "The WebSocket close frame payload size was invalid"),
    ([b"garbage bytes"], "The WebSocket frame contained an illegal opcode"),
], ids=["1000", "1001-reason", "reason-then-close", "then-close-at-once", "reason-not-utf8",
        "code-0", "control-characters", "c1-del-bidi", "one-byte", "garbage"])
def test_a_close_frame_before_the_first_status_raises_at_once_with_tcp_held_open(
        make_api, monkeypatch, answer, cause):
    first_call_raises_at_once(make_api, monkeypatch,
                              RawStatusService(lambda symbols, index: answer), cause)


def test_a_close_frame_after_the_first_status_reconnects_and_is_logged(make_api, monkeypatch):
    # The first connection says CONTINOUS, the next one NOTRADING.
    status_of = ["CONTINOUS", "NOTRADING"]
    service = RawStatusService(lambda symbols, index: [server_frame(0x1, rtn_data(
        {sym: status_of[min(index, 1)] for sym in symbols}).encode())])
    try:
        monkeypatch.setenv("LUMORA2_TRADING_STATUS_URL", service.url)
        api = make_api(debug="close_frame.log")
        symbol = cont_symbol(api)
        status = api.get_trading_status(symbol)
        assert status.trade_status == "CONTINOUS"
        service.send(close_frame(1001, b"going away"))  # and TCP stays open
        deadline = time.monotonic() + 5
        while status.trade_status != "NOTRADING":
            assert time.monotonic() < deadline, "no new connection after the close frame"
            assert api.get_trading_status(symbol) is status
            api.wait_update(deadline=time.time() + 0.05)
        assert [index for index, _ in service.subscriptions] == [0, 1]
        api.close()  # flushes the log
    finally:
        service.close()
    log = (Path("lumora2") / "logs" / "close_frame.log").read_text(encoding="utf-8")
    assert log.count("交易状态服务连接已关闭") == 1
    assert GOING_AWAY in log


@pytest.mark.parametrize("symbol, message", [
    ("", "合约代码不能为空"),
    ("SHFE.cu2701,DCE.m2705", "合约代码 SHFE.cu2701,DCE.m2705 错误, 每次只能查询一个合约"),
    # Never reported by any service: a script would wait for it forever.
    ("DCE.nosuch", "合约代码 DCE.nosuch 不存在, 请检查合约代码是否填写正确."),
    ("nosuch", "合约代码 nosuch 不存在, 请检查合约代码是否填写正确."),
])
def test_an_empty_or_unknown_symbol_or_a_list_is_refused_at_once(make_api, service, symbol, message):
    api = make_api()
    start = time.monotonic()
    with pytest.raises(RuntimeError, match=message):
        api.get_trading_status(symbol)
    assert time.monotonic() - start < 10  # the time-out is 60 s
    assert service.requests("subscribe_trading_status") == []
    assert api.get_trading_status(cont_symbol(api)).trade_status == "CONTINOUS"


def test_errors_about_the_service_url_mask_its_user_information(make_api, monkeypatch):
    api = make_api()
    symbol = cont_symbol(api)
    for url in ["ws://user:tok123@127.0.0.1:1/status", "ws://user:tok123@192.0.2.1/status",
                "http://user:tok123@127.0.0.1/status"]:
        monkeypatch.setenv("LUMORA2_TRADING_STATUS_URL", url)
        with pytest.raises(RuntimeError) as failed:
            api.get_trading_status(symbol)
        assert "tok123" not in str(failed.value) and "user" not in str(failed.value), url
        assert "***@" in str(failed.value), url


SECRETS = "?access_token=abc@S3tail&x=1#access_token=S4frag"
MASKED = "?access_token=***&x=***#***"


def test_query_values_and_the_fragment_are_masked_and_the_fragment_never_sent(make_api,
                                                                              monkeypatch):
    service = StatusService(lambda symbols: [rtn_data({sym: "CONTINOUS" for sym in symbols})])
    try:
        api = make_api(debug="masked.log")
        symbol = cont_symbol(api)
        # Refused: the text shows the address masked.
        url = "ws://127.0.0.1:%d/status" % closed_port()
        monkeypatch.setenv("LUMORA2_TRADING_STATUS_URL", url + SECRETS)
        with pytest.raises(RuntimeError) as failed:
            api.get_trading_status(symbol)
        # Connected: the request line holds the query as given, never the fragment.
        monkeypatch.setenv("LUMORA2_TRADING_STATUS_URL", service.url + SECRETS)
        assert api.get_trading_status(symbol).trade_status == "CONTINOUS"
        service.drop()  # the debug log names the service
        time.sleep(0.5)
        api.close()
    finally:
        service.close()
    log = (Path("lumora2") / "logs" / "masked.log").read_text(encoding="utf-8")
    seen = {"text": str(failed.value).split(" 连接失败")[0],
            "request line": service.path,
            "log names the service": service.url + MASKED in log,
            "secrets in the log": [s for s in ("abc", "S3tail", "S4frag") if s in log]}
    assert seen == {"text": f"交易状态服务 {url}{MASKED}",
                    "request line": "/status?access_token=abc@S3tail&x=1",
                    "log names the service": True,
                    "secrets in the log": []}


class Answering:
    """A server on 127.0.0.1 that answers every connection with the same bytes, whatever the
    client sends, and then holds it open until the client goes away."""

    def __init__(self, answer):
        import socket

        self.answer = answer
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.port = self._listener.getsockname()[1]
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        for connection in accepted(self._listener, self._stop):
            with connection:
                connection.sendall(self.answer)
                connection.settimeout(0.2)
                while not self._stop.is_set():
                    try:
                        if not connection.recv(4096):
                            break
                    except TimeoutError:
                        continue
                    except OSError:
                        break

    def close(self):
        self._stop.set()
        self._thread.join()
        self._listener.close()


@pytest.mark.parametrize("scheme, answer, causes", [
    ("ws", b"HTTP/1.1 301 Moved Permanently\r\nLocation: https://x/\r\nContent-Length: 0\r\n\r\n",
     ["handshake was declined", "(HTTP 301 Moved Permanently)"]),
    ("ws", b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
     ["handshake was declined", "(HTTP 200 OK)"]),
    ("wss", b"HTTP/1.1 400 Bad Request\r\n\r\n", ["wrong version number"]),
], ids=["redirect", "web-page", "no-tls"])
def test_a_failed_connection_names_its_cause(make_api, monkeypatch, scheme, answer, causes):
    server = Answering(answer)
    try:
        url = "%s://127.0.0.1:%d/status" % (scheme, server.port)
        monkeypatch.setenv("LUMORA2_TRADING_STATUS_URL", url)
        api = make_api()
        with pytest.raises(RuntimeError) as failed:
            api.get_trading_status(cont_symbol(api))
    finally:
        server.close()
    text = str(failed.value)
    assert text.startswith(f"交易状态服务 {url} 连接失败 ("), text
    for cause in causes:
        assert cause in text, text


# One process per instant (the mocked clock is process-wide), every symbol asked at it.
STATUS_AT = """
import json, sys, lumora2
auth, when, symbols = sys.argv[1], int(sys.argv[2]), sys.argv[3].split()
api = lumora2.LumApi(auth=auth, _mock_date_time=when, disable_print=True)
got = {}
for symbol in symbols:
    try:
        got[symbol] = api.get_trading_status(symbol).trade_status
    except RuntimeError as refused:
        got[symbol] = str(refused)
print(json.dumps(got))
api.close()
"""

A, C, N = "AUCTIONORDERING", "CONTINOUS", "NOTRADING"
# Tuesday 2021-12-14. The commodity exchanges hold their call auction before the night
# session (orders 20:55-20:59, matched until 21:00); before the day session only where no
# night session opened the trading day. CFFEX takes orders 09:25-09:29, the stock exchanges
# 09:15-09:25 (matched until 09:30). Unknown symbols are refused as get_quote refuses them.
SYMBOLS = ["SHFE.cu2202", "CZCE.MA205", "DCE.m2205", "CFFEX.IF2112", "CFFEX.T2203",
           "SSE.600000", "SZSE.000001", "SSE.510050", "DCE.nosuch", "nosuch"]
UNKNOWN = "合约代码 {} 不存在, 请检查合约代码是否填写正确."
STATUSES = [
    # time        cu MA m  IF T  600000 000001 510050
    ("08:54:30", [N, N, N, N, N, N, N, N]),
    ("08:57:00", [N, N, N, N, N, N, N, N]),
    ("09:15:00", [C, C, C, N, N, A, A, A]),
    ("09:24:59", [C, C, C, N, N, A, A, A]),
    ("09:25:00", [C, C, C, A, A, N, N, N]),
    ("09:28:59", [C, C, C, A, A, N, N, N]),
    ("09:29:00", [C, C, C, N, N, N, N, N]),
    ("09:30:00", [C, C, C, C, C, C, C, C]),
    ("20:54:59", [N, N, N, N, N, N, N, N]),
    ("20:55:00", [A, A, A, N, N, N, N, N]),
    ("20:58:59", [A, A, A, N, N, N, N, N]),
    ("20:59:00", [N, N, N, N, N, N, N, N]),
    ("21:00:00", [C, C, C, N, N, N, N, N]),
]


def test_trading_status_by_exchange_and_minute(lum_user, run_python, tmp_path):
    script = tmp_path / "status_at.py"
    script.write_text(STATUS_AT)

    def status_at(at):
        return run_python(f"import runpy, sys; sys.argv = ['x', {lum_user!r}, "
                          f"'{china_ns('2021-12-14 ' + at)}', {' '.join(SYMBOLS)!r}]; "
                          f"runpy.run_path({str(script)!r})", LUMORA2_SIM_SESSIONS="1",
                          LUMORA2_SIM_TICK_MS="20")

    with ThreadPoolExecutor(4) as pool:
        runs = list(pool.map(status_at, [at for at, _ in STATUSES]))
    for (at, statuses), run in zip(STATUSES, runs):
        assert run.returncode == 0, run.stderr
        expected = dict(zip(SYMBOLS, statuses + [UNKNOWN.format(s) for s in SYMBOLS[-2:]]))
        assert json.loads(run.stdout.strip().splitlines()[-1]) == expected, at



# Two objects mocked at two instants, then a later one on the real clock. Each asks for a symbol
# it has not asked before, so the status service reads the process clock at that moment: the
# index futures of December 2021 are in their call auction at 09:25 China time that day, and
# long expired (NOTRADING) on the real clock.
MOCKS_IN_TURN = """
import json, sys, lumora2
auth, first, second = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
older = lumora2.LumApi(auth=auth, _mock_date_time=first, disable_print=True)
newer = lumora2.LumApi(auth=auth, _mock_date_time=second, disable_print=True)
older.close()
got = {"newer, older closed": newer.get_trading_status("CFFEX.IF2112").trade_status}
newer.close()
later = lumora2.LumApi(auth=auth, disable_print=True)
got["later, unmocked"] = later.get_trading_status("CFFEX.T2203").trade_status
later.close()
print(json.dumps(got))
"""


def test_a_mock_of_the_clock_ends_with_its_own_object_only(lum_user, run_python):
    """An older object's close leaves a newer object's mock in force; the newer one's close ends
    it, so a later object runs on the real clock."""
    run = run_python(MOCKS_IN_TURN.replace(
        "sys.argv[1], int(sys.argv[2]), int(sys.argv[3])",
        f"{lum_user!r}, {china_ns('2021-12-14 20:55:30')}, {china_ns('2021-12-14 09:25:30')}"),
        LUMORA2_SIM_SESSIONS="1", LUMORA2_SIM_TICK_MS="20")
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout.strip().splitlines()[-1]) == {
        "newer, older closed": "AUCTIONORDERING", "later, unmocked": "NOTRADING"}


def repeated_status(symbol, status, size):
    """A status message of about `size` bytes that names the symbol over and over: slow to
    apply, as a message of many symbols is."""
    entry = '"%s":{"trade_status":"%s"}' % (symbol, status)
    entries = ",".join([entry] * (size // (len(entry) + 1)))
    return '{"aid":"rtn_data","data":[{"trading_status":{%s}}]}' % entries


LARGE_TEXTS = """
import sys, time
sys.path.insert(0, {tests!r})
import lumora2
from status_service import ServiceProcess
from test_trading_status import repeated_status

api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
import os
with ServiceProcess(repeated_status(symbol, "CONTINOUS", 1_000_000), "per-peek") as url:
    os.environ["LUMORA2_TRADING_STATUS_URL"] = url
    start = time.monotonic()
    status = api.get_trading_status(symbol).trade_status
    print(status, round(time.monotonic() - start, 2), flush=True)
    for _ in range(3):
        start = time.monotonic()
        api.wait_update(deadline=time.time() + 1)
        print("step", round(time.monotonic() - start, 2), flush=True)
    api.close()
"""


def test_large_texts_at_the_protocols_pace_never_hold_a_step_past_its_deadline(lum_user,
                                                                              tmp_path):
    # Every peek is answered at once with 1 MB, by a service in a process of its own: faster
    # than a step can apply them all. A step takes what was there when it began, or stops at
    # its deadline.
    import subprocess
    import sys

    script = tmp_path / "large.py"
    script.write_text(LARGE_TEXTS.format(tests=str(Path(__file__).parent)))
    try:
        done = subprocess.run([sys.executable, str(script), lum_user], cwd=tmp_path, text=True,
                              capture_output=True, timeout=90)
    except subprocess.TimeoutExpired as stuck:
        pytest.fail(f"still in a step after 90 s: {stuck.stdout.decode()}")
    lines = [line for line in done.stdout.split("\n") if line.startswith(("CONTINOUS", "step"))]
    assert lines[0].split()[0] == "CONTINOUS", (done.stdout, done.stderr)
    assert float(lines[0].split()[1]) < 10, done.stdout
    steps = [float(line.split()[1]) for line in lines if line.startswith("step")]
    assert len(steps) == 3 and max(steps) < 5, done.stdout


# Ctrl+C and close() from another thread, while connecting to a service that accepts TCP and
# never answers, and while waiting for a status that never comes. Each script signals once
# the call waits.
WAIT_ENDED_BY = """
import os, signal, sys, threading, time
sys.path.insert(0, {tests!r})
import lumora2
from status_service import RawStatusService, Unanswering
how, stage = sys.argv[2], sys.argv[3]
service = Unanswering() if stage == "connecting" else RawStatusService(lambda *_: [])

def waiting(limit):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if service.reached.is_set() if stage == "connecting" else service.subscriptions:
            return True
        time.sleep(0.01)
    return False

os.environ["LUMORA2_TRADING_STATUS_URL"] = service.url
api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
ended = {{}}

def end_the_wait():
    assert waiting(30)
    time.sleep(0.2)
    ended["at"] = time.monotonic()
    if how == "ctrl-c":
        os.kill(os.getpid(), signal.SIGINT)
    else:
        api.close()
        ended["close returned after"] = time.monotonic() - ended["at"]

threading.Thread(target=end_the_wait, daemon=True).start()
try:
    api.get_trading_status(symbol)
    print("RETURNED")
except KeyboardInterrupt:
    print("INTERRUPTED after", round(time.monotonic() - ended["at"], 2))
except RuntimeError as e:
    print("RAISED after", round(time.monotonic() - ended["at"], 2), e)
time.sleep(0.5)
print("CLOSE", round(ended.get("close returned after", 0), 2))
"""


@pytest.mark.parametrize("how", ["ctrl-c", "close"])
@pytest.mark.parametrize("stage", ["connecting", "status"])
def test_ctrl_c_or_close_from_another_thread_ends_the_wait_at_once(lum_user, tmp_path, how,
                                                                  stage):
    import subprocess
    import sys

    script = tmp_path / "ended.py"
    script.write_text(WAIT_ENDED_BY.format(tests=str(Path(__file__).parent)))
    done = subprocess.run([sys.executable, str(script), lum_user, how, stage], cwd=tmp_path,
                          text=True, capture_output=True, timeout=120)
    lines = [line for line in done.stdout.splitlines()
             if line.split()[0] in ("INTERRUPTED", "RAISED", "RETURNED", "CLOSE")]
    assert len(lines) == 2, (done.stdout, done.stderr)
    word, after = lines[0].split()[0], float(lines[0].split()[2])
    assert word == ("INTERRUPTED" if how == "ctrl-c" else "RAISED"), lines
    assert after < 2, lines
    if how == "close":
        assert "已在另一线程中关闭" in lines[0]
        assert float(lines[1].split()[1]) < 2, lines
    assert "Traceback" not in done.stderr, done.stderr


# Ctrl+C pressed while the service accepts the handshake: the connection may open in the same
# moment the call notices the press. The attempt is given up whole, so the next call connects
# again instead of taking the abandoned connection for a live one.
CTRL_C_AS_IT_OPENS = """
import os, signal, sys
sys.path.insert(0, {tests!r})
import lumora2
from status_service import RawStatusService, rtn_data, server_frame

def press_on_first(index):
    if index == 0:
        os.kill(os.getpid(), signal.SIGINT)

api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
status = server_frame(0x1, rtn_data({{symbol: "CONTINOUS"}}).encode())
service = RawStatusService(lambda symbols, index: [status], before_accept=press_on_first)
os.environ["LUMORA2_TRADING_STATUS_URL"] = service.url
try:
    api.get_trading_status(symbol)
    print("RETURNED")
except KeyboardInterrupt:
    print("INTERRUPTED")
print("STATUS", api.get_trading_status(symbol).trade_status)
"""


def test_ctrl_c_as_the_connection_opens_leaves_the_next_call_a_connection(lum_user, tmp_path):
    import subprocess
    import sys

    script = tmp_path / "opens.py"
    script.write_text(CTRL_C_AS_IT_OPENS.format(tests=str(Path(__file__).parent)))
    done = subprocess.run([sys.executable, str(script), lum_user], cwd=tmp_path, text=True,
                          capture_output=True, timeout=120)
    assert done.stdout.splitlines()[-2:] == ["INTERRUPTED", "STATUS CONTINOUS"], (
        done.stdout, done.stderr)


MEMORY_UNDER_FLOOD = """
import sys, time
sys.path.insert(0, {tests!r})
import lumora2
from status_service import ServiceProcess, rtn_data

def rss_mb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096 / 2**20

api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
import os
with ServiceProcess(rtn_data({{symbol: "CONTINOUS"}}), sys.argv[2]) as url:
    os.environ["LUMORA2_TRADING_STATUS_URL"] = url
    api.get_trading_status(symbol)
    time.sleep(1)
    before = rss_mb()
    end = time.monotonic() + float(sys.argv[3])
    while time.monotonic() < end:
        api.wait_update(deadline=time.time() + 0.2)
        time.sleep(0.2)  # a script busy elsewhere between steps
    print(round(rss_mb() - before, 1))
    api.close()
"""


@pytest.mark.parametrize("mode", ["flood", "flood-unread"])
def test_memory_stays_bounded_under_a_flooding_service(lum_user, tmp_path, mode):
    # Unbounded, the client grows by tens of MB a second here; bounded, the ring's texts are
    # small and the send queue holds one peek.
    import subprocess
    import sys

    script = tmp_path / "flood.py"
    script.write_text(MEMORY_UNDER_FLOOD.format(tests=str(Path(__file__).parent)))
    done = subprocess.run([sys.executable, str(script), lum_user, mode, "10"], cwd=tmp_path,
                          text=True, capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert float(done.stdout.split()[-1]) < 100, done.stdout


def test_a_service_that_sends_without_reading_gets_no_more_peeks_than_the_connection_holds(
        make_api, monkeypatch):
    # A peek request per text would queue without end behind the ones the service does not
    # read (and end the connection once 16 MB wait): one waits at a time instead, so the service
    # finds no more than the connection could hold when it reads again.
    with open("/proc/sys/net/ipv4/tcp_wmem") as f:
        largest_send = int(f.read().split()[2])
    service = UnreadFlood(4 * largest_send // UnreadFlood.PEEK_FRAME)
    try:
        monkeypatch.setenv("LUMORA2_TRADING_STATUS_URL", service.url)
        api = make_api()
        cu, au = cont_symbol(api, "cu"), cont_symbol(api, "au")
        status = api.get_trading_status(cu)
        deadline = time.monotonic() + 120
        while status.trade_status != "NOTRADING":
            assert time.monotonic() < deadline, "the texts after the flood never came"
            api.wait_update(deadline=time.time() + 0.2)
        service.read.set()
        # Sent behind the peek requests: the service counts them up to it.
        assert api.get_trading_status(au).trade_status == "CONTINOUS"
        assert 0 < service.peeks <= service.peek_bound, (service.peeks, service.count)
    finally:
        service.close()


def test_a_full_ring_drops_the_oldest_texts_and_the_symbol_ends_at_its_newest(make_api,
                                                                             service):
    api = make_api()
    cu = cont_symbol(api, "cu")
    cu_status = api.get_trading_status(cu)
    # No step while the service sends more than the ring holds.
    for i in range(10_001):
        service.send(rtn_data({cu: "CONTINOUS" if i % 2 else "AUCTIONORDERING"}))
    service.send(rtn_data({cu: "NOTRADING"}))
    time.sleep(1)  # the client reads them meanwhile
    deadline = time.monotonic() + 10
    while cu_status.trade_status != "NOTRADING" and time.monotonic() < deadline:
        api.wait_update(deadline=time.time() + 0.1)
    assert cu_status.trade_status == "NOTRADING"


def test_a_control_character_in_the_service_address_is_refused(make_api, monkeypatch, service):
    monkeypatch.setenv("LUMORA2_TRADING_STATUS_URL", service.url + "\r\nX-Injected: yes")
    api = make_api()
    with pytest.raises(RuntimeError) as refused:
        api.get_trading_status(cont_symbol(api))
    assert "地址中不能包含空白或控制字符" in str(refused.value)
    assert "\r" not in str(refused.value) and "\\r\\nX-Injected" in str(refused.value)
    assert service.connected == 0
