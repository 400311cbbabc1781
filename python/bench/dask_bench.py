"""Throughput of falvoret.dask on one archive with 1, 2 and 4 worker
processes (and in this process without Dask), measured side by side in one
run and printed as ratios to one worker.

    PYTHONPATH=python FALVORET_LIBRARY=build/src/libFalvoret.so \\
        /usr/bin/python3 python/bench/dask_bench.py [--files 64] [--features 400] [--job rebuild]

Each cluster is started and warmed (library loaded, one task run) before
it is timed; the best of --repeats runs counts.
"""
import argparse
import logging
import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))

import distributed  # noqa: E402

from archive import make_archive  # noqa: E402
from falvoret import dask as fdask  # noqa: E402
from falvoret import geojson  # noqa: E402


def timed(run, out, repeats):
    best = float("inf")
    for _ in range(repeats):
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir()
        start = time.perf_counter()
        run(out)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--files", type=int, default=64)
    parser.add_argument("--features", type=int, default=400)
    parser.add_argument("--job", choices=geojson.JOBS[:2], default="rebuild")
    parser.add_argument("--repeats", type=int, default=2)
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4])
    args = parser.parse_args()
    job = geojson.Job(args.job)

    with tempfile.TemporaryDirectory() as root:
        root = Path(root)
        sources = make_archive(root / "slides", args.files, args.features)
        total = args.files * args.features
        print(f"archive: {args.files} files x {args.features} features, job {args.job}; "
              f"{os.cpu_count()} cores")

        def one_process(out):
            for source in sources:
                try:
                    geojson.process_file(source, out / Path(source).name, job)
                except ValueError:
                    pass

        seconds = {"no Dask": timed(one_process, root / "out", args.repeats)}
        for n in args.workers:
            with distributed.LocalCluster(n_workers=n, threads_per_worker=1, processes=True,
                                          host="127.0.0.1", dashboard_address=None, silence_logs=logging.ERROR,
                                          local_directory=str(root / "dask-space")) as cluster, \
                    distributed.Client(cluster) as client:
                fdask.process_features(client, [{}], job)  # warm: plugin, imports
                seconds[f"{n} worker" + ("s" if n > 1 else "")] = timed(
                    lambda out: fdask.process_files(client, sources, out, job), root / "out", args.repeats)

    base = seconds[f"{args.workers[0]} worker" + ("s" if args.workers[0] > 1 else "")]
    print(f"{'':>10} {'seconds':>8} {'features/s':>11} {'vs ' + str(args.workers[0]) + ' worker':>12}")
    for name, s in seconds.items():
        print(f"{name:>10} {s:8.3f} {total / s:11.0f} {base / s:11.2f}x")


if __name__ == "__main__":
    main()
