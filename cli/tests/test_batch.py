"""batch: JSON Lines of jobs in, answers in input order, on many threads."""
import json
import os
import pty
import random
import select
import subprocess

import pytest

from conftest import CLI, answer, peak_rss, run, run_limited

SQUARE = [[0, 0], [9, 0], [9, 9], [0, 9]]


def square(side, x=0, y=0):
    n = side - 1
    return [[x, y], [x + n, y], [x + n, y + n], [x, y + n]]


def area_jobs(count, seed=7):
    """Area jobs on squares of very different sizes, so that they finish out
    of order on a pool; the answer of each is side * side."""
    rng = random.Random(seed)
    sides = [rng.choice([1, 2, 5, 40, 300]) for _ in range(count)]
    lines = [json.dumps({"id": i, "job": "area", "points": square(s, i, -i)}) for i, s in enumerate(sides)]
    return "\n".join(lines) + "\n", sides


def test_answers_come_back_in_input_order(workdir):
    text, sides = area_jobs(3000)
    (workdir / "jobs.jsonl").write_text(text)
    done = run(["batch", "jobs.jsonl", "--threads", "8"], cwd=workdir)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stderr == b""  # piped: no progress bar
    answers = [json.loads(line) for line in done.stdout.decode().splitlines()]
    assert answers == [{"id": i, "job": "area", "area": s * s} for i, s in enumerate(sides)]

    # From standard input into a file: the same bytes.
    again = run(["batch", "-o", "answers.jsonl"], text, cwd=workdir)
    assert again.returncode == 0 and again.stdout == b""
    assert (workdir / "answers.jsonl").read_bytes() == done.stdout


def test_batch_answers_match_the_subcommands():
    ring = [[0, 0], [0, 5], [0, 10], [5, 10], [10, 10], [10, 5], [10, 0], [5, 0]]
    pairs = [
        ({"job": "rebuild", "points": SQUARE, "mode": "line-aa"}, ["rebuild", "--mode", "line-aa"], SQUARE),
        ({"job": "area", "points": SQUARE}, ["area"], SQUARE),
        ({"job": "rotate", "points": [[10, 0]], "center": [0, 0], "angle": 30},
         ["rotate", "--center", "0,0", "--angle", "30"], [[10, 0]]),
        ({"job": "transform", "points": [[3, 4]], "matrix": [1, 0, 0.5, 0, 1, -0.5]},
         ["transform", "--matrix", "1,0,0.5,0,1,-0.5"], [[3, 4]]),
        ({"job": "transform", "points": [[1, 2]], "center": [0, 0], "start": [10, 0], "end": [0, 10]},
         ["transform", "--center", "0,0", "--start", "10,0", "--end", "0,10"], [[1, 2]]),
        ({"job": "matrix", "center": [1, 2], "start": [10, 3], "end": [-4, 7]},
         ["matrix", "--center", "1,2", "--start", "10,3", "--end=-4,7"], None),
        ({"job": "angle", "vertex": [1, 1], "end1": [4, 9], "end2": [-3, 2]},
         ["angle", "--vertex", "1,1", "--end1", "4,9", "--end2=-3,2"], None),
        ({"job": "intersect", "points": ring, "start": [-5, 5], "end": [6, 5], "tolerance": 1, "extend": True},
         ["intersect", "--start=-5,5", "--end", "6,5", "--tolerance", "1", "--extend"], ring),
    ]
    # Long answers (more than 65536 points) are formatted as they are written.
    rectangle = [[0, 0], [30000, 0], [30000, 20000], [0, 20000]]
    many = [[k % 1000, k // 1000] for k in range(70000)]
    pairs += [
        ({"job": "rebuild", "points": rectangle, "id": {"long": True}}, ["rebuild"], rectangle),
        ({"job": "rotate", "points": many, "center": [0, 0], "angle": 30},
         ["rotate", "--center", "0,0", "--angle", "30"], many),
    ]
    text = "".join(json.dumps(job) + "\n" for job, _, _ in pairs)
    done = run(["batch", "-j", "3"], text)
    assert done.returncode == 0, done.stderr.decode()
    lines = [json.loads(line) for line in done.stdout.decode().splitlines()]
    assert len(lines) == len(pairs)
    for got, (job, args, points) in zip(lines, pairs):
        if "id" in job:
            assert got.pop("id") == job["id"]
        assert got == answer(args, json.dumps(points) if points else b"")
    assert len(lines[-2]["points"]) > 65536 and len(lines[-1]["points"]) > 65536


def test_a_refused_job_answers_with_an_error_and_the_rest_complete():
    jobs = [
        {"id": "a", "job": "area", "points": SQUARE},
        {"id": "b", "job": "matrix", "center": [3, 3], "start": [3, 3], "end": [5, 5]},
        {"id": "c", "job": "area", "points": [[2, 2]]},
    ]
    done = run(["batch"], "".join(json.dumps(j) + "\n" for j in jobs))
    assert done.returncode == 3
    assert [json.loads(line) for line in done.stdout.decode().splitlines()] == [
        {"id": "a", "job": "area", "area": 100},
        {"id": "b", "job": "matrix",
         "error": "refused: start equals center, so no rotation and scale carries it to end"},
        {"id": "c", "job": "area", "area": 1},
    ]
    assert done.stderr.decode() == "falvoret: 1 of 3 jobs refused by the library (lines 2)\n"


def test_progress_bar_shows_on_a_terminal_only():
    text, _ = area_jobs(200)
    controller, terminal = pty.openpty()
    try:
        done = subprocess.run([CLI, "batch"], input=text.encode(), stdout=subprocess.PIPE, stderr=terminal,
                              timeout=120)
        os.close(terminal)
        terminal = -1
        seen = b""
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the terminal's other end is closed
                break
            if not chunk:
                break
            seen += chunk
    finally:
        if terminal >= 0:
            os.close(terminal)
        os.close(controller)
    assert done.returncode == 0
    assert len(done.stdout.decode().splitlines()) == 200  # answers unaffected
    assert b"\r[" in seen and b"200/200" in seen and b"100%" in seen

    quiet = run(["batch", "--no-progress"], text)
    assert quiet.returncode == 0 and quiet.stderr == b""


RING = [[0, 0], [0, 5], [0, 10], [5, 10], [10, 10], [10, 5], [10, 0], [5, 0]]
RING_FLOATS = [[float(x), y * 1.0] for x, y in RING]
FRACTION = "holds non-integral values (pixel coordinates are integers)"
DEEP = 10**6


def test_malformed_lines_answer_in_their_place_and_the_run_goes_on(workdir):
    jobs = [json.dumps({"id": i, "job": "area", "points": square(1 + i % 7, i, i)}) for i in range(400)]
    bad = {
        17: ('{"id": 16, "job": "area", "points": [[0, 0], [9.5, 0]]}',
             {"id": 16, "line": 17, "field": "points[1][0]", "error": FRACTION + ", got 9.5"}),
        200: ('{"job": "area", "points": [[0, 0]}',
              {"line": 200, "field": None,
               "error": "invalid JSON: syntax error while parsing array - unexpected '}'; expected ']'"}),
        # Deep nesting anywhere, even in an id, is refused where it is read.
        300: ('{"id": ' + "[" * DEEP + "]" * DEEP + ', "job": "angle", "vertex": [0,0], "end1": [0,1], "end2": [1,0]}',
              {"line": 300, "field": None, "error": "nesting deeper than 128 levels"}),
        350: ('{"job": "area", "points": [[0, 0]]}\0garbage',
              {"line": 350, "field": None, "error": "NUL byte at byte offset {}"}),
        351: ('{"job": "area", "points": [[0, 0]]} {"job": "area"}',
              {"line": 351, "field": None,
               "error": 'unexpected data after the JSON value at byte offset {}: {{"job": "area"}}'}),
    }
    for number, (line, _) in bad.items():
        jobs[number - 1] = line
    text = "\n".join(jobs) + "\n"
    offsets = {n: len("\n".join(jobs[:n - 1])) + 1 for n in bad}
    bad[350][1]["error"] = bad[350][1]["error"].format(offsets[350] + jobs[349].index("\0"))
    bad[351][1]["error"] = bad[351][1]["error"].format(offsets[351] + jobs[350].index("} {") + 2)
    (workdir / "jobs.jsonl").write_text(text)

    done = run(["batch", "jobs.jsonl", "-j", "8"], cwd=workdir)
    assert done.returncode == 1
    assert done.stderr.decode() == ("falvoret: 5 of 400 lines malformed, answered with an error "
                                    "(lines 17, 200, 300, 350, 351)\n")
    answers = [json.loads(line) for line in done.stdout.decode().splitlines()]
    assert len(answers) == 400
    for number, (_, expected) in bad.items():
        assert answers[number - 1] == expected
    good = [a for n, a in enumerate(answers, 1) if n not in bad]
    assert good == [{"id": i, "job": "area", "area": (1 + i % 7) ** 2} for i in range(400) if i + 1 not in bad]

    # --fail-fast stops at the first one: the answers before it, then its report.
    done = run(["batch", "jobs.jsonl", "--fail-fast"], cwd=workdir)
    assert done.returncode == 1
    assert done.stderr.decode() == "falvoret: jobs.jsonl:17: points[1][0]: " + FRACTION + ", got 9.5\n"
    assert [json.loads(line) for line in done.stdout.decode().splitlines()] == answers[:16]
    done = run(["batch", "jobs.jsonl", "--fail-fast", "-o", "out.jsonl"], cwd=workdir)
    assert done.returncode == 1 and not (workdir / "out.jsonl").exists()


def test_refused_and_malformed_lines_are_both_summed_up():
    text = ('{"job": "matrix", "center": [3, 3], "start": [3, 3], "end": [5, 5]}\n'
            '{"job": "area"}\n{"job": "area", "points": [[1, 1]]}\n')
    done = run(["batch"], text)
    assert done.returncode == 1  # a malformed line outweighs a refusal
    assert done.stderr.decode() == ("falvoret: 1 of 3 lines malformed, answered with an error (lines 2)\n"
                                    "falvoret: 1 of 3 jobs refused by the library (lines 1)\n")


def test_each_answer_is_written_before_the_input_ends():
    tool = subprocess.Popen([CLI, "batch", "-j", "4"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    try:
        for i in range(3):
            tool.stdin.write((json.dumps({"id": i, "job": "area", "points": square(i + 1)}) + "\n").encode())
            tool.stdin.flush()
            ready, _, _ = select.select([tool.stdout], [], [], 60)
            assert ready, "no answer while the input is still open"
            assert json.loads(tool.stdout.readline()) == {"id": i, "job": "area", "area": (i + 1) ** 2}
        tool.stdin.close()
        assert tool.wait(60) == 0
        assert tool.stdout.read() == b""
    finally:
        tool.kill()
        tool.wait()


def test_whole_number_floats_count_as_integers():
    jobs = [
        {"id": 1, "job": "area", "points": [[0, 0], [9.0, 0], [9, 9e0], [0, 90e-1]]},
        {"id": 2, "job": "intersect", "points": RING_FLOATS, "start": [-5.0, 5], "end": [15, 5], "tolerance": 1.0},
        {"id": 2, "job": "intersect", "points": RING, "start": [-5, 5], "end": [15, 5], "tolerance": 1},
    ]
    done = run(["batch"], "".join(json.dumps(j) + "\n" for j in jobs))
    assert done.returncode == 0, done.stderr.decode()
    first, second, third = [json.loads(line) for line in done.stdout.decode().splitlines()]
    assert first == {"id": 1, "job": "area", "area": 100}
    assert second == third and second["crossings"] == 2


def rectangle(width, height):
    return [[0, 0], [width - 1, 0], [width - 1, height - 1], [0, height - 1]]


# Rebuilds each large enough that several at once do not fit under the limit
# chosen below, while one alone does: (command, input, trace, copies,
# headroom in MB above the least limit one needs).
LIMITED = {
    # A 4000-pixel square's canvas, 16 MB each.
    "batch-canvas": (["batch"], "jsonl", square(4000), 30, 64),
    # The room for the longest outline a 400000 x 1000 rectangle's sides
    # allow (some 25 million points, 200 MB each): refused for memory while
    # others hold theirs, and run again alone.
    "batch-reserved": (["batch"], "jsonl", rectangle(400000, 1000), 8, 128),
    # The same for GeoJSON features, which share the pool (the outlines
    # written short, so that the answers waiting their turn hold little).
    "geojson-reserved": (["geojson", "rebuild", "--simplify"], "geojson", rectangle(400000, 1000), 8, 128),
}


def limited_input(shape, trace, count):
    if shape == "jsonl":
        return "".join(json.dumps({"id": i, "job": "rebuild", "points": trace}) + "\n" for i in range(count))
    ring = trace + trace[:1]
    return json.dumps({"type": "FeatureCollection", "features": [
        {"type": "Feature", "id": i, "properties": None, "geometry": {"type": "Polygon", "coordinates": [ring]}}
        for i in range(count)]})


@pytest.mark.parametrize("case", LIMITED)
def test_answers_under_an_address_space_limit_do_not_depend_on_threads(workdir, case):
    command, shape, trace, count, headroom = LIMITED[case]
    (workdir / "one.txt").write_text(limited_input(shape, trace, 1))
    (workdir / "jobs.txt").write_text(limited_input(shape, trace, count))

    def fits(limit):
        done = run_limited([*command, "one.txt", "-j", "15"], limit, cwd=workdir)
        return done.returncode == 0 and b'"found":true' in done.stdout

    low, high = 64 << 20, 8 << 30
    if not fits(high):
        pytest.skip("the tool cannot run under an address-space limit in this build")
    while high - low > 8 << 20:
        middle = (low + high) // 2
        low, high = (low, middle) if fits(middle) else (middle, high)
    limit = high + (headroom << 20)

    one = run_limited([*command, "jobs.txt", "-j", "1"], limit, cwd=workdir)
    many = run_limited([*command, "jobs.txt", "-j", "15"], limit, cwd=workdir)
    assert one.returncode == 0, one.stderr.decode()
    assert many.returncode == 0, many.stderr.decode()
    assert many.stdout == one.stdout
    if shape == "jsonl":
        answers = [json.loads(text) for text in one.stdout.decode().splitlines()]
    else:
        answers = [dict(f["properties"]["falvoret"], id=f["id"]) for f in json.loads(one.stdout)["features"]]
    assert [a["id"] for a in answers] == list(range(count)) and all(a.get("found", True) for a in answers)
    assert all(p["found"] for a in answers for p in a.get("parts", []))


def peak_memory_mb(args, path):
    """Peak resident memory of the tool run on the file at `path`."""
    with open(path, "rb") as jobs:
        status, stderr, peak = peak_rss([CLI, *args], stdin=jobs)
    assert status == 0, stderr.decode()
    return peak / (1 << 20)


def test_memory_does_not_grow_with_the_number_of_lines(workdir):
    if run_limited(["batch"], 4 << 30, '{"job": "area", "points": [[0, 0]]}\n').returncode != 0:
        pytest.skip("a sanitizer's allocator keeps freed memory; nothing to measure")
    text, _ = area_jobs(2_000)
    (workdir / "few.jsonl").write_text(text)
    text, _ = area_jobs(60_000)
    (workdir / "many.jsonl").write_text(text)  # about 6 MB of lines, 3 MB of answers
    args = ["batch", "-j", "4", "--no-progress"]
    few = peak_memory_mb(args, workdir / "few.jsonl")
    many = peak_memory_mb(args, workdir / "many.jsonl")
    assert many - few < 4, (few, many)
