#!/usr/bin/env python3
"""Compares two builds of the benchmark program, benchmark by benchmark.

    compare.py BASE_PROGRAM CURRENT_PROGRAM [--rounds N] [--no-count] [REGEX]

For every benchmark but those of 108 and 268 MP, whose sessions would take
long under callgrind (or for those matching REGEX), it prints two figures:

- Instructions: how many instructions the measured loop runs, one iteration
  (or the benchmark's fixed count), under valgrind's callgrind. The count is
  the part between leaving benchmark::State::StartKeepRunning and entering
  FinishKeepRunning, on every thread, plus every child process (the first
  effect runs in one). It does not drift with the machine's load, so it shows
  any change in the work a command does to a fraction of a percent; it does
  not show memory stalls or page faults.
- Time: the two programs take turns, benchmark by benchmark, in rounds of
  base-current then current-base, three repetitions each. "paired" is the
  median over the rounds of current's fastest repetition divided by base's in
  the same round, which cancels most of a virtual machine's slow drift;
  "spread" is the range of those ratios, to say how far one round can stray.
"""
import argparse
import glob
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from report import MS_PER_UNIT

LEFT_OUT_BY_DEFAULT = r"^(?!.*(108|268)mp/)"


def names(program, pattern):
    out = subprocess.run([program, "--benchmark_list_tests"], capture_output=True, text=True,
                         check=True).stdout.split()
    return [n for n in out if re.search(pattern, n)]


def exact(name):
    return "^" + re.escape(name) + "$"


def run_dir(program):
    # Each build runs from its own source tree, as scripts/bench runs it.
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(program))))


def summary(path):
    with open(path, "rb") as f:
        f.seek(max(0, os.path.getsize(path) - 8192))
        tail = f.read().decode(errors="replace")
    found = re.search(r"^(?:summary|totals): (\d+)", tail, re.M)
    return int(found.group(1)) if found else 0


def valgrind_environment():
    env = dict(os.environ)
    shim = env.pop("OSTRELU_VALGRIND_PRELOAD", "")
    if shim:
        env["LD_PRELOAD"] = " ".join(filter(None, [shim, env.get("LD_PRELOAD", "")]))
    return env


def instructions(program, name):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(
            ["valgrind", "--tool=callgrind", "--trace-children=yes",
             "--callgrind-out-file=" + os.path.join(tmp, "out.%p"),
             "--dump-after=benchmark::State::StartKeepRunning()",
             "--dump-before=benchmark::State::FinishKeepRunning()",
             program, "--benchmark_filter=" + exact(name), "--benchmark_min_time=0",
             "--benchmark_repetitions=1"],
            cwd=run_dir(program), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
            env=valgrind_environment())
        # The benchmark program's own files are numbered by dump: out.PID.1 up
        # to the loop, out.PID.2 the loop, out.PID the rest. A process with no
        # numbered file is a child, counted whole.
        files = [os.path.basename(f).split(".") for f in glob.glob(os.path.join(tmp, "out.*"))]
        program_pids = {f[1] for f in files if len(f) == 3}
        return sum(summary(os.path.join(tmp, ".".join(f))) for f in files
                   if f[2:] == ["2"] or f[1] not in program_pids)


def fastest_ms(program, name):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([program, "--benchmark_filter=" + exact(name), "--benchmark_repetitions=3",
                        "--benchmark_out=" + out.name, "--benchmark_out_format=json"],
                       cwd=run_dir(program), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        runs = [b for b in json.load(out)["benchmarks"] if b.get("run_type") == "iteration"]
        return min(b["real_time"] * MS_PER_UNIT[b["time_unit"]] for b in runs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("base")
    parser.add_argument("current")
    parser.add_argument("pattern", nargs="?", default=LEFT_OUT_BY_DEFAULT)
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--no-count", action="store_true")
    args = parser.parse_intermixed_args()
    base, current = os.path.abspath(args.base), os.path.abspath(args.current)
    listed = names(current, args.pattern)
    missing = set(listed) - set(names(base, args.pattern))
    if missing:
        print("not in the base build, left out:", ", ".join(sorted(missing)))
    print(f"{'benchmark':52s} {'base Ir':>15s} {'current Ir':>15s} {'ratio':>7s}"
          f" {'base ms':>9s} {'current ms':>10s} {'paired':>7s} {'spread':>12s}")
    for name in (n for n in listed if n not in missing):
        count = ""
        if not args.no_count:
            # One core each: callgrind runs a program's threads one at a time.
            with ThreadPoolExecutor(2) as pool:
                old, new = pool.map(lambda program: instructions(program, name), (base, current))
            count = f"{old:15,d} {new:15,d} {new / old:7.4f}"
        times = {"base": [], "current": []}
        for r in range(args.rounds):
            order = ("base", "current") if r % 2 == 0 else ("current", "base")
            for which in order:
                times[which].append(fastest_ms(base if which == "base" else current, name))
        pairs = [n / o for o, n in zip(times["base"], times["current"])]
        print(f"{name:52s} {count:39s} {min(times['base']):9.2f} {min(times['current']):10.2f}"
              f" {statistics.median(pairs):7.3f} {min(pairs):5.2f}–{max(pairs):5.2f}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
