"""falvoret.dask on a real cluster of worker processes on the loopback
interface: the answers equal one process's, feature for feature; a worker
killed midway loses and duplicates nothing; a file whose worker dies every
time is that file's error and loses no other; nothing listens afterwards."""
import contextlib
import json
import os
import signal
import socket
import sys
import time
from pathlib import Path

import pytest

distributed = pytest.importorskip("distributed")
import dask  # noqa: E402
import dask.bag  # noqa: E402
import psutil  # noqa: E402  (distributed's own dependency)
from distributed.diagnostics.plugin import WorkerPlugin  # noqa: E402

import falvoret  # noqa: E402
from archive import make_archive  # noqa: E402
from falvoret import dask as fdask  # noqa: E402
from falvoret import geojson  # noqa: E402

JOB = geojson.Job("rebuild")


@contextlib.contextmanager
def local_cluster(tmp_path, workers=2):
    """A LocalCluster of worker processes on 127.0.0.1 and its client; on
    leaving, every port it opened is closed and every worker process gone."""
    cluster = distributed.LocalCluster(
        n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
        dashboard_address=None, local_directory=str(tmp_path / "dask-space"))
    client = distributed.Client(cluster)
    pids = set()
    addresses = {cluster.scheduler_address}
    try:
        yield client, pids, addresses
    finally:
        addresses.update(client.scheduler_info()["workers"])
        pids.update(client.run(os.getpid).values())
        client.close()
        cluster.close()
    for address in addresses:
        host, port = address.rsplit("/", 1)[-1].rsplit(":", 1)
        assert host == "127.0.0.1", address
        with socket.socket() as probe, pytest.raises(OSError):
            probe.settimeout(2)
            probe.connect((host, int(port)))
    deadline = time.monotonic() + 10
    while any(psutil.pid_exists(p) for p in pids) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert not any(psutil.pid_exists(p) for p in pids)


@pytest.fixture(scope="module")
def archive(tmp_path_factory):
    """50 slide exports of 200 annotations, and one process's answers."""
    root = tmp_path_factory.mktemp("archive")
    sources = make_archive(root / "slides", files=50, features=200)
    expected = root / "expected"
    expected.mkdir()
    results = []
    for source in sources:
        try:
            outcome = geojson.process_file(source, expected / Path(source).name, JOB)
            results.append((outcome.features, outcome.errors, None))
        except ValueError as error:
            results.append((0, [], str(error)))
    return sources, expected, results


def assert_same_answers(results, folder, archive_):
    sources, expected, single = archive_
    assert [r.source for r in results] == sources  # input order
    assert [(r.features, r.errors, r.error) for r in results] == single
    for source, result in zip(sources, results):
        name = Path(source).name
        if result.error is None:
            assert Path(result.target) == Path(folder) / name
            assert Path(result.target).read_bytes() == (expected / name).read_bytes(), name
        else:
            assert not (Path(folder) / name).exists()
    # One file per input that could be read, no temporaries.
    assert sorted(os.listdir(folder)) == sorted(os.listdir(expected))


def test_cluster_answers_equal_one_process(archive, tmp_path):
    sources, expected, single = archive
    assert sum(len(errors) for _, errors, _ in single) > 100  # malformed features are there
    assert sum(error is not None for _, _, error in single) == 1  # and one file that is no GeoJSON
    features = [f for f in json.loads(Path(sources[0]).read_text())["features"]] + \
        [json.loads(line) for line in Path(sources[3]).read_text().splitlines()]

    with local_cluster(tmp_path) as (client, pids, _):
        seen = []
        results = fdask.process_files(client, sources, tmp_path / "out", JOB,
                                      progress=lambda done, total, result: seen.append((done, total, result)))
        assert_same_answers(results, tmp_path / "out", archive)
        # Reported as each completes, every file once.
        assert [(d, t) for d, t, _ in seen] == [(i + 1, len(sources)) for i in range(len(sources))]
        assert sorted(r.source for _, _, r in seen) == sorted(sources)

        # The same name in two folders: kept apart under a root, refused without one.
        nested = tmp_path / "nested"
        for sub in ("a", "b"):
            (nested / sub).mkdir(parents=True)
            (nested / sub / "x.geojson").write_bytes(Path(sources[0]).read_bytes())
        twins = [str(nested / "a" / "x.geojson"), str(nested / "b" / "x.geojson")]
        with pytest.raises(ValueError, match="would both be written"):
            fdask.process_files(client, twins, tmp_path / "twins", JOB)
        kept = fdask.process_files(client, twins, tmp_path / "twins", JOB, root=nested)
        assert [Path(r.target).relative_to(tmp_path / "twins").as_posix() for r in kept] == \
            ["a/x.geojson", "b/x.geojson"]
        assert all(r.error is None for r in kept)
        with pytest.raises(ValueError, match="does not lie under"):
            fdask.process_files(client, sources[:1], tmp_path / "twins", JOB, root=nested)

        answered = fdask.process_features(client, features, JOB, partition_size=50)
        assert answered == [geojson.process_feature(f, JOB) for f in features]

        # Each worker process loaded the library once, when it joined: the
        # tasks all saw the one handle their process holds.
        seen = dask.bag.from_sequence(range(40), partition_size=1).map_partitions(
            lambda _: [(os.getpid(), id(falvoret._library.lib))]).compute(scheduler=client.get)
        processes = {pid for pid, _ in seen}
        assert len(set(seen)) == len(processes)  # one handle per process
        assert processes <= set(client.run(os.getpid).values())  # all of them workers
        assert os.getpid() not in processes


def test_a_worker_killed_midway_loses_and_duplicates_nothing(archive, tmp_path):
    sources, _, _ = archive
    out = tmp_path / "out"
    out.mkdir()
    with local_cluster(tmp_path) as (client, pids, addresses):
        fdask._prepare(client)
        # Loaded as the workers joined, before any task.
        assert set(client.run(lambda: "falvoret._library" in sys.modules).values()) == {True}
        first = client.run(os.getpid)
        pids.update(first.values())
        addresses.update(first)
        future = client.compute(fdask.files_bag(sources, out, JOB))
        deadline = time.monotonic() + 30
        while len(list(out.glob("slide-*"))) < 4 and time.monotonic() < deadline:
            time.sleep(0.005)
        done_before = len(list(out.glob("slide-*")))
        busy = [w for w, keys in client.processing().items() if keys]
        assert busy, "no worker holds a task"
        victim = first[busy[0]]
        os.kill(victim, signal.SIGKILL)
        results = future.result(timeout=60)
        assert 4 <= done_before < len(sources), "the kill came too late to test anything"
        # The nanny started a new worker in its place.
        assert victim not in client.run(os.getpid).values()
        # The temporaries of a killed write are swept as process_files does.
        for stale in out.glob(".*.tmp"):
            stale.unlink()
        assert_same_answers(results, out, archive)


def test_a_file_that_kills_its_worker_every_time_is_its_error_record(archive, tmp_path):
    sources, expected, single = archive
    poison = tmp_path / "poison" / "slide-poison.geojson"
    poison.parent.mkdir()
    poison.write_bytes(Path(sources[0]).read_bytes())
    order = sources[:20] + [str(poison)] + sources[20:]

    class KillOnPoison(WorkerPlugin):
        """Each worker, as it joins, dies (SIGKILL, no clean-up) on the
        poisoned file: as a worker lost to the kernel's OOM killer does."""
        name = "kill-on-poison"

        def setup(self, worker):
            from falvoret import geojson as module
            original = module.process_file

            def process_file(source, target, job):
                if "slide-poison" in os.fspath(source):
                    os.kill(os.getpid(), signal.SIGKILL)
                return original(source, target, job)

            module.process_file = process_file

    # One task a worker at a time, so that a worker's death makes only its
    # own task suspect; two deaths make the task KilledWorker.
    with dask.config.set({"distributed.scheduler.allowed-failures": 1,
                          "distributed.scheduler.worker-saturation": 1.0}):
        with local_cluster(tmp_path) as (client, pids, addresses):
            client.register_worker_plugin(KillOnPoison(), name=KillOnPoison.name)
            first = client.run(os.getpid)
            results = fdask.process_files(client, order, tmp_path / "out", JOB)
            # The workers that took the file were lost and replaced.
            assert len(set(first.values()) - set(client.run(os.getpid).values())) >= 1
    lost = results.pop(20)
    assert lost.source == str(poison) and lost.features == 0 and lost.errors == []
    assert lost.error.startswith("KilledWorker: "), lost.error
    assert not (tmp_path / "out" / poison.name).exists()
    for stale in (tmp_path / "out").glob(".*.tmp"):
        stale.unlink()
    # Every other file's answer arrived, as one process gives it.
    assert_same_answers(results, tmp_path / "out", archive)
