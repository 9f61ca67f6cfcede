"""Cost of the web page's snapshot at each backtest step.

Run after scripts/build: .venv/bin/python bench/web_gui_steps.py [steps]
A backtest of DCE.m2201 steps with one quote and one 1-minute K-line serial of
2000 rows subscribed (the page is sent its newest rows) and one market order
pair every 50 steps, so orders and trades pile up as in a long strategy; it
runs once without and once with web_gui (each in its own process, since the
server and its Ctrl+C handler are process-wide). No page is connected: the
cost measured is the snapshot built by every step (the broadcast runs on the
server thread). Printed: microseconds per step over the first and the last
fifth of the steps, and the orders held at the end.

Then a live run (a tick every 20 ms) with the same K-line serial: there every
step builds a snapshot, so the processor time per step (all threads, the
server's JSON included) shows what the page costs a running strategy.
"""

import os
import socket
import subprocess
import sys
import textwrap
import threading
import time

import lumora2
from bench_user import make_bench_user

CHILD = textwrap.dedent(r'''
    import datetime as dt, os, sys, time
    import lumora2
    auth, web_gui, steps = sys.argv[1], sys.argv[2], int(sys.argv[3])
    api = lumora2.LumApi(auth=auth, web_gui=web_gui, disable_print=True,
                         backtest=lumora2.LumBacktest(dt.date(2021, 1, 18), dt.date(2021, 12, 31)))
    quote = api.get_quote("DCE.m2201")
    klines = api.get_kline_serial("DCE.m2201", 60, 2000)
    fifth = steps // 5
    marks = []
    begin = time.perf_counter()
    for i in range(steps):
        if i % 50 == 0 and quote.ask_price1 == quote.ask_price1:
            api.insert_order("DCE.m2201", "BUY", "OPEN", 1, quote.ask_price1)
            api.insert_order("DCE.m2201", "SELL", "CLOSE", 1, quote.bid_price1)
        api.wait_update()
        if i + 1 in (fifth, steps - fifth, steps):
            marks.append(time.perf_counter())
    first = (marks[0] - begin) / fifth * 1e6
    last = (marks[2] - marks[1]) / fifth * 1e6
    print(f"{first:.1f} {last:.1f} {len(api.get_order())}", flush=True)
    os._exit(0)  # a backtest's page would wait for Ctrl+C
''')


CHILD_RUN = textwrap.dedent(r'''
    import os, sys, time
    import lumora2
    auth, web_gui, steps = sys.argv[1], sys.argv[2], int(sys.argv[3])
    api = lumora2.LumApi(auth=auth, web_gui=web_gui, disable_print=True)
    symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
    quote = api.get_quote(symbol)
    klines = api.get_kline_serial(symbol, 60, 2000)
    for _ in range(20):
        api.wait_update()
    print("READY", flush=True)
    sys.stdin.readline()  # the page, when there is one, is connected
    cpu = time.process_time()
    for _ in range(steps):
        api.wait_update()
    print(f"{(time.process_time() - cpu) / steps * 1e6:.1f}", flush=True)
    os._exit(0)
''')


def read_page(port):
    """A page that reads every message and answers none (its reading costs this process)."""
    from websockets.sync.client import connect
    try:
        with connect(f"ws://127.0.0.1:{port}/ws", origin=f"http://127.0.0.1:{port}") as page:
            for _ in page:
                pass
    except Exception:  # noqa: BLE001 - the child ends
        pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return str(s.getsockname()[1])


def main():
    steps = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    auth = make_bench_user()
    print(f"lumora2 {lumora2.__version__}, {steps} backtest steps, DCE.m2201, "
          "an order pair every 50 steps")
    for label, web_gui in (("web_gui off", "False"), ("web_gui on", free_port())):
        done = subprocess.run([sys.executable, "-c", CHILD, auth, web_gui, str(steps)],
                              text=True, capture_output=True, env=os.environ, check=True)
        first, last, orders = done.stdout.split()[-3:]
        print(f"{label:12s}: first fifth {float(first):7.1f} us/step, "
              f"last fifth {float(last):7.1f} us/step, {orders} orders at the end")
    run_steps = 250
    print(f"live run, {run_steps} steps of 20 ms, SHFE copper with 2000 1-minute bars")
    env = dict(os.environ, LUMORA2_SIM_TICK_MS="20")
    for label, web_gui, page in (("web_gui off", "False", False), ("web_gui on", free_port(), False),
                                 ("with a page", free_port(), True)):
        child = subprocess.Popen([sys.executable, "-c", CHILD_RUN, auth, web_gui, str(run_steps)],
                                 text=True, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 env=env)
        while child.stdout.readline().strip() != "READY":  # past the web page's line
            assert child.poll() is None
        reader = threading.Thread(target=read_page, args=(web_gui,), daemon=True) if page else None
        if reader:
            reader.start()
            time.sleep(1)
        child.stdin.write("go\n")
        child.stdin.flush()
        used = float(child.stdout.readline().split()[-1])
        child.wait()
        print(f"{label:12s}: {used:7.1f} us of processor time per step")


if __name__ == "__main__":
    main()
