"""batch: JSON Lines of jobs in, answers in input order, on many threads."""
import json
import os
import pty
import random
import subprocess

from conftest import CLI, answer, run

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
    text = "".join(json.dumps(job) + "\n" for job, _, _ in pairs)
    done = run(["batch"], text)
    assert done.returncode == 0, done.stderr.decode()
    lines = [json.loads(line) for line in done.stdout.decode().splitlines()]
    assert len(lines) == len(pairs)
    for got, (_, args, points) in zip(lines, pairs):
        assert got == answer(args, json.dumps(points) if points else b"")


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
