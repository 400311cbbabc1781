"""Finds libFalvoret and declares its nine C exports for ctypes.

Where the library is looked for, in order:
  1. the file named by the environment variable FALVORET_LIBRARY (nothing
     else is tried when it is set);
  2. the copy built into the package (a wheel from `pip install`, see
     setup.py);
  3. the install tree this package was installed with (`cmake --install`);
  4. the build trees of the source checkout this package lies in
     (<checkout>/build*/src/);
  5. the system loader's search path (LD_LIBRARY_PATH, ldconfig).

ctypes releases the GIL for the duration of every call, so calls from many
Python threads run in parallel.
"""
from __future__ import annotations

import ctypes
import os
from pathlib import Path
from typing import Iterator, Union

SONAME = "libFalvoret.so.1"


class Point(ctypes.Structure):
    """The C record Point: int32 x (column), int32 y (row, growing down)."""

    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int32)]


class LineContourResult(ctypes.Structure):
    """The 12-byte answer record of LineContourIntersection."""

    _fields_ = [
        ("hasStartCrossing", ctypes.c_uint8),
        ("hasEndCrossing", ctypes.c_uint8),
        ("startCrossingIndex", ctypes.c_int32),
        ("endCrossingIndex", ctypes.c_int32),
    ]


assert ctypes.sizeof(Point) == 8 and Point.y.offset == 4
assert ctypes.sizeof(LineContourResult) == 12
assert LineContourResult.startCrossingIndex.offset == 4
assert LineContourResult.endCrossingIndex.offset == 8

_PointPtr = ctypes.POINTER(Point)
_Int32Ptr = ctypes.POINTER(ctypes.c_int32)
_DoublePtr = ctypes.POINTER(ctypes.c_double)
_FvBool = ctypes.c_uint8

_SIGNATURES = {
    "GetRotationTransMat": (Point, Point, Point, _DoublePtr),
    "RotatePoints": (Point, ctypes.c_double, ctypes.c_int32, _PointPtr, _PointPtr),
    "RotateAndScalePoints": (_DoublePtr, ctypes.c_int32, _PointPtr, _PointPtr),
    "AngleBetweenTwoLine": (Point, Point, Point, _DoublePtr),
    "ContourArea": (_PointPtr, ctypes.c_int32, _Int32Ptr),
    "GetContourPointByPoint": (_PointPtr, ctypes.c_int32, _PointPtr, _Int32Ptr),
    "GetContourWithLineAA": (_PointPtr, ctypes.c_int32, _PointPtr, _Int32Ptr),
    "GetContourPointByPointEliminateSelfCross": (_PointPtr, ctypes.c_int32, _PointPtr, _Int32Ptr),
    "LineContourIntersection": (
        _PointPtr,
        ctypes.c_int32,
        Point,
        Point,
        ctypes.c_int32,
        _FvBool,
        ctypes.POINTER(LineContourResult),
    ),
}


def _candidates() -> Iterator[Union[Path, str]]:
    here = Path(__file__).resolve().parent
    yield here / SONAME
    try:
        from . import _location  # written by `cmake --install`
    except ImportError:
        pass
    else:
        yield here / _location.LIBRARY_DIR / SONAME
    checkout = here.parent.parent
    for build in sorted(checkout.glob("build*")):
        yield build / "src" / SONAME
    yield SONAME


def _load() -> ctypes.CDLL:
    explicit = os.environ.get("FALVORET_LIBRARY")
    if explicit:
        try:
            return ctypes.CDLL(explicit)
        except OSError as error:
            raise ImportError(f"FALVORET_LIBRARY={explicit!r} cannot be loaded: {error}") from None
    tried = []
    for candidate in _candidates():
        if isinstance(candidate, Path) and not candidate.is_file():
            tried.append(str(candidate))
            continue
        try:
            return ctypes.CDLL(str(candidate))
        except OSError as error:
            tried.append(f"{candidate} ({error})")
    raise ImportError(
        "libFalvoret not found; set FALVORET_LIBRARY to its path. Tried: " + "; ".join(tried)
    )


def _declare(library: ctypes.CDLL) -> ctypes.CDLL:
    for name, argtypes in _SIGNATURES.items():
        function = getattr(library, name)
        function.argtypes = argtypes
        function.restype = _FvBool
    return library


lib = _declare(_load())
path: str = lib._name
