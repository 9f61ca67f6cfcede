"""A live strategy waiting for data leaves the Python lock to other threads,
keeps to its deadline and still stops on Ctrl+C."""

import os
import subprocess
import sys
import threading
import time

import pytest

import lumora2


@pytest.fixture
def subscribed(api, symbol):
    """A subscribed quote, so that every step of `api` brings data."""
    return api.get_quote(symbol)


def test_other_threads_run_while_the_strategy_waits(api, subscribed):
    runs = 0
    stop = threading.Event()

    def count():
        nonlocal runs
        while not stop.is_set():
            runs += 1
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    begin = time.monotonic()
    try:
        while time.monotonic() - begin < 1.5:
            api.wait_update()
    finally:
        stop.set()
        counter.join()
    # Held through the waits, the lock would let it run only between steps: a few a second.
    assert runs / (time.monotonic() - begin) >= 30


def test_wait_update_returns_at_its_deadline(slow_steps, api, subscribed):
    for _ in range(3):
        deadline = time.time() + 0.05
        while api.wait_update(deadline):
            pass
        # Never before it (1 µs: the float of the deadline); late by far less than a step.
        assert deadline - 1e-6 <= time.time() < deadline + 1.5


def test_ctrl_c_stops_a_waiting_strategy(lum_user, run_python):
    done = run_python(f"""
        import os, signal, threading, time
        import lumora2
        api = lumora2.LumApi(auth={lum_user!r}, disable_print=True)
        begin = time.monotonic()
        try:
            threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
            while time.monotonic() - begin < 30:
                api.wait_update()
        except KeyboardInterrupt:
            print("interrupted after", round(time.monotonic() - begin, 1))
        """)
    assert "interrupted after" in done.stdout, done.stderr
    assert float(done.stdout.split()[-1]) < 10


def test_ctrl_c_reaches_a_call_waiting_for_the_turn(lum_user, start_python):
    """The main thread waits for the turn that a helper's wait_update holds while a price
    function runs for a minute: Ctrl+C ends the wait at once, not after the minute."""
    script = start_python("""
        import os, sys, threading, time
        import lumora2
        api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
        s = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
        pricing = threading.Event()

        def slow_price(direction):
            pricing.set()
            time.sleep(60)
            return api.get_quote(s).lower_limit

        task = lumora2.TargetPosTask(api, s, price=slow_price)
        task.set_target_volume(1)
        threading.Thread(target=lambda: [api.wait_update() for _ in iter(int, 1)],
                         daemon=True).start()
        pricing.wait(60)
        begin = time.monotonic()
        try:
            print("ready", flush=True)
            api.get_account()
            print("not interrupted", flush=True)
        except KeyboardInterrupt:
            print("interrupted after", round(time.monotonic() - begin, 1), flush=True)
        os._exit(0)
        """, lum_user)
    script.interrupt("ready")
    code, lines, err = script.finish(timeout=45)
    assert code == 0 and lines[-1].startswith("interrupted after"), (lines, err)
    assert float(lines[-1].split()[-1]) < 10


def test_a_mocked_clock_leaves_other_api_objects_to_the_real_one(lum_user, run_python):
    """Another API object's mock, alive or closed, neither stops this object's deadlines nor
    outlives its own object."""
    done = run_python(f"""
        import time
        import lumora2

        def lateness(api):
            deadline = time.time() + 0.3
            while api.wait_update(deadline):
                pass
            return time.time() - deadline

        real = lumora2.LumApi(auth={lum_user!r}, disable_print=True)
        mocked = lumora2.LumApi(auth={lum_user!r}, disable_print=True,
                                _mock_date_time=1609722000 * 10**9)
        print("alive", lateness(real), mocked.wait_update(1609722000.5), flush=True)
        mocked.close()
        print("closed", lateness(real), flush=True)
        real.close()
        later = lumora2.LumApi(auth={lum_user!r}, disable_print=True)
        print("later", lateness(later), flush=True)
        """, timeout=60)
    assert done.returncode == 0, done.stderr
    late = {line.split()[0]: line.split()[1:] for line in done.stdout.splitlines()}
    assert late["alive"][1] == "True", done.stdout  # its own deadline keeps to its own clock
    for when in ("alive", "closed", "later"):
        assert -1e-6 <= float(late[when][0]) < 1.5, done.stdout


HELPER_THREAD = """
import faulthandler, queue, sys, threading, time
import lumora2
faulthandler.enable()
sim = lumora2.LumSim()
api = lumora2.LumApi(sim, auth=sys.argv[1], disable_print=True)
symbols = [api.query_cont_quotes(exchange_id=e, product_id=p)[0]
           for e, p in [("SHFE", "cu"), ("DCE", "m"), ("CZCE", "SR")]]
api.get_quote(symbols[0])
resting = api.get_quote(symbols[1])
# At least the given seconds, and on until each thread has done its share (a minute at most).
stop, give_up = time.monotonic() + float(sys.argv[2]), time.monotonic() + 60
steps, rounds, cancels, errors = 0, 0, 0, []
placed = queue.SimpleQueue()

def going_on():
    now = time.monotonic()
    return now < give_up and (now < stop or steps <= 100 or rounds <= 20 or cancels <= 20)

def helper():
    global rounds
    try:
        while going_on():
            symbol = symbols[rounds % len(symbols)]
            quote = api.get_quote(symbol)
            assert quote.last_price > 0 and api.get_account().balance > 0
            # One order that fills, one that stays until it is cancelled.
            price = quote.ask_price1 if rounds % 2 else quote.lower_limit
            order = api.insert_order(symbol, "BUY", "OPEN", 1, limit_price=price)
            api.cancel_order(order)
            sim.set_margin(symbols[2], 4000.0 + rounds % 7)
            rounds += 1
    except Exception as e:
        errors.append(repr(e))

def canceller():
    # Cancels the main thread's latest orders again and again: a cancel only queues a
    # command, which the steps of the main thread's inserts take.
    global cancels
    latest = []
    try:
        while going_on():
            while not placed.empty():
                latest = (latest + [placed.get()])[-10:]
            if not latest:
                time.sleep(0.001)
            for order in latest:
                api.cancel_order(order)
                cancels += 1
    except Exception as e:
        errors.append(repr(e))

threads = [threading.Thread(target=helper), threading.Thread(target=canceller)]
for thread in threads:
    thread.start()
while going_on():
    api.wait_update()
    steps += 1
    for _ in range(5):
        placed.put(api.insert_order(symbols[1], "BUY", "OPEN", 1, limit_price=resting.lower_limit))
for thread in threads:
    thread.join()
print("steps", steps, "rounds", rounds, "cancels", cancels, "errors", errors, flush=True)
api.close()
"""


def test_a_helper_thread_uses_the_api_while_the_main_thread_waits(lum_user, tmp_path):
    """Helper threads beside a wait_update loop that places orders: one trading on its own and
    setting the account's rates, one cancelling the main thread's orders. Each run in its own process, so a
    crash fails the run instead of the test session. Without turns a run dies within its first
    second or two; each runs 4 s, and longer on a busy machine until the steps and rounds asked
    for are done."""
    env = dict(os.environ, LUMORA2_SIM_TICK_MS="20")
    runs = [subprocess.Popen([sys.executable, "-c", HELPER_THREAD, lum_user, "4"], cwd=tmp_path,
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            for _ in range(3)]
    for run in runs:
        out, err = run.communicate(timeout=180)
        assert run.returncode == 0, err[-3000:]
        words = out.split()
        assert words[words.index("errors") + 1] == "[]", out
        assert int(words[words.index("steps") + 1]) > 100, out
        assert int(words[words.index("rounds") + 1]) > 20, out
        assert int(words[words.index("cancels") + 1]) > 20, out
