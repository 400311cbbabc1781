#!/usr/bin/python3
"""Peak memory and throughput of `falvoret geojson` and falvoret.geojson on
a generated slide export piped in, never stored.

The export is a FeatureCollection as whole-slide viewers write it: UUID ids,
classifications and colours, measurements, float coordinates, holes,
MultiPolygons, point annotations and cell objects with a nucleusGeometry.
For each size given (MB, default 50), it is generated into a pipe feeding
the tool (all cores) and then a Python process running
falvoret.geojson.process_stream, answers going to /dev/null; each child's
peak resident set (getrusage) and its input rate are printed.

    PYTHONPATH=python FALVORET_LIBRARY=build/src/libFalvoret.so \\
        /usr/bin/python3 cli/bench/geojson_memory.py build/cli/falvoret [MB ...] [--job area]

Run one multi-gigabyte size at a time on a shared machine.
"""
import argparse
import json
import os
import random
import subprocess
import sys
import threading
import time
import uuid
from pathlib import Path

# The Python tests' generator of wobbly rings.
sys.path.append(str(Path(__file__).resolve().parents[2] / "python" / "tests"))
import archive  # noqa: E402

HEAD = '{"type": "FeatureCollection", "name": "generated slide", "features": [\n'
TAIL = '\n]}\n'


def _ring(rng, cx, cy, radius, vertices):
    return archive.ring(rng, cx, cy, radius, vertices, wobble=0.2)


def _feature(rng, i):
    cx, cy = rng.uniform(0, 90000), rng.uniform(0, 90000)
    kind = i % 10
    members = {}
    if kind == 0:
        geometry = {"type": "MultiPolygon", "coordinates": [[_ring(rng, cx, cy, 40, 60)],
                                                            [_ring(rng, cx + 120, cy, 30, 50)]]}
    elif kind == 1:
        geometry = {"type": "Polygon", "coordinates": [_ring(rng, cx, cy, 80, 120), _ring(rng, cx, cy, 20, 30)]}
    elif kind == 2:
        geometry = {"type": "Point", "coordinates": [round(cx, 2), round(cy, 2)]}
    elif kind < 6:
        geometry = {"type": "Polygon", "coordinates": [_ring(rng, cx, cy, 12, 24)]}
        members["nucleusGeometry"] = {"type": "Polygon", "coordinates": [_ring(rng, cx, cy, 5, 12)]}
    else:
        geometry = {"type": "Polygon", "coordinates": [_ring(rng, cx, cy, rng.uniform(20, 60), 80)]}
    return {"type": "Feature", "id": str(uuid.UUID(int=rng.getrandbits(128))), "geometry": geometry,
            **members,
            "properties": {"objectType": "cell" if members else "annotation",
                           "classification": {"name": ["Tumor", "Stroma", "Immune cells"][i % 3],
                                              "color": [200, i % 256, 0]},
                           "isLocked": False, "measurements": {"Area px^2": round(rng.uniform(10, 9e4), 3)}}}


def generate(out, megabytes, seed=7):
    """Writes about `megabytes` MB of export to the binary file `out`."""
    rng = random.Random(seed)
    pool = [json.dumps(_feature(rng, i)) for i in range(2000)]
    target = int(megabytes * 1e6)
    out.write(HEAD.encode())
    written, i = len(HEAD), 0
    chunk = []
    while written < target:
        text = ("" if i == 0 else ",\n") + pool[i % len(pool)]
        chunk.append(text)
        written += len(text)
        i += 1
        if len(chunk) == 512:
            out.write("".join(chunk).encode())
            chunk = []
    out.write(("".join(chunk) + TAIL).encode())
    return i


PYTHON_CHILD = """
import sys
from falvoret import geojson
job = geojson.Job(sys.argv[1])
out = sys.stdout
outcome = geojson.process_stream(sys.stdin.buffer, out.write, job)
sys.stderr.write(f"{outcome.features} features\\n")
"""


def measure(command, megabytes, env=None):
    """(peak RSS MB, seconds) of `command` fed the generated export."""
    with open(os.devnull, "wb") as sink:
        start = time.monotonic()
        child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=sink, stderr=subprocess.DEVNULL, env=env)
        feeder = threading.Thread(target=lambda: (generate(child.stdin, megabytes), child.stdin.close()))
        feeder.start()
        _, status, usage = os.wait4(child.pid, 0)
        feeder.join()
        seconds = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    assert code in (0, 3), (command, code)
    return usage.ru_maxrss / 1024, seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli", nargs="?", default="build/cli/falvoret")
    parser.add_argument("sizes", nargs="*", type=float, default=[50.0])
    parser.add_argument("--job", default="area", choices=["area", "rebuild", "rotate"])
    parser.add_argument("--only", choices=["tool", "python"])
    args = parser.parse_args()
    tool_job = {"area": ["area"], "rebuild": ["rebuild"], "rotate": ["rotate", "--center", "0,0", "--angle", "30"]}
    print(f"{'layer':>7} {'job':>8} {'input MB':>9} {'peak RSS MB':>11} {'seconds':>8} {'MB/s':>7}")
    for size in args.sizes:
        runs = []
        if args.only != "python":
            runs.append(("tool", [args.cli, "geojson", *tool_job[args.job], "--no-progress"]))
        if args.only != "tool" and args.job != "rotate":
            runs.append(("python", [sys.executable, "-c", PYTHON_CHILD, args.job]))
        for layer, command in runs:
            mb, seconds = measure(command, size)
            print(f"{layer:>7} {args.job:>8} {size:>9.0f} {mb:>11.1f} {seconds:>8.1f} {size / seconds:>7.1f}",
                  flush=True)


if __name__ == "__main__":
    main()
