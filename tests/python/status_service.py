"""A local trading-status service on 127.0.0.1 for the trading-status tests."""

import base64
import hashlib
import json
import socket
import threading
import time

from websockets.sync.server import serve

WS_GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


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


def accepted(listener, stop):
    """Yields each connection accepted on listener until stop is set, looking every 0.2 s."""
    listener.settimeout(0.2)
    while not stop.is_set():
        try:
            connection, _ = listener.accept()
        except TimeoutError:
            continue
        yield connection


def switching_protocols(head):
    """The service's answer to a client handshake whose head (without the blank line) is given."""
    key = next(line.split(b":", 1)[1].strip() for line in head.split(b"\r\n")
               if line.lower().startswith(b"sec-websocket-key:"))
    accept = base64.b64encode(hashlib.sha1(key + WS_GUID).digest())
    return (b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
            b"Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + b"\r\n\r\n")


def server_frame(opcode, payload=b""):
    """One unmasked final frame, as a service sends it."""
    length = len(payload)
    if length < 126:
        head = bytes([0x80 | opcode, length])
    elif length < 1 << 16:
        head = bytes([0x80 | opcode, 126]) + length.to_bytes(2, "big")
    else:
        head = bytes([0x80 | opcode, 127]) + length.to_bytes(8, "big")
    return head + payload


def close_frame(code, reason=b""):
    return server_frame(0x8, code.to_bytes(2, "big") + reason)


class RawStatusService:
    """A service that speaks the websocket handshake itself and then writes exactly what it is
    told, and never closes TCP unless told to: for peers that misbehave below what a websocket
    library lets a server do. Each subscription on a connection is answered with
    reply(symbols, index), index counting connections from 0; the answer is a list of bytes to
    write (a float pauses that long, None closes the socket). before_accept(index), when given,
    runs once a connection's handshake has come in, before the service accepts it."""

    def __init__(self, reply, before_accept=None):
        self.reply = reply
        self.before_accept = before_accept
        self.connections = []
        self.subscriptions = []
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.url = "ws://127.0.0.1:%d/status" % self._listener.getsockname()[1]
        self._stop = threading.Event()
        self._threads = [threading.Thread(target=self._accept, daemon=True)]
        self._threads[0].start()

    def _accept(self):
        for connection in accepted(self._listener, self._stop):
            connection.settimeout(0.2)
            self.connections.append(connection)
            thread = threading.Thread(target=self._serve,
                                      args=(connection, len(self.connections) - 1), daemon=True)
            self._threads.append(thread)
            thread.start()

    def _receive(self, connection, buffer, count):
        """Reads until the buffer holds count bytes; False when the peer or the test ended."""
        while len(buffer) < count:
            if self._stop.is_set():
                return False
            try:
                chunk = connection.recv(65536)
            except TimeoutError:
                continue
            except OSError:
                return False
            if not chunk:
                return False
            buffer += chunk
        return True

    def _serve(self, connection, index):
        buffer = bytearray()
        while b"\r\n\r\n" not in buffer:
            if not self._receive(connection, buffer, len(buffer) + 1):
                return
        head, _, rest = bytes(buffer).partition(b"\r\n\r\n")
        if self.before_accept is not None:
            self.before_accept(index)
        connection.sendall(switching_protocols(head))
        buffer = bytearray(rest)
        while True:
            # Client frames: masked, short or 16-bit lengths (the client sends small texts).
            if not self._receive(connection, buffer, 2):
                return
            opcode, length = buffer[0] & 0x0F, buffer[1] & 0x7F
            start = 2
            if length == 126:
                if not self._receive(connection, buffer, 4):
                    return
                length, start = int.from_bytes(buffer[2:4], "big"), 4
            if not self._receive(connection, buffer, start + 4 + length):
                return
            key = buffer[start:start + 4]
            payload = bytes(b ^ key[i % 4] for i, b in enumerate(
                buffer[start + 4:start + 4 + length]))
            del buffer[:start + 4 + length]
            if opcode != 0x1:
                continue
            request = json.loads(payload)
            if request["aid"] == "subscribe_trading_status":
                symbols = request["ins_list"].split(",")
                self.subscriptions.append((index, symbols))
                self._write(connection, self.reply(symbols, index))

    @staticmethod
    def _write(connection, answer):
        for item in answer:
            if item is None:
                connection.close()
            elif isinstance(item, float):
                time.sleep(item)
            else:
                connection.sendall(item)

    def send(self, *answer):
        """Writes to the newest connection."""
        self._write(self.connections[-1], answer)

    def close(self):
        self._stop.set()
        for thread in self._threads:
            thread.join()
        for connection in self.connections:
            connection.close()
        self._listener.close()


def accept_websocket(connection):
    """Reads the client's handshake and accepts it; returns the bytes read past it."""
    buffer = bytearray()
    while b"\r\n\r\n" not in buffer:
        chunk = connection.recv(65536)
        if not chunk:
            raise ConnectionError("the client left during the handshake")
        buffer += chunk
    head, _, rest = bytes(buffer).partition(b"\r\n\r\n")
    connection.sendall(switching_protocols(head))
    return rest


class PacedService:
    """A service on 127.0.0.1 for one client that sends `text` over and over:
    - "per-peek": one text for each text the client sends (the subscription and every peek),
      at the protocol's own pace;
    - "flood": texts without waiting to be asked, reading what the client sends at once;
    - "flood-unread": the same, never reading anything after the handshake.
    `texts_received` counts the client's texts in "per-peek" mode."""

    def __init__(self, text, mode):
        self.frame = server_frame(0x1, text.encode())
        self.mode = mode
        self.texts_received = 0
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.url = "ws://127.0.0.1:%d/status" % self._listener.getsockname()[1]
        self._stop = threading.Event()
        self._connection = None
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        self._connection = next(accepted(self._listener, self._stop), None)
        if self._connection is None:
            return
        try:
            rest = accept_websocket(self._connection)
            if self.mode == "per-peek":
                self._answer_each(bytearray(rest))
                return
            if self.mode == "flood":
                threading.Thread(target=self._drain, daemon=True).start()
            burst = self.frame * max(1, 65536 // len(self.frame))
            while not self._stop.is_set():
                self._connection.sendall(burst)
        except OSError:
            pass

    def _drain(self):
        while not self._stop.is_set():
            try:
                if not self._connection.recv(65536):
                    return
            except OSError:
                return

    def _answer_each(self, buffer):
        while not self._stop.is_set():
            size = self._client_frame_size(buffer)
            if size is None or len(buffer) < size:
                chunk = self._connection.recv(65536)
                if not chunk:
                    return
                buffer += chunk
                continue
            del buffer[:size]
            self.texts_received += 1
            self._connection.sendall(self.frame)

    @staticmethod
    def _client_frame_size(buffer):
        """Bytes of the client's first frame (masked, short or 16-bit length), or None."""
        if len(buffer) < 2:
            return None
        length = buffer[1] & 0x7F
        if length < 126:
            return 2 + 4 + length
        return None if len(buffer) < 4 else 4 + 4 + int.from_bytes(buffer[2:4], "big")

    def close(self):
        self._stop.set()
        if self._connection is not None:
            try:
                self._connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self._connection.close()
        self._thread.join()
        self._listener.close()


class UnreadFlood:
    """A service on 127.0.0.1 for one client: it answers the first subscription with CONTINOUS,
    then sends `count` texts and NOTRADING while it reads nothing, its receive buffer made small
    so that what the client sends backs up at once. Once `read` is set it reads in order what
    the client sent and counts the peek requests before the next subscription (`peeks`), which
    it answers with CONTINOUS. `peek_bound` is the most peek requests the connection can hold
    unread: the client's largest send buffer and this socket's receive buffer."""

    PEEK_FRAME = 2 + 4 + len('{"aid":"peek_message"}')  # a masked client frame

    def __init__(self, count):
        self.count = count
        self.read = threading.Event()
        self.peeks = None
        self.peek_bound = None
        self._listener = socket.socket()
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen()
        self.url = "ws://127.0.0.1:%d/status" % self._listener.getsockname()[1]
        self._stop = threading.Event()
        self._connection = None
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _subscription(self, buffer):
        """Reads client frames up to the next subscription; returns the peeks before it and the
        subscribed symbols."""
        peeks = 0
        while True:
            size = PacedService._client_frame_size(buffer)
            if size is None or len(buffer) < size:
                chunk = self._connection.recv(65536)
                if not chunk:
                    raise ConnectionError("the client left")
                buffer += chunk
                continue
            head = 2 if buffer[1] & 0x7F < 126 else 4
            key = buffer[head:head + 4]
            text = bytes(b ^ key[i % 4] for i, b in enumerate(buffer[head + 4:size]))
            del buffer[:size]
            request = json.loads(text)
            if request["aid"] == "subscribe_trading_status":
                return peeks, request["ins_list"].split(",")
            peeks += request["aid"] == "peek_message"

    def _serve(self):
        self._connection = next(accepted(self._listener, self._stop), None)
        if self._connection is None:
            return
        try:
            buffer = bytearray(accept_websocket(self._connection))
            _, symbols = self._subscription(buffer)
            received = self._connection.getsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF)
            with open("/proc/sys/net/ipv4/tcp_wmem") as f:
                largest_send = int(f.read().split()[2])
            self.peek_bound = (largest_send + received) // self.PEEK_FRAME + 2
            status = {sym: "CONTINOUS" for sym in symbols}
            self._connection.sendall(server_frame(0x1, rtn_data(status).encode()))
            empty = server_frame(0x1, b"{}")
            for sent in range(0, self.count, 10000):
                self._connection.sendall(empty * min(10000, self.count - sent))
            last = {sym: "NOTRADING" for sym in symbols}
            self._connection.sendall(server_frame(0x1, rtn_data(last).encode()))
            self.read.wait()
            self.peeks, symbols = self._subscription(buffer)
            status = {sym: "CONTINOUS" for sym in symbols}
            self._connection.sendall(server_frame(0x1, rtn_data(status).encode()))
            while self._connection.recv(65536):
                pass
        except OSError:
            pass

    def close(self):
        self._stop.set()
        self.read.set()
        if self._connection is not None:
            try:
                self._connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self._connection.close()
        self._thread.join()
        self._listener.close()


class Unanswering:
    """Accepts TCP connections on 127.0.0.1 and never answers: a service whose handshake hangs.
    `reached` is set once a client connected."""

    def __init__(self):
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.url = "ws://127.0.0.1:%d/status" % self._listener.getsockname()[1]
        self.reached = threading.Event()
        self._connections = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        for connection in accepted(self._listener, self._stop):
            self._connections.append(connection)
            self.reached.set()

    def close(self):
        self._stop.set()
        self._thread.join()
        for connection in self._connections:
            connection.close()
        self._listener.close()


class ServiceProcess:
    """A PacedService in a process of its own, so that it sends at its own pace whatever the
    script's thread holds: `with ServiceProcess(text, mode) as url: ...`."""

    def __init__(self, text, mode):
        import subprocess
        import sys

        self._process = subprocess.Popen(
            [sys.executable, __file__, mode], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self._process.stdin.write(text.encode() + b"\n")
        self._process.stdin.flush()
        self.url = self._process.stdout.readline().decode().strip()

    def __enter__(self):
        return self.url

    def __exit__(self, *exc):
        self._process.stdin.close()  # the service ends when its input does
        self._process.wait(timeout=30)


if __name__ == "__main__":
    import sys

    service = PacedService(sys.stdin.readline().rstrip("\n"), sys.argv[1])
    print(service.url, flush=True)
    sys.stdin.read()
    service.close()
