"""geojson as a stream: a generated multi-gigabyte export piped through the
tool under an address-space limit, the progress bar, and the tool's
manual page, completion and -V."""
import os
import pty
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

from conftest import CLI, SAMPLES, address_space_limit, run_limited

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "bench"))
import geojson_memory  # noqa: E402  the benchmark's generator

SANITIZED = os.environ.get("FALVORET_SANITIZED") == "1"
# The export streamed through the tool; FALVORET_STREAM_MB makes it larger.
STREAM_MB = float(os.environ.get("FALVORET_STREAM_MB", "2048"))
PEAK_LIMIT = 256 << 20  # bytes: the tool's whole address space


@pytest.mark.skipif(SANITIZED, reason="the sanitizers' shadow memory does not fit the address-space limit")
def test_a_multi_gigabyte_export_streams_through_a_pipe_in_bounded_memory():
    child = subprocess.Popen([CLI, "geojson", "area", "-j", "2", "--no-progress"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             preexec_fn=address_space_limit(PEAK_LIMIT))
    features = []
    feeder = threading.Thread(target=lambda: (features.append(geojson_memory.generate(child.stdin, STREAM_MB)),
                                              child.stdin.close()))
    feeder.start()
    lines = 0
    first = b""
    for line in child.stdout:  # answers arrive while the input still streams in
        if lines == 1:
            first = line
        lines += 1
    _, status, usage = os.wait4(child.pid, 0)
    feeder.join()
    stderr = child.stderr.read().decode()
    assert os.waitstatus_to_exitcode(status) == 0, stderr
    assert lines == features[0] + 2  # the collection's first line, one a feature, the closing "]}"
    assert b'"falvoret":{"job":"area"' in first
    assert usage.ru_maxrss * 1024 < PEAK_LIMIT
    assert "passed through" in stderr  # the generated point annotations


def test_progress_shows_on_a_terminal_only(tmp_path):
    source = SAMPLES / "slide_annotations.geojson"

    def stderr_of(args, terminal):
        if not terminal:
            return subprocess.run([CLI, *args], capture_output=True, timeout=60).stderr
        main, side = pty.openpty()
        done = subprocess.run([CLI, *args], stdout=subprocess.DEVNULL, stderr=side, timeout=60)
        os.close(side)
        text = b""
        try:
            while chunk := os.read(main, 4096):
                text += chunk
        except OSError:  # the terminal's other side is closed
            pass
        os.close(main)
        assert done.returncode == 0
        return text

    shown = stderr_of(["geojson", "area", str(source), "-o", str(tmp_path / "a.geojson")], True)
    assert b"6 features  100%" in shown and b"features/s" in shown
    assert b"features/s" not in stderr_of(["geojson", "area", str(source), "-o", str(tmp_path / "b.geojson")], False)
    quiet = stderr_of(["geojson", "area", "--no-progress", str(source), "-o", str(tmp_path / "c.geojson")], True)
    assert b"features/s" not in quiet


def test_version_manual_page_and_completion():
    assert subprocess.run([CLI, "-V"], capture_output=True).stdout == \
        subprocess.run([CLI, "--version"], capture_output=True).stdout
    page = Path(CLI).parent / "falvoret.1"
    if page.exists():  # built when help2man is installed
        text = page.read_text()
        assert ".TH FALVORET" in text and "geojson" in text
    completion = Path(__file__).resolve().parents[1] / "completion" / "falvoret.bash"

    def complete(*words):
        script = (f"source {completion}; COMP_WORDS=(falvoret {' '.join(words)}); "
                  f"COMP_CWORD={len(words)}; _falvoret; printf '%s\\n' \"${{COMPREPLY[@]}}\"")
        done = subprocess.run(["bash", "-c", script], capture_output=True, text=True,
                              env={**os.environ, "PATH": f"{Path(CLI).parent}:{os.environ['PATH']}"})
        assert done.returncode == 0, done.stderr
        return done.stdout.split()

    assert complete("geo") == ["geojson"]
    assert complete("geojson", "re") == ["rebuild"]
    assert complete("geojson", "rebuild", "--mode", "li") == ["line-aa"]
    assert "--simplify" in complete("geojson", "rebuild", "--s")


@pytest.mark.skipif(not Path("/usr/bin/taskset").exists(), reason="taskset is not installed")
def test_threads_default_to_the_processors_the_process_may_run_on():
    for processors in ("0", "0,1"):
        child = subprocess.Popen(["taskset", "-c", processors, CLI, "geojson", "area"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            child.stdin.write(b'{"type": "FeatureCollection", "features": [\n')
            child.stdin.flush()
            deadline = time.monotonic() + 20
            threads = 0
            while time.monotonic() < deadline:
                status = Path(f"/proc/{child.pid}/status").read_text()
                threads = int(status.split("Threads:")[1].split()[0])
                if "falvoret" in Path(f"/proc/{child.pid}/comm").read_text() and threads > 0:
                    time.sleep(0.2)  # the pool has started
                    threads = int(Path(f"/proc/{child.pid}/status").read_text().split("Threads:")[1].split()[0])
                    break
                time.sleep(0.02)
            # The reading thread and one worker for each further processor.
            assert threads == len(processors.split(",")), processors
        finally:
            child.stdin.close()
            child.wait(timeout=20)


@pytest.mark.skipif(SANITIZED, reason="the sanitizers' shadow memory does not fit the address-space limits")
def test_memory_running_out_never_aborts_and_leaves_no_temporary_file(tmp_path):
    feature = ('{"type": "Feature", "properties": {"n": 1}, "geometry": {"type": "Polygon", '
               '"coordinates": [[[0, 0], [9.5, 0], [9.5, 9.5], [0, 9.5], [0, 0]]]}}')
    source = tmp_path / "small.geojson"
    source.write_text('{"type": "FeatureCollection", "features": [' + ",\n".join([feature] * 40000) + "]}")
    out = tmp_path / "out"
    out.mkdir()
    seen = set()
    for megabytes in [m / 2 for m in range(62, 90)] + [60, 120]:
        for threads in ("1", "8"):
            done = run_limited(["geojson", "area", "-j", threads, source, "-o", out / "a.geojson"],
                               int(megabytes * (1 << 20)))
            if done.returncode == 127:  # the loader could not map the libraries: nothing of ours ran
                continue
            seen.add(done.returncode)
            where = f"{megabytes} MB, -j {threads}: {done.stderr.decode()!r}"
            assert done.returncode in (0, 1, 3), where
            leftover = [p.name for p in out.iterdir() if p.name != "a.geojson"]
            assert leftover == [], where
            if done.returncode == 1:
                assert done.stderr.decode().startswith("falvoret: ") and done.stderr.count(b"\n") == 1, where
                assert not (out / "a.geojson").exists(), where
            (out / "a.geojson").unlink(missing_ok=True)
    assert 0 in seen  # the larger limits answer
