"""Checks and converts what callers pass into what the C exports read."""
from __future__ import annotations

import numbers
from typing import Any

import numpy as np
import numpy.typing as npt

from ._library import Point

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1


def _unmasked(value: Any, name: str) -> Any:
    """The data of a masked array that masks nothing; a masked value is refused
    rather than read as whatever lies beneath it."""
    if isinstance(value, np.ma.MaskedArray):
        if np.ma.getmaskarray(value).any():
            raise ValueError(f"{name} holds masked values")
        return np.ma.getdata(value)
    return value


def _holds_bool(value: Any, array: np.ndarray) -> bool:
    """Whether nested sequences `value`, read by numpy as `array`, hold a
    bool (Python's or numpy's): numpy reads [True, 5] as the integers
    [1, 5], so a bool among numbers is found only in `value` itself. Only
    a 0 or a 1 can be one, so only those places are looked at."""
    for index in np.argwhere((array == 0) | (array == 1)):
        item = value
        for i in index:
            if not isinstance(item, (list, tuple, np.ndarray)):
                break  # another kind of sequence: numpy read it as it is
            item = item[i]
        if isinstance(item, (bool, np.bool_)):
            return True
    return False


def _as_integer_array(value: Any, name: str) -> np.ndarray:
    """An int64 ndarray of the integer values in `value`, or the error."""
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{name} must hold integer coordinates, not {type(value).__name__}")
    value = _unmasked(value, name)
    try:
        array = np.asarray(value)
    except (ValueError, TypeError) as error:
        raise ValueError(f"{name} is not a rectangular array of numbers: {error}") from None
    kind = array.dtype.kind
    if kind == "b" or (kind in "iuf" and isinstance(value, (list, tuple)) and _holds_bool(value, array)):
        raise TypeError(f"{name} must hold integer coordinates, not booleans")
    if kind in "iu":
        if array.size and (array.min() < INT32_MIN or array.max() > INT32_MAX):
            raise ValueError(f"{name} holds values outside int32")
        return array
    if kind == "f":
        if not np.isfinite(array).all():
            raise ValueError(f"{name} holds NaN or infinite values")
        if array.size and (array.min() < INT32_MIN or array.max() > INT32_MAX):
            raise ValueError(f"{name} holds values outside int32")
        if not (array == np.trunc(array)).all():
            raise ValueError(f"{name} holds non-integral values (pixel coordinates are integers)")
        return array
    if kind == "O":
        flat = array.ravel()
        for item in flat:
            if isinstance(item, bool) or not isinstance(item, numbers.Integral):
                raise TypeError(f"{name} must hold integer coordinates, not {type(item).__name__}")
            if not INT32_MIN <= int(item) <= INT32_MAX:
                raise ValueError(f"{name} holds values outside int32")
        return np.array([int(item) for item in flat], dtype=np.int64).reshape(array.shape)
    raise TypeError(f"{name} must hold integer coordinates, not dtype {array.dtype}")


def _is_contour_shape(shape: tuple) -> bool:
    """(N, 2), or (N, 1, 2) as cv2.findContours gives each contour."""
    return (len(shape) == 2 and shape[1] == 2) or (len(shape) == 3 and shape[1:] == (1, 2))


def as_points(value: npt.ArrayLike, name: str = "points") -> npt.NDArray[np.int32]:
    """`value` as an (N, 2) C-contiguous int32 array; no copy when it already
    is one, or an (N, 1, 2) contiguous int32 array as OpenCV gives.

    Accepts any array-like of integral numbers with shape (N, 2) or (N, 1, 2),
    or an empty sequence. Raises TypeError for non-numeric, boolean or complex
    data and ValueError for another shape, NaN or infinity, fractions, values
    outside int32, or masked values.
    """
    if (isinstance(value, np.ndarray) and not isinstance(value, np.ma.MaskedArray)
            and value.dtype == np.int32 and _is_contour_shape(value.shape)):
        array = value  # the common case: nothing to check but the shape
    else:
        array = _as_integer_array(value, name)
    if array.ndim == 1 and array.size == 0:
        array = array.reshape(0, 2)
    if not _is_contour_shape(array.shape):
        raise ValueError(f"{name} must have shape (N, 2) or (N, 1, 2), got {array.shape}")
    if array.shape[0] > INT32_MAX:
        raise ValueError(f"{name} holds more than 2**31 - 1 points")
    if array.ndim == 3:
        array = array.reshape(-1, 2)
    return np.ascontiguousarray(array, dtype=np.int32)


def as_point(value: Any, name: str) -> Point:
    """`value` (two integral numbers) as a ctypes Point."""
    array = _as_integer_array(value, name)
    if array.shape != (2,):
        raise ValueError(f"{name} must be one point (x, y), got shape {array.shape}")
    return Point(int(array[0]), int(array[1]))


def as_int32(value: Any, name: str) -> int:
    """`value`, an integer (not a bool) within int32."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    if not INT32_MIN <= int(value) <= INT32_MAX:
        raise ValueError(f"{name} must lie within int32, got {value}")
    return int(value)


def as_bool(value: Any, name: str) -> bool:
    """`value`, True or False (Python's or numpy's); anything else, even 0 or
    "no", is refused rather than read by its truth."""
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    raise TypeError(f"{name} must be True or False, not {type(value).__name__}")


def as_real(value: Any, name: str) -> float:
    """`value`, a real number, as a float (double). An integer too large for
    double's range is a ValueError, as a value outside int32 is for points."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    try:
        return float(value)
    except OverflowError:
        raise ValueError(f"{name} lies outside double's range") from None


def as_matrix(value: Any) -> npt.NDArray[np.float64]:
    """A 2x3 affine matrix (or its six values in row order) as six float64.

    Entries are real numbers taken as doubles: a Python int beyond int64
    (2**64, say) is rounded to the nearest double like any other, and one
    beyond double's range is a ValueError, as for rotate_points' angle.
    """
    if isinstance(value, (str, bytes)):
        raise TypeError("matrix must hold numbers")
    value = _unmasked(value, "matrix")
    try:
        array = np.asarray(value)
    except (ValueError, TypeError) as error:
        raise ValueError(f"matrix is not a rectangular array of numbers: {error}") from None
    if array.dtype.kind == "O":
        entries = [as_real(item, "matrix entry") for item in array.ravel()]
        array = np.array(entries, dtype=np.float64).reshape(array.shape)
    if array.dtype.kind not in "iuf":
        raise TypeError(f"matrix must hold real numbers, not dtype {array.dtype}")
    if array.shape not in ((2, 3), (6,)):
        raise ValueError(f"matrix must have shape (2, 3) or (6,), got {array.shape}")
    return np.ascontiguousarray(array, dtype=np.float64).reshape(6)
