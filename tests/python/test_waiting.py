"""A live strategy waiting for data leaves the Python lock to other threads,
keeps to its deadline and still stops on Ctrl+C."""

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
    assert runs / (time.monotonic() - begin) >= 100


def test_wait_update_returns_at_its_deadline(api, subscribed):
    for _ in range(3):
        deadline = time.time() + 0.05
        while api.wait_update(deadline):
            pass
        assert abs(time.time() - deadline) < 0.02


def test_ctrl_c_stops_a_waiting_strategy(lum_user, run_python):
    done = run_python(f"""
        import os, signal, threading, time
        import lumora2
        api = lumora2.LumApi(auth={lum_user!r}, disable_print=True)
        threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
        begin = time.monotonic()
        try:
            while time.monotonic() - begin < 10:
                api.wait_update()
        except KeyboardInterrupt:
            print("interrupted after", round(time.monotonic() - begin, 1))
        """)
    assert "interrupted after" in done.stdout, done.stderr
    assert float(done.stdout.split()[-1]) < 2
