"""Runs a benchmark's cases for two builds side by side: each case in a process of its
own (the script again with --case), the builds taking turns round after round."""

import argparse
import json
import os
import subprocess
import sys


def parse_args():
    """--old (the python of the build to compare with), --rounds, and the hidden --case
    a case's own process is run with."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--old", help="python of the build to compare with")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--case", type=int, help=argparse.SUPPRESS)
    return parser.parse_args()


def run_in_turn(script, cases, args):
    """{build: python} and {(build, case): [the figures each round's case printed]}."""
    builds = {"new": sys.executable}
    if args.old:
        builds = {"old": args.old, **builds}
    seen = {(b, n): [] for b in builds for n in cases}
    for _ in range(args.rounds):
        for build, python in builds.items():
            for case in cases:
                done = subprocess.run([python, os.path.abspath(script), "--case", str(case)],
                                      capture_output=True, text=True, check=True)
                seen[build, case].append(json.loads(done.stdout.strip().splitlines()[-1]))
    return builds, seen
