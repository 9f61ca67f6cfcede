"""A local trading-status service on 127.0.0.1 for the trading-status tests."""

import json
import threading

from websockets.sync.server import serve


def rtn_data(statuses):
    """The service's message carrying {symbol: trade_status}."""
    return json.dumps({"aid": "rtn_data", "data": [{"trading_status": {
        symbol: {"symbol": symbol, "trade_status": status}
        for symbol, status in statuses.items()}}]})


class StatusService:
    """Answers each subscription with reply(symbols) (texts to send, or callables given the
    connection) and records the handshake
    (path, headers) and every received text. send() pushes one more text to the client."""

    def __init__(self, reply):
        self.reply = reply
        self.received = []
        self.sent = 0
        self.path = None
        self.headers = None
        self._connection = None
        self.connected = 0
        self._lock = threading.Lock()
        self._server = serve(self._handle, "127.0.0.1", 0)
        self.url = "ws://127.0.0.1:%d/status" % self._server.socket.getsockname()[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def _handle(self, connection):
        self.path = connection.request.path
        self.headers = connection.request.headers
        self._connection = connection
        self.connected += 1
        for text in connection:
            self.received.append(text)
            request = json.loads(text)
            if request["aid"] == "subscribe_trading_status":
                for answer in self.reply(request["ins_list"].split(",")):
                    if callable(answer):
                        answer(connection)  # a service that misbehaves on the wire
                    else:
                        self.send(answer)

    def send(self, text):
        with self._lock:
            self.sent += 1
            self._connection.send(text)

    def drop(self):
        """Closes the client's connection, as a service that restarts does."""
        self._connection.close()

    def requests(self, aid):
        return [json.loads(t) for t in self.received if json.loads(t)["aid"] == aid]

    def peeks(self):
        return len(self.requests("peek_message"))

    def close(self):
        self._server.shutdown()
        self._thread.join()
