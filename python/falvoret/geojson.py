"""GeoJSON annotations through the library's jobs.

Whole-slide viewers export each slide's regions as a FeatureCollection of
Polygon and MultiPolygon features with float pixel coordinates. This module
reads a Feature, a FeatureCollection, a bare array of Features, a bare
geometry (answered as a Feature) or JSON Lines of Features, runs one job on
every feature and writes GeoJSON back: every member, property and id kept,
the geometry replaced by the answer and the job's record added under the
property "falvoret" (PROPERTY). It answers byte for byte as the tool's
`falvoret geojson` does.

Streaming. process_file and process_stream read a file feature by feature
and write each answer as it is made, so memory follows the largest feature,
not the file. Numbers are written back with every digit they were read
with (as decimal.Decimal does: 10.70 stays 10.70, 1e3 becomes 1E+3).

Pixels (rebuild, area). Pixel (i, j) covers [i, i+1) x [j, j+1): the image
origin is the top-left corner of the top-left pixel, as in QuPath and
OpenSlide-based viewers, so pixel centres lie at half-integers. A
coordinate therefore becomes the pixel it lies in, floor(v); rebuilt
outlines are written as whole numbers, the pixels' indices, so reading an
answer back gives the same pixels. Only x and y of a position are read.
With Job(..., coordinates="corner") vertices lie on pixel corners, as the
viewers draw them: a whole-number coordinate becomes the pixel on the side
of the ring's middle (the rectangle 0 ... 100 covers 100 x 100 pixels), and
a rebuilt outline is written along its pixels' edges, a position at each
turn, so that its shoelace area is its pixel count; where its pixels meet
only at a corner it is parted into one polygon per piece (a Polygon becomes
a MultiPolygon, the part's record gets "pieces").

Holes. Interior rings are read and checked as exterior rings are and
written as given. area reports "exterior", the exterior ring's pixels, and
"area", those less every pixel whose point lies inside or on a hole and
inside or on the exterior ring, each once: a hole's border belongs to the
hole, a hole's part outside the exterior takes nothing, overlapping holes
take their common pixels once. rebuild drops a hole the outline no longer
holds and names it in the part's "dropped".

Transforms. rotate and transform move every position of every geometry of
a feature (Points, LineStrings, holes, GeometryCollections, and foreign
members holding a geometry, such as nucleusGeometry) in double precision,
as written: x' = m00*x + m01*y + m02 with the library's matrix, so an angle
of 0 leaves every coordinate as it was.

The record under "falvoret":
  rebuild    {"job", "mode", "count", "area", "parts": [{"found", "count", "area"}, ...]}
             count and area are the sums over the parts; a part whose
             outline vanishes is dropped from the geometry (null when none
             is left)
  area       {"job", "area", "parts": [{"area"}, ...]}
  rotate     {"job", "center", "angle"}
  transform  {"job", "matrix"}
Under rebuild and area a feature with no polygon (a Point, a LineString, a
null geometry) is passed through with {"job", ("mode",) "skipped": TYPE}
unless the job is strict. A feature that cannot be processed (a ring with
no points, a coordinate that is not a finite number or lies outside int32
once floored, nesting deeper than 128 levels, a refusal of the library, a
ring whose outline may pass the job's max_points, any other failure) keeps
its geometry and gets
{"job", ("mode",) "error": "geometry.coordinates[0][3][1]: ..."} instead;
the rest of the input is processed all the same.

Giant outlines. rebuild refuses, before any work, a ring whose outline may
have more points than the job's max_points (by rebuild_bound), as the tool's
--max-points refuses it and in its words ("refused: the outline may have up
to B points, more than the N that --max-points allows"), so that the two
layers answer alike. The default is the tool's, MAX_POINTS (2^27: as Python
lists some 26 GB when the outline is that long); max_points=2147483647 lifts
the limit. The bound is the worst trace's: a jagged region's outline is
often 15 to 30 times shorter.

    >>> from falvoret import geojson
    >>> job = geojson.Job("area")
    >>> square = {"type": "Feature", "id": 7, "properties": {"name": "a"},
    ...           "geometry": {"type": "Polygon",
    ...                        "coordinates": [[[0.5, 0.5], [9.9, 0], [9, 9], [0, 9.2], [0.5, 0.5]]]}}
    >>> geojson.process_feature(square, job)["properties"]
    {'name': 'a', 'falvoret': {'job': 'area', 'area': 100, 'exterior': 100, 'parts': [{'area': 100, 'exterior': 100}]}}
"""
import codecs
import io
import itertools
import json
import math
import os
import re
import tempfile
from dataclasses import dataclass
from decimal import Decimal
from typing import Any, BinaryIO, Callable, List, NamedTuple, Optional, Tuple

import numpy as np
import simplejson

from . import (
    ELIMINATE_SELF_CROSS_MARGIN,
    LINE_AA_MARGIN,
    POINT_BY_POINT_MARGIN,
    FalvoretError,
    contour_area,
    get_contour_point_by_point,
    get_contour_point_by_point_eliminate_self_cross,
    get_contour_with_line_aa,
    get_rotation_trans_mat,
    merged_runs,
    rebuild_bound,
)
from . import _SHORT_REFUSAL as _REFUSED  # falvoret.hpp's kShortRefusal
from . import _canvas_outline_bound
from . import _refusal_cause
from ._edges import edge_rings as _edge_rings
from ._edges import ring_holds as _ring_holds
from ._holes import holes_inside_or_on as _holes_inside_or_on
from ._holes import pixels_in_holes as _pixels_in_holes
from ._points import INT32_MAX as _INT32_MAX
from ._points import INT32_MIN as _INT32_MIN

__all__ = ["PROPERTY", "JOBS", "MODES", "MAX_DEPTH", "MAX_POINTS", "Job", "Parsed", "Outcome", "process_feature",
           "failed", "process", "process_text", "process_stream", "process_file", "parse", "dumps", "write_whole"]

#: The property that carries each feature's job record.
PROPERTY = "falvoret"
JOBS = ("rebuild", "area", "rotate", "transform")
MODES = ("point-by-point", "line-aa", "eliminate-self-cross")
#: Nesting deeper than this, counted from the document's root, is refused.
MAX_DEPTH = 128
#: The longest outline a rebuild answers unless told otherwise (the tool's
#: --max-points default): 1 GiB as points. A ring whose outline may be
#: longer, by rebuild_bound, is refused before it is rebuilt.
MAX_POINTS = 1 << 27

_REBUILDS = {
    "point-by-point": get_contour_point_by_point,
    "line-aa": get_contour_with_line_aa,
    "eliminate-self-cross": get_contour_point_by_point_eliminate_self_cross,
}
_MARGINS = {
    "point-by-point": POINT_BY_POINT_MARGIN,
    "line-aa": LINE_AA_MARGIN,
    "eliminate-self-cross": ELIMINATE_SELF_CROSS_MARGIN,
}
_GEOMETRIES = ("Point", "MultiPoint", "LineString", "MultiLineString", "Polygon", "MultiPolygon",
               "GeometryCollection")
_LEVELS = {"Point": 0, "MultiPoint": 1, "LineString": 1, "MultiLineString": 2, "Polygon": 2, "MultiPolygon": 3}
_FEATURE_MEMBERS = ("type", "id", "geometry", "properties", "bbox")


@dataclass(frozen=True)
class Job:
    """One job for every polygon: "rebuild" (with `mode`), "area", "rotate"
    (`center`, `angle` in degrees) or "transform" (`matrix`, six numbers in
    row order, or `center`, `start` and `end`: the turn and scale about
    center carrying start onto end). Checked on creation (ValueError,
    TypeError); picklable, so it travels to Dask workers. `strict`: see
    the module's documentation."""

    name: str
    mode: str = "point-by-point"
    center: Optional[Tuple[int, int]] = None
    angle: Optional[float] = None
    matrix: Optional[Tuple[float, ...]] = None
    start: Optional[Tuple[int, int]] = None
    end: Optional[Tuple[int, int]] = None
    #: rebuild, area: a feature with no polygon is an error, not passed through.
    strict: bool = False
    #: rebuild: outlines written with their straight runs merged (falvoret.merged_runs).
    simplify: bool = False
    #: rebuild, area: "pixel" (a coordinate names the pixel it lies in) or
    #: "corner" (vertices on pixel corners, as whole-slide viewers draw them).
    coordinates: str = "pixel"
    #: rebuild: a ring whose outline may have more points than this (by
    #: rebuild_bound) is refused before it runs, as the tool's --max-points
    #: refuses it and in its words; 1 to 2147483647 (no limit).
    max_points: int = MAX_POINTS

    def __post_init__(self):
        if self.name not in JOBS:
            raise ValueError(f"unknown job {self.name!r} (one of: {', '.join(JOBS)})")
        if self.coordinates not in ("pixel", "corner"):
            raise ValueError(f"coordinates must be 'pixel' or 'corner', got {self.coordinates!r}")
        if self.simplify and self.name != "rebuild":
            raise ValueError("simplify applies to rebuild only")
        limit = self.max_points
        if isinstance(limit, bool) or not isinstance(limit, int) or not 1 <= limit <= _INT32_MAX:
            raise ValueError(f"max_points must be a whole number from 1 to 2147483647, got {limit!r}")
        if limit != MAX_POINTS and self.name != "rebuild":
            raise ValueError("max_points applies to rebuild only")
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


class _Refused(_FeatureError):
    """The library refused a ring."""


def _number_text(value):
    """A number as it is written back (and quoted in reports)."""
    if isinstance(value, float):
        if not math.isfinite(value):
            return "NaN" if math.isnan(value) else ("Infinity" if value > 0 else "-Infinity")
        return repr(value)
    return str(value)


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


_NUMBERS = (int, float, Decimal)


def _coordinate(value, path):
    """A coordinate as a finite float."""
    if isinstance(value, bool) or not isinstance(value, _NUMBERS):
        raise _FeatureError(f"{path}: expected a number, got {_describe(value)}")
    try:
        number = float(value)
    except OverflowError:  # an integer beyond double's range
        number = math.inf
    if not math.isfinite(number):
        raise _FeatureError(f"{path}: {_number_text(value)} is not a finite number")
    return number


def _pixel(value, path):
    pixel = math.floor(_coordinate(value, path))
    if not _INT32_MIN <= pixel <= _INT32_MAX:
        raise _FeatureError(f"{path}: {_number_text(value)} lies outside the int32 pixel range")
    return pixel


def _position(value, path):
    if not isinstance(value, list) or len(value) < 2:
        raise _FeatureError(f"{path}: expected a position [x, y], got {_describe(value)}")
    return value


_PLAIN = {int, float, Decimal}


def _ring(value, path, corner=False):
    """A ring's positions as an (N, 2) int32 array of pixels: each
    coordinate the pixel it lies in, floor(v); with `corner` (vertices on
    pixel corners) a whole-number coordinate, on the corner between two
    pixels, the one on the side of the ring's middle (of its bounding box)."""
    pixels = _floored(value, path)
    if not corner:
        return pixels
    coordinates = np.array([[float(p[0]), float(p[1])] for p in value], dtype=np.float64)
    middle = (coordinates.min(axis=0) + coordinates.max(axis=0)) / 2
    step = (coordinates == np.floor(coordinates)) & (coordinates > middle)
    return (pixels - step).astype(np.int32)


def _floored(value, path):
    if not isinstance(value, list):
        raise _FeatureError(f"{path}: expected a ring [[x, y], ...], got {_describe(value)}")
    if not value:
        raise _FeatureError(f"{path}: the ring holds no points")
    # The usual ring, [x, y] pairs of plain numbers, in one numpy pass;
    # anything else takes the loop below, which also words the errors.
    if set(map(type, value)) == {list} and set(map(len, value)) == {2} and \
            set(map(type, itertools.chain.from_iterable(value))) <= _PLAIN:
        try:
            pixels = np.floor(np.fromiter(map(float, itertools.chain.from_iterable(value)), dtype=np.float64,
                                          count=2 * len(value)).reshape(-1, 2))
        except OverflowError:  # an integer beyond double's range
            pixels = None
        if pixels is not None and np.isfinite(pixels).all() and pixels.min() >= _INT32_MIN and \
                pixels.max() <= _INT32_MAX:
            return pixels.astype(np.int32)
    pixels = []
    for i, position in enumerate(value):
        _position(position, f"{path}[{i}]")
        pixels.append((_pixel(position[0], f"{path}[{i}][0]"), _pixel(position[1], f"{path}[{i}][1]")))
    return np.array(pixels, dtype=np.int32)


def _type_of(value):
    kind = value.get("type") if isinstance(value, dict) else None
    return kind if isinstance(kind, str) else None


def _closed(outline):
    """An outline (last point next to the first) or an edge ring as a
    GeoJSON ring: closed, and at least four positions long as GeoJSON asks."""
    ring = outline.tolist()
    ring.append(ring[0])
    while len(ring) < 4:
        ring.append(ring[0])
    return ring


def _area_refusal(ring):
    """Why the library could not count a ring's pixels: the rule the tool
    shares (falvoret.hpp's RefusalCause)."""
    return _refusal_cause(ring, 0, False)


def _call(function, path, *args):
    try:
        return function(*args)
    except (FalvoretError, MemoryError):
        reason = _area_refusal(args[0]) if function is contour_area else _REFUSED
        raise _Refused(f"{path}: {reason}") from None


def _refuse_longer_than(max_points, ring, margin, path):
    """The tool's --max-points: a rebuild whose outline may pass it is
    refused before any work, in the tool's words."""
    # The canvas's bound, from the box alone, settles the usual ring: the
    # rebuild's is the smaller of it and the trace's.
    width, height = (int(v) + 1 + 2 * margin for v in ring.max(axis=0).astype(np.int64) - ring.min(axis=0))
    if _canvas_outline_bound(width, height) <= max_points:
        return
    bound = rebuild_bound(ring, margin)
    # No rebuild answers more than int32 points, whatever the bound says.
    if bound is not None and min(bound, _INT32_MAX) > max_points:
        raise _FeatureError(f"{path}: refused: the outline may have up to {bound} points, more than the "
                            f"{max_points} that --max-points allows")


def _rebuild_feature(feature, job, record):
    """rebuild and area: the new geometry (or the feature's own); sets
    record["skipped"] for a feature with no polygon."""
    if "geometry" not in feature:
        raise _FeatureError("geometry: missing")
    geometry = feature["geometry"]
    kind = _type_of(geometry)
    if kind not in ("Polygon", "MultiPolygon"):
        found = f"a {kind}" if kind is not None else _describe(geometry)
        if not job.strict and (geometry is None or kind in _GEOMETRIES):
            record["skipped"] = "null" if geometry is None else kind
            return geometry, found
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
    exteriors, holes = [], []
    for part_path, rings in parts:
        if not isinstance(rings, list):
            raise _FeatureError(f"{part_path}: expected an array of rings, got {_describe(rings)}")
        if not rings:
            raise _FeatureError(f"{part_path}: a polygon needs an exterior ring")
        corner = job.coordinates == "corner"
        exteriors.append(_ring(rings[0], f"{part_path}[0]", corner))
        # Holes are read as the exterior is, though written as given.
        holes.append([_ring(rings[i], f"{part_path}[{i}]", corner) for i in range(1, len(rings))])
    results, answers = [], []
    for (path, rings), exterior, part_holes in zip(parts, exteriors, holes):
        if job.name == "area":
            # The exterior's pixels less those in a hole (its border
            # included) and inside the exterior, each once.
            outer = _call(contour_area, f"{path}[0]", exterior)
            region = outer - _pixels_in_holes(exterior, part_holes)
            results.append({"area": region, "exterior": outer})
            continue
        _refuse_longer_than(job.max_points, exterior, _MARGINS[job.mode], f"{path}[0]")
        outline = _call(_REBUILDS[job.mode], f"{path}[0]", exterior)
        if outline is None or len(outline) == 0:
            results.append({"found": False, "count": 0, "area": 0, **({"written": 0} if job.simplify else {})})
            continue
        area = _call(contour_area, f"{path}[0]", outline)
        result = {"found": True, "count": len(outline), "area": area}
        # Corners: the pixels' edges, one polygon per piece (a pinch parts them).
        if job.coordinates == "corner":
            try:
                edges = _edge_rings(outline)
            except ValueError as fault:
                raise _FeatureError(f"{path}[0]: {fault}") from None
            polygons = [[_closed(ring)] for ring in edges]
            positions = sum(len(ring) for ring in edges)
        else:
            edges = []
            written = merged_runs(outline) if job.simplify else outline
            polygons, positions = [[_closed(written)]], len(written)
        if job.simplify:
            result["written"] = positions
        if len(polygons) > 1:
            result["pieces"] = len(polygons)
        # A hole is kept while every pixel of it lies inside the outline or
        # on it, in the piece that holds its first pixel.
        dropped = []
        held = _holes_inside_or_on(outline, part_holes)
        for i, hole in enumerate(part_holes, 1):
            if not held[i - 1]:
                dropped.append(i)
                continue
            piece = 0
            while piece + 1 < len(edges) and not _ring_holds(edges[piece], hole[0]):
                piece += 1
            polygons[piece].append(rings[i])
        if dropped:
            result["dropped"] = dropped
        results.append(result)
        answers += polygons
    if job.name == "rebuild":
        record["count"] = sum(r["count"] for r in results)
        if job.simplify:
            record["written"] = sum(r["written"] for r in results)
    record["area"] = sum(r["area"] for r in results)
    if job.name == "area":
        record["exterior"] = sum(r["exterior"] for r in results)
    record["parts"] = results
    if job.name == "area":
        return geometry, None
    if not answers:
        return None, None
    # A Polygon parted at a pinch becomes a MultiPolygon.
    many = kind == "MultiPolygon" or len(answers) > 1
    return {**geometry, "type": "MultiPolygon" if many else "Polygon",
            "coordinates": answers if many else answers[0]}, None


def _matrix(job):
    """The job's matrix: for rotate the library's own, OpenCV's rotation
    about the centre taken to single precision."""
    if job.name == "transform":
        return job.matrix
    angle = job.angle * (math.pi / 180)
    alpha, beta = math.cos(angle), math.sin(angle)
    cx, cy = (float(np.float32(c)) for c in job.center)
    return (alpha, beta, (1 - alpha) * cx - beta * cy, -beta, alpha, beta * cx + (1 - alpha) * cy)


def _move_positions(value, level, path, m, move):
    """Every position under `value` checked, and moved when `move`."""
    if level == 0:
        _position(value, path)
        x = _coordinate(value[0], f"{path}[0]")
        y = _coordinate(value[1], f"{path}[1]")
        for i in range(2, len(value)):
            _coordinate(value[i], f"{path}[{i}]")
        if not move:
            return value
        mx = m[0] * x + m[1] * y + m[2]
        my = m[3] * x + m[4] * y + m[5]
        if not (math.isfinite(mx) and math.isfinite(my)):
            raise _FeatureError(f"{path}: moves outside the finite range")
        return [mx, my] + value[2:]
    if not isinstance(value, list):
        raise _FeatureError(f"{path}: expected an array, got {_describe(value)}")
    return [_move_positions(v, level - 1, f"{path}[{i}]", m, move) for i, v in enumerate(value)]


def _move_geometry(geometry, path, m, move):
    kind = _type_of(geometry)
    if kind not in _GEOMETRIES:
        raise _FeatureError(f"{path}: expected a geometry, got {'a ' + kind if kind else _describe(geometry)}")
    if kind == "GeometryCollection":
        if "geometries" not in geometry:
            raise _FeatureError(f"{path}.geometries: missing")
        parts = geometry["geometries"]
        if not isinstance(parts, list):
            raise _FeatureError(f"{path}.geometries: expected an array, got {_describe(parts)}")
        moved = [_move_geometry(g, f"{path}.geometries[{i}]", m, move) for i, g in enumerate(parts)]
        return {**geometry, "geometries": moved}
    if "coordinates" not in geometry:
        raise _FeatureError(f"{path}.coordinates: missing")
    moved = _move_positions(geometry["coordinates"], _LEVELS[kind], f"{path}.coordinates", m, move)
    return {**geometry, "coordinates": moved}


def _move_feature(feature, job, record):
    """rotate and transform: the feature with every geometry moved."""
    if job.name == "rotate":
        record.update(center=list(job.center), angle=job.angle)
    else:
        record["matrix"] = list(job.matrix)
    if "geometry" not in feature:
        raise _FeatureError("geometry: missing")
    m = _matrix(job)
    out = dict(feature)
    # A first pass checks everything, so that a fault anywhere leaves the
    # whole feature alone.
    for move in (False, True):
        if feature["geometry"] is not None:
            out["geometry"] = _move_geometry(feature["geometry"], "geometry", m, move)
        for key, value in feature.items():
            if key not in _FEATURE_MEMBERS and _type_of(value) in _GEOMETRIES:
                out[key] = _move_geometry(value, key, m, move)
    return out


def _error_feature(job, message):
    return {"type": "Feature", "geometry": None,
            "properties": {PROPERTY: {**job.record(), "error": message}}}


class _Unreadable(str):
    """A value that could not be read (a JSON Lines line that is not JSON, a
    feature nested too deep): its error, kept as a feature."""


def _answer(feature, job):
    """(processed feature, error or None, skipped or None, refused)."""
    if isinstance(feature, _Unreadable):
        return _error_feature(job, str(feature)), str(feature), None, False
    if not isinstance(feature, dict) or feature.get("type") != "Feature":
        error = f"expected a Feature object, got {_describe(feature)}"
        return _error_feature(job, error), error, None, False
    properties = feature.get("properties")
    record, error, skipped, refused = job.record(), None, None, False
    out = dict(feature)
    if properties is not None and not isinstance(properties, dict):
        error = f"properties: expected an object or null, got {_describe(properties)}"
        properties = {}
    else:
        try:
            if job.name in ("rebuild", "area"):
                out["geometry"], skipped = _rebuild_feature(feature, job, record)
            else:
                out = _move_feature(feature, job, record)
        except _FeatureError as fault:
            error, refused = str(fault), isinstance(fault, _Refused)
        except RecursionError:
            error = f"nesting deeper than {MAX_DEPTH} levels"
        except Exception as fault:  # noqa: BLE001  one feature never fails the others
            error = f"failed: {type(fault).__name__}: {fault}"
        if error is not None:
            out = dict(feature)
    if error is not None:
        record = {**job.record(), "error": error}
    out["properties"] = {**(properties or {}), PROPERTY: record}
    return out, error, skipped, refused


def process_feature(feature: Any, job: Job) -> dict:
    """The feature with its geometry replaced by the job's answer and the
    job's record under properties["falvoret"]; every other member kept, in
    order. Never raises for a bad feature: its record carries "error" and
    its geometry is kept (a value that is no Feature at all becomes a
    Feature with a null geometry and the error)."""
    return _answer(feature, job)[0]


def failed(feature: dict) -> Optional[str]:
    """The error of a processed feature, or None when it was processed."""
    properties = feature.get("properties") if isinstance(feature, dict) else None
    record = properties.get(PROPERTY) if isinstance(properties, dict) else None
    return record.get("error") if isinstance(record, dict) else None


# ---- Reading ----

def _integer(text):
    # Python refuses to read integers of more than 4300 digits as int.
    return int(text) if len(text) <= 4000 else Decimal(text)


def _no_constant(name):
    raise ValueError(f"{name} is not JSON")


_DECODER = json.JSONDecoder(parse_float=Decimal, parse_int=_integer, parse_constant=_no_constant)
_WHITE = " \t\n\r"
# Text that may hold a lone surrogate: an escape of one, or a byte that is
# not UTF-8 (decoded as one by surrogateescape).
_SURROGATE = re.compile(r"\\u[dD][89a-fA-F]|[\ud800-\udfff]")
_CHUNK = 1 << 20


def _depth(value):
    """How many levels of arrays and objects `value` nests."""
    containers = (list, dict)
    deepest = 0
    stack = [(value, 1)] if type(value) in containers else []
    while stack:
        item, level = stack.pop()
        if level > deepest:
            deepest = level
        children = item.values() if type(item) is dict else item
        kinds = set(map(type, children))
        if not kinds & {list, dict}:
            continue
        # A list of flat lists (a ring, a line) in one step.
        if kinds == {list} and not set(map(type, itertools.chain.from_iterable(children))) & {list, dict}:
            deepest = max(deepest, level + 1)
            continue
        for child in children:
            if type(child) in containers:
                stack.append((child, level + 1))
    return deepest


class _Syntax(ValueError):
    """The input is not JSON (or not GeoJSON) where it must be."""


class _Text:
    """The input's text, decoded as it is read; only the unread part and
    the value being read are held."""

    def __init__(self, binary):
        self._binary = binary
        self._decoder = codecs.getincrementaldecoder("utf-8")("surrogateescape")
        self.buffer = ""
        self.at = 0
        self.eof = False
        self._dropped_lines = 0
        self._started = False

    def more(self, at_least=_CHUNK):
        """Reads on; False at the end of the input."""
        if self.eof:
            return False
        if self.at > 0:
            self._dropped_lines += self.buffer.count("\n", 0, self.at)
            self.buffer = self.buffer[self.at:]
            self.at = 0
        want = max(_CHUNK, at_least)
        data = self._binary.read(want)
        if not self._started:
            self._started = True
            if data.startswith(codecs.BOM_UTF8):
                data = data[3:]
        if not data:
            self.eof = True
            self.buffer += self._decoder.decode(b"", final=True)
            return False
        self.buffer += self._decoder.decode(data)
        return True

    def line_at(self, index):
        return self._dropped_lines + self.buffer.count("\n", 0, index) + 1

    def peek(self):
        """The next character that is not white space, or "" at the end."""
        while True:
            buffer, at = self.buffer, self.at
            while at < len(buffer) and buffer[at] in _WHITE:
                at += 1
            self.at = at
            if at < len(buffer):
                return buffer[at]
            if not self.more():
                return ""

    def expect(self, char):
        if self.peek() != char:
            found = self.peek()
            raise _Syntax(f"invalid JSON: expected {char!r}, got {found!r}" if found else
                          f"invalid JSON: expected {char!r} at the end of the input")
        self.at += 1

    def skip_value(self):
        """Steps over the value that starts here by its brackets and strings
        alone (for one nested past the decoder's recursion)."""
        self.peek()
        depth, in_string, escaped = 0, False, False
        while True:
            buffer = self.buffer
            while self.at < len(buffer):
                c = buffer[self.at]
                self.at += 1
                if in_string:
                    if escaped:
                        escaped = False
                    elif c == "\\":
                        escaped = True
                    elif c == '"':
                        in_string = False
                elif c == '"':
                    in_string = True
                elif c in "[{":
                    depth += 1
                elif c in "]}":
                    depth -= 1
                    if depth == 0:
                        return
            if not self.more():
                raise _Syntax("invalid JSON: the input ends inside a value")

    def value(self):
        """The next value, read whole, and where it started and ended."""
        self.peek()
        while True:
            start = self.at
            try:
                value, end = _DECODER.raw_decode(self.buffer, start)
            except RecursionError:
                raise _Deep() from None
            except json.JSONDecodeError as error:
                near_end = error.msg.startswith("Unterminated string") or error.pos >= len(self.buffer) - 64
                if near_end and self.more(2 * (len(self.buffer) - self.at)):
                    continue
                raise _Syntax(f"invalid JSON: {error.msg}") from None
            except ValueError as error:  # NaN, Infinity
                raise _Syntax(f"invalid JSON: {error}") from None
            # A number may go on past the end of what is read so far.
            if end == len(self.buffer) and self.more(2 * (len(self.buffer) - self.at)):
                continue
            if _SURROGATE.search(self.buffer, start, end) and not _encodable(value):
                raise _Syntax("invalid JSON: a lone surrogate or a byte that is not UTF-8 in a string")
            self.at = end
            return value, start, end


class _Deep(Exception):
    """Nesting past the reader's recursion."""


def _encodable(value):
    try:
        simplejson.dumps(value, use_decimal=True, ensure_ascii=False).encode("utf-8")
    except UnicodeEncodeError:
        return False
    return True


def _deep_error():
    return f"nesting deeper than {MAX_DEPTH} levels"


def _checked_member(text, value_depth_base=1):
    """A member of the root object: too deep a value fails the document."""
    try:
        value, _, _ = text.value()
    except _Deep:
        raise _Syntax(_deep_error()) from None
    if value_depth_base + _depth(value) > MAX_DEPTH:
        raise _Syntax(_deep_error())
    return value


def _element(text, base):
    """A feature inside an array `base` levels deep: too deep is its error."""
    try:
        value, _, _ = text.value()
    except _Deep:
        text.skip_value()
        return _Unreadable(_deep_error())
    if base + _depth(value) > MAX_DEPTH:
        return _Unreadable(_deep_error())
    return value


def _read_line(text, number, line):
    """One JSON Lines line: its value, or _Unreadable with its error."""
    surrogates = _SURROGATE.search(line) is not None
    if surrogates and not _encodable(line):
        return _Unreadable(f"line {number}: invalid JSON: a byte that is not UTF-8")
    try:
        at = len(line) - len(line.lstrip(_WHITE))
        value, end = _DECODER.raw_decode(line, at)
    except RecursionError:
        return _Unreadable(f"line {number}: {_deep_error()}")
    except ValueError as error:
        return _Unreadable(f"line {number}: invalid JSON: {getattr(error, 'msg', error)}")
    if line[end:].strip(_WHITE):
        return _Unreadable(f"line {number}: unexpected data after the JSON value")
    if surrogates and not _encodable(value):
        return _Unreadable(f"line {number}: invalid JSON: a lone surrogate in a string")
    if _depth(value) > MAX_DEPTH:
        return _Unreadable(f"line {number}: {_deep_error()}")
    return value


def _events(binary):
    """The input's pieces in order: ("kind", kind), ("member", key, value),
    ("features",), ("feature", place, value), ("end-features",), ("end",).
    kind: "FeatureCollection", "Array", "Feature" or "lines". Raises
    ValueError when the input is not GeoJSON features."""
    text = _Text(binary)
    first = text.peek()
    if first == "[":
        text.at += 1
        yield ("kind", "Array")
        yield from _features(text, "[{}]", 1)
        if text.peek():
            raise _Syntax("invalid JSON: unexpected data after the JSON value")
        yield ("end",)
        return
    if first != "{":
        try:
            value, _, _ = text.value()
        except _Deep:
            raise _Syntax(_deep_error()) from None
        raise _Syntax(f"expected a GeoJSON Feature or FeatureCollection, got {_describe(value)}")
    start = text.at
    text.at += 1
    members, kind, streamed = {}, None, False
    if text.peek() == "}":
        text.at += 1
    else:
        while True:
            if text.peek() != '"':
                raise _Syntax("invalid JSON: expected a member name")
            key, _, _ = text.value()
            text.expect(":")
            if key == "features" and not streamed and text.peek() == "[" and \
                    members.get("type", "FeatureCollection") == "FeatureCollection":
                text.at += 1
                streamed = True
                yield ("kind", "FeatureCollection")
                for k, v in members.items():
                    yield ("member", k, v)
                yield ("features",)
                yield from _features(text, "features[{}]", 2)
                yield ("end-features",)
            else:
                value = _checked_member(text)
                if key == "type":
                    kind = value
                if streamed:
                    yield ("member", key, value)
                else:
                    members[key] = value
            separator = text.peek()
            text.at += 1
            if separator == "}":
                break
            if separator != ",":
                raise _Syntax("invalid JSON: expected ',' or '}' after a member")
    end = text.at
    if streamed:
        if text.peek():
            raise _Syntax("invalid JSON: unexpected data after the JSON value")
        if kind != "FeatureCollection":
            raise _Syntax('type: expected "FeatureCollection" beside "features", got ' +
                          ("none" if kind is None else _describe(kind)))
        yield ("end",)
        return
    kind = _type_of(members)
    if kind == "FeatureCollection":
        raise _Syntax(f"features: expected an array of Features, got {_describe(members.get('features'))}")
    if kind != "Feature" and kind not in _GEOMETRIES:
        raise _Syntax(f'type: expected "Feature" or "FeatureCollection", got {_describe(members.get("type"))}')
    one_line = "\n" not in text.buffer[start:end]
    root_line = text.line_at(start)
    feature = members if kind == "Feature" else {"type": "Feature", "properties": None, "geometry": members}
    # More values on later lines make JSON Lines.
    newline = False
    while True:
        while text.at < len(text.buffer) and text.buffer[text.at] in _WHITE:
            newline = newline or text.buffer[text.at] == "\n"
            text.at += 1
        if text.at < len(text.buffer) or not text.more():
            break
    if text.at == len(text.buffer):
        yield ("kind", "Feature")
        yield ("feature", "feature", feature)
        yield ("end",)
        return
    if not (newline and one_line):
        raise _Syntax("invalid JSON: unexpected data after the JSON value")
    yield ("kind", "lines")
    yield ("feature", f"line {root_line}", feature)
    # Back to the start of the line that holds the next value.
    while text.at > 0 and text.buffer[text.at - 1] != "\n":
        text.at -= 1
    number = text.line_at(text.at)
    while True:
        newline_at = text.buffer.find("\n", text.at)
        while newline_at < 0 and text.more():
            newline_at = text.buffer.find("\n", text.at)
        if newline_at < 0:
            line = text.buffer[text.at:]
            text.at = len(text.buffer)
        else:
            line = text.buffer[text.at:newline_at]
            text.at = newline_at + 1
        if line.endswith("\r"):
            line = line[:-1]
        if line.strip(" \t\r"):
            yield ("feature", f"line {number}", _read_line(text, number, line))
        number += 1
        if newline_at < 0:
            break
    yield ("end",)


def _features(text, place, base):
    """The elements of an array whose "[" is read, as ("feature", ...)."""
    index = 0
    if text.peek() == "]":
        text.at += 1
        return
    while True:
        yield ("feature", place.format(index), _element(text, base))
        index += 1
        separator = text.peek()
        text.at += 1
        if separator == "]":
            return
        if separator != ",":
            raise _Syntax("invalid JSON: expected ',' or ']' after an array element")


# ---- Writing ----

def _dump(value):
    try:
        return simplejson.dumps(value, use_decimal=True, ensure_ascii=False, separators=(",", ":"),
                                allow_nan=False)
    except ValueError:
        # NaN or infinity in a member a caller passed (JSON has no such
        # numbers): null.
        return simplejson.dumps(_finite(value), use_decimal=True, ensure_ascii=False, separators=(",", ":"),
                                allow_nan=False)


def _finite(value):
    if isinstance(value, float) and not math.isfinite(value):
        return None
    if isinstance(value, list):
        return [_finite(v) for v in value]
    if isinstance(value, dict):
        return {k: _finite(v) for k, v in value.items()}
    return value


class _Writer:
    """The answer's text in the input's shape, piece by piece."""

    def __init__(self, write):
        self._write = write
        self._kind = None
        self._pieces = 0
        self._features = 0

    def event(self, event, answer=None):
        name = event[0]
        if name == "kind":
            self._kind = event[1]
            if self._kind == "Array":
                self._write("[")
            elif self._kind == "FeatureCollection":
                self._write("{")
        elif name == "member":
            self._write(("," if self._pieces else "") + _dump(event[1]) + ":" + _dump(event[2]))
            self._pieces += 1
        elif name == "features":
            self._write(("," if self._pieces else "") + '"features":[')
            self._pieces += 1
        elif name == "feature":
            if self._kind in ("FeatureCollection", "Array"):
                self._write(("\n" if self._features == 0 else ",\n") + answer)
            else:
                self._write(answer + "\n")
            self._features += 1
        elif name == "end-features":
            self._write("]" if self._features == 0 else "\n]")
        elif name == "end":
            if self._kind == "FeatureCollection":
                self._write("}\n")
            elif self._kind == "Array":
                self._write(("]" if self._features == 0 else "\n]") + "\n")


class Outcome(NamedTuple):
    """What a run did: the output text (None when it went to a stream), how
    many features it saw, the (place, error) pairs of those it could not
    process and the (place, type) pairs of those passed through with no
    polygon; place is "features[i]" in a collection, "[i]" in a bare
    array, "line N" in JSON Lines, "feature" for one Feature."""

    text: Optional[str]
    features: int
    errors: List[Tuple[str, str]]
    passed: List[Tuple[str, str]] = []


def process_stream(source: BinaryIO, write: Callable[[str], Any], job: Job) -> Outcome:
    """Reads GeoJSON from the binary file `source` feature by feature and
    hands the answer's text to `write` piece by piece, each feature as soon
    as it is answered. Raises ValueError when the input is not GeoJSON
    features (possibly after earlier pieces were written)."""
    writer = _Writer(write)
    features, errors, passed = 0, [], []
    for event in _events(source):
        if event[0] != "feature":
            writer.event(event)
            continue
        _, place, value = event
        out, error, skipped, _ = _answer(value, job)
        features += 1
        if error is not None:
            errors.append((place, error[len(place) + 2:] if error.startswith(place + ": ") else error))
        if skipped is not None:
            passed.append((place, skipped))
        writer.event(event, _dump(out))
    return Outcome(None, features, errors, passed)


def process_text(text: str, job: Job) -> Outcome:
    """GeoJSON text in, GeoJSON text out."""
    pieces = []
    outcome = process_stream(io.BytesIO(text.encode("utf-8", "surrogateescape")), pieces.append, job)
    return outcome._replace(text="".join(pieces))


class Parsed(NamedTuple):
    """A GeoJSON input: its kind ("Feature", "FeatureCollection", "Array" or
    "lines"), the collection's members with "features" in its place (None
    otherwise) and the features (an unreadable one is an error Feature
    when processed)."""

    kind: str
    members: Optional[dict]
    features: List[Any]


def parse(text: str) -> Parsed:
    """Reads a whole input into memory (see process_stream for the
    streamed form). Raises ValueError when it is not GeoJSON features."""
    kind, members, features = None, None, []
    for event in _events(io.BytesIO(text.encode("utf-8", "surrogateescape"))):
        if event[0] == "kind":
            kind = event[1]
            members = {} if kind == "FeatureCollection" else None
        elif event[0] == "member":
            members[event[1]] = event[2]
        elif event[0] == "features":
            members["features"] = None
        elif event[0] == "feature":
            features.append(event[2])
    return Parsed(kind, members, features)


def process(parsed: Parsed, job: Job) -> Parsed:
    """Every feature of a parsed input through process_feature."""
    return parsed._replace(features=[process_feature(f, job) for f in parsed.features])


def dumps(parsed: Parsed) -> str:
    """GeoJSON text in the shape of the input, as process_stream writes it."""
    pieces = []
    writer = _Writer(pieces.append)
    writer.event(("kind", parsed.kind))
    for key, value in (parsed.members or {}).items():
        if key != "features":
            writer.event(("member", key, value))
            continue
        writer.event(("features",))
        for feature in parsed.features:
            writer.event(("feature",), _dump(feature))
        writer.event(("end-features",))
    if parsed.kind != "FeatureCollection":
        for feature in parsed.features:
            writer.event(("feature",), _dump(feature))
    writer.event(("end",))
    return "".join(pieces)


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


class _Whole:
    """A file written whole or not at all: a temporary file beside the
    target, flushed to disk and renamed over it; an existing file's mode is
    kept, a new one gets the umask's."""

    def __init__(self, path):
        self.path = os.fspath(path)
        directory = os.path.dirname(os.path.abspath(self.path))
        handle, self.temporary = tempfile.mkstemp(prefix="." + os.path.basename(self.path) + ".",
                                                  suffix=".tmp", dir=directory)
        try:
            try:
                mode = os.stat(self.path).st_mode & 0o7777
            except FileNotFoundError:
                mode = 0o666 & ~_umask()
            os.fchmod(handle, mode)
            self.file = os.fdopen(handle, "w", encoding="utf-8", newline="")
        except BaseException:
            os.close(handle)
            self.abandon()
            raise

    def commit(self):
        self.file.flush()
        os.fsync(self.file.fileno())
        self.file.close()
        os.replace(self.temporary, self.path)

    def abandon(self):
        try:
            if hasattr(self, "file"):
                self.file.close()
        except OSError:
            pass
        try:
            os.unlink(self.temporary)
        except OSError:
            pass


def write_whole(path, text):
    """Writes `text` to `path` whole or not at all (see process_file)."""
    target = _Whole(path)
    try:
        target.file.write(text)
        target.commit()
    except BaseException:
        target.abandon()
        raise


def process_file(source, target, job: Job) -> Outcome:
    """Reads GeoJSON from `source` feature by feature and writes the answer
    to `target` as it goes, whole or not at all: into a temporary file
    beside it that is synced and renamed over it at the end (an existing
    target keeps its mode; a new one gets the umask's). Returns the Outcome
    (its text None). Raises OSError when a file cannot be read or written
    and ValueError when `source` is not GeoJSON features; `target` is then
    left as it was."""
    with open(source, "rb") as file:
        whole = _Whole(target)
        try:
            try:
                outcome = process_stream(file, whole.file.write, job)
            except ValueError as error:
                raise ValueError(f"{os.fspath(source)}: {error}") from None
            whole.commit()
        except BaseException:
            whole.abandon()
            raise
    return outcome
