#!/usr/bin/python3
"""Peak memory of `falvoret batch` against the number of jobs.

Writes N jobs (hand-trace-sized rebuilds and areas, about 640 bytes a line)
to a temporary file, runs the tool on it with its answers going to
/dev/null, and prints the child's peak resident set (getrusage) beside the
input size, for each N given (default 20000 and 200000).

    /usr/bin/python3 cli/bench/batch_memory.py build/cli/falvoret [N ...]
"""
import json
import math
import os
import subprocess
import sys
import tempfile
import time


def trace(i):
    """A wobbly closed trace of 40 points, different for every i."""
    cx, cy, r = 200 + i % 300, 150 + i % 200, 60 + i % 90
    return [[round(cx + (r + (k * 7 + i) % 11) * math.cos(k * math.pi / 20)),
             round(cy + (r + (k * 5 + i) % 13) * math.sin(k * math.pi / 20))] for k in range(40)]


def write_jobs(path, count):
    with open(path, "w") as out:
        for i in range(count):
            kind = "rebuild" if i % 2 == 0 else "area"
            out.write(json.dumps({"id": i, "job": kind, "points": trace(i)}) + "\n")


def peak(cli, path, threads):
    with open(path, "rb") as jobs, open(os.devnull, "wb") as sink:
        start = time.monotonic()
        child = subprocess.Popen([cli, "batch", "--threads", str(threads), "--no-progress"], stdin=jobs, stdout=sink)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - start
    assert os.waitstatus_to_exitcode(status) == 0, status
    return usage.ru_maxrss / 1024, seconds  # ru_maxrss is in KiB on Linux


def main():
    cli = sys.argv[1] if len(sys.argv) > 1 else "build/cli/falvoret"
    counts = [int(n) for n in sys.argv[2:]] or [20000, 200000]
    threads = os.cpu_count() or 1
    print(f"{'jobs':>8} {'input MB':>9} {'threads':>7} {'peak RSS MB':>11} {'seconds':>8}")
    with tempfile.TemporaryDirectory() as folder:
        for count in counts:
            path = os.path.join(folder, f"jobs{count}.jsonl")
            write_jobs(path, count)
            size = os.path.getsize(path) / 1e6
            for t in (1, threads):
                mb, seconds = peak(cli, path, t)
                print(f"{count:>8} {size:>9.1f} {t:>7} {mb:>11.1f} {seconds:>8.1f}")


if __name__ == "__main__":
    main()
