"""Each subcommand on a small fixture gives the expected JSON answer."""
import json

import pytest

from conftest import SAMPLES, answer, run

SQUARE = [[0, 0], [9, 0], [9, 9], [0, 9]]
# Corners and side midpoints of a 10x10 box, in order around it.
RING = [[0, 0], [0, 5], [0, 10], [5, 10], [10, 10], [10, 5], [10, 0], [5, 0]]


def square_boundary(side):
    """Boundary pixels of a side x side square at the origin, as traced from
    its top-left corner: down the left side first (counter-clockwise on screen)."""
    n = side - 1
    path = [[0, y] for y in range(0, n)] + [[x, n] for x in range(0, n)]
    path += [[n, y] for y in range(n, 0, -1)] + [[x, 0] for x in range(n, 0, -1)]
    return path


@pytest.mark.parametrize("text, kind", [
    (json.dumps(SQUARE), "json array"),
    (json.dumps({"points": SQUARE}), "json object"),
    ("# square\n0,0\n 9 , 0\n\n9,9\r\n0,9", "csv"),
    ("\ufeff0,0\r\n9,0\r\n9,9\r\n0,9\r\n", "csv from a spreadsheet"),
    ("x,y\n0,0\n9,0\n9,9\n0,9\n", "csv with a header"),
    ("# exported\nX;Y\n0;0\n9;0\n9 ; 9\n0;9\n", "semicolons and a header after a comment"),
    ("0\t0\n9\t0\n9\t 9\n0\t9\n", "tab-separated"),
    ("0 0\n9   0\n 9 9 \n0 9\n", "space-separated"),
    ("0,0\n9.0,0\n9,9e0\n+0,90E-1\n", "csv with whole-number decimals"),
    ("[[0, 0], [9.0, 0], [9, 9e0], [0.0, 900e-2]]", "json with whole-number floats"),
    ('{"points": [[0, 0], [9, 0], [9, 9], [0, 9]], "png": {"file": "a.png", "scale": 8.0}}', "json answer"),
])
def test_area_reads_every_input_form(text, kind):
    assert answer(["area"], text) == {"job": "area", "area": 100}, kind


def test_a_directory_as_input_says_so(workdir):
    (workdir / "traces").mkdir()
    done = run(["area", "traces"], cwd=workdir)
    assert done.returncode == 1 and done.stdout == b""
    assert done.stderr.decode() == "falvoret: traces: is a directory\n"


def test_area_reads_a_file_and_keeps_job_first(workdir):
    (workdir / "square.csv").write_text("0,0\n9,0\n9,9\n0,9\n")
    done = run(["area", "square.csv"], cwd=workdir)
    assert done.returncode == 0
    assert list(json.loads(done.stdout)) == ["job", "area"]
    assert answer(["area", "-"], "[[4,4]]") == {"job": "area", "area": 1}


@pytest.mark.parametrize("angle, points, expected", [
    ("90", [[10, 0]], [[0, -10]]),
    ("30", [[10, 0], [-10, 0]], [[8, -5], [-8, 5]]),  # truncated toward zero
    ("-90", [[10, 0]], [[0, 10]]),
])
def test_rotate(angle, points, expected):
    got = answer(["rotate", "--center", "0,0", "--angle", angle], json.dumps(points))
    assert got == {"job": "rotate", "points": expected}


def test_transform_with_a_matrix():
    got = answer(["transform", "--matrix", "1,0,0.5,0,1,-0.5"], "[[3,4],[-3,-4]]")
    assert got == {"job": "transform", "matrix": [1, 0, 0.5, 0, 1, -0.5], "points": [[3, 3], [-2, -4]]}


def test_transform_from_center_start_end_scales_by_two():
    got = answer(["transform", "--center", "0,0", "--start", "10,0", "--end", "20,0"], "[[1,2],[-3,4]]")
    assert got == {"job": "transform", "matrix": [2, 0, 0, 0, 2, 0], "points": [[2, 4], [-6, 8]]}


def test_matrix_quarter_turn():
    got = answer(["matrix", "--center", "0,0", "--start", "10,0", "--end", "0,10"])
    assert list(got) == ["job", "matrix"]
    m = got["matrix"]
    assert abs(m[0]) < 1e-12 and abs(m[4]) < 1e-12
    assert [m[1], m[2], m[3], m[5]] == [-1, 0, 1, 0]
    # The matrix it prints carries start onto end when fed back in.
    moved = answer(["transform", "--matrix", ",".join(repr(v) for v in m)], "[[10,0]]")
    assert moved["points"] == [[0, 10]]


@pytest.mark.parametrize("vertex, end1, end2, expected", [
    ("0,0", "0,1", "1,0", 90.0),
    ("0,0", "1,0", "0,1", 270.0),
    ("0,0", "-1,0", "1,0", 180.0),
    ("5,5", "5,5", "6,5", 0.0),
    ("10,10", "10,20", "20,10", 90.0),
])
def test_angle(vertex, end1, end2, expected):
    got = answer(["angle", "--vertex", vertex, "--end1", end1, "--end2", end2])
    assert got == {"job": "angle", "angle": expected}


@pytest.mark.parametrize("line, extra, expected", [
    # Through both sides: a crossing near each end.
    (("-5,5", "15,5"), [], {"crossings": 2, "start": {"index": 1, "point": [0, 5]},
                            "end": {"index": 5, "point": [10, 5]}}),
    # Ends inside: only the start crossing, which the library reports with 0.
    (("-5,5", "6,5"), [], {"crossings": 1, "start": {"index": 1, "point": [0, 5]}, "end": None}),
    # The same line taken as unbounded reaches the far side too.
    (("-5,5", "6,5"), ["--extend"], {"crossings": 2, "start": {"index": 1, "point": [0, 5]},
                                      "end": {"index": 5, "point": [10, 5]}}),
    # Beyond the box along its diagonal: nothing near the segment.
    (("20,20", "30,30"), [], {"crossings": 0, "start": None, "end": None}),
])
def test_intersect(line, extra, expected):
    start, end = line
    got = answer(["intersect", "--start=" + start, "--end", end, "--tolerance", "1", *extra], json.dumps(RING))
    assert got == {"job": "intersect", **expected}


def without_corners(side):
    """The same boundary less its four corner pixels, which a 3x3 median
    takes away (a corner sees only four set pixels of nine), traced from the
    new top-left pixel (1, 0)."""
    n = side - 1
    corners = [[0, 0], [0, n], [n, n], [n, 0]]
    path = [p for p in square_boundary(side) if p not in corners]
    return path[-1:] + path[:-1]


@pytest.mark.parametrize("mode, boundary, area", [
    ("point-by-point", without_corners(10), 96),
    ("line-aa", square_boundary(10), 100),  # no median: the corners stay
    ("eliminate-self-cross", without_corners(10), 96),
])
def test_rebuild_square_gives_its_boundary_pixels(mode, boundary, area):
    got = answer(["rebuild", "--mode", mode], json.dumps(SQUARE))
    assert got == {"job": "rebuild", "mode": mode, "found": True, "count": len(boundary),
                   "area": area, "points": boundary}


def test_rebuild_reports_no_outline_as_found_false():
    # A single point is drawn as a faint anti-aliased dot that the median
    # and the cut at 128 leave empty.
    got = answer(["rebuild"], "[[5,5]]")
    assert got == {"job": "rebuild", "mode": "point-by-point", "found": False, "count": 0,
                   "area": 0, "points": []}


def test_rebuild_default_mode_on_the_sample_outline_is_closed():
    got = answer(["rebuild", SAMPLES / "hand_trace.csv"])
    assert got["mode"] == "point-by-point" and got["found"] is True
    points = got["points"]
    assert got["count"] == len(points) > 79
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        assert max(abs(ax - bx), abs(ay - by)) == 1


def test_rebuild_of_a_large_box_is_not_refused_for_want_of_room():
    # The room made for the outline is sized from the canvas, far beyond the
    # outline itself (here about 120 MB of address space); it must not be
    # refused for that.
    got = answer(["rebuild", "--mode", "line-aa"], "[[0,0],[3000,0],[3000,3000]]")
    # Three legs of 3000 steps each, at the least.
    assert got["found"] is True and got["count"] == len(got["points"]) >= 9000
