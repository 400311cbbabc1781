"""geojson: the subcommand's command line, files and exit statuses. (Its
answers are compared byte for byte with the Python package's in
python/tests/test_geojson.py.)"""
import json
import re

import pytest

from conftest import SAMPLES, run

DEEP = 1000  # well past the limit, and short enough for a test id
SQUARE = [[0.5, 0.5], [9.5, 0.5], [9.5, 9.5], [0.5, 9.5], [0.5, 0.5]]


def feature(coordinates, **members):
    return {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": coordinates},
            "properties": {"name": "a"}, **members}


def test_sample_export_round_trip():
    done = run(["geojson", "rebuild", SAMPLES / "slide_annotations.geojson"])
    assert done.returncode == 0  # the export's point annotation is passed through
    assert done.stderr.decode() == ("falvoret: 1 of 6 features hold no polygon and were passed through; "
                                    "first: features[5]: a MultiPoint\n")
    strict = run(["geojson", "rebuild", "--strict", SAMPLES / "slide_annotations.geojson"])
    assert strict.returncode == 3
    assert strict.stderr.decode() == ("falvoret: 1 of 6 features not processed; first: features[5]: "
                                      "geometry: expected a Polygon or MultiPolygon, got a MultiPoint\n")
    given = json.loads((SAMPLES / "slide_annotations.geojson").read_text())
    answer = json.loads(done.stdout)
    assert answer["x_exporter"] == given["x_exporter"] and answer["name"] == given["name"]
    for before, after in zip(given["features"], answer["features"]):
        assert after["id"] == before["id"]
        assert {k: v for k, v in after["properties"].items() if k != "falvoret"} == before["properties"]
    assert answer["features"][3]["nucleusGeometry"] == given["features"][3]["nucleusGeometry"]
    # One feature a line inside the collection.
    assert done.stdout.count(b"\n") == len(given["features"]) + 2


def test_standard_input_and_output_file(workdir):
    text = json.dumps(feature([SQUARE], id=9))
    done = run(["geojson", "area", "-o", "area.geojson"], text, cwd=workdir)
    assert done.returncode == 0 and done.stdout == b"" and done.stderr == b""
    answer = json.loads((workdir / "area.geojson").read_text())
    assert answer["id"] == 9
    assert answer["properties"] == {"name": "a", "falvoret": {"job": "area", "area": 100, "exterior": 100,
                                                       "parts": [{"area": 100, "exterior": 100}]}}
    # JSON Lines by content, answered as JSON Lines.
    lines = "\n".join(json.dumps(feature([SQUARE], id=i)) for i in range(3)) + "\n"
    done = run(["geojson", "rotate", "--center", "0,0", "--angle", "90"], lines)
    assert done.returncode == 0, done.stderr.decode()
    answers = [json.loads(line) for line in done.stdout.decode().splitlines()]
    assert [a["id"] for a in answers] == [0, 1, 2]
    # Turned in double precision, as written: (9.5, 0.5) a quarter turn about the origin.
    assert answers[0]["geometry"]["coordinates"][0][1] == pytest.approx([0.5, -9.5], abs=1e-12)


@pytest.mark.parametrize("args, message", [
    (["geojson"], "job is required"),
    (["geojson", "crop"], "crop not in"),
    (["geojson", "rotate", "--angle", "3"], "geojson rotate: give --center and --angle"),
    (["geojson", "area", "--center", "1,2"], "geojson area: --center does not apply to this job"),
    (["geojson", "rebuild", "--angle", "3"], "geojson rebuild: --angle does not apply to this job"),
    (["geojson", "transform", "--matrix", "1,0,0,0,1,0", "--center", "0,0"],
     "geojson transform: give --matrix, or all of --center, --start and --end"),
    (["geojson", "transform", "--matrix", "1,0,0"], "--matrix: expected six numbers"),
    (["geojson", "rebuild", "--mode", "fast"], "fast not in"),
    (["geojson", "area", "--max-points", "5"], "geojson area: --max-points does not apply to this job"),
    (["geojson", "rebuild", "--max-points", "0"], "--max-points: 0 is outside the range [1, 2147483647]"),
])
def test_wrong_command_lines_exit_2(args, message):
    done = run(args, json.dumps(feature([SQUARE])))
    assert done.returncode == 2
    assert message in done.stderr.decode()
    assert done.stdout == b""


def square(side):
    return [[0, 0], [side - 1, 0], [side - 1, side - 1], [0, side - 1], [0, 0]]


# A 9600 x 10000 region of 240 teeth: its outline has some 4.3 million
# points, but the library's bound on it (about 148 million) passes the
# default --max-points.
COMB = [[0, 0], *[p for i in range(240) for p in ([i * 40 + 20, 10000], [i * 40 + 40, 0])], [9600, 10], [0, 10],
        [0, 0]]
WIDE = [[-2147483648, 0], [2147483647, 0], [0, 5], [-2147483648, 0]]  # no canvas: wider than int32
OVER = r"refused: the outline may have up to \d+ points, more than the {} that --max-points allows"


@pytest.mark.parametrize("args, ring, error", [
    (["rebuild"], COMB, OVER.format(134217728)),
    (["rebuild", "--max-points", "1000"], square(1000), OVER.format(1000)),
    (["rebuild", "--mode", "line-aa", "--max-points", "1000"], square(1000), OVER.format(1000)),
    (["rebuild", "--max-points", "2147483647"], square(1000), None),
    (["rebuild"], square(1000), None),
    # The library's own refusals keep their words.
    (["rebuild"], WIDE, re.escape("refused: the trace does not fit in int32 or in the memory available")),
    (["area"], [[0, 0], [2000000000, 0], [2000000000, 2000000000], [0, 0]],
     re.escape("refused: the area is above 2147483647 pixels")),
    (["area"], COMB, None),
], ids=["comb-default", "square-1000", "square-1000-line-aa", "lifted", "square-default", "wide", "area-above-int32",
        "comb-area"])
def test_a_refused_ring_is_named_by_what_refused_it(args, ring, error):
    done = run(["geojson", *args], json.dumps(feature([ring])))
    answer = json.loads(done.stdout)["properties"]["falvoret"]
    if error is None:
        assert done.returncode == 0 and "error" not in answer, done.stderr.decode()
        return
    assert done.returncode == 3
    assert re.fullmatch(r"geometry\.coordinates\[0\]: " + error, answer["error"]), answer["error"]
    assert done.stderr.decode() == f"falvoret: 1 of 1 features not processed; first: feature: {answer['error']}\n"


def test_start_on_the_centre_is_refused_up_front():
    done = run(["geojson", "transform", "--center", "1,1", "--start", "1,1", "--end", "5,5"],
               json.dumps(feature([SQUARE])))
    assert done.returncode == 3 and done.stdout == b""
    assert "start equals center" in done.stderr.decode()


@pytest.mark.parametrize("text, message", [
    ("", "<stdin>:1: invalid JSON"),
    ('{"type": "FeatureCollection",\n "features": [\n  {"type": "Feature"\n', "<stdin>:4: invalid JSON"),
    ("[1] x", "<stdin>:1: unexpected data after the JSON value at byte offset 4"),
    ("7", "<stdin>:1: expected a GeoJSON Feature or FeatureCollection, got 7"),
    ('{"type": "Topology"}', '<stdin>:1: type: expected "Feature" or "FeatureCollection", got the string "Topology"'),
    ('{"type": "FeatureCollection",\n\n "features": 3}', "<stdin>:3: features: expected an array of Features, got 3"),
    # Read within the tool's nesting limit, as every other input.
    ('{"type": "FeatureCollection", "features": [], "x": ' + "[" * DEEP + "]" * DEEP + "}",
     "<stdin>:1: nesting deeper than 128 levels"),
])
def test_input_that_is_not_geojson_features_exits_1_and_writes_nothing(text, message, workdir):
    done = run(["geojson", "area", "-o", "never.geojson"], text, cwd=workdir)
    assert done.returncode == 1
    assert done.stderr.decode().startswith("falvoret: " + message), done.stderr.decode()
    assert not (workdir / "never.geojson").exists()


def test_bad_features_are_answered_in_place_and_counted():
    lines = [json.dumps(feature([SQUARE], id=0)), json.dumps(feature([[[0, 1e300]]], id=1)),
             '{"type": "Feature", "id": 2', json.dumps(feature([SQUARE], id=3)),
             '{"type": "Feature", "x": ' + "[" * DEEP + "]" * DEEP + "}"]
    done = run(["geojson", "area"], "\n".join(lines) + "\n")
    assert done.returncode == 3
    assert done.stderr.decode() == ("falvoret: 3 of 5 features not processed; first: line 2: "
                                    "geometry.coordinates[0][0][1]: 1E+300 lies outside the int32 pixel range\n")
    answers = [json.loads(line) for line in done.stdout.decode().splitlines()]
    assert [a.get("id") for a in answers] == [0, 1, None, 3, None]
    assert answers[2]["properties"]["falvoret"]["error"].startswith("line 3: invalid JSON: ")
    assert answers[4]["properties"]["falvoret"]["error"] == "line 5: nesting deeper than 128 levels"
    assert answers[3]["properties"]["falvoret"]["area"] == 100


def test_threads_answer_in_input_order_as_one_thread(workdir):
    features = []
    for i in range(1500):
        side = [1, 3, 40, 200][i % 4] + 0.5  # very different costs, so that they finish out of order
        ring = [[i, 0], [i + side, 0], [i + side, side], [i, side], [i, 0]]
        features.append(feature([ring] if i % 97 else [[]], id=i))
    collection = json.dumps({"type": "FeatureCollection", "features": features})
    lines = "\n".join(json.dumps(f) for f in features[:700]) + "\n{broken\n"
    for text in (collection, lines):
        one = run(["geojson", "rebuild", "-j", "1"], text)
        many = run(["geojson", "rebuild", "-j", "8"], text)
        assert one.returncode == many.returncode == 3
        assert one.stdout == many.stdout and one.stderr == many.stderr
    answers = json.loads(run(["geojson", "area", "-j", "8"], collection).stdout)
    assert [f["id"] for f in answers["features"]] == list(range(1500))


def test_simplify_says_how_much_smaller_and_applies_to_rebuild_only():
    text = json.dumps(feature([[[10, 10], [60, 12], [55, 58], [12, 50], [10, 10]]]))
    done = run(["geojson", "rebuild", "--simplify"], text)
    assert done.returncode == 0
    written = json.loads(done.stdout)["properties"]["falvoret"]
    assert done.stderr.decode() == (f"falvoret: outlines written with {written['written']} positions for "
                                    f"{written['count']} boundary pixels "
                                    f"({100 * written['written'] / written['count']:.1f}%)\n")
    assert run(["geojson", "area", "--simplify"], text).returncode == 2
    assert run(["geojson", "area", "--coordinates", "centre"], text).returncode == 2
