"""A stand-in for the module's web server: serves the page's files as the module does
("/", "/index.html", "/web/<file>") and sends chosen snapshot messages on a WebSocket
at any other path, recording the page's answers. Messages are written like the
module's own: compact JSON, keys in the writer's order, repeated "symbol" keys."""

import json
import threading
from pathlib import Path

from websockets.datastructures import Headers
from websockets.http11 import Response
from websockets.sync.server import serve

CONTENT_TYPES = {".svg": "image/svg+xml", ".png": "image/png", ".json": "application/json",
                 ".js": "application/javascript", ".css": "text/css"}

ACCOUNT_KEY = "tester|sim"
DAY_NS = 86400 * 10**9
START_NS = 1635696000 * 10**9  # 2021-11-01 00:00 China time


def _compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def account(balance, **fields):
    record = {"currency": "CNY", "pre_balance": 1e7, "balance": balance,
              "client_equity": balance, "available": balance - 3000.0, "float_profit": 120.0,
              "position_profit": 120.0, "close_profit": balance - 1e7 - 120.0,
              "frozen_margin": 0.0, "margin": 3000.0, "frozen_commission": 0.0,
              "commission": 6.0, "frozen_premium": 0.0, "premium": 0.0, "deposit": 0.0,
              "withdraw": 0.0, "risk_ratio": 0.0003}
    record.update(fields)
    return record


def position(pos_long):
    return {"exchange_id": "DCE", "instrument_id": "m2201", "pos_long_his": 0,
            "pos_long_today": pos_long, "pos_short_his": 0, "pos_short_today": 0,
            "open_price_long": 3350.0, "open_cost_long": 33500.0 * pos_long,
            "open_cost_short": 0.0, "position_price_long": 3350.0,
            "position_cost_long": 33500.0 * pos_long, "position_cost_short": 0.0,
            "float_profit_long": 120.0, "float_profit_short": 0.0, "float_profit": 120.0,
            "position_profit_long": 120.0, "position_profit_short": 0.0,
            "position_profit": 120.0, "pos_long": pos_long, "pos_short": 0,
            "close_profit": 0.0}


def order(order_id, when, status="FINISHED"):
    return {"order_id": order_id, "exchange_order_id": order_id, "exchange_id": "DCE",
            "instrument_id": "m2201", "volume_orign": 1, "volume_left": 0,
            "limit_price": 3350.0, "insert_date_time": when, "last_msg": "全部成交",
            "direction": "BUY", "offset": "OPEN", "status": status}


def trade(order_id, trade_id, when):
    return {"order_id": order_id, "trade_id": trade_id, "exchange_trade_id": trade_id,
            "exchange_id": "DCE", "instrument_id": "m2201", "price": 3350.0, "volume": 1,
            "commission": 6.0, "trade_date_time": when, "direction": "BUY", "offset": "OPEN"}


REPORT = {"annual_yield": 0.31, "balance": 10004200.0, "init_balance": 1e7,
          "loss_value": -1800.0, "loss_volumes": 2.0, "max_drawdown": 0.0012,
          "profit_loss_ratio": 3.33, "profit_value": 6000.0, "profit_volumes": 3.0,
          "ror": 0.00042, "sharpe_ratio": 1.87, "winning_rate": 0.6,
          "lumora2_punchline": "稳中求进"}


def balance_at(step):
    """The balance of a backtest `step`: rising and falling."""
    return 1e7 + 1000.0 * step * (-1) ** step + 500.0 * step


def equity(step):
    """The balance curve's message of a backtest `step`: its point, the one at index `step`."""
    return _compact({"aid": "lumora_equity", "from": step,
                     "data": [[START_NS + step * DAY_NS, balance_at(step)]]})


def message(step, steps, final=False):
    """The snapshot of a backtest `step` of `steps` days: balance rising and falling,
    one order, trade and position once step >= 1, the report when final."""
    now = START_NS + step * DAY_NS
    balance = balance_at(step)
    acc = account(balance)
    if final:
        acc["_lumora_stat"] = REPORT
    trade_part = {"accounts": {"CNY": acc}}
    snapshot = {"accounts": {"CNY": acc}}
    if step >= 1:
        trade_part["positions"] = snapshot["positions"] = {"DCE.m2201": position(1)}
        trade_part["orders"] = {ACCOUNT_KEY + "|o1": order("o1", START_NS + DAY_NS)}
        trade_part["trades"] = {"t1|o1": trade("o1", "t1", START_NS + DAY_NS)}
    action = {"mode": "backtest", "md_url_status": False, "td_url_status": True,
              "user_name": "", "account_id": "tester", "account_key": ACCOUNT_KEY,
              "broker_id": "", "file_path": "/home/q/strategy_ma.py",
              "file_name": "strategy_ma.py"}
    backtest = {"start_dt": START_NS, "end_dt": START_NS + steps * DAY_NS, "current_dt": now}
    subscribed = ('[{"symbol":"DCE.m2201","symbol":"SHFE.cu2201",'
                  '"symbol":"DCE.m2201","dur_nano":60000000000}]')
    return ('{"aid":"rtn_data","data":[{"changed":false,"action":' + _compact(action) +
            ',"trade":' + _compact({ACCOUNT_KEY: trade_part}) + ',"subscribed":' + subscribed +
            ',"_lumora_backtest":' + _compact(backtest) +
            ',"snapshots":' + _compact({str(now): snapshot}) + '}]}')


class PageStub:
    """Serves `root` on 127.0.0.1 and, for each WebSocket, sends `messages` one by one,
    each after the page's answer to the previous one; `answers` collects what pages sent."""

    def __init__(self, root, messages):
        self.root = Path(root)
        self.messages = list(messages)
        self.answers = []
        self.connections = 0
        self._open = []
        self._server = serve(self._handle, "127.0.0.1", 0, process_request=self._http)
        self.url = "http://127.0.0.1:%d/" % self._server.socket.getsockname()[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def _http(self, connection, request):
        if request.headers.get("Upgrade", "").lower() == "websocket":
            return None
        path = request.path.split("?")[0]
        if path in ("/", "/index.html"):
            name = "index.html"
        elif path.startswith("/web/"):
            name = path[len("/web/"):]
        else:
            return connection.respond(404, "")
        file = (self.root / name).resolve()
        if self.root.resolve() not in file.parents or not file.is_file():
            return connection.respond(404, "")
        headers = Headers()
        if file.suffix in CONTENT_TYPES:
            headers["Content-Type"] = CONTENT_TYPES[file.suffix]
        body = file.read_bytes()
        headers["Content-Length"] = str(len(body))
        return Response(200, "OK", headers, body)

    def _handle(self, connection):
        self.connections += 1
        self._open.append(connection)
        for text in self.messages:
            connection.send(text)
            self.answers.append(connection.recv(timeout=10))
        # Then the page keeps its last snapshot while the connection stays open.
        for text in connection:
            self.answers.append(text)

    def drop_connections(self):
        """Closes every open WebSocket, as a server that stops does."""
        for connection in self._open:
            connection.close()
        self._open.clear()

    def close(self):
        self._server.shutdown()
        self._thread.join()
