"""The trading-status client under a misbehaving service: memory and step times.

Run after scripts/build: .venv/bin/python bench/status_flood.py [seconds]
For each way a service may send (a service in a process of its own, on 127.0.0.1):
  per-peek      one 1 MB message for each text of the client, at the protocol's own pace;
  flood         small messages without being asked, reading what the client sends;
  flood-unread  the same, never reading anything after the handshake;
a script asks for one status, then steps with wait_update(deadline=now + 0.2) and sleeps 0.2 s
between steps, for `seconds` (20 by default). Printed: the client's resident memory growth from
1 s after the status to the end, its peak, and the longest step.
"""

import os
import subprocess
import sys
import textwrap

from bench_user import make_bench_user

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python")

RUN = textwrap.dedent("""
    import os, sys, time
    sys.path.insert(0, {tests!r})
    import lumora2
    from status_service import ServiceProcess, rtn_data
    from test_trading_status import repeated_status

    def rss_mb():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * 4096 / 2**20

    mode, seconds = sys.argv[2], float(sys.argv[3])
    api = lumora2.LumApi(auth=sys.argv[1], disable_print=True)
    symbol = api.query_cont_quotes(exchange_id="SHFE", product_id="cu")[0]
    text = (repeated_status(symbol, "CONTINOUS", 1_000_000) if mode == "per-peek"
            else rtn_data({{symbol: "CONTINOUS"}}))
    with ServiceProcess(text, mode) as url:
        os.environ["LUMORA2_TRADING_STATUS_URL"] = url
        api.get_trading_status(symbol)
        time.sleep(1)
        before = peak = rss_mb()
        longest = 0.0
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            start = time.monotonic()
            api.wait_update(deadline=time.time() + 0.2)
            longest = max(longest, time.monotonic() - start)
            time.sleep(0.2)
            peak = max(peak, rss_mb())
        print(f"{{mode:13}} growth {{rss_mb() - before:7.1f}} MB  peak {{peak:7.1f}} MB  "
              f"longest step {{longest:6.3f}} s")
        api.close()
""")


def main():
    seconds = sys.argv[1] if len(sys.argv) > 1 else "20"
    auth = make_bench_user()
    script = RUN.format(tests=os.path.abspath(TESTS))
    for mode in ("per-peek", "flood", "flood-unread"):
        done = subprocess.run([sys.executable, "-c", script, auth, mode, seconds], text=True,
                              capture_output=True, timeout=float(seconds) + 120)
        lines = [line for line in done.stdout.splitlines() if line.startswith(mode)]
        print(lines[-1] if lines else f"{mode}: failed\n{done.stderr}", flush=True)


if __name__ == "__main__":
    main()
