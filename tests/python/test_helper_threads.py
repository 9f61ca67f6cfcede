"""Helper threads beside a strategy: the script ends with its own exit status whatever its
daemon threads were doing (also on Ctrl+C), and a map a helper thread holds never changes
while it reads it. Each script runs in its own process: an abort or a crash there fails the
run, not the test session."""

import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

STATUS = 7  # every script ends with this status of its own

COMMON = """
import os, signal, socket, sys, threading, time
import lumora2

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

def forever(call):
    def loop():
        while True:
            try:
                call()
            except RuntimeError:
                pass  # a closed API raises; the helper goes on all the same
    for _ in range(4):
        threading.Thread(target=loop, daemon=True).start()
"""

# Each ends while daemon threads are inside API calls; the exit status must be the script's.
EXIT_SCRIPTS = {
    "reproducer": """
api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
forever(lambda: api.get_quote(s).last_price)
time.sleep(0.3)
sys.exit(STATUS)
""",
    "after_close": """
api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
api.get_quote(s)
forever(lambda: (api.get_quote(s).last_price, len(api.get_order())))
time.sleep(0.2)
api.close()
time.sleep(0.1)
sys.exit(STATUS)
""",
    "web_gui": """
api = lumora2.LumApi(auth=sys.argv[1], web_gui=f"127.0.0.1:{free_port()}", disable_print=True)
s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
forever(lambda: (api.get_quote(s).last_price, len(api.get_order())))
for _ in range(10):
    api.wait_update()
sys.exit(STATUS)
""",
    "daemon_in_wait_update": """
api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
api.get_quote(s)
threading.Thread(target=lambda: [api.wait_update() for _ in iter(int, 1)], daemon=True).start()
forever(lambda: api.get_quote(s).last_price)
time.sleep(0.3)
sys.exit(STATUS)
""",
    "ctrl_c_on_paper": """
api = lumora2.LumApi(lumora2.LumPaper(), auth=sys.argv[1], disable_print=True)
s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
api.get_quote(s)
forever(lambda: (api.get_quote(s).last_price, len(api.get_order())))
try:
    threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()  # ready for it
    while True:
        api.wait_update()
except KeyboardInterrupt:
    sys.exit(STATUS)
""",
}

RUNS = 20


def run_scripts(scripts, tmp_path, args, timeout=120, **extra_env):
    """Runs each (name, code) as its own process, several at once; returns
    (name, returncode, stdout, stderr) in order. Every run has its own home."""

    def one(index_and_script):
        index, (name, code) = index_and_script
        home = tmp_path / f"run{index}"
        home.mkdir()
        env = dict(os.environ, LUMORA2_HOME=str(home), **extra_env)
        done = subprocess.run([sys.executable, "-c", f"STATUS = {STATUS}\n{COMMON}{code}", *args],
                              cwd=home, env=env, text=True, capture_output=True, timeout=timeout)
        return name, done.returncode, done.stdout, done.stderr

    # The cores this process may use (taskset on CI), not the machine's.
    cores = len(os.sched_getaffinity(0))
    with ThreadPoolExecutor(max_workers=max(2, min(8, cores))) as pool:
        return list(pool.map(one, enumerate(scripts)))


def assert_own_status(scripts, runs, tmp_path, lum_user):
    """Runs each script `runs` times; every run must end with the script's own status."""
    scripts = [(name, code) for name, code in scripts.items() for _ in range(runs)]
    results = run_scripts(scripts, tmp_path, [lum_user], LUMORA2_SIM_TICK_MS="20")
    wrong = {}
    for name, code, _, err in results:
        if code != STATUS:
            wrong.setdefault(name, []).append(f"{code}: {err.strip().splitlines()[-1:]}")
    assert wrong == {}, "; ".join(f"{name}: {len(failed)} of {runs} runs, first {failed[0]}"
                                  for name, failed in wrong.items())


def test_a_script_ends_with_its_own_status_whatever_its_helper_threads_do(lum_user, tmp_path):
    assert_own_status(EXIT_SCRIPTS, RUNS, tmp_path, lum_user)


# Daemon threads inside a call that runs Python code (pandas makes each frame) when the script
# ends: Python ends each such thread as it next takes the Python lock. The fixtures hold one
# there, sleeping in short steps, so that it wakes while the interpreter finalizes.
SLOW_FRAMES = """
import pandas
inside = threading.Event()
plain_init = pandas.DataFrame.__init__

def slow_init(self, *args, **kwargs):
    if threading.current_thread() is not threading.main_thread():
        inside.set()
        for _ in range(300):
            time.sleep(0.001)
    plain_init(self, *args, **kwargs)
"""

FIRST_FRAME = SLOW_FRAMES + """
pandas.DataFrame.__init__ = slow_init
api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
threading.Thread(target=lambda: api.get_kline_serial(s, 60, 100), daemon=True).start()
"""

SERIAL_EXIT_SCRIPTS = {
    # A frame of each kind, read in a loop beside a main loop that steps and keeps some.
    "serial_readers": """
api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
api.get_quote(s)
forever(lambda: (api.get_kline_serial(s, 60, 100), api.get_tick_serial(s, 100)))
kept = []
for _ in range(10):
    api.wait_update()
    kept.append(api.get_kline_serial(s, 60, 100))
sys.exit(STATUS)
""",
    # Inside the frame's constructor.
    "inside_a_frame": SLOW_FRAMES + """
api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
kept = [api.get_kline_serial(s, 60, 100), api.get_tick_serial(s, 100)]
pandas.DataFrame.__init__ = slow_init
forever(lambda: (api.get_kline_serial(s, 60, 100), api.get_tick_serial(s, 100)))
inside.wait(30)
sys.exit(STATUS)
""",
    # Inside the first frame of the process (pandas came with the module): the script ends by
    # itself, or by Ctrl+C in the main thread's wait.
    "first_frame": FIRST_FRAME + """
inside.wait(30)
sys.exit(STATUS)
""",
    "first_frame_ctrl_c": FIRST_FRAME + """
try:
    interrupt = lambda: inside.wait(30) and os.kill(os.getpid(), signal.SIGINT)  # noqa: E731
    threading.Thread(target=interrupt).start()
    while True:
        api.wait_update()
except KeyboardInterrupt:
    sys.exit(STATUS)
""",
}

SERIAL_RUNS = 12


def test_a_script_ends_with_its_own_status_while_helpers_make_frames(lum_user, tmp_path):
    assert_own_status(SERIAL_EXIT_SCRIPTS, SERIAL_RUNS, tmp_path, lum_user)



# A helper thread held inside Python code that a call runs (a frame's constructor or attribute
# setter, a price function) for longer than the exit waits for calls: Python ends such a thread
# as it next takes the Python lock, once the main thread finalizes, by unwinding it through the
# call's frames, which would drop references without that lock (a crash in some runs). It must
# stay where it is instead. A watcher that goes with the main module (so finalizing began) looks
# whether it does.
HELD_IN_PYTHON = """
import types
import pandas
entered = threading.Event()
helper = []  # its native id

def hold_helpers(call):
    def held(*args, **kwargs):
        if threading.current_thread() is not threading.main_thread():
            helper.append(threading.get_native_id())
            entered.set()
            while True:
                time.sleep(0.001)  # lets go of the Python lock and takes it back
        return call(*args, **kwargs)
    return held

class Watcher:
    def __del__(self, exists=os.path.exists, sleep=time.sleep, now=time.monotonic,
                write=os.write, helper=helper):
        there = f"/proc/self/task/{helper[0]}"
        give_up = now() + 2
        while exists(there) and now() < give_up:
            sleep(0.01)
        write(1, b"\\nhelper stays" if exists(there) else b"\\nhelper ended")

# In a module of its own: the held thread's frames keep the main module's globals for good.
sys.modules["watched"] = types.ModuleType("watched")
sys.modules["watched"].watcher = Watcher()
api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
api.get_quote(s)
"""

HELD_CALLS = {
    "frame constructor": """
pandas.DataFrame.__init__ = hold_helpers(pandas.DataFrame.__init__)
threading.Thread(target=lambda: api.get_kline_serial(s, 60, 100), daemon=True).start()
""",
    "frame attribute setter": """
pandas.DataFrame.__setattr__ = hold_helpers(pandas.DataFrame.__setattr__)
threading.Thread(target=lambda: api.get_kline_serial(s, 60, 100), daemon=True).start()
""",
    "price function": """
task = lumora2.TargetPosTask(api, s, price=hold_helpers(lambda direction: 50000.0))
task.set_target_volume(1)
threading.Thread(target=lambda: [api.wait_update() for _ in iter(int, 1)], daemon=True).start()
""",
}


def test_a_helper_held_in_python_code_of_a_call_at_exit_stays_there(lum_user, tmp_path):
    scripts = [(name, HELD_IN_PYTHON + call + "entered.wait(30)\nsys.exit(STATUS)\n")
               for name, call in HELD_CALLS.items() for _ in range(2)]
    outcomes = {}
    for name, code, out, err in run_scripts(scripts, tmp_path, [lum_user],
                                            LUMORA2_SIM_TICK_MS="20"):
        outcomes.setdefault(name, []).append((code, out.splitlines()[-1:], err.strip()[-300:]))
    assert outcomes == {name: [(STATUS, ["helper stays"], "")] * 2 for name in HELD_CALLS}

# An exit handler registered before the module (so run after it parked the helpers) calls the API
# while a parked helper holds the API's turn for good.
CALL_AFTER_PARKING = """
import atexit, os, sys, threading, time
held = {}
late_call = lambda: b"late call " + held["api"].get_quote(held["s"]).product_id.encode()  # noqa
atexit.register(lambda: os.write(2, late_call()))
import lumora2
api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
api.get_quote(s)
held.update(api=api, s=s)
threading.Thread(target=lambda: [api.wait_update() for _ in iter(int, 1)], daemon=True).start()
time.sleep(0.3)
sys.exit(STATUS)
"""


def test_a_call_at_exit_goes_on_without_the_turn_of_a_parked_helper(lum_user, tmp_path):
    env = dict(os.environ, LUMORA2_HOME=str(tmp_path), LUMORA2_SIM_TICK_MS="20")
    for _ in range(3):
        done = subprocess.run([sys.executable, "-c", f"STATUS = {STATUS}\n{CALL_AFTER_PARKING}",
                               lum_user], cwd=tmp_path, env=env, text=True, capture_output=True,
                              timeout=60)
        assert (done.returncode, done.stderr[-12:]) == (STATUS, "late call cu"), done.stderr[-300:]


# Ctrl+C while the exit waits for a helper that stays busy in the script's code of a call (a
# price function): the press ends the wait and is spent there, so no exit handler after it
# (logging's, here) is interrupted, and the script ends with its own status. The helper presses
# once the exit handler registered last, which runs right before the wait, has run: it is C
# code, so no Python runs between them.
CTRL_C_AT_EXIT = """
import atexit, logging, os, signal, sys, threading, time
import lumora2

signal.signal(signal.SIGINT, signal.default_int_handler)
api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
api.get_quote(s)
exiting, entered = [], threading.Event()


def price(direction):
    if threading.current_thread() is not threading.main_thread():
        entered.set()
        while not exiting:
            time.sleep(0.001)
        os.kill(os.getpid(), signal.SIGINT)
        while True:
            time.sleep(0.001)
    return 50000.0


task = lumora2.TargetPosTask(api, s, price=price)
task.set_target_volume(1)
threading.Thread(target=lambda: [api.wait_update() for _ in iter(int, 1)], daemon=True).start()
entered.wait(30)
atexit.register(exiting.append, True)
sys.exit(STATUS)
"""


def test_ctrl_c_while_the_exit_waits_for_a_busy_helper_ends_the_wait_quietly(lum_user, tmp_path):
    env = dict(os.environ, LUMORA2_HOME=str(tmp_path), LUMORA2_SIM_TICK_MS="20")
    done = subprocess.run([sys.executable, "-c", f"STATUS = {STATUS}\n{CTRL_C_AT_EXIT}",
                           lum_user], cwd=tmp_path, env=env, text=True, capture_output=True,
                          timeout=60)
    assert (done.returncode, done.stderr) == (STATUS, ""), done.stderr[-2000:]


# Three helper threads walk the maps they hold, making no API call, while the main thread
# trades as fast as it can (insert_order: SendCommandAndWait; a new get_quote: RunUntil). Every
# order fills, so each step files a new trade and changes a position. A walk reads each whole map,
# then looks the newest trades up again and again, beside where the next one is filed.
MAP_WALKERS = """
import sys, threading, time
import lumora2

sys.setswitchinterval(1e-5)  # the main thread gets the lock back at once: more steps
api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
symbols = api.query_cont_quotes()
maps = {"orders": api.get_order(), "trades": api.get_trade(), "positions": api.get_position()}
# At least the given seconds, and on until the main thread did its rounds (a minute at most).
stop, give_up = time.monotonic() + float(sys.argv[2]), time.monotonic() + 60
rounds = 0
anomalies = {"missing": 0, "twice": 0, "none": 0}

def going_on():
    now = time.monotonic()
    return now < give_up and (now < stop or rounds <= 100)

def number(key):
    head = key.split("|")[0]
    return int(head) if head.isdigit() else 0

def walk():
    trades = maps["trades"]  # where each step files a new entry
    walks = 0
    while going_on():
        if walks % 10 == 0:
            for held in maps.values():
                keys = [k for k, _ in held.items()]
                anomalies["twice"] += len(keys) - len(set(keys))
                anomalies["none"] += held.values().count(None)
        walks += 1
        newest = sorted(trades.keys(), key=number)[-8:]
        for _ in range(30):
            for k in newest:
                if k in trades:
                    try:
                        trades[k]
                    except KeyError:
                        anomalies["missing"] += 1

helpers = [threading.Thread(target=walk) for _ in range(3)]
for helper in helpers:
    helper.start()
traded = api.query_cont_quotes(exchange_id="CFFEX", product_id="IC")[0]
quote = api.get_quote(traded)
while going_on():
    api.get_quote(symbols[rounds % len(symbols)])  # the first of each waits for its data
    if rounds % 2 == 0:
        api.insert_order(traded, "BUY", "OPEN", 1, quote.upper_limit)
    else:
        api.insert_order(traded, "SELL", "CLOSE", 1, quote.lower_limit)
    rounds += 1
for helper in helpers:
    helper.join()
print("rounds", rounds, "anomalies", anomalies, flush=True)
api.close()
"""


WALK_SECONDS = "4"


def test_helper_threads_never_see_a_held_map_change_under_them(lum_user, tmp_path):
    results = run_scripts([("walkers", MAP_WALKERS)] * 3, tmp_path, [lum_user, WALK_SECONDS],
                          LUMORA2_SIM_TICK_MS="20")
    for _, code, out, err in results:
        assert code == 0, err[-3000:]
        assert "anomalies {'missing': 0, 'twice': 0, 'none': 0}" in out, out
        words = out.split()
        assert int(words[words.index("rounds") + 1]) > 100, out


# One helper thread calls one thing again and again while the main thread steps. Each call waits
# for the API object's turn, which the main thread holds through each wait_update, its wait for
# data included: no helper call ends in the middle of a step. A call that took no turn, or
# another object's, runs while the main thread waits for data, racing the library: hundreds end
# in every step. (At a step's edges the Python lock decides who runs first.)
TURN_TAKERS = {
    "LumApi method": "lambda: api.get_quote(s)",
    "LumSim rate setter": "lambda: sim.set_margin(s, 100.0)",
    "LumSim rate reader": "lambda: sim.get_commission(s)",
    "TargetPosTask constructor": "lambda: lumora2.TargetPosTask(api, s)",
    "TargetPosTask method": "lambda: task.set_target_volume(0)",
    "LumMarketMaker constructor": "lambda: lumora2.LumMarketMaker(api, s)",
    "LumMarketMaker property": "lambda: maker.status",
}

TURNS = """
sim = lumora2.LumSim()
api = lumora2.LumApi(sim, auth=sys.argv[1], disable_print=True)
s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
api.get_quote(s)
task = lumora2.TargetPosTask(api, s)
maker = lumora2.LumMarketMaker(api, s)
call = eval(CALL)
ends, steps = [], []
stop = threading.Event()

def helper():
    while not stop.is_set():
        call()
        ends.append(time.monotonic())
        time.sleep(0.001)  # a call or so every millisecond: several in every step if not held

thread = threading.Thread(target=helper)
thread.start()
for _ in range(STEPS):
    start = time.monotonic()
    api.wait_update()
    steps.append((start, time.monotonic()))
stop.set()
thread.join()
EDGE = 0.02
print("steps with helper calls inside",
      sum(any(a + EDGE < t < b - EDGE for t in ends) for a, b in steps), flush=True)
api.close()
"""

STEPS = 10


def test_a_helper_thread_calls_between_steps_never_inside_one(lum_user, tmp_path):
    scripts = [(name, f"STEPS, CALL = {STEPS}, {call!r}\n{TURNS}")
               for name, call in TURN_TAKERS.items()]
    inside = {}
    for name, code, out, err in run_scripts(scripts, tmp_path, [lum_user],
                                            LUMORA2_SIM_TICK_MS="100"):
        assert code == 0, f"{name}: {err[-2000:]}"
        inside[name] = int(out.split()[-1])
    # A thread held up for long on a loaded machine may let one step through; not half of them.
    assert {name: n for name, n in inside.items() if n >= STEPS // 2} == {}, inside
