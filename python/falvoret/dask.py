"""Archives of GeoJSON annotations on a Dask cluster.

Maps one falvoret.geojson Job over many GeoJSON files, or over many
features, as a Dask bag computed on the distributed.Client you pass: a
LocalCluster on a laptop or a scheduler of a real cluster alike. Every task
runs in a worker process; answers come back in input order.

  * Files: process_files writes one GeoJSON file per input file into a
    folder, under the input's path relative to `root` when given (else its
    base name); the paths must mean the same on the workers, as on a shared
    file system. Each file is read and written feature by feature, so a
    worker's memory follows the largest feature, not the file. Each output
    is written whole or not at all, so a task that Dask runs again after a
    worker is lost leaves no trace of its first attempt. A file that fails
    in any way (cannot be read, is not GeoJSON, or its worker was lost
    every time Dask tried it) is reported in its FileResult; it never fails
    the run or the other files. iter_files yields the results as they
    complete; `progress` is called after each one.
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
from typing import Any, Callable, Iterable, Iterator, List, NamedTuple, Optional, Sequence, Tuple

import dask.bag
import distributed
from distributed.diagnostics.plugin import WorkerPlugin

from . import geojson

__all__ = ["FileResult", "LoadFalvoret", "files_bag", "features_bag", "iter_files", "process_files",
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
        os.makedirs(os.path.dirname(target) or ".", exist_ok=True)
        outcome = geojson.process_file(source, target, job)
    except Exception as error:  # noqa: BLE001  one file never fails the others
        return FileResult(source, target, 0, [], _failure(error))
    return FileResult(source, target, outcome.features, outcome.errors)


def _failure(error):
    if isinstance(error, (OSError, ValueError)):
        return str(error)
    return f"{type(error).__name__}: {error}"


def _process_features(features, job):
    return [geojson.process_feature(feature, job) for feature in features]


def _targets(sources, folder, root=None):
    targets, seen = [], {}
    for source in sources:
        if root is None:
            name = os.path.basename(source)
        else:
            name = os.path.relpath(os.path.abspath(source), os.path.abspath(root))
            if name == os.pardir or name.startswith(os.pardir + os.sep) or os.path.isabs(name):
                raise ValueError(f"{source} does not lie under the root {root}")
        if name in seen:
            raise ValueError(f"{seen[name]} and {source} would both be written to {name}")
        seen[name] = source
        targets.append(os.path.join(folder, name))
    return targets


def files_bag(sources: Sequence[str], folder: str, job: geojson.Job, root: Optional[str] = None) -> dask.bag.Bag:
    """A bag of FileResult, one task per file, writing each answer into
    `folder` under the input's path relative to `root` (its base name when
    no root is given; ValueError when two inputs would share one or a
    source lies outside the root). Nothing runs until the bag is computed."""
    sources = [os.fspath(s) for s in sources]
    targets = _targets(sources, os.fspath(folder), None if root is None else os.fspath(root))
    return dask.bag.from_sequence(list(zip(sources, targets)), partition_size=1).starmap(_process_file, job=job)


def features_bag(features: Iterable[Any], job: geojson.Job, partition_size: int = 200) -> dask.bag.Bag:
    """A bag of processed features, `partition_size` features a task."""
    bag = dask.bag.from_sequence(list(features), partition_size=partition_size)
    return bag.map_partitions(_process_features, job)


def _prepare(client):
    client.register_worker_plugin(LoadFalvoret(), name=LoadFalvoret.name)


def _sweep(result):
    """A worker lost in the middle of writing leaves its temporary file;
    once the file's task has finished, any left is stale."""
    directory, name = os.path.split(result.target)
    for stale in glob.glob(os.path.join(glob.escape(directory), "." + glob.escape(name) + ".*.tmp")):
        try:
            os.unlink(stale)
        except OSError:
            pass


def iter_files(client, sources: Sequence[str], folder: str, job: geojson.Job, root: Optional[str] = None,
               progress: Optional[Callable[[int, int, FileResult], Any]] = None) -> Iterator[Tuple[int, FileResult]]:
    """Runs `job` over every file on the client's cluster, one task a
    file, and yields (index in `sources`, FileResult) as each completes.
    `progress(done, total, result)` is called after each. A task that
    fails as a whole (its worker lost every time Dask tried it: the file
    does not fit a worker) gives that file's FileResult with the error."""
    sources = [os.fspath(s) for s in sources]
    targets = _targets(sources, os.fspath(folder), None if root is None else os.fspath(root))
    os.makedirs(folder, exist_ok=True)
    _prepare(client)
    futures = client.map(_process_file, sources, targets, job=job, pure=False)
    index = {future.key: i for i, future in enumerate(futures)}
    done = 0
    for future in distributed.as_completed(futures):
        i = index[future.key]
        try:
            result = future.result()
        except Exception as error:  # noqa: BLE001  KilledWorker and the like
            result = FileResult(sources[i], targets[i], 0, [], _failure(error))
        future.release()
        _sweep(result)
        done += 1
        if progress is not None:
            progress(done, len(futures), result)
        yield i, result


def process_files(client, sources: Sequence[str], folder: str, job: geojson.Job, root: Optional[str] = None,
                  progress: Optional[Callable[[int, int, FileResult], Any]] = None) -> List[FileResult]:
    """Runs `job` over every file on the client's cluster (see iter_files);
    returns one FileResult per source, in order. `folder` is created when
    missing."""
    results: List[Optional[FileResult]] = [None] * len(sources)
    for i, result in iter_files(client, sources, folder, job, root, progress):
        results[i] = result
    return results  # type: ignore[return-value]


def process_features(client, features: Iterable[Any], job: geojson.Job, partition_size: int = 200) -> List[dict]:
    """Every feature through geojson.process_feature on the client's
    cluster; the answers in input order."""
    bag = features_bag(features, job, partition_size)
    _prepare(client)
    return client.compute(bag).result()
