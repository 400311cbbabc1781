"""Memory running out never aborts the tool: every subcommand, under an
address-space limit at many headrooms above what the tool needs to start,
answers what it answers without a limit (exit 0), or ends with one line on
standard error and exit 1 (out of memory) or 3 (refused), its temporary
files removed and no answer file left half-made. And the tool's own memory
follows the library's: a long outline is written as it is formatted and
its area counted in place."""
import json
import math
import os

import pytest

from conftest import CLI, address_space_floor, peak_rss, run

pytestmark = pytest.mark.skipif(os.environ.get("FALVORET_SANITIZED") == "1",
                                reason="a sanitizer's shadow memory does not start under an address-space limit")

MB = 1 << 20


def wobbly_circle(radius, count):
    return [[int(radius + radius * math.cos(2 * math.pi * k / count) + (k % 7)),
             int(radius + radius * math.sin(2 * math.pi * k / count) + (k % 5))] for k in range(count)]


TRACE = json.dumps(wobbly_circle(1500, 4000))
MANY = json.dumps(wobbly_circle(20000, 300000))


def batch_lines():
    jobs = [{"job": "rebuild", "points": wobbly_circle(600, 900), "mode": mode, "id": [k, {"m": mode}]}
            for k, mode in enumerate(["point-by-point", "line-aa", "eliminate-self-cross"] * 3)]
    jobs += [{"job": "area", "points": wobbly_circle(5000, 20000)},
             {"job": "rotate", "points": wobbly_circle(100, 5000), "center": [0, 0], "angle": 30},
             {"job": "angle", "vertex": [0, 0], "end1": [1, 0], "end2": [0, 1]},
             {"job": "rebuild", "points": "not points"}]
    return "".join(json.dumps(job) + "\n" for job in jobs)


def features():
    ring = wobbly_circle(300, 600)
    ring.append(ring[0])
    return json.dumps({"type": "FeatureCollection", "features": [
        {"type": "Feature", "id": k, "properties": {"k": [k] * 20},
         "geometry": {"type": "Polygon", "coordinates": [ring]}} for k in range(300)]})


# (id, command line before -o, input file name, input text)
COMMANDS = [
    ("rebuild", ["rebuild"], "trace.json", TRACE),
    ("rebuild-line-aa", ["rebuild", "--mode", "line-aa"], "trace.json", TRACE),
    ("rebuild-self-cross", ["rebuild", "--mode", "eliminate-self-cross"], "trace.json", TRACE),
    ("rebuild-png", ["rebuild", "--png", "out.png"], "trace.json", TRACE),
    ("area", ["area"], "trace.json", MANY),
    ("rotate", ["rotate", "--center", "0,0", "--angle", "30"], "trace.json", MANY),
    ("transform", ["transform", "--matrix", "1,0.5,3,0,2,1"], "trace.json", MANY),
    ("intersect", ["intersect", "--start", "0,0", "--end", "40000,40000"], "trace.json", MANY),
    ("matrix", ["matrix", "--center", "0,0", "--start", "1,0", "--end", "0,2"], None, ""),
    ("angle", ["angle", "--vertex", "0,0", "--end1", "1,0", "--end2", "0,1"], None, ""),
    ("batch", ["batch", "-j", "4"], "jobs.jsonl", batch_lines()),
    ("batch-one-thread", ["batch", "-j", "1"], "jobs.jsonl", batch_lines()),
    ("geojson-area", ["geojson", "area", "-j", "4"], "in.geojson", features()),
    ("geojson-rebuild", ["geojson", "rebuild", "-j", "4"], "in.geojson", features()),
]
PARAMS = [pytest.param(*c, id=c[0]) for c in COMMANDS]

# Headroom above the least address space the tool starts in, in MB.
HEADROOMS = [0, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256]


def run_in(folder, args, limit=None):
    return run(args, cwd=folder, address_space=limit, timeout=300)


@pytest.fixture(scope="module")
def least_address_space(tmp_path_factory):
    """The smallest limit (to 1 MB) under which `falvoret --version` runs."""
    least = address_space_floor(["--version"], cwd=tmp_path_factory.mktemp("least"), low=1 * MB, high=4096 * MB,
                                step=MB)
    assert least is not None
    return least


@pytest.fixture(scope="module")
def unlimited_answers(tmp_path_factory):
    """Each command's answer (and exit status) without a limit."""
    answers = {}
    for name, args, input_name, text in COMMANDS:
        folder = tmp_path_factory.mktemp(name)
        line = list(args)
        if input_name:
            (folder / input_name).write_text(text)
            line.append(input_name)
        done = run_in(folder, [*line, "-o", "out.json"])
        assert done.returncode in (0, 1, 3), done.stderr
        answers[name] = (done.returncode, (folder / "out.json").read_bytes())
    return answers


@pytest.mark.parametrize("headroom", HEADROOMS, ids=[f"+{h}MB" for h in HEADROOMS])
@pytest.mark.parametrize("name,args,input_name,text", PARAMS)
def test_memory_running_out_ends_in_an_answer_or_a_report(tmp_path, least_address_space, unlimited_answers,
                                                          name, args, input_name, text, headroom):
    line = list(args)
    if input_name:
        (tmp_path / input_name).write_text(text)
        line.append(input_name)
    before = sorted(p.name for p in tmp_path.iterdir())
    done = run_in(tmp_path, [*line, "-o", "out.json"], least_address_space + headroom * MB)
    stderr = done.stderr.decode(errors="replace")
    assert done.returncode in (0, 1, 3), f"exit {done.returncode}: {stderr[-2000:]}"
    left = sorted(p.name for p in tmp_path.iterdir())
    status, expected = unlimited_answers[name]
    if done.returncode in (0, status, 3) and (tmp_path / "out.json").exists():
        # Answered as without a limit, except that a job of a batch (or a
        # feature of a GeoJSON file) may be refused for memory, which then
        # shows in the exit status.
        got = (tmp_path / "out.json").read_bytes().splitlines()
        want = expected.splitlines()
        assert len(got) == len(want)
        refused = [g for g, w in zip(got, want) if g != w]
        for line in refused:
            assert b'"error":"' in line and b"memory" in line, line[:300]
        assert not refused or done.returncode != 0
        return
    # Ended early: one line of report, nothing half-made, nothing hidden left.
    assert stderr.startswith("falvoret: ") and stderr.count("\n") == 1, stderr[-2000:]
    assert left == before, f"left behind: {sorted(set(left) - set(before))}"


def varied_rings():
    return [wobbly_circle(500 + (k * 37) % 2500, 40 + k % 300) for k in range(600)]


def varied_jobs():
    return "".join(json.dumps({"job": "rebuild", "points": ring, "id": k}) + "\n"
                   for k, ring in enumerate(varied_rings()))


def varied_features():
    return json.dumps({"type": "FeatureCollection", "features": [
        {"type": "Feature", "id": k, "properties": None,
         "geometry": {"type": "Polygon", "coordinates": [ring + [ring[0]]]}}
        for k, ring in enumerate(varied_rings())]})


# Each worker's stack takes address space whether it runs a job or not, and
# jobs beside each other take memory from one another: 64 threads under
# 300 MB, and GeoJSON's 8 under 200 MB, left jobs refused that one thread
# answers.
@pytest.mark.parametrize("args,input_name,make_input,threads,limit", [
    (["batch"], "jobs.jsonl", varied_jobs, 64, 300 * MB),
    (["batch"], "jobs.jsonl", varied_jobs, 8, 200 * MB),
    (["geojson", "rebuild"], "in.geojson", varied_features, 64, 300 * MB),
    (["geojson", "rebuild"], "in.geojson", varied_features, 8, 200 * MB),
], ids=["batch-64", "batch-8", "geojson-64", "geojson-8"])
def test_answers_do_not_depend_on_the_threads_under_a_limit(tmp_path, args, input_name, make_input, threads, limit):
    (tmp_path / input_name).write_text(make_input())
    unlimited = run_in(tmp_path, [*args, "-j", "1", input_name, "-o", "unlimited.json"])
    assert unlimited.returncode == 0, unlimited.stderr
    expected = (tmp_path / "unlimited.json").read_bytes()
    for count in (1, threads):
        done = run_in(tmp_path, [*args, "-j", str(count), input_name, "-o", f"j{count}.json"], limit)
        assert done.returncode == 0, (count, done.stderr)
        assert (tmp_path / f"j{count}.json").read_bytes() == expected, count


# ---- The tool's memory follows the library's ----

# A sliver whose line-aa outline has 6.3 million points: 32 bytes of input.
SLIVER = "1585800,98\n158,99\n15,1\n9,9\n0,9\n"


def test_a_long_outline_costs_about_what_the_library_needs(tmp_path):
    # Written as it is formatted and its area counted in place: the text
    # (about 14 bytes a point) and ContourArea's row count (76) are never
    # held. The library's own rebuild of it peaks at about 41 bytes a point
    # (260 MB); the tool stayed at 113 (718 MB) when it held both.
    (tmp_path / "sliver.csv").write_text(SLIVER)
    status, stderr, peak = peak_rss([CLI, "rebuild", "--mode", "line-aa", "--max-points", "2147483647",
                                     "sliver.csv", "-o", "out.json"], cwd=tmp_path)
    assert status == 0, stderr
    answer = json.loads((tmp_path / "out.json").read_text())
    assert answer["count"] > 6_000_000 and answer["area"] is not None
    assert peak <= 56 * answer["count"] + 32 * MB, f"peak {peak / MB:.0f} MB for {answer['count']} points"


@pytest.mark.parametrize("value", ["0", "-5", "x", "1.5", "3000000000"])
def test_max_points_takes_a_whole_number_of_points(tmp_path, value):
    (tmp_path / "trace.json").write_text(TRACE)
    done = run_in(tmp_path, ["rebuild", "--max-points", value, "trace.json", "-o", "out.json"])
    assert done.returncode == 2 and done.stderr.decode().startswith("falvoret: --max-points: ")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["trace.json"]


@pytest.mark.parametrize("command", [["rebuild"], ["rebuild", "--mode", "line-aa"], ["batch"]])
def test_max_points_refuses_a_longer_outline_before_any_work(tmp_path, command):
    # A 1000-pixel square's outline has about 4000 points, so any bound on
    # it is above 1000.
    square = [[0, 0], [999, 0], [999, 999], [0, 999]]
    text = json.dumps({"job": "rebuild", "points": square}) + "\n" if command == ["batch"] else json.dumps(square)
    (tmp_path / "in.txt").write_text(text)
    done = run_in(tmp_path, [*command, "--max-points", "1000", "in.txt", "-o", "out.json"])
    assert done.returncode == 3
    refusal = "refused: the outline may have up to "
    if command == ["batch"]:
        assert refusal.encode() in (tmp_path / "out.json").read_bytes()
    else:
        line = done.stderr.decode()
        assert line.startswith("falvoret: rebuild: " + refusal) and line.endswith(
            " points, more than the 1000 that --max-points allows\n")
        assert not (tmp_path / "out.json").exists()
    assert run_in(tmp_path, [*command, "--max-points", "2147483647", "in.txt", "-o", "out.json"]).returncode == 0
