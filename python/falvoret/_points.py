"""Checks and converts what callers pass into what the C exports read."""
import numbers

import numpy as np

from ._library import Point

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1


def _as_integer_array(value, name):
    """An int64 ndarray of the integer values in `value`, or the error."""
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{name} must hold integer coordinates, not {type(value).__name__}")
    try:
        array = np.asarray(value)
    except (ValueError, TypeError) as error:
        raise ValueError(f"{name} is not a rectangular array of numbers: {error}") from None
    kind = array.dtype.kind
    if kind == "b":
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


def as_points(value, name="points"):
    """`value` as an (N, 2) C-contiguous int32 array; no copy when it already is one.

    Accepts any array-like of integral numbers with shape (N, 2), or an empty
    sequence. Raises TypeError for non-numeric, boolean or complex data and
    ValueError for another shape, NaN or infinity, fractions, or values
    outside int32.
    """
    if isinstance(value, np.ndarray) and value.dtype == np.int32 and value.ndim == 2:
        array = value  # the common case: nothing to check but the shape
    else:
        array = _as_integer_array(value, name)
    if array.ndim == 1 and array.size == 0:
        array = array.reshape(0, 2)
    if array.ndim != 2 or array.shape[1] != 2:
        raise ValueError(f"{name} must have shape (N, 2), got {array.shape}")
    if array.shape[0] > INT32_MAX:
        raise ValueError(f"{name} holds more than 2**31 - 1 points")
    return np.ascontiguousarray(array, dtype=np.int32)


def as_point(value, name):
    """`value` (two integral numbers) as a ctypes Point."""
    array = _as_integer_array(value, name)
    if array.shape != (2,):
        raise ValueError(f"{name} must be one point (x, y), got shape {array.shape}")
    return Point(int(array[0]), int(array[1]))


def as_int32(value, name):
    """`value`, an integer (not a bool) within int32."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    if not INT32_MIN <= int(value) <= INT32_MAX:
        raise ValueError(f"{name} must lie within int32, got {value}")
    return int(value)


def as_real(value, name):
    """`value`, a real number, as a float."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    return float(value)


def as_matrix(value):
    """A 2x3 affine matrix (or its six values in row order) as six float64."""
    if isinstance(value, (str, bytes)):
        raise TypeError("matrix must hold numbers")
    try:
        array = np.asarray(value)
    except (ValueError, TypeError) as error:
        raise ValueError(f"matrix is not a rectangular array of numbers: {error}") from None
    if array.dtype.kind not in "iuf":
        raise TypeError(f"matrix must hold real numbers, not dtype {array.dtype}")
    if array.shape not in ((2, 3), (6,)):
        raise ValueError(f"matrix must have shape (2, 3) or (6,), got {array.shape}")
    return np.ascontiguousarray(array, dtype=np.float64).reshape(6)
