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
    for given, got in zip(source["features"], answer["features"]):
        assert list(got) == list(given)  # member order too
        for key in given:
            if key not in ("geometry", "properties"):
                assert got[key] == given[key], key  # id, nucleusGeometry, ...
        properties = dict(got["properties"])
        assert properties.pop(geojson.PROPERTY)["job"] == JOBS[name].name
        assert properties == given["properties"]
    # The one point annotation of the export is the one error.
    assert outcome.errors == [("features[5]", "geometry: expected a Polygon or MultiPolygon, got a MultiPoint")]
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
        assert record(measured)["parts"] == [{"area": falvoret.contour_area(pixels(p[0]))} for p in parts]
        assert measured["geometry"] == geometry


PIXEL_RULE = [  # coordinate, pixel: the pixel it lies in
    (0, 0), (7, 7), (0.0, 0), (0.5, 0), (0.999, 0), (1.0, 1), (-0.001, -1), (-0.5, -1), (-1.0, -1),
    (1520.4, 1520), (-7.25, -8), (8388607.5, 8388607), (-8388607.5, -8388608),
]
# Accepted at the ends of int32 (the pixel is in range once floored).
EXTREMES = [2147483647, 2147483647.75, -2147483648, -2147483647.5, -2147483648.0]


def test_coordinates_become_the_pixel_they_lie_in():
    ring = [[v, -v] for v, _ in PIXEL_RULE]
    expected = [[p, math.floor(-v)] for v, p in PIXEL_RULE]
    out = geojson.process_feature(feature(polygon(ring)), IDENTITY)
    assert out["geometry"]["coordinates"] == [expected]
    # Answers are whole pixels: running the job on its own answer changes nothing.
    again = geojson.process_feature(out, IDENTITY)
    assert again["geometry"] == out["geometry"]
    for v in EXTREMES:
        assert record(geojson.process_feature(feature(polygon([[v, v]])), geojson.Job("area")))["area"] == 1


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
    (polygon([[0, 1e300]]), "geometry.coordinates[0][0][1]: 1e+300 lies outside the int32 pixel range"),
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
    ({"type": "Point", "coordinates": [1, 2]}, "geometry: expected a Polygon or MultiPolygon, got a Point"),
    ({"type": "LineString", "coordinates": [[1, 2], [3, 4]]},
     "geometry: expected a Polygon or MultiPolygon, got a LineString"),
    ({"type": "GeometryCollection", "geometries": [GOOD]},
     "geometry: expected a Polygon or MultiPolygon, got a GeometryCollection"),
    (None, "geometry: expected a Polygon or MultiPolygon, got null"),
    ([1, 2], "geometry: expected a Polygon or MultiPolygon, got an array of 2 values"),
    (polygon([[0, 0], [2000000000, 0], [2000000000, 2000000000]]),
     "geometry.coordinates[0]: refused: the trace does not fit in int32 or in the memory available"),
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


def bad_collection(cases):
    features = []
    for i, (geometry, _) in enumerate(cases):
        features.append(feature(GOOD, id=f"good-{i}"))
        features.append(feature(geometry, id=f"bad-{i}"))
    return {"type": "FeatureCollection", "features": features}


def test_each_bad_feature_gets_its_error_and_the_rest_is_processed():
    job = geojson.Job("area")
    document = bad_collection(BAD)
    document["features"] += [f for f, _ in BAD_FEATURES]
    outcome = geojson.process_text(json.dumps(document), job)
    answer = json.loads(outcome.text)["features"]
    expected_errors = [(f"features[{2 * i + 1}]", e) for i, (_, e) in enumerate(BAD)] + \
        [(f"features[{2 * len(BAD) + i}]", e) for i, (_, e) in enumerate(BAD_FEATURES)]
    assert outcome.errors == expected_errors
    for i, (geometry, error) in enumerate(BAD):
        assert record(answer[2 * i]) == {"job": "area", "area": 441, "parts": [{"area": 441}]}
        assert record(answer[2 * i + 1]) == {"job": "area", "error": error}
        assert answer[2 * i + 1]["id"] == f"bad-{i}"
        if "finite" not in error:  # NaN and infinities are written as null
            assert answer[2 * i + 1]["geometry"] == geometry
    assert answer[-1] == {"type": "Feature", "geometry": None,
                          "properties": {"falvoret": {"job": "area", "error": "expected a Feature object, got 17"}}}
    # A rebuild labels its errors with its mode.
    rebuilt = geojson.process_feature(feature(None), geojson.Job("rebuild", mode="line-aa"))
    assert record(rebuilt) == {"job": "rebuild", "mode": "line-aa",
                               "error": "geometry: expected a Polygon or MultiPolygon, got null"}


def test_holes_stay_for_rebuild_and_area_and_move_for_rotate_and_transform():
    hole = [[15.25, 15.75], [15.25, 20.5], [21.0, 20.5], [21.0, 15.75], [15.25, 15.75]]
    with_hole = feature(polygon(square(10.5, 10.5, 20), hole))
    rebuilt = geojson.process_feature(with_hole, geojson.Job("rebuild"))
    assert rebuilt["geometry"]["coordinates"][1] == hole
    measured = geojson.process_feature(with_hole, geojson.Job("area"))
    assert record(measured)["area"] == 441  # the exterior only: 10..30 squared
    moved = geojson.process_feature(with_hole, geojson.Job("transform", matrix=(1, 0, 100, 0, 1, -7)))
    assert moved["geometry"]["coordinates"][1] == (pixels(hole) + [100, -7]).tolist()
    turned = geojson.process_feature(with_hole, geojson.Job("rotate", center=(20, 20), angle=90))
    assert turned["geometry"]["coordinates"][1] == \
        falvoret.rotate_points((20, 20), 90, pixels(hole)).tolist()
    # A fault in a hole stops a move, not a rebuild (which keeps holes as given).
    broken = feature(polygon(square(10.5, 10.5, 20), [[1, 2], [3, "x"]]))
    assert "error" in record(geojson.process_feature(broken, geojson.Job("rotate", center=(0, 0), angle=5)))
    assert "error" not in record(geojson.process_feature(broken, geojson.Job("rebuild")))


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
    assert outcome.errors[0][1].startswith("line 4: invalid JSON")
    # A single Feature answers a single Feature.
    one = geojson.process_text(lines[0], geojson.Job("area"))
    assert json.loads(one.text)["id"] == 0 and one.text.count("\n") == 1


@pytest.mark.parametrize("text, reason", [
    ("", "invalid JSON"),
    ("[1, 2]", "expected a GeoJSON Feature or FeatureCollection, got an array of 2 values"),
    ('{"type": "Polygon", "coordinates": []}', 'type: expected "Feature" or "FeatureCollection"'),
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
                dict(name="transform", matrix=(1, 0, 0, 0, 1, 0), center=(0, 0))]:
        with pytest.raises(ValueError):
            geojson.Job(**bad)
    with pytest.raises(ValueError):  # start on the centre: no turn and scale exists
        geojson.Job("transform", center=(1, 1), start=(1, 1), end=(2, 2))


def test_process_file_writes_whole(tmp_path):
    target = tmp_path / "out.geojson"
    outcome = geojson.process_file(SAMPLE, target, geojson.Job("area"))
    assert target.read_text() == outcome.text
    assert [p.name for p in tmp_path.iterdir()] == ["out.geojson"]  # no temporary left
    with pytest.raises(ValueError, match="not-geojson"):
        (tmp_path / "not-geojson.json").write_text("[]")
        geojson.process_file(tmp_path / "not-geojson.json", tmp_path / "never.geojson", geojson.Job("area"))
    assert not (tmp_path / "never.geojson").exists()


TOOL = os.environ.get("FALVORET_CLI")
# A sanitized build preloads the sanitizer runtime into Python; the tool
# carries its own.
TOOL_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def without_parser_detail(text):
    """The two parsers word their syntax errors differently; the rest of
    an error record is the same."""
    return re.sub(r'invalid JSON[^"]*"', 'invalid JSON"', text)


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
            assert done.stderr.decode() == (f"falvoret: {len(expected.errors)} of {expected.features} features "
                                            f"not processed; first: {place}: {error}\n")
