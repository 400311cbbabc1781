"""falvoret: edit the closed outline of an image region, from Python.

A thin ctypes layer over libFalvoret's nine C exports (see falvoret.h for the
full contracts). Points are numpy arrays of shape (N, 2), x (column) then y
(row, growing down), int32 and C-contiguous; anything else that holds
integral values within int32 (lists of pairs, int64 or float arrays of whole
numbers) is converted, and other input is refused up front:

  * TypeError: not numbers (strings, objects), booleans, complex numbers;
  * ValueError: a shape other than (N, 2), NaN or infinity, fractions,
    values outside int32, no points where some are needed.

When the library answers 0 (it refused the call: for instance a bounding box
too large for int32 or for the memory of the machine) the function raises
FalvoretError, unless its docstring says otherwise. No output buffer is ever
sized by the caller: the rebuild functions reserve room for the longest
outline their canvas can yield and return only what was written.

Every call releases the GIL while the library works; calls from many threads
run at once and give the same answers as one after the other.

    >>> import falvoret
    >>> falvoret.contour_area([[0, 0], [9, 0], [9, 9], [0, 9]])
    100
"""
import collections
import ctypes
import mmap

import numpy as np

from . import _library
from ._library import LineContourResult, Point
from ._points import INT32_MAX, INT32_MIN, as_int32, as_matrix, as_point, as_points, as_real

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

__version__ = "1.0.1.6"

#: The file the package loaded.
library_path = _library.path

_lib = _library.lib

#: Margins of the three rebuild exports: every outline point lies within the
#: input's bounding box widened by this many pixels.
POINT_BY_POINT_MARGIN = 11
LINE_AA_MARGIN = 1
ELIMINATE_SELF_CROSS_MARGIN = 7


class FalvoretError(RuntimeError):
    """The library answered 0: it refused the call or failed inside it."""


Crossings = collections.namedtuple("Crossings", ["start", "end"])
Crossings.__doc__ = """Where a line meets a contour: contour indices (int) of the crossing
near the line's start and of the one near its end, None where there is none."""


def _points_pointer(array):
    return array.ctypes.data_as(ctypes.POINTER(Point))


def _nonempty(points, function):
    array = as_points(points)
    if array.shape[0] == 0:
        raise ValueError(f"{function} needs at least one point")
    return array


def contour_area(points):
    """Pixel count of the closed polygon `points`, drawn filled and 8-connected.

    A raster count, border included: a 10 x 10-pixel square gives 100, a
    single point 1. Raises ValueError for no points and FalvoretError when
    the library refuses the polygon's bounding box (too large).
    """
    array = _nonempty(points, "contour_area")
    area = ctypes.c_int32(0)
    if _lib.ContourArea(_points_pointer(array), array.shape[0], ctypes.byref(area)) != 1:
        raise FalvoretError("ContourArea refused the polygon (bounding box too large)")
    return area.value


def rebuild_bound(points, margin):
    """The most points a rebuild with `margin` can return for `points`.

    floor((12*W*H + 8*(W + H)) / 7) for the W x H canvas (bounding box widened
    by `margin` on every side); falvoret.hpp explains why no outline is
    longer. None when the canvas does not fit in int32, which the library
    refuses anyway.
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
    return (12 * width * height + 8 * (width + height)) // 7


# Up to this size the block comes from numpy's allocator (np.empty, not
# written until the library writes); larger ones straight from mmap, not
# counted against the machine's memory until written (MAP_NORESERVE; not
# every Python names it).
_MAP_FROM_BYTES = 64 << 20
_MAP_NORESERVE = getattr(mmap, "MAP_NORESERVE", 0x4000)


def _rebuild(export, margin, points, name):
    array = _nonempty(points, name)
    capacity = rebuild_bound(array, margin)
    if capacity is None:
        raise FalvoretError(f"{name} refused the trace (bounding box outside int32)")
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
        raise FalvoretError(f"{name}: the library refused the trace (its canvas is more than "
                            "this machine can give) or failed")
    if count.value < 0:
        return None
    return written


def get_contour_point_by_point(points):
    """Rebuilds the outline of the traced polygon `points`.

    The polygon is drawn filled and anti-aliased, median-filtered (3x3) and
    cut at 128; of the outer boundaries found, the one enclosing the most
    pixels comes back as an (M, 2) int32 array, one point per boundary pixel,
    consecutive points (and last with first) 8-neighbours, within the input's
    bounding box widened by 11 pixels. Returns None when no region survives
    the filter. Raises ValueError for no points, FalvoretError when the
    library refuses the bounding box, and MemoryError when the room for the
    longest possible outline (rebuild_bound) cannot even be reserved.
    """
    return _rebuild(_lib.GetContourPointByPoint, POINT_BY_POINT_MARGIN, points,
                    "get_contour_point_by_point")


def get_contour_with_line_aa(points):
    """Rebuilds an outline from the polygon's one-pixel anti-aliased outline.

    Only the outline is drawn (cut at 128, no median), so thin parts survive;
    of the pieces found the longest comes back, as in
    get_contour_point_by_point, within the box widened by 1 pixel. None when
    nothing is found; ValueError for no points; FalvoretError when refused.
    """
    return _rebuild(_lib.GetContourWithLineAA, LINE_AA_MARGIN, points, "get_contour_with_line_aa")


def get_contour_point_by_point_eliminate_self_cross(points):
    """As get_contour_point_by_point, for traces that cross or touch themselves.

    Of the regions found the last one listed with a non-empty area comes
    back, whatever its size, within the box widened by 7 pixels. None when
    nothing is found; ValueError for no points; FalvoretError when refused.
    """
    return _rebuild(_lib.GetContourPointByPointEliminateSelfCross, ELIMINATE_SELF_CROSS_MARGIN,
                    points, "get_contour_point_by_point_eliminate_self_cross")


def get_rotation_trans_mat(center, start_point, end_point):
    """The 2x3 rotation-and-scale matrix about `center` carrying `start_point`
    onto `end_point`, as a (2, 3) float64 array.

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


def _transform(call, points, name):
    array = as_points(points)
    if array.shape[0] == 0:
        return np.empty((0, 2), dtype=np.int32)
    out = np.empty_like(array)
    if call(array.shape[0], _points_pointer(array), _points_pointer(out)) != 1:
        raise FalvoretError(f"{name} failed")
    return out


def rotate_points(center, angle, points):
    """`points` turned by `angle` degrees about `center` (positive turns
    counter-clockwise on screen), as an (N, 2) int32 array.

    Coordinates come back truncated toward zero; one that is not finite or
    lies outside int32 becomes -2147483648. No points give an empty array.
    """
    c = as_point(center, "center")
    a = as_real(angle, "angle")
    return _transform(lambda n, src, dst: _lib.RotatePoints(c, a, n, src, dst), points,
                      "rotate_points")


def rotate_and_scale_points(matrix, points):
    """`points` mapped through the 2x3 affine `matrix` (shape (2, 3) or its six
    values in row order), as an (N, 2) int32 array; as rotate_points."""
    m = as_matrix(matrix)
    m_pointer = m.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
    return _transform(lambda n, src, dst: _lib.RotateAndScalePoints(m_pointer, n, src, dst),
                      points, "rotate_and_scale_points")


def angle_between_two_line(vertex, end1, end2):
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
    for no points and FalvoretError when the library fails.
    """
    array = _nonempty(points, "line_contour_intersection")
    s = as_point(line_start, "line_start")
    e = as_point(line_end, "line_end")
    t = as_int32(tolerance, "tolerance")
    record = LineContourResult()
    record.hasStartCrossing = _UNTOUCHED  # no answer carries it
    answer = _lib.LineContourIntersection(_points_pointer(array), array.shape[0], s, e, t,
                                          1 if extend_line else 0, ctypes.byref(record))
    return _decode_crossings(answer, record)
