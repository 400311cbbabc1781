"""Every kind of bad input gives its documented exception; good input of any
integral kind is converted and gives the int32 answer."""
import math

import numpy as np
import pytest

import falvoret
from falvoret._points import as_points
from conftest import square

BAD_POINTS = [
    ("a string", "0,0 9,9", TypeError),
    ("strings", [["0", "0"], ["9", "9"]], TypeError),
    ("booleans", [[True, False], [False, True]], TypeError),
    ("complex", np.array([[1 + 2j, 0], [3, 4]]), TypeError),
    ("None inside", [[None, 1], [2, 3]], TypeError),
    ("objects", [[object(), 1]], TypeError),
    ("float objects", np.array([[1.0, 2]], dtype=object), TypeError),
    ("three columns", [[0, 0, 0], [1, 1, 1]], ValueError),
    ("one point flat", [3, 4], ValueError),
    ("three dimensions", [[[0, 0]], [[1, 1]]], ValueError),
    ("ragged", [[0, 0], [1]], ValueError),
    ("NaN", [[math.nan, 0], [1, 1]], ValueError),
    ("infinity", np.array([[np.inf, 0], [1, 1]]), ValueError),
    ("fraction", [[0.5, 0], [1, 1]], ValueError),
    ("above int32", [[2**31, 0], [1, 1]], ValueError),
    ("below int32", [[-(2**31) - 1, 0], [1, 1]], ValueError),
    ("uint64 above int32", np.array([[2**40, 0]], dtype=np.uint64), ValueError),
    ("huge Python int", [[2**70, 0], [1, 1]], ValueError),
    ("float above int32", [[3e9, 0.0]], ValueError),
    ("no points", [], ValueError),
    ("no points, (0, 2)", np.empty((0, 2), dtype=np.int32), ValueError),
]

POINT_FUNCTIONS = [
    falvoret.contour_area,
    falvoret.get_contour_point_by_point,
    falvoret.get_contour_with_line_aa,
    falvoret.get_contour_point_by_point_eliminate_self_cross,
    lambda p: falvoret.line_contour_intersection(p, (0, 0), (5, 5), 1),
]


@pytest.mark.parametrize("label,value,error", BAD_POINTS, ids=[b[0] for b in BAD_POINTS])
@pytest.mark.parametrize("function", POINT_FUNCTIONS)
def test_bad_points(function, label, value, error):
    with pytest.raises(error):
        function(value)


@pytest.mark.parametrize("label,value,error",
                         [b for b in BAD_POINTS if not b[0].startswith("no points")],
                         ids=[b[0] for b in BAD_POINTS if not b[0].startswith("no points")])
def test_bad_points_in_transforms(label, value, error):
    with pytest.raises(error):
        falvoret.rotate_points((0, 0), 10.0, value)
    with pytest.raises(error):
        falvoret.rotate_and_scale_points([1, 0, 0, 0, 1, 0], value)


BAD_ARGUMENTS = [
    ("center a string", lambda: falvoret.rotate_points("ab", 10.0, [[0, 0]]), TypeError),
    ("center three values", lambda: falvoret.rotate_points((1, 2, 3), 10.0, [[0, 0]]), ValueError),
    ("center fraction", lambda: falvoret.get_rotation_trans_mat((1.5, 2), (3, 4), (5, 6)), ValueError),
    ("center NaN", lambda: falvoret.angle_between_two_line((math.nan, 0), (1, 0), (0, 1)), ValueError),
    ("vertex above int32", lambda: falvoret.angle_between_two_line((2**31, 0), (1, 0), (0, 1)),
     ValueError),
    ("angle a string", lambda: falvoret.rotate_points((0, 0), "90", [[0, 0]]), TypeError),
    ("angle None", lambda: falvoret.rotate_points((0, 0), None, [[0, 0]]), TypeError),
    ("angle complex", lambda: falvoret.rotate_points((0, 0), 1j, [[0, 0]]), TypeError),
    ("matrix 3x3", lambda: falvoret.rotate_and_scale_points(np.eye(3), [[0, 0]]), ValueError),
    ("matrix five values", lambda: falvoret.rotate_and_scale_points([1, 0, 0, 0, 1], [[0, 0]]),
     ValueError),
    ("matrix strings", lambda: falvoret.rotate_and_scale_points(["1"] * 6, [[0, 0]]), TypeError),
    ("matrix objects", lambda: falvoret.rotate_and_scale_points([None] * 6, [[0, 0]]), TypeError),
    ("tolerance fraction", lambda: falvoret.line_contour_intersection(square(0, 0, 5), (0, 0),
                                                                      (5, 5), 1.5), TypeError),
    ("tolerance bool", lambda: falvoret.line_contour_intersection(square(0, 0, 5), (0, 0),
                                                                  (5, 5), True), TypeError),
    ("tolerance above int32", lambda: falvoret.line_contour_intersection(square(0, 0, 5), (0, 0),
                                                                         (5, 5), 2**31), ValueError),
    ("margin negative", lambda: falvoret.rebuild_bound(square(0, 0, 5), -1), ValueError),
]


@pytest.mark.parametrize("label,call,error", BAD_ARGUMENTS, ids=[b[0] for b in BAD_ARGUMENTS])
def test_bad_arguments(label, call, error):
    with pytest.raises(error):
        call()


GOOD_FORMS = {
    "int32 C order": lambda s: s,
    "list of tuples": lambda s: [tuple(p) for p in s.tolist()],
    "int64": lambda s: s.astype(np.int64),
    "int16": lambda s: s.astype(np.int16),
    "uint16": lambda s: s.astype(np.uint16),
    "whole floats": lambda s: s.astype(np.float64),
    "float32": lambda s: s.astype(np.float32),
    "Fortran order": lambda s: np.asfortranarray(s),
    "strided view": lambda s: np.repeat(s, 2, axis=0)[::2],
    "Python ints as objects": lambda s: np.array(s.tolist(), dtype=object),
}


@pytest.mark.parametrize("form", list(GOOD_FORMS))
def test_good_forms_give_the_int32_answer(form):
    trace = square(3, 4, 12)
    converted = GOOD_FORMS[form](trace)
    np.testing.assert_array_equal(as_points(converted), trace)
    assert as_points(converted).flags.c_contiguous
    assert falvoret.contour_area(converted) == falvoret.contour_area(trace) == 144


def test_int32_input_is_not_copied():
    trace = square(0, 0, 5)
    assert as_points(trace) is trace


def test_refusals_raise_falvoret_error():
    # Coordinates whose box does not fit in int32, and a box far larger than
    # the machine's memory: the library answers 0, the package raises. The
    # rebuilds draw no canvas of a huge box: they answer it.
    spread = np.array([[-(2**31), 0], [2**31 - 1, 0], [0, 5]], dtype=np.int32)
    huge = square(0, 0, 200_000)
    rebuilds = (falvoret.get_contour_point_by_point, falvoret.get_contour_with_line_aa,
                falvoret.get_contour_point_by_point_eliminate_self_cross)
    for trace in (spread, huge):
        with pytest.raises(falvoret.FalvoretError):
            falvoret.contour_area(trace)
    for rebuild in rebuilds:
        with pytest.raises((falvoret.FalvoretError, MemoryError)):
            rebuild(spread)
        outline = rebuild(huge)
        assert outline is not None and len(outline) > 4 * 199_980
    assert falvoret.rebuild_bound(spread, 1) is None


def test_start_equal_to_center_is_a_value_error():
    with pytest.raises(ValueError):
        falvoret.get_rotation_trans_mat((4, 4), (4, 4), (9, 9))


def test_empty_transforms_give_empty_arrays():
    for out in (falvoret.rotate_points((0, 0), 45.0, []),
                falvoret.rotate_and_scale_points(np.eye(2, 3), np.empty((0, 2)))):
        assert out.shape == (0, 2) and out.dtype == np.int32
