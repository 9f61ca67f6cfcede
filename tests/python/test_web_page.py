"""The web page in headless Chromium: against a running backtest served by the module,
and against a stand-in server for what a backtest cannot show on demand (reconnection).

A screenshot of the page at the end of the backtest is kept in build/test-artifacts/."""

import contextlib
import datetime
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
from pathlib import Path

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from web_page_stub import ACCOUNT_KEY, PageStub, equity, message, trade

REPO = Path(__file__).resolve().parents[2]
ARTIFACTS = REPO / "build" / "test-artifacts"
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


@pytest.fixture(scope="module")
def browser():
    if not (os.path.exists(CHROMIUM) and os.path.exists(CHROMEDRIVER)):
        pytest.fail("chromium and chromium-driver are not installed: run scripts/setup")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    with tempfile.TemporaryDirectory() as profile:
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-background-networking", "--user-data-dir=" + profile,
                         # A host name that leads here, as any web site's could.
                         "--host-resolver-rules=MAP lumora.test 127.0.0.1",
                         "--window-size=1280,2400"):
            options.add_argument(argument)
        driver = webdriver.Chrome(options=options, service=Service(CHROMEDRIVER))
        try:
            yield driver
        finally:
            driver.quit()


def wait_for(driver, condition, timeout=30):
    """Polls condition(driver) until it is truthy and returns its value."""
    return WebDriverWait(driver, timeout, poll_frequency=0.1).until(lambda d: condition(d))


def rows(driver, body_id):
    return driver.find_elements(By.CSS_SELECTOR, f"#{body_id} tr[data-key]")


def attribute(driver, element_id, name):
    return driver.find_element(By.ID, element_id).get_attribute(name)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Three trading days of the moving-average example on 1-minute bars; at the end it
# prints what the page should show.
STRATEGY = """
    import datetime as dt
    import json
    import sys

    import numpy as np

    from lumora2 import BacktestFinished, LumApi, LumBacktest

    KLINE_FIELDS = ["id", "datetime", "open", "high", "low", "close"]

    SYMBOL = "DCE.m2201"
    api = LumApi(auth=sys.argv[1], web_gui=sys.argv[2],
                 backtest=LumBacktest(dt.date(2021, 11, 1), dt.date(2021, 11, 3)))
    quote = api.get_quote(SYMBOL)
    klines = api.get_kline_serial(SYMBOL, 60, 30)
    position = api.get_position(SYMBOL)
    account = api.get_account()
    sys.stdin.readline()  # the test's page is connected
    try:
        while True:
            api.wait_update()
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
    except BacktestFinished:
        last = klines.iloc[-1]
        print("RESULT " + json.dumps({"balance": account.balance,
                                      "orders": len(api.get_order()),
                                      "trades": len(api.get_trade()),
                                      "kline": {k: float(last[k]) for k in KLINE_FIELDS}}),
              flush=True)
"""

KLINE_FIELDS = ["id", "datetime", "open", "high", "low", "close"]


def last_candle(driver, symbol):
    """The newest candle drawn for the symbol's serial, as numbers, with the count drawn (read
    in one go: the page redraws its charts with each message)."""
    found = driver.execute_script("""
        const candles = document.querySelectorAll(
            `#klines figure[data-symbol="${arguments[0]}"] g.candle`);
        const last = candles[candles.length - 1];
        return last ? [Object.assign({}, last.dataset), candles.length] : [null, 0];
    """, symbol)
    attributes, drawn = found
    if attributes is None:
        return None, 0
    return {k: float(attributes[k]) for k in KLINE_FIELDS}, drawn


def trade_marks(driver, symbol):
    """The trade ids of the buy marks on the symbol's chart."""
    return driver.execute_script("""
        return [...document.querySelectorAll(
            `#klines figure[data-symbol="${arguments[0]}"] .trade-mark.buy`)]
            .map((m) => m.dataset.tradeId);
    """, symbol)


def equity_drawn(driver):
    """The balance curve's point count, its range text and its drawn line."""
    return driver.execute_script("""
        const chart = document.getElementById("equity-chart");
        const line = chart.querySelector("polyline");
        return [chart.dataset.points, document.getElementById("equity-range").textContent,
                line ? line.getAttribute("points") : null];
    """)


class ScriptOutput:
    """Collects a subprocess's stdout lines on a thread; wait_line() waits for a prefix."""

    def __init__(self, process):
        self.lines = []
        self._cond = threading.Condition()
        self._thread = threading.Thread(target=self._read, args=(process,), daemon=True)
        self._thread.start()

    def _read(self, process):
        for line in process.stdout:
            with self._cond:
                self.lines.append(line.rstrip("\n"))
                self._cond.notify_all()

    def wait_line(self, prefix, timeout):
        """The first line that starts with prefix (a text or a tuple of texts)."""
        end = time.monotonic() + timeout
        with self._cond:
            while True:
                for line in self.lines:
                    if line.startswith(prefix):
                        return line
                left = end - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no line {prefix!r} in {self.lines}")
                self._cond.wait(left)


def test_page_follows_a_backtest_to_its_report(browser, lum_user, tmp_path):
    script = tmp_path / "ma_strategy.py"
    script.write_text(textwrap.dedent(STRATEGY))
    url = f"http://127.0.0.1:{free_port()}"
    # No ./web in the working folder: the page that ships with the module is served.
    env = dict(os.environ, PYTHONUNBUFFERED="1", TZ="Asia/Shanghai")
    env.pop("LUMORA2_WEB_PATH", None)
    process = subprocess.Popen([sys.executable, str(script), lum_user, url], cwd=tmp_path,
                               env=env, text=True, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = ScriptOutput(process)
    try:
        started = output.wait_line((" INFO - 您可以访问 ", " ERROR - "), timeout=30)
        assert started.startswith(" INFO - "), output.lines
        browser.get(url + "/")
        # The backtest starts once the page has its first snapshot, so the page sees it run.
        wait_for(browser, lambda d: d.find_element(By.TAG_NAME, "body")
                 .get_attribute("data-messages") not in (None, "0"))
        assert attribute(browser, "bt-status", "data-finished") == "false"
        process.stdin.write("go\n")
        process.stdin.close()
        wait_for(browser, lambda d: attribute(d, "report", "data-ready") == "true")
        result = json.loads(output.wait_line("RESULT ", timeout=30)[len("RESULT "):])
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        browser.save_screenshot(str(ARTIFACTS / "web_page_backtest.png"))
        # A page opened now draws the very curve of the one that watched the run: one point
        # per step, not one per snapshot that happened to be built.
        watched = equity_drawn(browser)
        watching_tab = browser.current_window_handle
        browser.switch_to.new_window("tab")
        try:
            browser.get(url + "/")
            wait_for(browser, lambda d: attribute(d, "report", "data-ready") == "true")
            with contextlib.suppress(TimeoutException):
                wait_for(browser, lambda d: equity_drawn(d) == watched, timeout=10)
            opened_late = equity_drawn(browser)
        finally:
            browser.close()
            browser.switch_to.window(watching_tab)
        assert watched == opened_late
        assert int(watched[0]) > 1000, watched[0]  # three days of minutes
        # A finished backtest keeps serving its page until Ctrl+C.
        process.send_signal(signal.SIGINT)
        assert process.wait(timeout=30) == 0
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()

    assert browser.find_element(By.ID, "mode").get_attribute("data-mode") == "backtest"
    assert browser.find_element(By.ID, "file-name").text == "ma_strategy.py"
    assert float(attribute(browser, "acc-balance", "data-value")) == pytest.approx(
        result["balance"])
    assert browser.find_element(By.ID, "acc-balance").text not in ("", "—")
    assert [r.get_attribute("data-key") for r in rows(browser, "positions-body")] == [
        "DCE.m2201"]
    assert result["orders"] > 0 and result["trades"] > 0
    assert len(rows(browser, "orders-body")) == result["orders"]
    assert len(rows(browser, "trades-body")) == result["trades"]
    stats = {dd.get_attribute("data-stat"): dd.text
             for dd in browser.find_elements(By.CSS_SELECTOR, "#report-stats dd")}
    assert {"ror", "annual_yield", "max_drawdown", "sharpe_ratio", "winning_rate"} <= set(stats)
    assert stats["ror"].endswith("%")
    assert attribute(browser, "bt-progress", "data-percent") == "100.0"
    assert int(attribute(browser, "equity-chart", "data-points")) >= 2
    assert [li.get_attribute("data-symbol") for li in
            browser.find_elements(By.CSS_SELECTOR, "#subscriptions li")] == ["DCE.m2201"]
    # The serial's candles, the last one the serial's last row.
    candle, drawn = last_candle(browser, "DCE.m2201")
    assert drawn == 30 and candle == result["kline"]
    # The page keeps the final snapshot once the server has gone.
    wait_for(browser, lambda d: attribute(d, "conn-state", "data-state") != "open", timeout=10)
    assert attribute(browser, "report", "data-ready") == "true"
    # The page answered, so the server's end-of-backtest wait ended, once.
    assert output.lines.count(
        "----------- Backtest finished, press [Ctrl + C] to exit. -----------") == 1


def test_a_page_opened_after_the_backtest_draws_the_whole_curve(browser, lum_user, tmp_path):
    script = tmp_path / "ma_strategy.py"
    script.write_text(textwrap.dedent(STRATEGY))
    url = f"http://127.0.0.1:{free_port()}"
    env = dict(os.environ, PYTHONUNBUFFERED="1")
    env.pop("LUMORA2_WEB_PATH", None)
    process = subprocess.Popen([sys.executable, str(script), lum_user, url], cwd=tmp_path,
                               env=env, text=True, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = ScriptOutput(process)
    try:
        assert output.wait_line((" INFO - 您可以访问 ", " ERROR - "), timeout=30).startswith(
            " INFO - "), output.lines
        process.stdin.write("go\n")
        process.stdin.close()
        # No page while it runs: the end waits for one, gives up and prints its line.
        result = json.loads(output.wait_line("RESULT ", timeout=120)[len("RESULT "):])
        browser.get(url + "/")
        wait_for(browser, lambda d: attribute(d, "report", "data-ready") == "true")
        # The curve comes in a message of its own, just after the snapshot.
        with contextlib.suppress(TimeoutException):
            wait_for(browser, lambda d: int(attribute(d, "equity-chart", "data-points")) > 2,
                     timeout=15)
        points = int(attribute(browser, "equity-chart", "data-points"))
        shown = browser.find_element(By.ID, "equity-range").text
    finally:
        process.kill()
        process.wait()
    # From the balance the backtest started with to the one it ended with.
    assert (points > 2, shown) == (True, f"10,000,000.00 → {result['balance']:,.2f}"), points


def test_page_answers_each_message_and_reconnects(browser):
    steps = 6
    # Each step's snapshot, then its balance point, as the module sends them.
    stub = PageStub(REPO / "web", [text for i in range(steps + 1)
                                   for text in (message(i, steps, final=i == steps), equity(i))])
    try:
        browser.get(stub.url)
        wait_for(browser, lambda d: d.find_element(By.TAG_NAME, "body")
                 .get_attribute("data-messages") == str(2 * (steps + 1)), timeout=15)
        assert stub.answers[:2 * (steps + 1)] == ['{"aid":"peek_message"}'] * (2 * (steps + 1))
        assert attribute(browser, "conn-state", "data-state") == "open"
        # One balance point per step, the history kept across messages.
        assert attribute(browser, "equity-chart", "data-points") == str(steps + 1)
        assert browser.find_element(By.ID, "acc-risk-ratio").text == "0.03%"
        assert browser.find_element(By.CSS_SELECTOR, '#report-stats dd[data-stat="ror"]').text \
            == "0.04%"
        assert [li.get_attribute("data-symbol") for li in
                browser.find_elements(By.CSS_SELECTOR, "#subscriptions li")] == [
            "DCE.m2201", "SHFE.cu2201", "DCE.m2201"]

        # The server goes away: the page says so, then connects again by itself.
        stub.drop_connections()
        wait_for(browser, lambda d: attribute(d, "conn-state", "data-state") != "open",
                 timeout=10)
        wait_for(browser, lambda d: stub.connections == 2, timeout=15)
        wait_for(browser, lambda d: attribute(d, "conn-state", "data-state") == "open",
                 timeout=10)
    finally:
        stub.close()


RUN_STRATEGY = """
    import json
    import sys

    from lumora2 import LumApi

    api = LumApi(auth=sys.argv[1], web_gui=sys.argv[2])
    symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
    quote = api.get_quote(symbol)
    klines = api.get_kline_serial(symbol, 60, 300)  # longer than the page is sent
    print("SYMBOL", symbol, flush=True)
    for line in sys.stdin:
        command, *args = line.split()
        if command == "trade":
            order = api.insert_order(symbol, "BUY", "OPEN", 1, quote.upper_limit)
            while order.status != "FINISHED":
                api.wait_update()
        for _ in range(int(args[0]) if args else 1):
            api.wait_update()
        last = klines.iloc[-1]
        print("LAST " + json.dumps({"kline": {k: float(last[k]) for k in
                                              ["id", "datetime", "open", "high", "low", "close"]},
                                    "trades": [t.trade_id for t in api.get_trade().values()]}),
              flush=True)
"""


def test_page_draws_the_kline_serial_with_the_trades_of_a_run(browser, lum_user, tmp_path):
    script = tmp_path / "run_strategy.py"
    script.write_text(textwrap.dedent(RUN_STRATEGY))
    port = free_port()
    url = f"http://127.0.0.1:{port}"
    env = dict(os.environ, PYTHONUNBUFFERED="1", LUMORA2_SIM_TICK_MS="20")
    env.pop("LUMORA2_WEB_PATH", None)
    process = subprocess.Popen([sys.executable, str(script), lum_user, url], cwd=tmp_path,
                               env=env, text=True, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = ScriptOutput(process)

    def step(command):
        process.stdin.write(command + "\n")
        process.stdin.flush()
        count = sum(line.startswith("LAST ") for line in output.lines)
        deadline = time.monotonic() + 60
        while sum(line.startswith("LAST ") for line in output.lines) == count:
            assert time.monotonic() < deadline, output.lines
            time.sleep(0.05)
        return json.loads([line for line in output.lines if line.startswith("LAST ")][-1][5:])

    try:
        symbol = output.wait_line("SYMBOL ", timeout=60).split()[1]
        browser.set_window_size(1280, 2400)
        browser.get(url + "/")
        step("steps 5")
        shown = step("trade 5")
        assert shown["trades"]
        # The script waits now: the page comes to show the serial's newest row.
        wait_for(browser, lambda d: last_candle(d, symbol)[0] == shown["kline"])
        assert 10 <= last_candle(browser, symbol)[1] <= 200  # the newest rows, as many as fit
        # The account's trade, marked at its bar.
        marks = wait_for(browser, lambda d: trade_marks(d, symbol))
        assert set(marks) <= set(shown["trades"])
        # Stepping on moves the chart with the serial.
        shown = step("steps 40")
        wait_for(browser, lambda d: last_candle(d, symbol)[0] == shown["kline"])
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        browser.save_screenshot(str(ARTIFACTS / "web_page_run.png"))

        # A narrow window: nothing runs off the right edge.
        browser.set_window_size(420, 2400)
        wait_for(browser, lambda d: d.execute_script(
            "return window.innerWidth <= 420 && "
            "document.documentElement.scrollWidth <= window.innerWidth"), timeout=10)
        assert last_candle(browser, symbol)[1] >= 10
        browser.save_screenshot(str(ARTIFACTS / "web_page_run_420.png"))

        # Opened by a host name that leads here: refused, and the page says why.
        browser.set_window_size(1280, 2400)
        browser.get(f"http://lumora.test:{port}/")
        problem = wait_for(browser, lambda d: d.find_element(By.ID, "conn-problem")
                           .is_displayed() and d.find_element(By.ID, "conn-problem"))
        assert "lumora.test" in problem.text and url in problem.text
        assert attribute(browser, "conn-state", "data-state") in ("refused", "closed",
                                                                    "connecting")
    finally:
        process.kill()
        process.wait()


CHINA = datetime.timezone(datetime.timedelta(hours=8))


def china_ns(text):
    """Epoch nanoseconds of a China time "YYYY-MM-DD HH:MM"."""
    when = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M").replace(tzinfo=CHINA)
    return int(when.timestamp()) * 10**9


def daily_bars(last_day, count):
    """`count` daily bars up to the trading day `last_day` as the library makes them: each
    starts at 16:00 of the trading day before, so Monday's bar starts on Friday."""
    days = []
    day = datetime.date.fromisoformat(last_day)
    while len(days) < count + 1:
        if day.weekday() < 5:
            days.append(day)
        day -= datetime.timedelta(days=1)
    days.reverse()
    bars = []
    for i, (before, day) in enumerate(zip(days, days[1:])):
        price = 3300.0 + 10 * (i % 7)
        bars.append({"id": i, "day": day.isoformat(),
                     "row": [i, china_ns(f"{before} 16:00"), price, price + 30, price - 30,
                             price + 5, 1000.0]})
    return bars


# Trades of the last days, at the China times given, with the trading day each belongs to:
# a night session belongs to the next trading day, Friday's night to Monday.
DAILY_TRADES = [
    ("d1", "2021-10-27 10:00", "2021-10-27"),
    ("d2", "2021-10-28 21:30", "2021-10-29"),
    ("d3", "2021-10-29 21:30", "2021-11-01"),
    ("d4", "2021-11-01 09:30", "2021-11-01"),
    ("d5", "2021-11-01 14:00", "2021-11-01"),
    ("d6", "2021-11-03 09:30", "2021-11-03"),
]
# A serial ending on a Monday: its newest bar starts on Friday and is Monday's, which holds
# the bond futures' trades up to 15:15.
MONDAY_TRADES = DAILY_TRADES[:5] + [("d7", "2021-11-01 15:10", "2021-11-01")]


def page_messages(trades, serials):
    """A finished backtest's snapshot with `trades` ([(trade id, China time)]), the candles
    of `serials` ([(duration in seconds, rows)]) on DCE.m2201, and its balance curve."""
    snapshot = json.loads(message(1, 1, final=True))
    records = snapshot["data"][0]["trade"][ACCOUNT_KEY]
    records["trades"] = {f"{trade_id}|o1": trade("o1", trade_id, china_ns(when))
                         for trade_id, when in trades}
    klines = {"aid": "lumora_klines", "data": [
        {"symbol": "DCE.m2201", "dur_nano": seconds * 10**9, "candles": rows}
        for seconds, rows in serials]}
    curve = {"aid": "lumora_equity", "from": 0,
             "data": [json.loads(equity(step))["data"][0] for step in range(2)]}
    return [json.dumps(snapshot), json.dumps(klines), json.dumps(curve)]


def daily_messages(bars, trades=DAILY_TRADES):
    """A finished backtest's snapshot with the trades, and the daily serial's candles."""
    return page_messages([(trade_id, when) for trade_id, when, _ in trades],
                         [(86400, [b["row"] for b in bars])])


def open_page(browser, url, width, messages):
    browser.set_window_size(width, 2400)
    browser.get(url)
    wait_for(browser, lambda d: d.find_element(By.TAG_NAME, "body")
             .get_attribute("data-messages") == str(messages), timeout=15)


def chart_marks(browser):
    """Per chart (by its duration in seconds): trade id -> the id of the candle marked, and
    the texts of its time axis."""
    shown = browser.execute_script("""
        return Object.fromEntries([...document.querySelectorAll("#klines figure")].map((f) => [
          Number(f.dataset.dur) / 1e9, {
            marks: Object.fromEntries([...f.querySelectorAll(".trade-mark")]
              .map((m) => [m.dataset.tradeId, Number(m.dataset.candleId)])),
            times: [...f.querySelectorAll("text.time")].map((t) => t.textContent),
          }]));""")
    return {int(seconds): chart for seconds, chart in shown.items()}


@pytest.mark.parametrize("last_day, trades", [("2021-11-03", DAILY_TRADES),
                                              ("2021-11-01", MONDAY_TRADES)])
def test_daily_bars_are_marked_and_named_by_trading_day(browser, last_day, trades):
    bars = daily_bars(last_day, 30)
    stub = PageStub(REPO / "web", daily_messages(bars, trades))
    try:
        open_page(browser, stub.url, 1280, 3)
        shown = chart_marks(browser)[86400]
    finally:
        stub.close()
    by_day = {b["day"]: b["id"] for b in bars}
    assert shown["marks"] == {trade_id: by_day[day] for trade_id, _, day in trades}
    # The axis names the trading days of the first and the last bar, not their starts.
    assert shown["times"] == [bars[0]["day"], last_day]


def intraday_rows(seconds, starts):
    """Bars of `seconds` starting at the China times given (one day), ids from 0."""
    return [[i, china_ns("2021-11-01 " + start), 3300.0, 3310.0, 3290.0, 3305.0, 10.0]
            for i, start in enumerate(starts)]


# Bars around each session's close: no bar starts at 10:15, 11:30, 15:00 or 23:00, so an
# order on a session's last quote trades at the end of its last bar.
MINUTE_STARTS = ["10:13", "10:14", "10:30", "10:31", "11:29", "13:30", "14:59", "21:00", "22:59"]
FIVE_MINUTE_STARTS = ["10:05", "10:10", "10:30", "11:25", "13:30", "14:55", "21:00", "22:55"]
# Trade id, China time, and the bar marked on the 1-minute and the 5-minute chart (None:
# in no bar, between two sessions).
CLOSE_TRADES = [
    ("c1", "10:14", "10:14", "10:10"),
    ("c2", "10:15", "10:14", "10:10"),
    ("c3", "10:20", None, None),
    ("c4", "10:30", "10:30", "10:30"),
    ("c5", "11:30", "11:29", "11:25"),
    ("c6", "15:00", "14:59", "14:55"),
    ("c7", "23:00", "22:59", "22:55"),
]


def test_a_trade_at_a_sessions_close_is_marked_on_the_bar_that_ends_there(browser):
    serials = [(60, intraday_rows(60, MINUTE_STARTS)),
               (300, intraday_rows(300, FIVE_MINUTE_STARTS))]
    trades = [(trade_id, "2021-11-01 " + when) for trade_id, when, _, _ in CLOSE_TRADES]
    stub = PageStub(REPO / "web", page_messages(trades, serials))
    try:
        open_page(browser, stub.url, 1280, 3)
        shown = chart_marks(browser)
    finally:
        stub.close()
    for seconds, starts, column in [(60, MINUTE_STARTS, 2), (300, FIVE_MINUTE_STARTS, 3)]:
        expected = {case[0]: starts.index(case[column]) for case in CLOSE_TRADES
                    if case[column] is not None}
        assert shown[seconds]["marks"] == expected, seconds


def test_charts_are_drawn_at_the_width_of_a_page_opened_after_the_backtest(browser):
    """The common case: the page is opened once the backtest has ended, and all its messages
    come at once. Each chart fills its figure, with its axis text at its own size."""
    bars = daily_bars("2021-11-03", 200)
    stub = PageStub(REPO / "web", daily_messages(bars))
    try:
        for width in (1366, 420):
            open_page(browser, stub.url, width, 3)
            drawn = wait_for(browser, lambda d: d.execute_script("""
                return [...document.querySelectorAll("#equity-chart, #klines figure svg")]
                  .map((chart) => ({
                    id: chart.id || chart.parentElement.dataset.key,
                    shown: Math.round(chart.getBoundingClientRect().width),
                    drawn: chart.viewBox.baseVal.width,
                    text: Math.min(...[...chart.querySelectorAll("text.axis")]
                      .map((t) => t.getBoundingClientRect().height)),
                    candles: Number(chart.dataset.candles || 0),
                  }));"""))
            ARTIFACTS.mkdir(parents=True, exist_ok=True)
            browser.save_screenshot(str(ARTIFACTS / f"web_page_daily_{width}.png"))
            assert len(drawn) == 2, drawn
            for chart in drawn:
                assert abs(chart["drawn"] - chart["shown"]) <= 1, (width, chart)
                assert chart["text"] >= 9, (width, chart)
            if width == 1366:
                assert drawn[1]["candles"] == 200, drawn  # room for all of them
    finally:
        stub.close()


@pytest.mark.parametrize("width", [420, 800])
def test_a_long_account_id_and_script_name_end_in_an_ellipsis_in_the_header(browser, width):
    snapshot = json.loads(message(1, 1, final=True))
    action = snapshot["data"][0]["action"]
    action["account_id"] = "an_account_id_that_goes_on_and_on_" * 3
    action["file_name"] = "a_strategy_with_a_very_long_name_indeed_" * 3 + ".py"
    action["file_path"] = "/home/q/" + action["file_name"]
    stub = PageStub(REPO / "web", [json.dumps(snapshot)])
    try:
        open_page(browser, stub.url, width, 1)
        shown = browser.execute_script("""
            return ["account-id", "file-name"].map((id) => {
              const el = document.getElementById(id), box = el.getBoundingClientRect();
              return {id, cut: el.scrollWidth > el.clientWidth,
                      overflow: getComputedStyle(el).textOverflow,
                      inside: box.right <= document.documentElement.clientWidth,
                      title: el.title};
            });""")
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        browser.save_screenshot(str(ARTIFACTS / f"web_page_header_{width}.png"))
    finally:
        stub.close()
    for element in shown:
        assert element["cut"] and element["inside"], element
        assert element["overflow"] == "ellipsis", element
    # The whole text on hovering.
    assert [e["title"] for e in shown] == [action["account_id"], action["file_path"]]
