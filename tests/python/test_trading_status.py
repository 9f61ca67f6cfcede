"""get_trading_status: the simulated service by default, and a local websockets server."""

import time
from pathlib import Path

import pytest

import lumora2
from status_service import StatusService, rtn_data


@pytest.fixture
def make_api(lum_user):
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
    # The service answers for any symbol, also one the library does not know.
    quoted, unknown = cont_symbol(api, "cu"), "SHFE.xx0000"
    api.get_quote(quoted)
    for _ in range(3):
        api.wait_update()  # the quote's node has been through two steps
    status = api.get_trading_status(quoted)
    other = api.get_trading_status(unknown)
    cases = [
        ({quoted: "AUCTIONORDERING"}, status, "AUCTIONORDERING"),
        ({quoted: "CONTINUOUS"}, status, "NOTRADING"),
        ({quoted: "CONTINOUS"}, status, "CONTINOUS"),
        ({quoted: "continous"}, status, "NOTRADING"),
        ({quoted: "BEFORETRADING"}, status, "AUCTIONORDERING"),
        ({quoted: ""}, status, "NOTRADING"),
        ({unknown: "CONTINOUS"}, other, "CONTINOUS"),
        ({unknown: "BEFORETRADING"}, other, "NOTRADING"),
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


def test_unreachable_service_fails_with_a_clear_error(make_api, monkeypatch):
    import socket

    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    # Released again: nothing listens on the port.
    monkeypatch.setenv("LUMORA2_TRADING_STATUS_URL", "ws://127.0.0.1:%d/status" % port)
    api = make_api()
    symbol = cont_symbol(api)
    with pytest.raises(RuntimeError, match="交易状态服务连接失败"):
        api.get_trading_status(symbol)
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
