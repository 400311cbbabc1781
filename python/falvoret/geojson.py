"""GeoJSON annotations through the library's jobs.

Whole-slide viewers export each slide's regions as a FeatureCollection of
Polygon and MultiPolygon features with float pixel coordinates. This module
reads a Feature, a FeatureCollection or JSON Lines of Features, runs one job
on the exterior ring of every polygon (every part of a MultiPolygon) and
writes GeoJSON back: every member, property and id kept, the geometry
replaced by the answer and the job's record added under the property
"falvoret" (PROPERTY).

Pixels. Pixel (i, j) covers [i, i+1) x [j, j+1): the image origin is the
top-left corner of the top-left pixel, as in QuPath and OpenSlide-based
viewers, so pixel centres lie at half-integers. A coordinate therefore
becomes the pixel it lies in, floor(v); answers are written as whole
numbers, the pixels' indices, so reading an answer back gives the same
pixels. Only x and y of a position are read (a third value is ignored).

Holes. Interior rings are kept exactly as given by rebuild and area (area
counts the exterior ring's pixels; holes are not subtracted). rotate and
transform move them with the exterior, since a hole left behind would lie
outside its polygon.

The record under "falvoret":
  rebuild    {"job", "mode", "count", "area", "parts": [{"found", "count", "area"}, ...]}
             count and area are the sums over the parts; a part whose
             outline vanishes is dropped from the geometry (null when none
             is left)
  area       {"job", "area", "parts": [{"area"}, ...]}
  rotate     {"job", "center", "angle"}
  transform  {"job", "matrix"}
A feature that cannot be processed (a non-polygon geometry, a ring with no
points, a coordinate that is not a finite number or lies outside int32 once
floored, a refusal of the library) keeps its geometry and gets
{"job", ("mode",) "error": "geometry.coordinates[0][3][1]: ..."} instead;
the rest of the input is processed all the same.

    >>> from falvoret import geojson
    >>> job = geojson.Job("area")
    >>> square = {"type": "Feature", "id": 7, "properties": {"name": "a"},
    ...           "geometry": {"type": "Polygon",
    ...                        "coordinates": [[[0.5, 0.5], [9.9, 0], [9, 9], [0, 9.2], [0.5, 0.5]]]}}
    >>> geojson.process_feature(square, job)["properties"]
    {'name': 'a', 'falvoret': {'job': 'area', 'area': 100, 'parts': [{'area': 100}]}}
"""
import json
import math
import os
import tempfile
from dataclasses import dataclass
from typing import Any, List, NamedTuple, Optional, Tuple

import numpy as np

from . import (
    FalvoretError,
    contour_area,
    get_contour_point_by_point,
    get_contour_point_by_point_eliminate_self_cross,
    get_contour_with_line_aa,
    get_rotation_trans_mat,
    rotate_and_scale_points,
    rotate_points,
)
from . import _SHORT_REFUSAL as _REFUSED  # falvoret.hpp's kShortRefusal
from ._points import INT32_MAX as _INT32_MAX
from ._points import INT32_MIN as _INT32_MIN

__all__ = ["PROPERTY", "JOBS", "MODES", "Job", "Parsed", "Outcome", "process_feature", "failed",
           "process", "process_text", "process_file", "parse", "dumps", "write_whole"]

#: The property that carries each feature's job record.
PROPERTY = "falvoret"
JOBS = ("rebuild", "area", "rotate", "transform")
MODES = ("point-by-point", "line-aa", "eliminate-self-cross")

_REBUILDS = {
    "point-by-point": get_contour_point_by_point,
    "line-aa": get_contour_with_line_aa,
    "eliminate-self-cross": get_contour_point_by_point_eliminate_self_cross,
}


@dataclass(frozen=True)
class Job:
    """One job for every polygon: "rebuild" (with `mode`), "area", "rotate"
    (`center`, `angle` in degrees) or "transform" (`matrix`, six numbers in
    row order, or `center`, `start` and `end`: the turn and scale about
    center carrying start onto end). Checked on creation (ValueError,
    TypeError); picklable, so it travels to Dask workers."""

    name: str
    mode: str = "point-by-point"
    center: Optional[Tuple[int, int]] = None
    angle: Optional[float] = None
    matrix: Optional[Tuple[float, ...]] = None
    start: Optional[Tuple[int, int]] = None
    end: Optional[Tuple[int, int]] = None

    def __post_init__(self):
        if self.name not in JOBS:
            raise ValueError(f"unknown job {self.name!r} (one of: {', '.join(JOBS)})")
        if self.mode not in MODES:
            raise ValueError(f"unknown mode {self.mode!r} (one of: {', '.join(MODES)})")
        given = {k for k in ("center", "angle", "matrix", "start", "end") if getattr(self, k) is not None}
        if self.name == "rotate":
            wanted = {"center", "angle"}
        elif self.name == "transform":
            wanted = {"matrix"} if self.matrix is not None else {"center", "start", "end"}
        else:
            wanted = set()
        if given != wanted:
            raise ValueError(f"job {self.name!r} takes {', '.join(sorted(wanted)) or 'no points or angle'}"
                             f", got {', '.join(sorted(given)) or 'none'}")
        if self.name == "rotate":
            object.__setattr__(self, "center", _point(self.center, "center"))
            angle = self.angle
            if isinstance(angle, bool) or not isinstance(angle, (int, float)) or not math.isfinite(angle):
                raise ValueError(f"angle must be a finite number, got {angle!r}")
            object.__setattr__(self, "angle", float(angle))
        if self.name == "transform":
            if self.matrix is None:
                # The same matrix for every ring: derived once, here.
                matrix = get_rotation_trans_mat(_point(self.center, "center"), _point(self.start, "start"),
                                                _point(self.end, "end"))
            else:
                matrix = np.asarray(self.matrix, dtype=np.float64)
                if matrix.size != 6 or not np.isfinite(matrix).all():
                    raise ValueError("matrix must be six finite numbers m00, m01, m02, m10, m11, m12")
            object.__setattr__(self, "matrix", tuple(float(v) for v in matrix.reshape(6)))
            object.__setattr__(self, "center", None)
            object.__setattr__(self, "start", None)
            object.__setattr__(self, "end", None)

    def record(self):
        """The start of every feature's record: {"job"[, "mode"]}."""
        return {"job": self.name, "mode": self.mode} if self.name == "rebuild" else {"job": self.name}


def _point(value, name):
    try:
        x, y = value
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be a point (x, y), got {value!r}") from None
    for v in (x, y):
        if isinstance(v, bool) or not isinstance(v, int) or not _INT32_MIN <= v <= _INT32_MAX:
            raise ValueError(f"{name} must hold two integers within int32, got {value!r}")
    return (int(x), int(y))


class _FeatureError(Exception):
    """What is wrong with one feature; the text is its error record."""


def _describe(value):
    """What was found instead, in the words the command-line tool uses."""
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return "the string " + json.dumps(value, ensure_ascii=False)
    if isinstance(value, list):
        if not value:
            return "an empty array"
        return f"an array of {len(value)} value" + ("" if len(value) == 1 else "s")
    if isinstance(value, dict):
        return "an object"
    return _number_text(value)


def _number_text(value):
    if isinstance(value, float) and not math.isfinite(value):
        return "NaN" if math.isnan(value) else ("Infinity" if value > 0 else "-Infinity")
    return json.dumps(value)


def _pixel(value, path):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise _FeatureError(f"{path}: expected a number, got {_describe(value)}")
    if isinstance(value, float):
        if not math.isfinite(value):
            raise _FeatureError(f"{path}: {_number_text(value)} is not a finite number")
        pixel = math.floor(value)
    else:
        pixel = value
    if not _INT32_MIN <= pixel <= _INT32_MAX:
        raise _FeatureError(f"{path}: {_number_text(value)} lies outside the int32 pixel range")
    return pixel


_PLAIN = {int, float}


def _ring(value, path):
    """A ring's positions as an (N, 2) int32 array of pixels."""
    if not isinstance(value, list):
        raise _FeatureError(f"{path}: expected a ring [[x, y], ...], got {_describe(value)}")
    if not value:
        raise _FeatureError(f"{path}: the ring holds no points")
    # The usual ring, [x, y] pairs of plain numbers, in one numpy pass;
    # anything else takes the loop below, which also words the errors.
    if all(type(p) is list and len(p) == 2 for p in value) and \
            {type(v) for p in value for v in p} <= _PLAIN:
        pixels = np.floor(np.array(value, dtype=np.float64))
        if np.isfinite(pixels).all() and pixels.min() >= _INT32_MIN and pixels.max() <= _INT32_MAX:
            return pixels.astype(np.int32)
    pixels = []
    for i, position in enumerate(value):
        if not isinstance(position, list) or len(position) < 2:
            raise _FeatureError(f"{path}[{i}]: expected a position [x, y], got {_describe(position)}")
        pixels.append((_pixel(position[0], f"{path}[{i}][0]"), _pixel(position[1], f"{path}[{i}][1]")))
    return np.array(pixels, dtype=np.int32)


def _polygons(feature):
    """(is_multi, [(path, rings), ...]) of the feature's geometry."""
    if "geometry" not in feature:
        raise _FeatureError("geometry: missing")
    geometry = feature["geometry"]
    kind = geometry.get("type") if isinstance(geometry, dict) else None
    if kind not in ("Polygon", "MultiPolygon"):
        found = f"a {kind}" if isinstance(kind, str) else _describe(geometry)
        raise _FeatureError(f"geometry: expected a Polygon or MultiPolygon, got {found}")
    if "coordinates" not in geometry:
        raise _FeatureError("geometry.coordinates: missing")
    coordinates = geometry["coordinates"]
    path = "geometry.coordinates"
    if not isinstance(coordinates, list):
        raise _FeatureError(f"{path}: expected an array, got {_describe(coordinates)}")
    parts = [(path, coordinates)] if kind == "Polygon" else \
        [(f"{path}[{i}]", part) for i, part in enumerate(coordinates)]
    if not parts:
        raise _FeatureError(f"{path}: holds no polygons")
    for part_path, rings in parts:
        if not isinstance(rings, list):
            raise _FeatureError(f"{part_path}: expected an array of rings, got {_describe(rings)}")
        if not rings:
            raise _FeatureError(f"{part_path}: a polygon needs an exterior ring")
    return kind == "MultiPolygon", parts


def _closed(outline):
    """An outline (last point next to the first) as a GeoJSON ring: closed,
    and at least four positions long as GeoJSON asks."""
    ring = outline.tolist()
    ring.append(ring[0])
    while len(ring) < 4:
        ring.append(ring[0])
    return ring


def _call(function, path, *args, refusal=_REFUSED):
    try:
        return function(*args)
    except (FalvoretError, MemoryError):
        raise _FeatureError(f"{path}: {refusal}") from None


def _run(feature, job):
    """(geometry, record) for a feature, or _FeatureError."""
    multi, parts = _polygons(feature)
    record = job.record()
    answers = []
    if job.name in ("rebuild", "area"):
        results = []
        for path, rings in parts:
            exterior = _ring(rings[0], f"{path}[0]")
            if job.name == "area":
                results.append({"area": _call(contour_area, f"{path}[0]", exterior)})
                answers.append(rings)
                continue
            outline = _call(_REBUILDS[job.mode], f"{path}[0]", exterior)
            if outline is None or len(outline) == 0:
                results.append({"found": False, "count": 0, "area": 0})
                continue
            area = _call(contour_area, f"{path}[0]", outline)
            results.append({"found": True, "count": len(outline), "area": area})
            answers.append([_closed(outline)] + rings[1:])
        if job.name == "rebuild":
            record["count"] = sum(r["count"] for r in results)
        record["area"] = sum(r["area"] for r in results)
        record["parts"] = results
    else:
        if job.name == "rotate":
            move = lambda ring: rotate_points(job.center, job.angle, ring)  # noqa: E731
            refusal = "failed: the library could not rotate the points"
            record.update(center=list(job.center), angle=job.angle)
        else:
            move = lambda ring: rotate_and_scale_points(job.matrix, ring)  # noqa: E731
            refusal = "failed: the library could not transform the points"
            record["matrix"] = list(job.matrix)
        for path, rings in parts:
            # Every ring read before any moves: a fault anywhere leaves the
            # whole feature alone.
            moved = [_ring(ring, f"{path}[{i}]") for i, ring in enumerate(rings)]
            answers.append([_call(move, f"{path}[{i}]", ring, refusal=refusal).tolist()
                            for i, ring in enumerate(moved)])
    if job.name == "area":
        geometry = feature["geometry"]
    elif multi:
        geometry = {**feature["geometry"], "coordinates": answers} if answers else None
    else:
        geometry = {**feature["geometry"], "coordinates": answers[0]} if answers else None
    return geometry, record


def _error_feature(job, message):
    return {"type": "Feature", "geometry": None,
            "properties": {PROPERTY: {**job.record(), "error": message}}}


class _Unreadable(str):
    """A JSON Lines line that is not JSON: its error, kept as a feature."""


def process_feature(feature: Any, job: Job) -> dict:
    """The feature with its geometry replaced by the job's answer and the
    job's record under properties["falvoret"]; every other member kept, in
    order. Never raises for a bad feature: its record carries "error" and
    its geometry is kept (a value that is no Feature at all becomes a
    Feature with a null geometry and the error)."""
    if isinstance(feature, _Unreadable):
        return _error_feature(job, str(feature))
    if not isinstance(feature, dict) or feature.get("type") != "Feature":
        return _error_feature(job, f"expected a Feature object, got {_describe(feature)}")
    properties = feature.get("properties")
    if properties is not None and not isinstance(properties, dict):
        geometry, record = feature.get("geometry"), {
            **job.record(), "error": f"properties: expected an object or null, got {_describe(properties)}"}
        properties = {}
    else:
        try:
            geometry, record = _run(feature, job)
        except _FeatureError as error:
            geometry, record = feature.get("geometry"), {**job.record(), "error": str(error)}
    out = dict(feature)
    out["geometry"] = geometry
    out["properties"] = {**(properties or {}), PROPERTY: record}
    return out


def failed(feature: dict) -> Optional[str]:
    """The error of a processed feature, or None when it was processed."""
    properties = feature.get("properties") if isinstance(feature, dict) else None
    record = properties.get(PROPERTY) if isinstance(properties, dict) else None
    return record.get("error") if isinstance(record, dict) else None



class Parsed(NamedTuple):
    """A GeoJSON input: its kind ("Feature", "FeatureCollection" or "lines"),
    the collection's members other than its features (None otherwise) and
    the features (for "lines", an unreadable line is an error Feature)."""

    kind: str
    members: Optional[dict]
    features: List[Any]


def parse(text: str) -> Parsed:
    """Reads a Feature, a FeatureCollection or JSON Lines of Features.

    JSON Lines is recognised when the text is not one JSON value but its
    first non-blank line is. Raises ValueError when the text is neither,
    or is one JSON value that is neither a Feature nor a FeatureCollection.
    An unreadable line becomes an error feature when processed.
    """
    try:
        document = json.loads(text)
    except ValueError as whole:
        lines = text.splitlines()
        first = next((line for line in lines if line.strip()), "")
        try:
            json.loads(first)
        except ValueError:
            raise ValueError(f"invalid JSON: {whole}") from None
        features = []
        for number, line in enumerate(lines, 1):
            if not line.strip():
                continue
            try:
                features.append(json.loads(line))
            except ValueError as error:
                features.append(_Unreadable(f"line {number}: invalid JSON: {error}"))
        return Parsed("lines", None, features)
    if isinstance(document, dict) and document.get("type") == "Feature":
        return Parsed("Feature", None, [document])
    if isinstance(document, dict) and document.get("type") == "FeatureCollection":
        features = document.get("features")
        if not isinstance(features, list):
            raise ValueError(f"features: expected an array of Features, got {_describe(features)}")
        return Parsed("FeatureCollection", {k: v for k, v in document.items()}, features)
    raise ValueError(f"expected a GeoJSON Feature or FeatureCollection, got {_describe(document)}"
                     if not isinstance(document, dict) else
                     f"type: expected \"Feature\" or \"FeatureCollection\", got {_describe(document.get('type'))}")


def _dump(value):
    try:
        return json.dumps(value, ensure_ascii=False, separators=(",", ":"), allow_nan=False)
    except ValueError:
        # NaN or infinity in a kept member (JSON has no such numbers): null.
        return json.dumps(_finite(value), ensure_ascii=False, separators=(",", ":"), allow_nan=False)


def _finite(value):
    if isinstance(value, float) and not math.isfinite(value):
        return None
    if isinstance(value, list):
        return [_finite(v) for v in value]
    if isinstance(value, dict):
        return {k: _finite(v) for k, v in value.items()}
    return value


def dumps(parsed: Parsed) -> str:
    """GeoJSON text in the shape of the input: one Feature, a collection
    with one feature a line, or JSON Lines; always ending in a newline."""
    if parsed.kind == "lines":
        return "".join(_dump(f) + "\n" for f in parsed.features)
    if parsed.kind == "Feature":
        return _dump(parsed.features[0]) + "\n"
    pieces = []
    for key, value in parsed.members.items():
        if key == "features":
            body = ",\n".join(_dump(f) for f in parsed.features)
            pieces.append(_dump(key) + ":[" + ("\n" + body + "\n" if body else "") + "]")
        else:
            pieces.append(_dump(key) + ":" + _dump(value))
    return "{" + ",".join(pieces) + "}\n"


class Outcome(NamedTuple):
    """What a run did: the output text, how many features it saw and the
    errors of those it could not process, as (place, error) pairs; place is
    "features[i]" in a collection, "line N" in JSON Lines."""

    text: str
    features: int
    errors: List[Tuple[str, str]]


def process(parsed: Parsed, job: Job) -> Parsed:
    """Every feature of a parsed input through process_feature."""
    return parsed._replace(features=[process_feature(f, job) for f in parsed.features])


def process_text(text: str, job: Job) -> Outcome:
    """GeoJSON text in, GeoJSON text out (see parse and dumps)."""
    parsed = parse(text)
    done = process(parsed, job)
    errors = []
    if parsed.kind == "lines":
        numbers = [n for n, line in enumerate(text.splitlines(), 1) if line.strip()]
        places = [f"line {n}" for n in numbers]
    elif parsed.kind == "FeatureCollection":
        places = [f"features[{i}]" for i in range(len(done.features))]
    else:
        places = ["feature"]
    for place, feature in zip(places, done.features):
        error = failed(feature)
        if error is not None:
            errors.append((place, error))
    return Outcome(dumps(done), len(done.features), errors)


def write_whole(path, text):
    """Writes `text` to `path` whole or not at all: a temporary file beside
    it is renamed over it, so a reader (or a retried task) never sees half."""
    directory = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".tmp",
                                         dir=directory)
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as file:
            file.write(text)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def process_file(source, target, job: Job) -> Outcome:
    """Reads GeoJSON from `source`, writes the answer to `target` (whole or
    not at all) and returns the Outcome. Raises OSError when a file cannot
    be read or written and ValueError when `source` is not GeoJSON features."""
    with open(source, encoding="utf-8-sig") as file:
        text = file.read()
    try:
        outcome = process_text(text, job)
    except ValueError as error:
        raise ValueError(f"{source}: {error}") from None
    write_whole(target, outcome.text)
    return outcome

