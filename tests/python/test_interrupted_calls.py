"""Ctrl+C inside a call that sends something (an order, a first subscription) reaches the script
as KeyboardInterrupt and leaves the session open: what the call sent is settled first, so an order
placed is on record and can be cancelled in the script's `except KeyboardInterrupt:`."""

import pytest

INTERRUPTED = """
import signal, sys, threading, traceback
import lumora2

auth, mode = sys.argv[1], sys.argv[2]
# Ctrl+C raises KeyboardInterrupt also where the test runner started with SIGINT ignored.
signal.signal(signal.SIGINT, signal.default_int_handler)
api = lumora2.LumApi(auth=auth, disable_print=mode != "notice")
symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
quote = api.get_quote(symbol)
new_symbols = [s for s in api.query_quotes(ins_class="FUTURE", expired=False) if s != symbol]


def ctrl_c_inside(method):
    # Ctrl+C pressed again and again while a call of `method` runs, until one is met inside it
    # (in its wait, the only place the call looks at signals); those met elsewhere are let go.
    # The presses come from a timer of the kernel's, not from a thread: a thread must first get a
    # core and the Python lock, which a loaded machine hands it too late for calls this short,
    # while the timer's signal lands wherever the script is, mostly inside the calls. The timer's
    # signal is handled as Ctrl+C is: a Python handler raising KeyboardInterrupt.
    caller, stop = None, threading.Event()

    def follow(frame, event, function):
        nonlocal caller
        if event.startswith("c_") and getattr(function, "__name__", "") == method:
            caller = frame if event == "c_call" else None

    def pressed(signum, frame):
        # Met inside the call, whose frame is its caller's.
        if frame is caller is not None and not stop.is_set():
            stop.set()
            signal.setitimer(signal.ITIMER_REAL, 0)
            raise KeyboardInterrupt

    signal.signal(signal.SIGALRM, pressed)
    sys.setprofile(follow)
    signal.setitimer(signal.ITIMER_REAL, 0.0002, 0.0002)
    return stop


class InterruptedStdout:
    # Ctrl+C pressed while the first order notice is printed.
    def __init__(self, out):
        self.out, self.armed = out, True

    def write(self, text):
        if self.armed and "订单号" in text:
            self.armed = False
            raise KeyboardInterrupt
        return self.out.write(text)

    def flush(self):
        self.out.flush()


def place():
    return api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=quote.lower_limit)


placed, asked = 0, None
try:
    if mode == "insert":
        ctrl_c_inside("insert_order")
        while placed < 5000:
            api.cancel_order(place())
            placed += 1
    elif mode == "notice":
        sys.stdout = InterruptedStdout(sys.stdout)
        place()
    else:
        ctrl_c_inside("get_quote")
        for asked in new_symbols:
            api.get_quote(asked)
    print(">not interrupted")
except KeyboardInterrupt:
    traceback.print_exc()
    print(">interrupted", flush=True)
sys.setprofile(None)
signal.setitimer(signal.ITIMER_REAL, 0)
signal.signal(signal.SIGINT, signal.default_int_handler)
sys.stdout = sys.__stdout__
if mode == "quote":
    print(">quote", api.get_quote(asked).last_price > 0)
    place()
# The orders the calls returned and the one interrupted are on record, the last one alive, and
# all are cancelled.
orders = list(api.get_order().values())
last = max(orders, key=lambda o: int(o.order_id))
print(">placed", len(orders) == placed + 1 and last.status == "ALIVE")
for order in orders:
    api.cancel_order(order)
while any(o.status == "ALIVE" for o in orders):
    api.wait_update()
print(">cancelled")
"""


@pytest.mark.parametrize("mode, lines", [
    ("insert", [">interrupted", ">placed True", ">cancelled"]),
    ("notice", [">interrupted", ">placed True", ">cancelled"]),
    ("quote", [">interrupted", ">quote True", ">placed True", ">cancelled"]),
])
def test_ctrl_c_inside_a_call_leaves_the_session_open(run_python, lum_user, mode, lines):
    # A run whose presses all landed outside the calls shows nothing either way (a first
    # get_quote may wait for a single step): it is run again, a few times at most.
    for _ in range(5):
        done = run_python(INTERRUPTED.replace("sys.argv[1], sys.argv[2]", f"{lum_user!r}, {mode!r}"))
        shown = [line[line.index(">"):] for line in done.stdout.splitlines() if ">" in line]
        if shown[:1] != [">not interrupted"]:
            break
    assert shown == lines, done.stdout + done.stderr
