"""What `import lumora2` costs a script: time and peak memory of a fresh interpreter that only
imports it, beside one that imports pandas alone and one that imports nothing.

Run after scripts/build: .venv/bin/python bench/import_cost.py
Each line is the median of ROUNDS fresh processes, started in turns so that every line sees the
same minutes of the machine. CPU is user plus system time of the process and its threads (numpy's
maths library starts threads of its own), RSS its peak resident memory.
"""

import os
import statistics
import subprocess
import sys
import time

ROUNDS = 15

# Without pandas and numpy installed: the import system finds neither.
WITHOUT_PANDAS = """
import sys

class NotInstalled:
    def find_spec(self, name, path=None, target=None):
        if name in ("pandas", "numpy"):
            raise ModuleNotFoundError(f"No module named {name!r}", name=name)

sys.meta_path.insert(0, NotInstalled())
import lumora2
"""

SCRIPTS = {
    "nothing": "pass",
    "import pandas": "import pandas",
    "import lumora2": "import lumora2",
    "import lumora2, no pandas": WITHOUT_PANDAS,
}


# The peak of the interpreter's own memory (the rusage figure also counts the copy of this
# process that starts it).
PEAK = """
for line in open("/proc/self/status"):
    if line.startswith("VmHWM:"):
        print(int(line.split()[1]))
"""


def run_once(code):
    start = time.perf_counter()
    child = subprocess.Popen([sys.executable, "-c", code + PEAK], stdout=subprocess.PIPE,
                             text=True)
    with child.stdout:
        peak_kb = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    wall = time.perf_counter() - start
    if child.returncode != 0:
        raise SystemExit(f"{code!r} ended with {child.returncode}")
    return wall, usage.ru_utime + usage.ru_stime, int(peak_kb) / 1024


def main():
    figures = {name: [] for name in SCRIPTS}
    for _ in range(ROUNDS):
        for name, code in SCRIPTS.items():
            figures[name].append(run_once(code))
    print(f"median of {ROUNDS} fresh processes each")
    print(f"{'script':28}{'wall s':>8}{'CPU s':>8}{'RSS MB':>8}")
    for name, runs in figures.items():
        wall, cpu, rss = (statistics.median(column) for column in zip(*runs))
        print(f"{name:28}{wall:8.2f}{cpu:8.2f}{rss:8.1f}")


if __name__ == "__main__":
    main()
