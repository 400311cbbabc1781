"""--png: the picture exists, has the size of the canvas the tool reports
(content box times scale plus margins and legend) and shows both the input
and the answer."""
import json
import math

import pytest

from conftest import SAMPLES, answer, colour_count, read_png

WHITE = (255, 255, 255)
INPUT = (20, 100, 180)    # blue
RESULT = (230, 70, 20)    # orange-red
CROSSING = (30, 160, 40)  # green
RING = [[0, 0], [0, 5], [0, 10], [5, 10], [10, 10], [10, 5], [10, 0], [5, 0]]


def expected_size(points, legend_rows):
    """The documented canvas: the content box enlarged by a whole factor up
    to 8 (to about 800 pixels on its long side), 24 pixels around it, a
    legend band of 8 + 18 per row on top, and at least 360 wide."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    w, h = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
    side = max(w, h)
    scale = min(8, 800 // side) if side <= 800 else (1 if side <= 4000 else 4000 / side)
    width = max(360, math.ceil(w * scale) + 48)
    height = math.ceil(h * scale) + 48 + 8 + 18 * legend_rows
    return width, height, scale


def check_picture(path, reported, content, legend_rows, colours):
    width, height, rows = read_png(path)
    assert (width, height) == (reported["width"], reported["height"])
    assert (width, height, reported["scale"]) == expected_size(content, legend_rows)
    pixels = width * height
    assert colour_count(rows, WHITE) > pixels // 4  # a background ...
    for colour in colours:                           # ... and each drawing on it
        assert colour_count(rows, colour) > 30, colour
    # Nothing is left half-written beside it.
    assert sorted(p.name for p in path.parent.iterdir()) == [path.name]


def test_rebuild_picture_of_the_sample(workdir):
    trace = [[int(v) for v in line.split(",")]
             for line in (SAMPLES / "hand_trace.csv").read_text().splitlines() if line and line[0] != "#"]
    got = answer(["rebuild", SAMPLES / "hand_trace.csv", "--png", workdir / "rebuilt.png"])
    assert got["png"]["file"] == str(workdir / "rebuilt.png")
    check_picture(workdir / "rebuilt.png", got["png"], trace + got["points"], 2, [INPUT, RESULT])


def test_intersect_picture_marks_the_crossings(workdir):
    got = answer(["intersect", "--start=-5,5", "--end", "15,5", "--tolerance", "1", "--png", workdir / "x.png"],
                 json.dumps(RING))
    assert got["crossings"] == 2
    check_picture(workdir / "x.png", got["png"], RING + [[-5, 5], [15, 5]], 3, [INPUT, CROSSING])


def test_area_picture_of_a_single_point(workdir):
    got = answer(["area", "--png", workdir / "dot.png"], "[[7,7]]")
    assert got["png"]["scale"] == 8 and got["png"]["width"] == 360
    check_picture(workdir / "dot.png", got["png"], [[7, 7]], 2, [INPUT])


@pytest.mark.parametrize("end1, end2, reported, quadrants", [
    # A right angle reported as 270: the arc turns from the end2 ray (down)
    # clockwise through left and up onto the end1 ray (right).
    ("90,50", "50,90", 270.0, {"left": True, "above": True, "below right": False}),
    # The same rays the other way round: the short way, down-right only.
    ("50,90", "90,50", 90.0, {"left": False, "above": False, "below right": True}),
])
def test_angle_picture_draws_the_reported_arc(workdir, end1, end2, reported, quadrants):
    got = answer(["angle", "--vertex", "50,50", "--end1", end1, "--end2", end2, "--png", workdir / "a.png"])
    assert got["angle"] == reported
    width, height, rows = read_png(workdir / "a.png")
    # The canvas holds the rays and the arc's reach, 0.35 of the shorter ray
    # (40 pixels) about the vertex: x and y from 50 - 14 to 90.
    scale = got["png"]["scale"]
    left = (width - math.ceil(55 * scale)) // 2
    top = 8 + 18 * 3 + 24
    vx, vy = left + (50 - 36 + 0.5) * scale, top + (50 - 36 + 0.5) * scale
    green = [(i // 3, y) for y, row in enumerate(rows) for i in range(0, len(row), 3)
             if y > top - 24 and row[i:i + 3] == bytes(CROSSING)]  # below the legend
    assert len(green) > 30
    seen = {"left": any(x < vx - 5 for x, _ in green),
            "above": any(y < vy - 5 for _, y in green),
            "below right": any(x > vx + 5 and y > vy + 5 for x, y in green)}
    assert seen == quadrants
