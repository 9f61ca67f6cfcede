"""Ctrl+C inside a call that sends something (an order, a first subscription) reaches the script
as KeyboardInterrupt and leaves the session open: what the call sent is settled first, so an order
placed is on record and can be cancelled in the script's `except KeyboardInterrupt:`."""

import signal

import pytest

# press_inside(method, press): a signal met inside a call of `method`.
PRESS_INSIDE = """
import signal, sys, threading


def press_inside(method, press):
    # A signal sent again and again while a call of `method` runs, until one is met inside it (in
    # its wait, the only place the call looks at signals); those met elsewhere are let go. The
    # signals come from a timer of the kernel's, not from a thread: a thread must first get a
    # core and the Python lock, which a loaded machine hands it too late for calls this short,
    # while the timer's signal lands wherever the script is, mostly inside the calls. The one met
    # inside runs press() in the timer's Python handler: what that raises leaves the call.
    caller, met = None, threading.Event()

    def follow(frame, event, function):
        nonlocal caller
        if event.startswith("c_") and getattr(function, "__name__", "") == method:
            caller = frame if event == "c_call" else None

    def pressed(signum, frame):
        # Met inside the call, whose frame is its caller's.
        if frame is caller is not None and not met.is_set():
            met.set()
            signal.setitimer(signal.ITIMER_REAL, 0)
            press()

    signal.signal(signal.SIGALRM, pressed)
    sys.setprofile(follow)
    signal.setitimer(signal.ITIMER_REAL, 0.0002, 0.0002)


def end_presses():
    sys.setprofile(None)
    signal.setitimer(signal.ITIMER_REAL, 0)
"""

INTERRUPTED = PRESS_INSIDE + """
import traceback
import lumora2

auth, mode = sys.argv[1], sys.argv[2]
# Ctrl+C raises KeyboardInterrupt also where the test runner started with SIGINT ignored.
signal.signal(signal.SIGINT, signal.default_int_handler)
api = lumora2.LumApi(auth=auth, disable_print=mode != "notice")
symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
quote = api.get_quote(symbol)
new_symbols = [s for s in api.query_quotes(ins_class="FUTURE", expired=False) if s != symbol]


def ctrl_c_inside(method):
    # The timer's signal handled as Ctrl+C is: a Python handler raising KeyboardInterrupt.
    def ctrl_c():
        raise KeyboardInterrupt

    press_inside(method, ctrl_c)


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
end_presses()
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


# The usual graceful stop, a SIGTERM handler that calls sys.exit(0), met inside a call: the
# SystemExit leaves the call as it is, past the script's `except Exception:` (the process ends with
# status 0), and the session stays open for a script that catches it. `mode` is the call, a
# backtest's insert_order (a backtest's wait_update looks at signals only as it returns), or an
# insert_order whose notice meets the signal as it is printed (a write to a full pipe).
STOPPED = PRESS_INSIDE + """
import datetime
import lumora2

auth, mode, stop = sys.argv[1], sys.argv[2], sys.argv[3]


class Stop(BaseException):
    # A script's own stop, no error either.
    pass


if stop == "exit":
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
else:
    signal.signal(signal.SIGTERM, lambda *a: (_ for _ in ()).throw(Stop()))
backtest = None
if mode == "backtest":
    backtest = lumora2.LumBacktest(datetime.date(2021, 11, 1), datetime.date(2021, 11, 5))
api = lumora2.LumApi(auth=auth, backtest=backtest, disable_print=mode != "notice")
symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
quote = api.get_quote(symbol)
new_symbols = [s for s in api.query_quotes(ins_class="FUTURE", expired=False) if s != symbol]


def sigterm():
    # As `kill` sends it: the script's own handler runs.
    signal.raise_signal(signal.SIGTERM)


class StoppedStdout:
    # SIGTERM met while the first order notice is printed.
    def __init__(self, out):
        self.out, self.armed = out, True

    def write(self, text):
        if self.armed and "订单号" in text:
            self.armed = False
            sigterm()
        return self.out.write(text)

    def flush(self):
        self.out.flush()


calls = {
    "insert_order": lambda: [api.cancel_order(api.insert_order(symbol, "BUY", "OPEN", 1,
                                                               quote.lower_limit))
                             for _ in range(2000)],
    "get_quote": lambda: [api.get_quote(s) for s in new_symbols],
    "get_kline_serial": lambda: [api.get_kline_serial(s, 60, 10) for s in new_symbols],
    "get_tick_serial": lambda: [api.get_tick_serial(s, 10) for s in new_symbols],
    "wait_update": lambda: [api.wait_update() for _ in range(2000)],
    "notice": lambda: api.insert_order(symbol, "BUY", "OPEN", 1, quote.lower_limit),
}
try:
    try:
        if mode == "notice":
            sys.stdout = StoppedStdout(sys.stdout)
            calls["notice"]()
        else:
            method = "insert_order" if mode == "backtest" else mode
            press_inside(method, sigterm)
            calls[method]()
    except Exception as failure:  # a loop's usual catch: a failure, never a stop
        print(">failed", repr(failure), flush=True)
    print(">not stopped", flush=True)
except BaseException as stopped:
    end_presses()
    sys.stdout = sys.__stdout__
    print(">stopped", type(stopped).__name__, flush=True)
    print(">open", api.get_account().balance > 0, api.get_quote(symbol).last_price > 0,
          flush=True)
    if isinstance(stopped, SystemExit):
        raise
"""


@pytest.mark.parametrize("mode, stop", [
    ("insert_order", "exit"), ("get_quote", "exit"), ("get_kline_serial", "exit"),
    ("get_tick_serial", "exit"), ("wait_update", "exit"), ("backtest", "exit"), ("notice", "exit"),
    ("insert_order", "own"), ("notice", "own"), ("get_kline_serial", "own"),
])
def test_sys_exit_of_a_sigterm_handler_inside_a_call_leaves_it_unchanged(run_python, lum_user,
                                                                         mode, stop):
    # A run whose signals all landed outside the calls shows nothing: it is run again.
    for _ in range(5):
        done = run_python(STOPPED.replace("sys.argv[1], sys.argv[2], sys.argv[3]",
                                          f"{lum_user!r}, {mode!r}, {stop!r}"))
        # A notice cut short leaves its time on the line.
        shown = [line[line.index(">"):] for line in done.stdout.splitlines() if ">" in line]
        if shown[-1:] != [">not stopped"]:
            break
    stopped = "SystemExit" if stop == "exit" else "Stop"
    assert shown == [">stopped " + stopped, ">open True True"], done.stdout + done.stderr[-2000:]
    assert done.returncode == 0, done.stderr[-2000:]


# SIGTERM met inside the constructor, after the login (as it reads the text of web_gui): the
# SystemExit leaves as it is, and what the constructor opened is closed.
STOPPED_CONSTRUCTOR = """
import signal, sys
import lumora2

auth = sys.argv[1]
signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))


class StopWhenRead:
    def __str__(self):
        signal.raise_signal(signal.SIGTERM)
        return "False"


try:
    try:
        lumora2.LumApi(auth=auth, web_gui=StopWhenRead(), disable_print=True)
    except Exception as failure:
        print(">failed", repr(failure), flush=True)
except SystemExit as stopped:
    print(">stopped", stopped.code, flush=True)
    api = lumora2.LumApi(auth=auth, disable_print=True)
    print(">next", api.get_account().balance > 0, flush=True)
    raise
"""


def test_sys_exit_of_a_sigterm_handler_inside_the_constructor_leaves_it_unchanged(run_python,
                                                                                  lum_user):
    done = run_python(STOPPED_CONSTRUCTOR.replace("sys.argv[1]", repr(lum_user)))
    shown = [line for line in done.stdout.splitlines() if line.startswith(">")]
    assert shown == [">stopped 0", ">next True"], done.stdout + done.stderr[-2000:]
    assert done.returncode == 0, done.stderr[-2000:]

# Ctrl+C pressed as the import of the module named `at` begins.
PRESS_AT = """
import os, signal, sys


class PressAt:
    def find_spec(self, name, path=None, target=None):
        if name == at:
            os.kill(os.getpid(), signal.SIGINT)
        return None


signal.signal(signal.SIGINT, signal.default_int_handler)
"""

# The process's first serial, pressed at the start of the import of one module (the first
# serial once imported pandas and numpy, and a press there left them half imported for good);
# a serial that imports nothing is pressed after it returns, inside the same `try`.
FIRST_SERIAL = PRESS_AT + """
import time
import lumora2

auth, first, at = sys.argv[1], sys.argv[2], sys.argv[3]
api = lumora2.LumApi(auth=auth, disable_print=True)
symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
api.get_quote(symbol)
sys.meta_path.insert(0, PressAt())
try:
    if first == "kline":
        api.get_kline_serial(symbol, 60, 10)
    else:
        api.get_tick_serial(symbol, 10)
    os.kill(os.getpid(), signal.SIGINT)
    while True:
        time.sleep(0.01)
except KeyboardInterrupt:
    print(">interrupted")
sys.meta_path.pop(0)
print(">serials", len(api.get_kline_serial(symbol, 60, 5)), len(api.get_tick_serial(symbol, 5)))
import pandas
print(">pandas", pandas.DataFrame.__name__)
api.close()
"""


@pytest.mark.parametrize("first, at", [
    ("tick", "numpy._core._exceptions"), ("kline", "pandas._libs.tslibs.nattype"),
    ("tick", "pandas._libs.missing"), ("kline", "pandas._libs.hashtable"),
])
def test_ctrl_c_in_the_first_serial_leaves_the_process_able_to_make_the_next(run_python,
                                                                          lum_user, first, at):
    done = run_python(FIRST_SERIAL.replace("sys.argv[1], sys.argv[2], sys.argv[3]",
                                           f"{lum_user!r}, {first!r}, {at!r}"))
    shown = [line for line in done.stdout.splitlines() if line.startswith(">")]
    assert shown == [">interrupted", ">serials 5 5", ">pandas DataFrame"], done.stderr[-2000:]


# Ctrl+C the script does not handle, while a helper thread makes the process's first serial (held
# at the start of a module's import, when that serial imports): the script ends by the signal,
# as Python ends on an uncaught Ctrl+C (130 in a shell), and nothing complains at exit.
UNCAUGHT_BESIDE_FIRST_SERIAL = """
import os, signal, sys, threading, time
import lumora2

auth, at = sys.argv[1], sys.argv[2]
signal.signal(signal.SIGINT, signal.default_int_handler)
api = lumora2.LumApi(auth=auth, disable_print=True)
symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
api.get_quote(symbol)
ready = threading.Event()


class HeldImport:
    def find_spec(self, name, path=None, target=None):
        if name == at and threading.current_thread() is not threading.main_thread():
            ready.set()
            for _ in range(300):
                time.sleep(0.001)
        return None


def first_serial():
    api.get_kline_serial(symbol, 60, 10)
    ready.set()


sys.meta_path.insert(0, HeldImport())
threading.Thread(target=first_serial, daemon=True).start()
ready.wait()
os.kill(os.getpid(), signal.SIGINT)
while True:
    api.wait_update()
"""


@pytest.mark.parametrize("at", ["pandas", "pandas._libs.missing", "pandas.core.frame"])
def test_uncaught_ctrl_c_beside_a_first_serial_ends_the_script_by_the_signal(run_python,
                                                                             lum_user, at):
    done = run_python(UNCAUGHT_BESIDE_FIRST_SERIAL.replace("sys.argv[1], sys.argv[2]",
                                                           f"{lum_user!r}, {at!r}"))
    assert done.returncode == -signal.SIGINT, done.stderr[-2000:]
    assert "KeyboardInterrupt" in done.stderr and "atexit" not in done.stderr, done.stderr[-2000:]


def test_uncaught_ctrl_c_while_the_module_imports_pandas_ends_the_script_by_the_signal(
        run_python):
    # Pressed where pandas, imported with the module, has begun: Ctrl+C, not an ImportError.
    done = run_python(PRESS_AT + """
at = "pandas._libs.missing"
sys.meta_path.insert(0, PressAt())
import lumora2
""")
    assert done.returncode == -signal.SIGINT, done.stderr[-2000:]
    assert done.stderr.rstrip().endswith("KeyboardInterrupt"), done.stderr[-2000:]


# Ctrl+C caught during `import lumora2` (a notebook, an interactive session), pressed as a module
# of numpy or pandas begins to import: the next import is whole and makes serials. A press inside
# pandas' compiled parts leaves pandas itself unimportable for the rest of the process; the next
# import then raises pandas' own failure as its cause.
SECOND_IMPORT = PRESS_AT + """
auth, at = sys.argv[1], sys.argv[2]
sys.meta_path.insert(0, PressAt())
try:
    import lumora2
    print(">not interrupted")
except KeyboardInterrupt:
    print(">interrupted")
sys.meta_path.pop(0)
try:
    import lumora2
except ImportError as refused:
    try:
        import pandas
        pandas_imports = True
    except Exception:
        pandas_imports = False
    print(">refused", pandas_imports, repr(refused), repr(refused.__cause__))
else:
    api = lumora2.LumApi(auth=auth, disable_print=True)
    symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
    print(">serials", len(api.get_kline_serial(symbol, 60, 5)), len(api.get_tick_serial(symbol, 5)))
    api.close()
"""


@pytest.mark.parametrize("at, whole", [
    ("numpy", True), ("numpy._core.multiarray", True), ("pandas", True),
    ("pandas.core.frame", True), ("dateutil", True),
    ("numpy._core._exceptions", False), ("pandas._libs.missing", False),
    ("pandas._libs.hashtable", False), ("pandas._libs.tslibs.nattype", False),
])
def test_a_second_import_after_a_caught_ctrl_c_is_whole(run_python, lum_user, at, whole):
    done = run_python(SECOND_IMPORT.replace("sys.argv[1], sys.argv[2]", f"{lum_user!r}, {at!r}"))
    shown = [line for line in done.stdout.splitlines() if line.startswith(">")]
    assert shown[:1] == [">interrupted"], done.stdout + done.stderr[-2000:]
    if whole:
        assert shown[1:] == [">serials 5 5"], done.stdout + done.stderr[-2000:]
    else:
        assert len(shown) == 2 and shown[1].startswith(">refused False "), done.stdout
        assert "already registered" not in shown[1], shown[1]


# Ctrl+C caught during `import lumora2` as the module registers its classes, where pybind11 looks
# for signals (as it shows a default argument, repr does): the failed import leaves nothing
# registered, and the next import is whole. The presses come from a timer; the `nth` one met in
# the module's own initialiser (its caller's frame is the import system's) raises, after it
# counted the module's classes made so far. A handler that raises an error fails the import
# likewise.
REGISTRATION_PRESS = """
import gc, signal, sys

auth, nth, how = sys.argv[1], sys.argv[2], sys.argv[3]
met, registered = 0, None


def classes():
    return [o for o in gc.get_objects() if isinstance(o, type) and o.__module__ == "lumora2" and
            type(o).__name__ == "pybind11_type"]


def pressed(signum, frame):
    global met, registered
    if frame.f_code.co_name != "_call_with_frames_removed":
        return
    if getattr(frame.f_locals.get("args", (None,))[0], "name", None) != "lumora2":
        return
    met += 1
    if met == nth:
        signal.setitimer(signal.ITIMER_REAL, 0)
        registered = len(classes())
        raise KeyboardInterrupt if how == "press" else RuntimeError("refused by the handler")


signal.signal(signal.SIGALRM, pressed)
signal.setitimer(signal.ITIMER_REAL, 0.0001, 0.0001)
try:
    import lumora2
    print(">not interrupted")
except BaseException as failed:
    print(">failed", type(failed).__name__, registered)
signal.setitimer(signal.ITIMER_REAL, 0)
import lumora2
api = lumora2.LumApi(auth=auth, disable_print=True)
print(">then", len(classes()), issubclass(lumora2.BacktestFinished, Exception),
      api.get_account().balance > 0)
"""


@pytest.mark.parametrize("how, failed", [("press", "KeyboardInterrupt"), ("raise", "")])
def test_a_failed_class_registration_leaves_the_next_import_whole(run_python, lum_user, how,
                                                                  failed):
    whole = run_python("import lumora2, gc\nprint(len([o for o in gc.get_objects() if "
                       "isinstance(o, type) and o.__module__ == 'lumora2' and "
                       "type(o).__name__ == 'pybind11_type']))")
    total = int(whole.stdout)
    registered = []
    for nth in (1, 2, 4, 8):
        done = run_python(REGISTRATION_PRESS.replace("sys.argv[1], sys.argv[2], sys.argv[3]",
                                                     f"{lum_user!r}, {nth}, {how!r}"))
        shown = [line for line in done.stdout.splitlines() if line.startswith(">")]
        assert shown[-1:] == [f">then {total} True True"], done.stdout + done.stderr[-2000:]
        if shown[0].startswith(">failed"):
            name, count = shown[0].split()[1:]
            # An error met inside the initialiser fails it as any failure there does.
            assert name == (failed or ("RuntimeError" if int(count) == total else "ImportError"))
            registered.append(int(count))
    # Some presses landed while the classes were being registered.
    assert any(0 < count < total for count in registered), registered
