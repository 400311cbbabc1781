"""falvoret: edit the closed outline of an image region, from Python.

A thin ctypes layer over libFalvoret's nine C exports (see falvoret.h for the
full contracts). Points are numpy arrays of shape (N, 2), x (column) then y
(row, growing down), int32 and C-contiguous; OpenCV's own contour shape
(N, 1, 2), as cv2.findContours gives it, is taken as it is, and anything else
that holds integral values within int32 (lists of pairs, int64 or float
arrays of whole numbers) is converted. Other input is refused up front:

  * TypeError: not numbers (strings, objects), booleans, complex numbers;
    a flag that is not True or False;
  * ValueError: a shape other than (N, 2) or (N, 1, 2), NaN or infinity,
    fractions, values outside int32 (outside double's range for angles and
    matrix entries), masked values, no points where some are needed.

Points come back as (M, 2) int32 C-contiguous arrays, which cv2 takes as a
contour as they are (cv2.drawContours(image, [outline], -1, colour),
cv2.polylines, cv2.contourArea, cv2.boundingRect);
outline.reshape(-1, 1, 2) gives findContours' own shape without a copy.

When the library answers 0 (it refused the call or failed inside it) the
function raises FalvoretError, unless its docstring says otherwise; the
message names the cause the input shows, by falvoret.hpp's rule (a
bounding box that overflows int32; for a rebuild, a trace too large for
memory, with its canvas when that is large; for contour_area, an area above
int32 or a trace too large for memory, or both when the input cannot tell
them apart). No
output buffer is ever sized by the caller: the rebuild functions reserve
room for the longest outline their trace or canvas can yield (rebuild_bound)
and return only what was written.

Every call releases the GIL while the library works; calls from many threads
run at once and give the same answers as one after the other.

    >>> import falvoret
    >>> falvoret.contour_area([[0, 0], [9, 0], [9, 9], [0, 9]])
    100
"""
from __future__ import annotations

import collections
import ctypes
import mmap
from pathlib import Path
from typing import Any, Callable, Dict, Optional

import numpy as np
import numpy.typing as npt

from . import _library
from ._header import header_facts
from ._library import LineContourResult, Point
from ._points import (INT32_MAX, INT32_MIN, as_bool, as_int32, as_matrix, as_point, as_points,
                      as_real)

__all__ = [
    "FalvoretError",
    "Crossings",
    "contour_area",
    "get_contour_point_by_point",
    "get_contour_with_line_aa",
    "get_contour_point_by_point_eliminate_self_cross",
    "rebuild_bound",
    "get_rotation_trans_mat",
    "rotate_points",
    "rotate_and_scale_points",
    "angle_between_two_line",
    "line_contour_intersection",
    "POINT_BY_POINT_MARGIN",
    "LINE_AA_MARGIN",
    "ELIMINATE_SELF_CROSS_MARGIN",
    "library_path",
]

# The version, the margins and the trace bound's terms are falvoret.h's own
# #defines (FALVORET_<name>).
_TRACE_BOUND_NAMES = ("PER_STEP", "PER_SIDE", "LONG_SIDE", "ONCE", "CRACK_NUM", "CRACK_DEN")
_HEADER = header_facts(Path(__file__).resolve().parent,
                       ("VERSION_STRING", "POINT_BY_POINT_MARGIN", "LINE_AA_MARGIN",
                        "ELIMINATE_SELF_CROSS_MARGIN")
                       + tuple("TRACE_BOUND_" + name for name in _TRACE_BOUND_NAMES))

__version__: str = str(_HEADER["VERSION_STRING"])

#: The file the package loaded.
library_path: str = _library.path

_lib = _library.lib

#: Margins of the three rebuild exports: every outline point lies within the
#: input's bounding box widened by this many pixels.
POINT_BY_POINT_MARGIN: int = int(_HEADER["POINT_BY_POINT_MARGIN"])
LINE_AA_MARGIN: int = int(_HEADER["LINE_AA_MARGIN"])
ELIMINATE_SELF_CROSS_MARGIN: int = int(_HEADER["ELIMINATE_SELF_CROSS_MARGIN"])

Points = npt.NDArray[np.int32]


class FalvoretError(RuntimeError):
    """The library answered 0: it refused the call or failed inside it."""


Crossings = collections.namedtuple("Crossings", ["start", "end"])
Crossings.__doc__ = """Where a line meets a contour: contour indices (int) of the crossing
near the line's start and of the one near its end, None where there is none."""


def _points_pointer(array: np.ndarray) -> Any:
    return array.ctypes.data_as(ctypes.POINTER(Point))


def _nonempty(points: npt.ArrayLike, function: str) -> Points:
    array = as_points(points)
    if array.shape[0] == 0:
        raise ValueError(f"{function} needs at least one point")
    return array


# falvoret.hpp's rule for the cause of a refusal (RefusalCause and its
# constants; the tests hold this copy to it): the one short wording of the
# GeoJSON layers, the canvas size from which a refused rebuild names its
# canvas too, and the trace size from which a refused contour_area names
# memory alongside an area above INT32_MAX.
_SHORT_REFUSAL = "refused: the trace does not fit in int32 or in the memory available"
_CANVAS_BYTES_NAMED = 64 << 20
_AREA_POINTS_NAMED = 1 << 23


def _refusal_cause(array: Points, margin: int, rebuild: bool) -> str:
    """falvoret.hpp's RefusalCause: why the library refused a rebuild with
    `margin` (`rebuild`) or contour_area (margin 0) on `array`, as far as
    the input shows it.

    A widened box outside int32 is certain. Otherwise memory ran out: a
    rebuild keeps the trace as runs along its sides whenever a canvas does
    not fit, so the trace is too large (its canvas too when that is 64 MiB
    or more); contour_area counts with no canvas, so the area is above
    INT32_MAX (when the box holds that many pixels) or the trace is too
    large (when the area cannot be at fault, or from 2^23 points).
    """
    count = array.shape[0]
    if count == 0:
        return "refused: no points"
    # Only the corners in 64 bits: a copy of a trace refused for memory
    # may not fit either.
    low = array.min(axis=0).astype(np.int64) - margin
    high = array.max(axis=0).astype(np.int64) + margin
    width, height = (int(v) for v in high - low + 1)
    size = f"{width} x {height}"
    widened = f" widened by its margin {margin}" if margin > 0 else ""
    if width > INT32_MAX or height > INT32_MAX:
        return (f"refused: the trace's box{widened} ({size} pixels) overflows int32: "
                f"{'wider' if width > INT32_MAX else 'taller'} than 2147483647")
    if low.min() < INT32_MIN or high.max() > INT32_MAX:
        return (f"refused: the trace's box{widened} overflows int32 (x {int(low[0])} to {int(high[0])}, "
                f"y {int(low[1])} to {int(high[1])})")
    memory = " too large for the memory available"
    if rebuild:
        ints = array.astype(np.int64)  # as rebuild_bound has already made
        sides = int(np.abs(np.roll(ints, -1, axis=0) - ints).max(axis=1).sum(dtype=np.uint64))
        trace = f"the trace ({count} points, its sides {sides} pixels long)"
        if width * height < _CANVAS_BYTES_NAMED:
            return f"refused: {trace} is{memory}"
        return f"refused: {trace} and its canvas ({size} pixels, its box{widened}) are{memory}"
    area = width * height > INT32_MAX
    cause = "the area is above 2147483647 pixels" if area else ""
    if not area or count >= _AREA_POINTS_NAMED:
        cause += (", or " if area else "") + f"the trace ({count} points) is{memory}"
    return f"refused: {cause}"


def _refusal(function: str, array: Points, margin: int, rebuild: bool) -> str:
    """The FalvoretError message: the function and the cause of its refusal."""
    return f"{function} {_refusal_cause(array, margin, rebuild)}"


def contour_area(points: npt.ArrayLike) -> int:
    """Pixel count of the closed polygon `points`, drawn filled and 8-connected.

    A raster count, border included: a 10 x 10-pixel square gives 100, a
    single point 1. This is not cv2.contourArea, which gives the geometric
    area inside the vertices by Green's formula (81 for that square, 0 for
    a point); the pixel count exceeds it by about half the perimeter.
    Raises ValueError for no points and FalvoretError when the library
    refuses the polygon (its message names the cause).
    """
    array = _nonempty(points, "contour_area")
    area = ctypes.c_int32(0)
    if _lib.ContourArea(_points_pointer(array), array.shape[0], ctypes.byref(area)) != 1:
        raise FalvoretError(_refusal("contour_area", array, 0, False))
    return area.value


def _canvas_outline_bound(width: int, height: int) -> int:
    """falvoret.h's FalvoretCanvasOutlineBound (Python's ints do not overflow)."""
    return (12 * width * height + 8 * (width + height)) // 7


# falvoret.h's FalvoretTraceOutlineBound terms, by name.
_TRACE_BOUND_TERMS: Dict[str, int] = {name: int(_HEADER["TRACE_BOUND_" + name])
                                      for name in _TRACE_BOUND_NAMES}


def _trace_outline_bound(array: Points) -> int:
    """falvoret.h's FalvoretTraceOutlineBound: from the closed polygon's sides."""
    t = _TRACE_BOUND_TERMS
    ints = array.astype(np.int64)
    steps = np.abs(np.roll(ints, -1, axis=0) - ints).max(axis=1)
    times = np.where(steps >= t["LONG_SIDE"], 2, 1)
    # Below 2^37 a side and 2^68 in all: summed in Python ints.
    total = t["ONCE"] + t["PER_STEP"] * int((times * (steps + t["PER_SIDE"])).sum(dtype=object))
    return t["CRACK_NUM"] * total // t["CRACK_DEN"]


def rebuild_bound(points: npt.ArrayLike, margin: int) -> Optional[int]:
    """The most points a rebuild with `margin` can return for `points`.

    falvoret.h's FalvoretRebuildOutlineBound: the smaller of the canvas bound
    floor((12*W*H + 8*(W + H)) / 7) for the W x H canvas (bounding box
    widened by `margin` on every side) and the trace bound floor(12 T / 7),
    T = 36 + the sum over the closed sides of 9 k (l + 4), l = max(|dx|, |dy|)
    and k = 2 from 8192 steps on, else 1; falvoret.hpp explains why no
    outline is longer. None when the canvas does not fit in
    int32, which the library refuses anyway.
    """
    array = _nonempty(points, "rebuild_bound")
    margin = as_int32(margin, "margin")
    if margin < 0:
        raise ValueError("margin must not be negative")
    low = array.min(axis=0).astype(np.int64) - margin
    high = array.max(axis=0).astype(np.int64) + margin
    if low.min() < INT32_MIN or high.max() > INT32_MAX:
        return None
    width, height = (int(v) for v in high - low + 1)
    if width > INT32_MAX or height > INT32_MAX:
        return None
    return min(_canvas_outline_bound(width, height), _trace_outline_bound(array))


# Up to this size the block comes from numpy's allocator (np.empty, not
# written until the library writes); larger ones straight from mmap, not
# counted against the machine's memory until written (MAP_NORESERVE; not
# every Python names it).
_MAP_FROM_BYTES = 64 << 20
_MAP_NORESERVE = getattr(mmap, "MAP_NORESERVE", 0x4000)

_RebuildExport = Callable[..., int]

def _rebuild(export: _RebuildExport, margin: int, points: npt.ArrayLike, name: str) -> Points:
    array = _nonempty(points, name)
    capacity = rebuild_bound(array, margin)
    if capacity is None:
        raise FalvoretError(_refusal(name, array, margin, True))
    count = ctypes.c_int32(-1)
    nbytes = capacity * ctypes.sizeof(Point)
    if nbytes < _MAP_FROM_BYTES:
        block = np.empty((capacity, 2), dtype=np.int32)  # uninitialised
        answer = export(_points_pointer(array), array.shape[0], _points_pointer(block),
                        ctypes.byref(count))
        written = block[: max(count.value, 0)].copy()
    else:
        try:
            region = mmap.mmap(-1, nbytes, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS | _MAP_NORESERVE)
        except (OSError, OverflowError, ValueError) as error:
            raise MemoryError(f"{name}: cannot reserve {nbytes} bytes for the outline: {error}") from None
        block = None
        try:
            block = (Point * capacity).from_buffer(region)
            answer = export(_points_pointer(array), array.shape[0], block, ctypes.byref(count))
            n = max(count.value, 0)
            written = np.frombuffer(region, dtype=np.int32, count=2 * n).reshape(n, 2).copy()
        finally:
            block = None  # the mapping cannot close while a view of it lives
            region.close()
    if answer != 1:
        raise FalvoretError(_refusal(name, array, margin, True))
    return written  # (0, 2) when the call completed and no region survived


def merged_runs(outline: npt.ArrayLike) -> Points:
    """The outline with every point dropped whose step in equals its step
    out, as OpenCV's CHAIN_APPROX_SIMPLE leaves a chain: the straight
    (horizontal, vertical, diagonal) runs merged, losslessly, since the
    points in between are implied. The first point is always kept."""
    array = np.asarray(outline, dtype=np.int32).reshape(-1, 2)
    if len(array) < 3:
        return array.copy()
    step = np.roll(array, -1, axis=0) - array  # from each point to the next
    keep = (step != np.roll(step, 1, axis=0)).any(axis=1)
    keep[0] = True
    return array[keep]


def get_contour_point_by_point(points: npt.ArrayLike, *, simplify: bool = False) -> Points:
    """Rebuilds the outline of the traced polygon `points`.

    The polygon is drawn filled and anti-aliased, median-filtered (3x3) and
    cut at 128; of the outer boundaries found, the one enclosing the most
    pixels comes back as an (M, 2) int32 array, one point per boundary pixel,
    consecutive points (and last with first) 8-neighbours, within the input's
    bounding box widened by POINT_BY_POINT_MARGIN pixels. An empty (0, 2)
    array when no region survives the filter (falvoret.hpp answers an empty
    vector then). Raises ValueError for no points, FalvoretError when the
    library refuses the trace, and MemoryError when the room for the longest
    possible outline (rebuild_bound) cannot even be reserved. With
    simplify=True the outline comes back through merged_runs.
    """
    outline = _rebuild(_lib.GetContourPointByPoint, POINT_BY_POINT_MARGIN, points,
                       "get_contour_point_by_point")
    return merged_runs(outline) if simplify else outline


def get_contour_with_line_aa(points: npt.ArrayLike, *, simplify: bool = False) -> Points:
    """Rebuilds an outline from the polygon's one-pixel anti-aliased outline.

    Only the outline is drawn (cut at 128, no median), so thin parts survive;
    of the pieces found the longest comes back, as in
    get_contour_point_by_point, within the box widened by LINE_AA_MARGIN
    pixels. An empty (0, 2) array when nothing is found; ValueError for no
    points; FalvoretError when refused. simplify: as for get_contour_point_by_point.
    """
    outline = _rebuild(_lib.GetContourWithLineAA, LINE_AA_MARGIN, points, "get_contour_with_line_aa")
    return merged_runs(outline) if simplify else outline


def get_contour_point_by_point_eliminate_self_cross(points: npt.ArrayLike, *,
                                                    simplify: bool = False) -> Points:
    """As get_contour_point_by_point, for traces that cross or touch themselves.

    Of the regions found the last one listed with a non-empty area comes
    back, whatever its size, within the box widened by
    ELIMINATE_SELF_CROSS_MARGIN pixels. An empty (0, 2) array when nothing is
    found; ValueError for no points; FalvoretError when refused. simplify:
    as for get_contour_point_by_point.
    """
    outline = _rebuild(_lib.GetContourPointByPointEliminateSelfCross, ELIMINATE_SELF_CROSS_MARGIN,
                       points, "get_contour_point_by_point_eliminate_self_cross")
    return merged_runs(outline) if simplify else outline


def get_rotation_trans_mat(center: Any, start_point: Any,
                           end_point: Any) -> npt.NDArray[np.float64]:
    """The 2x3 rotation-and-scale matrix about `center` carrying `start_point`
    onto `end_point`, as a (2, 3) float64 array (cv2.warpAffine and
    cv2.transform take it as it is).

    The angle is the turn between their directions from the centre, the scale
    the ratio of their distances from it. Raises ValueError when start_point
    equals center (no scale exists; the library answers 0).
    """
    c = as_point(center, "center")
    s = as_point(start_point, "start_point")
    e = as_point(end_point, "end_point")
    matrix = (ctypes.c_double * 6)()
    if _lib.GetRotationTransMat(c, s, e, matrix) != 1:
        raise ValueError("start_point equals center: no rotation and scale carries it")
    return np.array(matrix, dtype=np.float64).reshape(2, 3)


def _transform(call: Callable[[int, Any, Any], int], points: npt.ArrayLike, name: str) -> Points:
    array = as_points(points)
    if array.shape[0] == 0:
        return np.empty((0, 2), dtype=np.int32)
    out = np.empty_like(array)
    if call(array.shape[0], _points_pointer(array), _points_pointer(out)) != 1:
        raise FalvoretError(f"{name} failed (memory for a copy of {array.shape[0]} points "
                            "ran short)")
    return out


def rotate_points(center: Any, angle: float, points: npt.ArrayLike) -> Points:
    """`points` turned by `angle` degrees about `center` (positive turns
    counter-clockwise on screen), as an (N, 2) int32 array.

    Coordinates come back truncated toward zero; one that is not finite or
    lies outside int32 becomes -2147483648. No points give an empty array.
    An angle outside double's range (10**400) is a ValueError.
    """
    c = as_point(center, "center")
    a = as_real(angle, "angle")
    return _transform(lambda n, src, dst: _lib.RotatePoints(c, a, n, src, dst), points,
                      "rotate_points")


def rotate_and_scale_points(matrix: Any, points: npt.ArrayLike) -> Points:
    """`points` mapped through the 2x3 affine `matrix` (shape (2, 3) or its six
    values in row order), as an (N, 2) int32 array; as rotate_points. Entries
    are taken as doubles (2**64 too); one outside double's range is a
    ValueError."""
    m = as_matrix(matrix)
    m_pointer = m.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
    return _transform(lambda n, src, dst: _lib.RotateAndScalePoints(m_pointer, n, src, dst),
                      points, "rotate_and_scale_points")


def angle_between_two_line(vertex: Any, end1: Any, end2: Any) -> float:
    """Direction of end1 - vertex minus that of end2 - vertex, in degrees in
    [0, 360); directions grow clockwise on screen (y down). A zero-length ray
    has direction 0."""
    v = as_point(vertex, "vertex")
    a = as_point(end1, "end1")
    b = as_point(end2, "end2")
    angle = ctypes.c_double(0.0)
    if _lib.AngleBetweenTwoLine(v, a, b, ctypes.byref(angle)) != 1:
        raise FalvoretError("AngleBetweenTwoLine failed")
    return angle.value


_UNTOUCHED = 0xFF


def _decode_crossings(answer, record):
    """LineContourIntersection's answer as falvoret.hpp decodes it: a single
    crossing answers 0 with the record filled, so only a record still holding
    _UNTOUCHED is a failure."""
    if answer != 1 and record.hasStartCrossing == _UNTOUCHED:
        raise FalvoretError("LineContourIntersection failed")
    return Crossings(
        record.startCrossingIndex if record.hasStartCrossing else None,
        record.endCrossingIndex if record.hasEndCrossing else None,
    )


def line_contour_intersection(points, line_start, line_end, tolerance, extend_line=False):
    """Where the segment line_start-line_end meets the closed contour `points`.

    A contour point qualifies when it lies within `tolerance` pixels of the
    line and, unless `extend_line` is true, near the segment too. Returns
    Crossings(start, end): the index of the contour point nearest the start
    and of the one nearest the end, each None when there is no such
    crossing. A single crossing is an answer, not an error. Raises ValueError
    for no points, TypeError when `extend_line` is not True or False (a
    string such as "no" is not read as its truth), and FalvoretError when
    the library fails.
    """
    array = _nonempty(points, "line_contour_intersection")
    s = as_point(line_start, "line_start")
    e = as_point(line_end, "line_end")
    t = as_int32(tolerance, "tolerance")
    extend_line = as_bool(extend_line, "extend_line")
    record = LineContourResult()
    record.hasStartCrossing = _UNTOUCHED  # no answer carries it
    answer = _lib.LineContourIntersection(_points_pointer(array), array.shape[0], s, e, t,
                                          1 if extend_line else 0, ctypes.byref(record))
    return _decode_crossings(answer, record)
