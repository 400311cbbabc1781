"""GeoJSON annotations: members kept, the pixel rule, per-feature errors,
holes, JSON Lines, and the command-line tool answering byte for byte alike."""
import copy
import json
import math
import os
import re
import subprocess
from pathlib import Path

import numpy as np
import pytest

import falvoret
from falvoret import geojson

SAMPLE = Path(__file__).resolve().parents[2] / "samples" / "slide_annotations.geojson"
IDENTITY = geojson.Job("transform", matrix=(1, 0, 0, 0, 1, 0))
JOBS = {
    "rebuild": geojson.Job("rebuild"),
    "rebuild-line-aa": geojson.Job("rebuild", mode="line-aa"),
    "rebuild-eliminate": geojson.Job("rebuild", mode="eliminate-self-cross"),
    "rebuild-simplify": geojson.Job("rebuild", simplify=True),
    "rebuild-corner": geojson.Job("rebuild", coordinates="corner"),
    "rebuild-corner-line-aa": geojson.Job("rebuild", mode="line-aa", coordinates="corner", simplify=True),
    "area-corner": geojson.Job("area", coordinates="corner"),
    "area": geojson.Job("area"),
    "rotate": geojson.Job("rotate", center=(1500, 1000), angle=30),
    "transform": geojson.Job("transform", matrix=(1, 0.25, 0.5, 0, 1, -0.5)),
    "turn-and-scale": geojson.Job("transform", center=(1500, 1000), start=(1600, 1000), end=(1500, 1200)),
}
# The same jobs as the tool's arguments.
TOOL_ARGS = {
    "rebuild": ["rebuild"],
    "rebuild-line-aa": ["rebuild", "--mode", "line-aa"],
    "rebuild-eliminate": ["rebuild", "--mode", "eliminate-self-cross"],
    "rebuild-simplify": ["rebuild", "--simplify"],
    "rebuild-corner": ["rebuild", "--coordinates", "corner"],
    "rebuild-corner-line-aa": ["rebuild", "--mode", "line-aa", "--coordinates", "corner", "--simplify"],
    "area-corner": ["area", "--coordinates", "corner"],
    "area": ["area"],
    "rotate": ["rotate", "--center", "1500,1000", "--angle", "30"],
    "transform": ["transform", "--matrix", "1,0.25,0.5,0,1,-0.5"],
    "turn-and-scale": ["transform", "--center", "1500,1000", "--start", "1600,1000", "--end", "1500,1200"],
}


def feature(geometry, **members):
    return {"type": "Feature", "id": members.pop("id", 1), "geometry": geometry,
            "properties": members.pop("properties", {"name": "x"}), **members}


def polygon(*rings):
    return {"type": "Polygon", "coordinates": [list(r) for r in rings]}


def square(x0, y0, side):
    return [[x0, y0], [x0 + side, y0], [x0 + side, y0 + side], [x0, y0 + side], [x0, y0]]


def record(processed):
    return processed["properties"][geojson.PROPERTY]


def pixels(ring):
    return np.array([[math.floor(x), math.floor(y)] for x, y, *_ in ring], dtype=np.int32)


@pytest.mark.parametrize("name", JOBS)
def test_sample_round_trip_keeps_every_member(name):
    source = json.loads(SAMPLE.read_text())
    before = copy.deepcopy(source)
    outcome = geojson.process_text(SAMPLE.read_text(), JOBS[name])
    answer = json.loads(outcome.text)
    assert source == before  # the input is not touched
    assert [k for k in answer] == [k for k in source]
    assert {k: v for k, v in answer.items() if k != "features"} == \
        {k: v for k, v in source.items() if k != "features"}
    assert outcome.features == len(source["features"]) == len(answer["features"])
    moves = JOBS[name].name in ("rotate", "transform")
    for given, got in zip(source["features"], answer["features"]):
        assert list(got) == list(given)  # member order too
        for key in given:
            if key not in ("geometry", "properties") and not (moves and key == "nucleusGeometry"):
                assert got[key] == given[key], key  # id, ...
        properties = dict(got["properties"])
        assert properties.pop(geojson.PROPERTY)["job"] == JOBS[name].name
        assert properties == given["properties"]
    assert outcome.errors == []
    if moves:  # the point annotation moves with the rest
        assert outcome.passed == []
        assert answer["features"][5]["geometry"] != source["features"][5]["geometry"]
        assert answer["features"][3]["nucleusGeometry"] != source["features"][3]["nucleusGeometry"]
    else:  # the point annotation is passed through
        assert outcome.passed == [("features[5]", "a MultiPoint")]
        assert record(answer["features"][5])["skipped"] == "MultiPoint"
        assert answer["features"][5]["geometry"] == source["features"][5]["geometry"]


def test_answers_are_the_package_functions_on_floored_rings():
    source = json.loads(SAMPLE.read_text())
    rebuilt = json.loads(geojson.process_text(SAMPLE.read_text(), JOBS["rebuild"]).text)
    areas = json.loads(geojson.process_text(SAMPLE.read_text(), JOBS["area"]).text)
    for given, got, measured in zip(source["features"][:5], rebuilt["features"], areas["features"]):
        geometry = given["geometry"]
        parts = [geometry["coordinates"]] if geometry["type"] == "Polygon" else geometry["coordinates"]
        outlines = [falvoret.get_contour_point_by_point(pixels(p[0])) for p in parts]
        got_parts = [got["geometry"]["coordinates"]] if geometry["type"] == "Polygon" else \
            got["geometry"]["coordinates"]
        assert len(got_parts) == len(parts)
        for outline, got_part, part in zip(outlines, got_parts, parts):
            ring = got_part[0]
            assert ring[0] == ring[-1] and len(ring) >= 4  # a closed GeoJSON ring
            assert ring[:-1] == outline.tolist()
            assert got_part[1:] == part[1:]  # holes exactly as given
        rec = record(got)
        assert rec["parts"] == [{"found": True, "count": len(o), "area": falvoret.contour_area(o)}
                                for o in outlines]
        assert rec["count"] == sum(len(o) for o in outlines)
        assert record(measured)["parts"] == [
            {"area": falvoret.contour_area(pixels(p[0])) - sum(falvoret.contour_area(pixels(h)) for h in p[1:]),
             "exterior": falvoret.contour_area(pixels(p[0]))} for p in parts]
        assert measured["geometry"] == geometry


PIXEL_RULE = [  # coordinate, pixel: the pixel it lies in
    (0, 0), (7, 7), (0.0, 0), (0.5, 0), (0.999, 0), (1.0, 1), (-0.001, -1), (-0.5, -1), (-1.0, -1),
    (1520.4, 1520), (-7.25, -8), (8388607.5, 8388607), (-8388607.5, -8388608),
]
# Accepted at the ends of int32 (the pixel is in range once floored).
EXTREMES = [2147483647, 2147483647.75, -2147483648, -2147483647.5, -2147483648.0]


def test_coordinates_become_the_pixel_they_lie_in():
    line = geojson.Job("rebuild", mode="line-aa")
    for v, p in PIXEL_RULE:
        q = math.floor(-v)
        out = geojson.process_feature(feature(polygon([[v, -v], [v + 1, -v]])), line)
        assert out["geometry"]["coordinates"] == [[[p, q], [p + 1, q], [p, q], [p, q]]], v
        # Answers are whole pixels: running the job on its own answer changes nothing.
        again = geojson.process_feature(out, line)
        assert again["geometry"] == out["geometry"]
    for v in EXTREMES:
        assert record(geojson.process_feature(feature(polygon([[v, v]])), geojson.Job("area")))["area"] == 1


def test_transforms_keep_every_digit_and_move_every_geometry():
    text = json.dumps(feature(polygon(square(10.7, 3.25, 5)), nucleusGeometry=polygon(square(11, 4, 1)),
                              properties={"big": 12345678901234567890123, "f": 2.5}))
    text = text.replace("2.5}", "1e3}")
    for job in (geojson.Job("rotate", center=(5, 5), angle=0), IDENTITY):
        out = geojson.process_text(text, job).text
        assert '"coordinates":[[[10.7,3.25],[15.7,3.25],[15.7,8.25],[10.7,8.25],[10.7,3.25]]]' in out
        assert '"big":12345678901234567890123,"f":1E+3' in out
    geometries = {
        "Point": [1.5, 2], "MultiPoint": [[1.5, 2], [3, 4, 9.5]], "LineString": [[1.5, 2], [3, 4]],
        "MultiLineString": [[[1.5, 2], [3, 4]]], "Polygon": [square(1.5, 2, 3), square(2, 3, 1)],
        "MultiPolygon": [[square(1.5, 2, 3)], [square(9, 9, 1)]],
    }
    shift = geojson.Job("transform", matrix=(1, 0, 100, 0, 1, -7))

    def shifted(coordinates):
        if isinstance(coordinates[0], list):
            return [shifted(c) for c in coordinates]
        return [coordinates[0] + 100, coordinates[1] - 7] + coordinates[2:]
    for kind, coordinates in geometries.items():
        out = geojson.process_feature(feature({"type": kind, "coordinates": coordinates},
                                              cell={"type": kind, "coordinates": coordinates}), shift)
        assert out["geometry"]["coordinates"] == shifted(coordinates), kind
        assert out["cell"]["coordinates"] == shifted(coordinates), kind
    collection = {"type": "GeometryCollection", "geometries": [{"type": k, "coordinates": c}
                                                               for k, c in geometries.items()]}
    out = geojson.process_feature(feature(collection), shift)
    assert [g["coordinates"] for g in out["geometry"]["geometries"]] == [shifted(c) for c in geometries.values()]
    # The library's rotation: a quarter turn about (20, 20).
    turned = geojson.process_feature(feature({"type": "Point", "coordinates": [30.5, 20]}),
                                     geojson.Job("rotate", center=(20, 20), angle=90))
    assert turned["geometry"]["coordinates"] == pytest.approx([20, 9.5], abs=1e-12)
    # A fault anywhere leaves the whole feature as it came.
    broken = feature(polygon(square(1, 1, 2)), cell={"type": "Point", "coordinates": [1, "x"]})
    out = geojson.process_feature(broken, shift)
    assert record(out)["error"] == 'cell.coordinates[1]: expected a number, got the string "x"'
    assert out["geometry"] == broken["geometry"]


GOOD = polygon(square(10.5, 10.5, 20))
BAD = [  # geometry (or whole feature), error
    (polygon([[1, 2], [float("nan"), 3]]), "geometry.coordinates[0][1][0]: NaN is not a finite number"),
    (polygon([[1, float("inf")]]), "geometry.coordinates[0][0][1]: Infinity is not a finite number"),
    (polygon([[float("-inf"), 1]]), "geometry.coordinates[0][0][0]: -Infinity is not a finite number"),
    (polygon([[0, 0], [2147483648.0, 1]]),
     "geometry.coordinates[0][1][0]: 2147483648.0 lies outside the int32 pixel range"),
    (polygon([[0, -2147483649]]), "geometry.coordinates[0][0][1]: -2147483649 lies outside the int32 pixel range"),
    (polygon([[0, -2147483648.5]]),
     "geometry.coordinates[0][0][1]: -2147483648.5 lies outside the int32 pixel range"),
    (polygon([[0, 2**40]]), "geometry.coordinates[0][0][1]: 1099511627776 lies outside the int32 pixel range"),
    (polygon([[0, "12"]]), "geometry.coordinates[0][0][1]: expected a number, got the string \"12\""),
    (polygon([[True, 1]]), "geometry.coordinates[0][0][0]: expected a number, got true"),
    (polygon([[0, None]]), "geometry.coordinates[0][0][1]: expected a number, got null"),
    (polygon([[0, 0], [5]]), "geometry.coordinates[0][1]: expected a position [x, y], got an array of 1 value"),
    (polygon([[0, 0], {"x": 1}]), "geometry.coordinates[0][1]: expected a position [x, y], got an object"),
    (polygon([]), "geometry.coordinates[0]: the ring holds no points"),
    (polygon(), "geometry.coordinates: a polygon needs an exterior ring"),
    ({"type": "Polygon", "coordinates": [[0, 0], [1, 1]]},
     "geometry.coordinates[0][0]: expected a position [x, y], got 0"),
    ({"type": "Polygon", "coordinates": [7]}, "geometry.coordinates[0]: expected a ring [[x, y], ...], got 7"),
    ({"type": "Polygon", "coordinates": "none"},
     "geometry.coordinates: expected an array, got the string \"none\""),
    ({"type": "Polygon"}, "geometry.coordinates: missing"),
    ({"type": "MultiPolygon", "coordinates": []}, "geometry.coordinates: holds no polygons"),
    ({"type": "MultiPolygon", "coordinates": [[square(0, 0, 5)], 3]},
     "geometry.coordinates[1]: expected an array of rings, got 3"),
    ({"type": "MultiPolygon", "coordinates": [[square(0, 0, 5)], [[]]]},
     "geometry.coordinates[1][0]: the ring holds no points"),
    ({"type": "Topology", "coordinates": [1, 2]}, "geometry: expected a Polygon or MultiPolygon, got a Topology"),
    ([1, 2], "geometry: expected a Polygon or MultiPolygon, got an array of 2 values"),
    (polygon(square(0, 0, 5), [[1, 1], [2, "2"]]),
     "geometry.coordinates[1][1][1]: expected a number, got the string \"2\""),
    (polygon([[0, 0], [2000000000, 0], [2000000000, 2000000000]]),
     "geometry.coordinates[0]: refused: the area is above 2147483647 pixels"),
]
BAD_FEATURES = [  # whole features that are wrong, error
    ({"type": "Feature", "properties": {}}, "geometry: missing"),
    ({"type": "Feature", "geometry": GOOD, "properties": [1]},
     "properties: expected an object or null, got an array of 1 value"),
    ({"type": "Polygon", "coordinates": [square(0, 0, 5)]}, "expected a Feature object, got an object"),
    (17, "expected a Feature object, got 17"),
]
# Finite cases, which JSON text (and so the tool) can carry.
FINITE = [(g, e) for g, e in BAD if "finite" not in e]
# Features with no polygon: passed through by rebuild and area.
PASSED = [({"type": "Point", "coordinates": [1, 2]}, "Point"),
          ({"type": "LineString", "coordinates": [[1, 2], [3, 4]]}, "LineString"),
          ({"type": "GeometryCollection", "geometries": [GOOD]}, "GeometryCollection"),
          (None, "null")]


def bad_collection(cases):
    features = []
    for i, (geometry, _) in enumerate(cases):
        features.append(feature(GOOD, id=f"good-{i}"))
        features.append(feature(geometry, id=f"bad-{i}"))
    return {"type": "FeatureCollection", "features": features}


def test_each_bad_feature_gets_its_error_and_the_rest_is_processed():
    job = geojson.Job("area")
    document = bad_collection(FINITE)
    document["features"] += [f for f, _ in BAD_FEATURES]
    outcome = geojson.process_text(json.dumps(document), job)
    answer = json.loads(outcome.text)["features"]
    expected_errors = [(f"features[{2 * i + 1}]", e) for i, (_, e) in enumerate(FINITE)] + \
        [(f"features[{2 * len(FINITE) + i}]", e) for i, (_, e) in enumerate(BAD_FEATURES)]
    assert outcome.errors == expected_errors
    for i, (geometry, error) in enumerate(FINITE):
        assert record(answer[2 * i]) == {"job": "area", "area": 441, "exterior": 441,
                                         "parts": [{"area": 441, "exterior": 441}]}
        assert record(answer[2 * i + 1]) == {"job": "area", "error": error}
        assert answer[2 * i + 1]["id"] == f"bad-{i}"
        assert answer[2 * i + 1]["geometry"] == geometry
    # NaN and infinities, which only a caller's own values can hold.
    for geometry, error in BAD:
        assert record(geojson.process_feature(feature(geometry), job)) == {"job": "area", "error": error}
    assert answer[-1] == {"type": "Feature", "geometry": None,
                          "properties": {"falvoret": {"job": "area", "error": "expected a Feature object, got 17"}}}
    # A rebuild labels its errors with its mode.
    rebuilt = geojson.process_feature(feature([1, 2]), geojson.Job("rebuild", mode="line-aa"))
    assert record(rebuilt) == {"job": "rebuild", "mode": "line-aa",
                               "error": "geometry: expected a Polygon or MultiPolygon, got an array of 2 values"}


def test_features_with_no_polygon_are_passed_through_unless_strict():
    features = [feature(g, id=i) for i, (g, _) in enumerate(PASSED)] + [feature(GOOD, id="good")]
    text = json.dumps({"type": "FeatureCollection", "features": features})
    for job in (geojson.Job("area"), geojson.Job("rebuild")):
        outcome = geojson.process_text(text, job)
        assert outcome.errors == []
        assert outcome.passed == [(f"features[{i}]", f"a {k}" if k != "null" else "null")
                                  for i, (_, k) in enumerate(PASSED)]
        answer = json.loads(outcome.text)["features"]
        for given, got in zip(features[:len(PASSED)], answer):
            assert got["geometry"] == given["geometry"]
        assert [record(f).get("skipped") for f in answer] == [k for _, k in PASSED] + [None]
    strict = geojson.process_text(text, geojson.Job("area", strict=True))
    assert [p for p, _ in strict.errors] == [f"features[{i}]" for i in range(len(PASSED))]
    assert strict.errors[0][1] == "geometry: expected a Polygon or MultiPolygon, got a Point"


def test_any_failure_of_one_feature_is_its_error_record(monkeypatch):
    def explode(*_):
        raise OverflowError("int too large")
    monkeypatch.setattr(geojson, "_REBUILDS", {**geojson._REBUILDS, "point-by-point": explode})
    out = geojson.process_feature(feature(GOOD), geojson.Job("rebuild"))
    assert record(out)["error"] == "failed: OverflowError: int too large"
    # A coordinate beyond double's range, read from text, and deep nesting.
    text = json.dumps(feature(polygon([[0, 0], [1, 1], [0, 1]]))).replace("[1, 1]", "[1e400, 1]")
    text += "\n" + json.dumps(feature(GOOD, x=[[[[1]]]])).replace("[[[[1]]]]", "[" * 5000 + "]" * 5000) + "\n"
    outcome = geojson.process_text(text, geojson.Job("area"))
    assert outcome.errors == [("line 1", "geometry.coordinates[0][1][0]: 1E+400 is not a finite number"),
                              ("line 2", "nesting deeper than 128 levels")]


def test_holes_stay_for_rebuild_and_area_and_move_for_rotate_and_transform():
    hole = [[15.25, 15.75], [15.25, 20.5], [21.0, 20.5], [21.0, 15.75], [15.25, 15.75]]
    with_hole = feature(polygon(square(10.5, 10.5, 20), hole))
    rebuilt = geojson.process_feature(with_hole, geojson.Job("rebuild"))
    assert rebuilt["geometry"]["coordinates"][1] == hole
    measured = geojson.process_feature(with_hole, geojson.Job("area"))
    # The exterior's pixels, 10..30 squared, less the hole's, 15..21 by 15..20.
    assert record(measured) == {"job": "area", "area": 441 - 42, "exterior": 441,
                                "parts": [{"area": 441 - 42, "exterior": 441}]}
    # A hole the rebuilt outline no longer holds is dropped and named.
    stray = square(60, 60, 4)
    rebuilt = geojson.process_feature(feature(polygon(square(10.5, 10.5, 20), hole, stray)), geojson.Job("rebuild"))
    assert rebuilt["geometry"]["coordinates"][1:] == [hole]
    assert record(rebuilt)["parts"][0]["dropped"] == [2]
    moved = geojson.process_feature(with_hole, geojson.Job("transform", matrix=(1, 0, 100, 0, 1, -7)))
    assert moved["geometry"]["coordinates"][1] == [[x + 100, y - 7] for x, y in hole]
    # A fault in a hole stops a move and a rebuild alike.
    broken = feature(polygon(square(10.5, 10.5, 20), [[1, 2], [3, "x"]]))
    assert "error" in record(geojson.process_feature(broken, geojson.Job("rotate", center=(0, 0), angle=5)))
    assert "error" in record(geojson.process_feature(broken, geojson.Job("rebuild")))


def test_holes_take_out_the_exterior_pixels_they_hold_each_once():
    exterior = square(10.5, 10.5, 20)  # pixels 10 to 30: 441
    inner = [[15.25, 15.75], [15.25, 20.5], [21.0, 20.5], [21.0, 15.75], [15.25, 15.75]]  # 15..21 by 15..20: 42
    astride = square(25, 25, 15)  # pixels 25 to 40, of them 25 to 30 inside: 36
    within_inner = square(15, 15, 3)  # 15..18 squared, all of it in `inner` already
    outside = square(50, 50, 5)
    measured = geojson.process_feature(feature(polygon(exterior, inner, astride, within_inner, outside)),
                                       geojson.Job("area"))
    assert record(measured)["parts"] == [{"area": 441 - 42 - 36, "exterior": 441}]


def _inside_or_on(ring, x, y):
    inside = False
    for (ax, ay), (bx, by) in zip(ring, ring[1:] + ring[:1]):
        cross = (bx - ax) * (y - ay) - (x - ax) * (by - ay)
        if cross == 0 and min(ax, bx) <= x <= max(ax, bx) and min(ay, by) <= y <= max(ay, by):
            return True
        if (ay > y) != (by > y) and (cross > 0 if by > ay else cross < 0):
            inside = not inside
    return inside


@pytest.mark.parametrize("offset", [0, -40, 2**31 - 64])
def test_pixels_in_holes_count_each_pixel_point_once(offset):
    from falvoret._holes import pixels_in_holes
    rng = np.random.default_rng(offset & 0xFFFF)
    for _ in range(150):
        rings = [(rng.integers(0, 25, size=(int(rng.integers(1, 9)), 2)) + offset).tolist() for _ in range(4)]
        exterior, holes = rings[0], rings[1:1 + int(rng.integers(1, 4))]
        low = min(min(p) for r in rings for p in r)
        expected = sum(1 for x in range(low, low + 26) for y in range(low, low + 26)
                       if _inside_or_on(exterior, x, y) and any(_inside_or_on(h, x, y) for h in holes))
        for band in (1 << 16, 3):  # counted in bands of rows, bands of any height give the same
            assert pixels_in_holes(np.array(exterior), [np.array(h) for h in holes], band) == expected, rings


def _steps_through(corners):
    """The closed outline of 8-neighbour steps through `corners`, as a
    rebuilt outline is: from each corner diagonally, then straight."""
    outline = []
    for (x, y), (tx, ty) in zip(corners, corners[1:] + corners[:1]):
        while (x, y) != (tx, ty):
            outline.append([x, y])
            x, y = x + (tx > x) - (tx < x), y + (ty > y) - (ty < y)
    return outline or corners[:1]


def test_holes_are_held_on_the_sides_and_dropped_beside_them():
    from falvoret._holes import holes_inside_or_on
    pentagon = [[0, 0], [10, 0], [10, 10], [5, 10], [0, 5]]  # the top-left corner cut on x - y = -5
    held = [[0, 0], [10, 10], [5, 10], [0, 5], [4, 0], [7, 10], [10, 3], [0, 2], [2, 7], [3, 8], [5, 5], [2, 6]]
    beside = [[11, 0], [-1, 0], [4, 10], [11, 10], [10, -1], [10, 11], [0, -1], [6, 11], [-1, 4], [1, 7], [5, 11]]
    for ring in (pentagon, pentagon[::-1]):
        assert all(_inside_or_on(ring, x, y) for x, y in held) and not any(_inside_or_on(ring, x, y) for x, y in beside)
        assert holes_inside_or_on(np.array(ring), [np.array([p]) for p in held + beside]) == \
            [True] * len(held) + [False] * len(beside)
    holes = [np.array(h).reshape(-1, 2) for h in ([[1, 1], [9, 9], [2, 7]], [[1, 1], [6, 11]], [[4, 0], [-1, 0]], [])]
    assert holes_inside_or_on(np.array(pentagon), holes) == [True, False, False, True]
    assert holes_inside_or_on(np.zeros((0, 2), dtype=np.int32), [np.array([[0, 0]]), np.zeros((0, 2))]) == \
        [False, True]


@pytest.mark.parametrize("offset", [0, -40, 2**31 - 64, -2**31])
def test_holes_inside_or_on_agree_with_the_plain_rule(offset):
    from falvoret._holes import holes_inside_or_on
    rng = np.random.default_rng(offset & 0xFFFF)
    grid = [[x, y] for y in range(offset - 1, offset + 26) for x in range(offset - 1, offset + 26)]
    for round in range(60):
        ring = (rng.integers(0, 25, size=(int(rng.integers(1, 9)), 2)) + offset).tolist()
        if round % 2:
            ring = _steps_through(ring)
        holes = [[p] for p in grid] + [(rng.integers(0, 25, size=(int(rng.integers(1, 9)), 2)) + offset).tolist()
                                       for _ in range(20)]
        expected = [all(_inside_or_on(ring, x, y) for x, y in hole) for hole in holes]
        for band in (1 << 16, 3):  # looked up in bands of rows, bands of any height give the same
            assert holes_inside_or_on(np.array(ring), [np.array(h) for h in holes], band) == expected, ring


def test_viewer_coordinates_put_vertices_on_pixel_corners():
    rectangle = feature(polygon(square(0, 0, 100)))
    # By pixel index, 0 ... 100 names 101 pixels a side; on corners, 100.
    assert record(geojson.process_feature(rectangle, geojson.Job("area")))["area"] == 10201
    corner = geojson.Job("area", coordinates="corner")
    assert record(geojson.process_feature(rectangle, corner))["area"] == 10000
    # Off the corners both conventions read the pixel a vertex lies in.
    inside = feature(polygon(square(0.5, 0.5, 99)))
    assert record(geojson.process_feature(inside, corner))["area"] == 10000
    # A rebuilt outline comes back along its pixels' edges: the rectangle as itself.
    rebuilt = geojson.process_feature(rectangle, geojson.Job("rebuild", mode="line-aa", coordinates="corner"))
    assert rebuilt["geometry"]["coordinates"] == [[[0, 0], [0, 100], [100, 100], [100, 0], [0, 0]]]
    assert record(rebuilt)["area"] == 10000
    with pytest.raises(ValueError):
        geojson.Job("area", coordinates="centre")


def random_traces(count, seed=1):
    """Small random traces: their rebuilt outlines hold one-pixel threads
    and pieces that meet only at a corner."""
    rng = np.random.default_rng(seed)
    for i in range(count):
        side = int(rng.choice([3, 6, 15, 40]))
        ring = rng.integers(0, side + 1, size=(int(rng.integers(1, 13)), 2)).tolist()
        yield feature(polygon(ring + ring[:1]), id=i)


def shoelace(ring):
    x, y = np.array(ring[:-1], dtype=np.int64).T
    return int((x * np.roll(y, -1) - np.roll(x, -1) * y).sum())


@pytest.mark.parametrize("mode", geojson.MODES)
def test_corner_outlines_run_along_pixel_edges_with_the_area_reported(mode):
    pinched = threads = 0
    for trace in random_traces(1500):
        rebuilt = geojson.process_feature(trace, geojson.Job("rebuild", mode=mode, coordinates="corner"))
        done = record(rebuilt)
        if done["area"] == 0:
            assert rebuilt["geometry"] is None
            continue
        geometry = rebuilt["geometry"]
        polygons = geometry["coordinates"] if geometry["type"] == "MultiPolygon" else [geometry["coordinates"]]
        assert len(polygons) == done["parts"][0].get("pieces", 1)
        assert (geometry["type"] == "MultiPolygon") == (len(polygons) > 1)
        total = 0
        for (ring,) in polygons:
            corners = np.array(ring[:-1])
            steps = np.roll(corners, -1, axis=0) - corners
            assert ring[0] == ring[-1] and len(corners) >= 4
            # Simple: sides along pixel edges, each corner a turn, none met twice.
            assert ((steps == 0).sum(axis=1) == 1).all()
            assert ((steps * np.roll(steps, 1, axis=0)).sum(axis=1) == 0).all()
            assert len({tuple(c) for c in ring[:-1]}) == len(corners)
            area = shoelace(ring)
            assert area < 0  # all pieces turn the outline's way
            total -= area
        assert total == 2 * done["area"]
        pinched += len(polygons) > 1
        outline = geojson.process_feature(trace, geojson.Job("rebuild", mode=mode))["geometry"]["coordinates"][0]
        threads += len({tuple(p) for p in outline[:-1]}) < len(outline) - 1
    assert pinched > 5 and threads > 40


def test_a_pinch_parts_the_outline_and_each_hole_goes_with_its_piece():
    # Pixels 8 to 19 and 20 to 31 squared, meeting at the corner (20, 20); a hole in the second.
    hole = [[26, 26], [26, 30], [30, 30], [30, 26], [26, 26]]
    bow = feature(polygon([[8.5, 8.5], [19.5, 8.5], [19.5, 19.5], [20.5, 20.5], [31.5, 20.5], [31.5, 31.5],
                           [20.5, 31.5], [20.5, 20.5], [19.5, 19.5], [8.5, 19.5], [8.5, 8.5]], hole))
    rebuilt = geojson.process_feature(bow, geojson.Job("rebuild", mode="line-aa", coordinates="corner", simplify=True))
    geometry, done = rebuilt["geometry"], record(rebuilt)
    assert geometry["type"] == "MultiPolygon" and done["parts"][0]["pieces"] == 2
    first, second = geometry["coordinates"]
    assert first == [[[8, 8], [8, 20], [20, 20], [20, 8], [8, 8]]]
    assert second == [[[20, 20], [20, 32], [32, 32], [32, 20], [20, 20]], hole]
    assert done["written"] == 8 and done["area"] == 288


def test_simplify_merges_straight_runs_losslessly():
    trace = feature(polygon([[10, 10], [60, 12], [55, 58], [12, 50], [10, 10]]))
    full = geojson.process_feature(trace, geojson.Job("rebuild"))
    short = geojson.process_feature(trace, geojson.Job("rebuild", simplify=True))
    ring, merged = full["geometry"]["coordinates"][0][:-1], short["geometry"]["coordinates"][0][:-1]
    assert record(short)["written"] == len(merged) < record(short)["count"] == len(ring)
    # Walking the merged ring's runs step by step gives every point back.
    walked = []
    for (x0, y0), (x1, y1) in zip(merged, merged[1:] + merged[:1]):
        steps = max(abs(x1 - x0), abs(y1 - y0))
        walked += [[x0 + (x1 - x0) // steps * k, y0 + (y1 - y0) // steps * k] for k in range(steps)]
    assert walked == ring
    assert falvoret.get_contour_point_by_point(pixels(trace["geometry"]["coordinates"][0]),
                                               simplify=True).tolist() == merged
    with pytest.raises(ValueError):
        geojson.Job("area", simplify=True)


def test_vanished_outlines_leave_the_geometry():
    speck = [[50.5, 50.5]]  # one pixel: the median filter removes it
    multi = feature({"type": "MultiPolygon", "coordinates": [[square(0, 0, 20)], [speck]]})
    out = geojson.process_feature(multi, geojson.Job("rebuild"))
    rec = record(out)
    assert [p["found"] for p in rec["parts"]] == [True, False]
    assert rec["parts"][1] == {"found": False, "count": 0, "area": 0}
    assert out["geometry"]["type"] == "MultiPolygon" and len(out["geometry"]["coordinates"]) == 1
    alone = geojson.process_feature(feature(polygon(speck)), geojson.Job("rebuild"))
    assert alone["geometry"] is None and record(alone)["count"] == 0
    # A short outline is still a valid ring: closed, four positions at least.
    pair = geojson.process_feature(feature(polygon([[0, 0], [1, 0]])), geojson.Job("rebuild", mode="line-aa"))
    assert pair["geometry"]["coordinates"] == [[[0, 0], [1, 0], [0, 0], [0, 0]]]


def test_json_lines_keep_order_and_a_broken_line_is_one_error():
    lines = [json.dumps(feature(polygon(square(i, i, 5)), id=i)) for i in range(4)]
    lines.insert(2, '{"type": "Feature", "geometry": ')
    lines.insert(1, "")
    outcome = geojson.process_text("\n".join(lines) + "\n", geojson.Job("area"))
    answer = [json.loads(line) for line in outcome.text.splitlines()]
    assert [f.get("id") for f in answer] == [0, 1, None, 2, 3]
    assert [record(f).get("area") for f in answer] == [36, 36, None, 36, 36]
    assert [place for place, _ in outcome.errors] == ["line 4"]
    assert outcome.errors[0][1].startswith("invalid JSON")
    assert record(answer[2])["error"].startswith("line 4: invalid JSON")
    # A single Feature answers a single Feature.
    one = geojson.process_text(lines[0], geojson.Job("area"))
    assert json.loads(one.text)["id"] == 0 and one.text.count("\n") == 1


@pytest.mark.parametrize("text, reason", [
    ("", "invalid JSON"),
    ("3", "expected a GeoJSON Feature or FeatureCollection, got 3"),
    ('{"type": "Topology", "coordinates": []}', 'type: expected "Feature" or "FeatureCollection"'),
    ('{"features": [], "type": "Topology"}', 'type: expected "FeatureCollection" beside "features"'),
    ('{"type": "FeatureCollection", "features": {}}', "features: expected an array of Features, got an object"),
    ('{"type": "FeatureCollection",\n "features": [', "invalid JSON"),
])
def test_inputs_that_are_not_geojson_features_are_refused_whole(text, reason):
    with pytest.raises(ValueError, match=reason.replace("(", r"\(").replace("[", r"\[")):
        geojson.process_text(text, geojson.Job("area"))


def test_job_checks_its_options():
    for bad in [dict(name="crop"), dict(name="rebuild", mode="fast"), dict(name="rotate", center=(0, 0)),
                dict(name="rotate", center=(0, 0), angle=float("nan")), dict(name="area", angle=3.0),
                dict(name="transform", matrix=(1, 2, 3)), dict(name="rotate", center=(0, 2**31), angle=1),
                dict(name="transform", matrix=(1, 0, 0, 0, 1, 0), center=(0, 0)),
                dict(name="rebuild", max_points=0), dict(name="rebuild", max_points=2**31),
                dict(name="rebuild", max_points=1.5), dict(name="rebuild", max_points=True),
                dict(name="rebuild", max_points="10"), dict(name="area", max_points=10)]:
        with pytest.raises(ValueError):
            geojson.Job(**bad)
    with pytest.raises(ValueError):  # start on the centre: no turn and scale exists
        geojson.Job("transform", center=(1, 1), start=(1, 1), end=(2, 2))


def test_process_file_writes_whole(tmp_path):
    target = tmp_path / "out.geojson"
    outcome = geojson.process_file(SAMPLE, target, geojson.Job("area"))
    assert outcome.text is None
    assert target.read_text() == geojson.process_text(SAMPLE.read_text(), geojson.Job("area")).text
    assert [p.name for p in tmp_path.iterdir()] == ["out.geojson"]  # no temporary left
    with pytest.raises(ValueError, match="not-geojson"):
        (tmp_path / "not-geojson.json").write_text("3")
        geojson.process_file(tmp_path / "not-geojson.json", tmp_path / "never.geojson", geojson.Job("area"))
    assert not (tmp_path / "never.geojson").exists()
    # A new file gets the umask's mode; an existing one keeps its own.
    old = os.umask(0o022)
    try:
        geojson.process_file(SAMPLE, tmp_path / "new.geojson", geojson.Job("area"))
        assert (tmp_path / "new.geojson").stat().st_mode & 0o777 == 0o644
        (tmp_path / "shared.geojson").write_text("")
        os.chmod(tmp_path / "shared.geojson", 0o664)
        geojson.process_file(SAMPLE, tmp_path / "shared.geojson", geojson.Job("area"))
        assert (tmp_path / "shared.geojson").stat().st_mode & 0o777 == 0o664
    finally:
        os.umask(old)


TOOL = os.environ.get("FALVORET_CLI")
# A sanitized build preloads the sanitizer runtime into Python; the tool
# carries its own.
TOOL_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def without_parser_detail(text):
    """The two parsers word their syntax errors differently; the rest of
    an error record is the same."""
    return re.sub(r'(invalid JSON|unexpected data after the JSON value)(?:[^"\\\n]|\\.)*', 'invalid JSON', text)


@pytest.mark.skipif(not TOOL or not Path(TOOL).is_file(), reason="the falvoret tool is not built")
@pytest.mark.parametrize("name", JOBS)
def test_the_tool_answers_byte_for_byte_alike(name, tmp_path):
    bad = bad_collection(FINITE)
    bad["features"] += [f for f, _ in BAD_FEATURES]
    bad["name"] = "bad"
    lines = [json.dumps(feature(g, id=i)) for i, (g, _) in enumerate(FINITE)]
    lines[3] = '{"type": "Feature", "id": 3,'
    inputs = {
        "sample.geojson": SAMPLE.read_text(),
        "bad.geojson": json.dumps(bad, indent=1),
        "bad.jsonl": "\n".join(lines) + "\n",
        "one.geojson": json.dumps(feature(GOOD, id="one", properties=None)),
        "empty.geojson": '{"type": "FeatureCollection", "features": []}',
        # Outlines with threads and pinches, pieces and holes.
        "traces.geojson": json.dumps({"type": "FeatureCollection", "features": list(random_traces(300, seed=2)) + [
            feature(polygon(square(8, 8, 12), square(10, 10, 3)), id="holed"),
            feature({"type": "MultiPolygon", "coordinates": [[square(8, 8, 12)], [square(20, 20, 12)]]}, id="bow")]}),
        # Holes inside, astride and outside their exterior, overlapping, crossing themselves.
        "holes.geojson": json.dumps({"type": "FeatureCollection", "features": [
            feature(polygon(*[(r + r[:1]) for r in (np.random.default_rng(i).integers(0, 40, size=(4, 6, 2)) +
                                                  [[[0, 0]], [[5, 5]], [[10, 0]], [[60, 60]]] +
                                                  (2**31 - 128 if i % 4 == 3 else 0)).tolist()]), id=i)
            for i in range(200)] + [
            # Holes across many bands of rows, one of them partly outside.
            feature(polygon([[0, 0], [9000, 300], [8700, 9100], [100, 8800], [0, 0]],
                            [[50, 20], [3000, 9500], [400, 7000], [50, 20]], [[6000, 100], [7000, 3000], [5000, 5000]]),
                    id="tall")]}),
    }
    for file, text in inputs.items():
        (tmp_path / file).write_text(text)
        expected = geojson.process_text(text, JOBS[name])
        done = subprocess.run([TOOL, "geojson", *TOOL_ARGS[name], file], cwd=tmp_path, capture_output=True,
                              timeout=60, env=TOOL_ENV)
        assert without_parser_detail(done.stdout.decode()) == without_parser_detail(expected.text), file
        assert done.returncode == (3 if expected.errors else 0), done.stderr.decode()
        if expected.errors:
            place, error = expected.errors[0]
            assert without_parser_detail(done.stderr.decode().splitlines()[-1]) == without_parser_detail(
                f"falvoret: {len(expected.errors)} of {expected.features} features not processed; "
                f"first: {place}: {error}")


# Rings refused for the longest outline allowed (the tool's --max-points,
# Job's max_points) and by the library, with the words both layers give.
# COMB: a 9600 x 10000 region of 240 teeth, whose outline has some 4.3
# million points but whose bound (about 148 million) passes MAX_POINTS;
# GIANT: its outline's area passes int32; WIDE: no canvas, wider than int32.
COMB = [[0, 0], *[p for i in range(240) for p in ([i * 40 + 20, 10000], [i * 40 + 40, 0])], [9600, 10], [0, 10],
        [0, 0]]
GIANT = square(0, 0, 1100000)
WIDE = [[-2147483648, 0], [2147483647, 0], [0, 5], [-2147483648, 0]]
MARGINS = {"point-by-point": falvoret.POINT_BY_POINT_MARGIN, "line-aa": falvoret.LINE_AA_MARGIN}
SHORT = "refused: the trace does not fit in int32 or in the memory available"
AREA_ABOVE = "refused: the area is above 2147483647 pixels"


def over(ring, mode, limit):
    bound = falvoret.rebuild_bound(pixels(ring), MARGINS[mode])
    return f"refused: the outline may have up to {bound} points, more than the {limit} that --max-points allows"


REFUSALS = {  # (job, the tool's arguments, [(ring, its error or None)])
    "rebuild": (geojson.Job("rebuild"), ["rebuild"], [
        (COMB, over(COMB, "point-by-point", geojson.MAX_POINTS)),
        (GIANT, over(GIANT, "point-by-point", geojson.MAX_POINTS)), (square(0, 0, 999), None), (WIDE, SHORT)]),
    "line-aa-1000": (geojson.Job("rebuild", mode="line-aa", max_points=1000),
                     ["rebuild", "--mode", "line-aa", "--max-points", "1000"], [
        (square(0, 0, 999), over(square(0, 0, 999), "line-aa", 1000)), (square(0, 0, 9), None), (WIDE, SHORT)]),
    "lifted": (geojson.Job("rebuild", max_points=2**31 - 1), ["rebuild", "--max-points", "2147483647"],
               [(GIANT, AREA_ABOVE)]),
    "area": (geojson.Job("area"), ["area"], [
        (COMB, None), (GIANT, AREA_ABOVE),
        (WIDE, "refused: the trace's box (4294967296 x 6 pixels) overflows int32: wider than 2147483647")]),
}


@pytest.mark.parametrize("case", REFUSALS)
def test_the_tool_and_the_package_refuse_alike(case, tmp_path):
    job, args, rings = REFUSALS[case]
    text = json.dumps({"type": "FeatureCollection",
                       "features": [feature(polygon(ring), id=i) for i, (ring, _) in enumerate(rings)]})
    outcome = geojson.process_text(text, job)
    assert [record(f).get("error") for f in json.loads(outcome.text)["features"]] == [
        None if error is None else f"geometry.coordinates[0]: {error}" for _, error in rings]
    if not TOOL or not Path(TOOL).is_file():
        pytest.skip("the falvoret tool is not built")
    (tmp_path / "in.geojson").write_text(text)
    done = subprocess.run([TOOL, "geojson", *args, "in.geojson"], cwd=tmp_path, capture_output=True, timeout=120,
                          env=TOOL_ENV)
    assert done.stdout.decode() == outcome.text
    assert done.returncode == (3 if outcome.errors else 0), done.stderr.decode()


@pytest.mark.skipif(not TOOL or not Path(TOOL).is_file(), reason="the falvoret tool is not built")
def test_the_longest_outline_allowed_is_the_tools_by_default():
    text = subprocess.run([TOOL, "geojson", "--help"], capture_output=True, timeout=60, env=TOOL_ENV).stdout.decode()
    assert re.search(r"--max-points N .*\(default (\d+)\)", text).group(1) == str(geojson.MAX_POINTS)


def test_a_ring_over_max_points_is_refused_before_it_is_rebuilt(monkeypatch):
    monkeypatch.setitem(geojson._REBUILDS, "point-by-point", lambda ring: pytest.fail("rebuilt"))
    processed = geojson.process_feature(feature(polygon(square(0, 0, 999))), geojson.Job("rebuild", max_points=1000))
    assert record(processed)["error"] == "geometry.coordinates[0]: " + over(square(0, 0, 999), "point-by-point", 1000)


def _deep(levels):
    """A property nested so that the document reaches `levels` levels."""
    inner = levels - 4  # the collection, its features, the feature, its properties
    return "[" * inner + "]" * inner


SQUARE_TEXT = '"geometry": {"type": "Polygon", "coordinates": [[[0, 0], [9, 0], [9, 9], [0, 9], [0, 0]]]}'


def _collection(properties):
    return '{"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {"p": %s}, %s}]}' % (
        properties, SQUARE_TEXT)


def _line(properties):
    return '{"type": "Feature", "properties": {"p": %s}, %s}' % (properties, SQUARE_TEXT)


def _ring_with(value):
    return '{"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", "coordinates": [[[0, %s], [9, 0], [9, 9]]]}}' % value


# Inputs on which the tool and the package must answer the same bytes and the
# same kind of ending: JSON's edges, as both layers read them.
JSON_TABLE = {
    "integer-2^64": _collection("18446744073709551616"),
    "integer-23-digits": _collection("12345678901234567890123"),
    "negative-beyond-int64": _collection("-9223372036854775809"),
    "coordinate-2^64": _ring_with("18446744073709551616"),
    "NaN": _collection("NaN"),
    "Infinity-line": _line("1") + "\n" + _line("Infinity") + "\n",
    "1e400-property": _collection("1e400"),
    "1e400-coordinate": _ring_with("1e400"),
    "-1e400-coordinate-line": _line("1") + "\n" + _ring_with("-1e400") + "\n",
    "decimal-notation": _collection("[1.0, -0, -0.0, 10.70, 1e3, 1E3, 100e-2, 0.0000001, 0.000001, 0e5, 1.5e-7]"),
    "U+2028-in-string-lines": _line('"a\u2028b"') + "\n" + _line('"\u0085"') + "\n",
    "U+2028-as-space-line": _line("1") + "\n" + _line("1") + "\u2028\n",
    "U+0085-as-space-line": _line("1") + "\n\u0085" + _line("1") + "\n",
    "CR-only-line-ends": _line("1") + "\r" + _line("2") + "\r",
    "CR-in-a-line": _line("1") + "\n" + _line("2") + "\r" + _line("3") + "\n",
    "CRLF-lines": _line("1") + "\r\n" + _line("2") + "\r\n",
    "BOM-first": "\ufeff" + _collection("1"),
    "BOM-line-2": _line("1") + "\n\ufeff" + _line("2") + "\n",
    "lone-surrogate": _collection('"\\ud800"'),
    "lone-surrogate-line": _line("1") + "\n" + _line('"\\ud800x"') + "\n" + _line("3") + "\n",
    "low-surrogate-line": _line("1") + "\n" + _line('"\\udc00"') + "\n",
    "surrogate-pair": _collection('"\\ud83d\\ude00"'),
    "escapes": _collection('"\\u0001\\u001f\\u007f\\u00e9\\/\\b\\f\\n\\r\\t\\"\\\\"'),
    "duplicate-keys": '{"type": "Feature", "id": 1, "properties": {"a": 1, "b": 2, "a": 3}, %s, "id": 2}' % SQUARE_TEXT,
    "nesting-128": _collection(_deep(128)),
    "nesting-129": _collection(_deep(129)),
    "nesting-500": _collection(_deep(500)),
    "nesting-1000": _collection(_deep(1000)),
    "nesting-100000": _collection(_deep(100000)),
    "nesting-129-line": _line("1") + "\n" + _line("[" * 127 + "]" * 127) + "\n",
    "nesting-in-a-member": '{"type": "FeatureCollection", "x": %s, "features": []}' % ("[" * 200 + "]" * 200),
    "empty-collection": '{"type": "FeatureCollection", "features": []}',
    "bare-array": "[" + _line("1") + ", 7, " + _line("2") + "]",
    "bare-empty-array": "[]",
    "bare-geometry": '{"type": "Polygon", "coordinates": [[[0, 0], [5, 0], [5, 5], [0, 0]]]}',
    "members-after-features": '{"features": [], "name": "x", "type": "FeatureCollection", "z": [1.50]}',
    "trailing-data": _collection("1") + " x",
    "cut-short": _collection("1")[:-3],
    "one-line-collection-then-lines": _collection("1") + "\n" + _line("2") + "\n",
    "control-character-in-string": _collection('"a\u0001b"'),
}


@pytest.mark.skipif(not TOOL or not Path(TOOL).is_file(), reason="the falvoret tool is not built")
@pytest.mark.parametrize("case", JSON_TABLE)
def test_the_tool_and_the_package_read_json_alike(case, tmp_path):
    text = JSON_TABLE[case]
    try:
        outcome = geojson.process_text(text, geojson.Job("area"))
        expected, status = outcome.text, 3 if outcome.errors else 0
    except ValueError:
        expected, status = None, 1
    done = subprocess.run([TOOL, "geojson", "area", "-o", str(tmp_path / "out.geojson")],
                          input=text.encode("utf-8", "surrogatepass"), capture_output=True, timeout=60, env=TOOL_ENV)
    assert done.returncode == status, (done.stderr.decode(), expected)
    if status == 1:
        assert not (tmp_path / "out.geojson").exists()
        return
    got = (tmp_path / "out.geojson").read_bytes().decode()
    assert without_parser_detail(got) == without_parser_detail(expected)


def test_json_table_answers_that_matter():
    def answer(case):
        return geojson.process_text(JSON_TABLE[case], geojson.Job("area"))
    assert '"p":18446744073709551616' in answer("integer-2^64").text
    assert '"p":12345678901234567890123' in answer("integer-23-digits").text
    assert '"p":[1.0,0,-0.0,10.70,1E+3,1E+3,1.00,1E-7,0.000001,0E+5,1.5E-7]' in answer("decimal-notation").text
    assert '"p":1E+400' in answer("1e400-property").text
    assert answer("1e400-coordinate").errors == [
        ("feature", "geometry.coordinates[0][0][1]: 1E+400 is not a finite number")]
    assert answer("coordinate-2^64").errors == [
        ("feature", "geometry.coordinates[0][0][1]: 18446744073709551616 lies outside the int32 pixel range")]
    assert [p for p, _ in answer("lone-surrogate-line").errors] == ["line 2"]
    assert [p for p, _ in answer("BOM-line-2").errors] == ["line 2"]
    assert [p for p, _ in answer("U+2028-as-space-line").errors] == ["line 2"]
    assert answer("U+2028-in-string-lines").errors == []
    assert answer("nesting-128").errors == []
    for case in ("nesting-129", "nesting-500", "nesting-1000", "nesting-100000"):
        assert answer(case).errors == [("features[0]", "nesting deeper than 128 levels")], case
    assert '"p":"\\u0001\\u001f\x7f\xe9/\\b\\f\\n\\r\\t\\"\\\\"' in answer("escapes").text
    assert '"properties":{"a":3,"b":2,' in answer("duplicate-keys").text
    for case in ("NaN", "lone-surrogate", "trailing-data", "cut-short", "CR-only-line-ends",
                 "one-line-collection-then-lines", "control-character-in-string", "nesting-in-a-member"):
        with pytest.raises(ValueError):
            answer(case)
