"""Archives of GeoJSON annotations on a Dask cluster.

Maps one falvoret.geojson Job over many GeoJSON files, or over many
features, as a Dask bag computed on the distributed.Client you pass: a
LocalCluster on a laptop or a scheduler of a real cluster alike. Every task
runs in a worker process; answers come back in input order.

  * Files: process_files writes one GeoJSON file per input file, named as
    the input, into a folder (the paths must mean the same on the workers,
    as on a shared file system). Each output is written whole or not at all,
    so a task that Dask runs again after a worker is lost leaves no trace
    of its first attempt. A file that cannot be read or is not GeoJSON
    features is reported in its FileResult; it does not fail the run.
  * Features: process_features answers each feature as
    geojson.process_feature does.

A feature that cannot be processed becomes its error record (see
falvoret.geojson), never a failed task. The workers load libFalvoret once
each, when they join (a worker plugin imports the package), not per task;
falvoret must be importable on them.

    from distributed import Client
    from falvoret import dask as fdask
    from falvoret.geojson import Job

    with Client("tcp://scheduler:8786") as client:
        results = fdask.process_files(client, paths, "/shared/cleaned", Job("rebuild"))
"""
import gc
import glob
import os
from typing import Any, Iterable, List, NamedTuple, Optional, Sequence, Tuple

import dask.bag
from distributed.diagnostics.plugin import WorkerPlugin

from . import geojson

__all__ = ["FileResult", "LoadFalvoret", "files_bag", "features_bag", "process_files",
           "process_features"]


class FileResult(NamedTuple):
    """What became of one input file: where its answer went, how many
    features it held and the (place, error) pairs of those not processed.
    `error` is set, and nothing written, when the file itself could not be
    read or was not GeoJSON features."""

    source: str
    target: str
    features: int
    errors: List[Tuple[str, str]]
    error: Optional[str] = None


class LoadFalvoret(WorkerPlugin):
    """Loads libFalvoret into each worker as it starts, so that tasks find
    it loaded; a Python module is imported once per process. It also
    freezes the worker's objects of that moment (gc.freeze): parsing a
    large GeoJSON file sets off full garbage collections, and without this
    each walks all of the worker's own long-lived state again (a fifth of a
    worker's time, measured with python/bench/dask_bench.py)."""

    name = "falvoret"

    def setup(self, worker):
        from . import geojson as _  # noqa: F401  loads the library
        gc.freeze()


def _process_file(source, target, job):
    try:
        outcome = geojson.process_file(source, target, job)
    except (OSError, ValueError) as error:
        return FileResult(source, target, 0, [], str(error))
    return FileResult(source, target, outcome.features, outcome.errors)


def _process_features(features, job):
    return [geojson.process_feature(feature, job) for feature in features]


def _targets(sources, folder):
    targets, seen = [], {}
    for source in sources:
        name = os.path.basename(source)
        if name in seen:
            raise ValueError(f"{seen[name]} and {source} would both be written to {name}")
        seen[name] = source
        targets.append(os.path.join(folder, name))
    return targets


def files_bag(sources: Sequence[str], folder: str, job: geojson.Job) -> dask.bag.Bag:
    """A bag of FileResult, one task per file, writing each answer into
    `folder` under the input's file name (ValueError when two inputs share
    one). Nothing runs until the bag is computed."""
    sources = [os.fspath(s) for s in sources]
    targets = _targets(sources, os.fspath(folder))
    return dask.bag.from_sequence(list(zip(sources, targets)), partition_size=1).starmap(_process_file, job=job)


def features_bag(features: Iterable[Any], job: geojson.Job, partition_size: int = 200) -> dask.bag.Bag:
    """A bag of processed features, `partition_size` features a task."""
    bag = dask.bag.from_sequence(list(features), partition_size=partition_size)
    return bag.map_partitions(_process_features, job)


def _prepare(client):
    client.register_worker_plugin(LoadFalvoret(), name=LoadFalvoret.name)


def process_files(client, sources: Sequence[str], folder: str, job: geojson.Job) -> List[FileResult]:
    """Runs `job` over every file on the client's cluster; returns one
    FileResult per source, in order. `folder` is created when missing."""
    os.makedirs(folder, exist_ok=True)
    bag = files_bag(sources, folder, job)
    _prepare(client)
    results = client.compute(bag).result()
    # A worker lost in the middle of writing leaves its temporary file;
    # every task has finished now, so any left is stale.
    for result in results:
        directory, name = os.path.split(result.target)
        for stale in glob.glob(os.path.join(glob.escape(directory), "." + glob.escape(name) + ".*.tmp")):
            try:
                os.unlink(stale)
            except OSError:
                pass
    return results


def process_features(client, features: Iterable[Any], job: geojson.Job, partition_size: int = 200) -> List[dict]:
    """Every feature through geojson.process_feature on the client's
    cluster; the answers in input order."""
    bag = features_bag(features, job, partition_size)
    _prepare(client)
    return client.compute(bag).result()
