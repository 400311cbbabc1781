"""The README's terminal commands run as written: the tail of the first
command line (after the build) and the whole terminal snippet."""
import json
import os
import re
import subprocess
from pathlib import Path

SOURCE = Path(os.environ["FALVORET_SOURCE_DIR"])
BINARY = Path(os.environ["FALVORET_BINARY_DIR"])
BUILD_PREFIX = 'sh scripts/install-deps && cmake -S . -B build && cmake --build build -j "$(nproc)" && '


def readme():
    return (SOURCE / "README.md").read_text()


def checkout(tmp_path):
    """A stand-in for the repository root: the samples, and a build folder
    whose cli/ is this build's, so that outputs land in the temporary folder."""
    (tmp_path / "samples").symlink_to(SOURCE / "samples")
    (tmp_path / "build").mkdir()
    (tmp_path / "build" / "cli").symlink_to(BINARY / "cli")
    return tmp_path


def sh(script, cwd):
    done = subprocess.run(["sh", "-eu", "-c", script], cwd=cwd, capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr.decode()
    return done


def test_first_command_runs_the_rebuild_and_draws(tmp_path):
    first = readme().split("```sh\n", 1)[1].splitlines()[0]
    assert first.startswith(BUILD_PREFIX)
    root = checkout(tmp_path)
    done = sh(first[len(BUILD_PREFIX):], root)
    assert b'"job": "rebuild"' in done.stdout
    assert (root / "build" / "hand_trace.png").stat().st_size > 1000


def test_terminal_section_snippet(tmp_path):
    section = readme().split("## From the terminal", 1)[1]
    snippet = re.search(r"```sh\n(.*?)```", section, re.S).group(1)
    root = checkout(tmp_path)
    done = sh(snippet, root)
    assert done.stdout.count(b'"job"') >= 5
    for name in ["box.png", "outline.json", "crossing.png", "turned.json"]:
        assert (root / "build" / name).stat().st_size > 0, name


def test_ci_runs_the_readme_test_command_word_for_word():
    second = readme().split("```sh\n", 1)[1].splitlines()[1]
    assert "-DFALVORET_BUILD_TESTS=ON" in second
    ci = (SOURCE / ".ci" / "run").read_text().splitlines()
    assert second in ci


def test_geojson_section_snippet_and_its_output(tmp_path):
    section = readme().split("### GeoJSON annotations", 1)[1]
    snippet, expected = re.search(r"```sh\n(.*?)```\s*```text\n(.*?)```", section, re.S).groups()
    root = checkout(tmp_path)
    done = sh(snippet, root)
    assert done.stdout.decode() == expected
    for name in ["cleaned.geojson", "turned.geojson"]:
        features = json.loads((root / "build" / name).read_text())["features"]
        assert [f["id"] for f in features][:2] == ["0b6c3f1e-54a2-4c4f-9d59-2f0c7b1e8a11",
                                                   "7a1d9e40-8b3c-4e21-a6f0-3c5d2e9b7f02"]
