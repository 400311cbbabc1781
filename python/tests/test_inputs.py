"""Every kind of bad input gives its documented exception; good input of any
integral kind is converted and gives the int32 answer; a refusal by the
library names the cause the input shows, by falvoret.hpp's rule, which the
package's copy is held to: a bounding box that overflows int32, a trace (and
its canvas) too large for memory, an area above int32, or both causes
together when the input cannot tell."""
import math
import os
import re
import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np
import pytest

import falvoret
from falvoret._points import as_points
from conftest import square

BAD_POINTS = [
    ("a string", "0,0 9,9", TypeError),
    ("strings", [["0", "0"], ["9", "9"]], TypeError),
    ("booleans", [[True, False], [False, True]], TypeError),
    ("a bool among integers", [[0, 0], [True, 0], [9, 9], [0, 9]], TypeError),
    ("a numpy bool among integers", [[0, 0], [np.bool_(True), 0], [9, 9]], TypeError),
    ("a bool among floats", [(0.0, 0.0), (False, 1.0), (9.0, 9.0)], TypeError),
    ("a boolean row among integer rows", [np.array([1, 0]), np.array([True, False])], TypeError),
    ("complex", np.array([[1 + 2j, 0], [3, 4]]), TypeError),
    ("None inside", [[None, 1], [2, 3]], TypeError),
    ("objects", [[object(), 1]], TypeError),
    ("float objects", np.array([[1.0, 2]], dtype=object), TypeError),
    ("three columns", [[0, 0, 0], [1, 1, 1]], ValueError),
    ("one point flat", [3, 4], ValueError),
    ("three dimensions", [[[0, 0], [1, 1]]], ValueError),
    ("(N, 2, 1)", np.zeros((3, 2, 1), dtype=np.int32), ValueError),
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
    ("center holding a bool", lambda: falvoret.rotate_points((True, 0), 10.0, [[0, 0]]), TypeError),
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
    ("angle beyond double", lambda: falvoret.rotate_points((0, 0), 10**400, [[0, 0]]), ValueError),
    ("matrix entry beyond double",
     lambda: falvoret.rotate_and_scale_points([1, 0, 10**400, 0, 1, 0], [[0, 0]]), ValueError),
    ("matrix entry a bool among ints",
     lambda: falvoret.rotate_and_scale_points([1, 0, 2**64, 0, True, 0], [[0, 0]]), TypeError),
    ("matrix masked", lambda: falvoret.rotate_and_scale_points(
        np.ma.masked_array(np.eye(2, 3), mask=[[0, 0, 1], [0, 0, 0]]), [[0, 0]]), ValueError),
    ("points masked", lambda: falvoret.contour_area(
        np.ma.masked_array(square(0, 0, 5), mask=[[0, 0], [0, 1], [0, 0], [0, 0]])), ValueError),
    ("center masked", lambda: falvoret.angle_between_two_line(
        np.ma.masked_array([0, 0], mask=[1, 0]), (1, 0), (0, 1)), ValueError),
    *[(f"extend_line {flag!r}", lambda flag=flag: falvoret.line_contour_intersection(
        square(0, 0, 5), (0, 0), (5, 5), 1, flag), TypeError)
      for flag in ("no", "", 1, 0, None, 1.0, [True])],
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
    "OpenCV's (N, 1, 2)": lambda s: s.reshape(-1, 1, 2),
    "OpenCV's (N, 1, 2) as float32": lambda s: s.reshape(-1, 1, 2).astype(np.float32),
    "masked array, nothing masked": lambda s: np.ma.masked_array(s, mask=False),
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


def test_extend_line_takes_python_and_numpy_bools():
    trace = np.array([(x, 0) for x in range(21)] + [(20, y) for y in range(1, 21)]
                     + [(x, 20) for x in range(19, -1, -1)] + [(0, y) for y in range(19, 0, -1)],
                     dtype=np.int32)  # every pixel of a 21 x 21 square's border
    for flag in (True, False):
        expected = falvoret.line_contour_intersection(trace, (10, 10), (12, 10), 1, flag)
        assert falvoret.line_contour_intersection(trace, (10, 10), (12, 10), 1,
                                                  np.bool_(flag)) == expected
    assert (falvoret.line_contour_intersection(trace, (10, 10), (12, 10), 1, True)
            != falvoret.line_contour_intersection(trace, (10, 10), (12, 10), 1, False))


def test_matrix_entries_are_doubles_whatever_their_python_type():
    # 2**64 lies beyond every integer dtype but well within double's range:
    # it is the double 2**64, as np.float64(2**64) is, not a refusal.
    points = np.array([[0, 0], [1, 0], [0, 1]], dtype=np.int32)
    for entries in ([1, 0, 2**64, 0, 1, 0], [1, 0, 2.0**64, 0, 1, 0],
                    np.array([1, 0, 2**64, 0, 1, 0], dtype=object)):
        np.testing.assert_array_equal(
            falvoret.rotate_and_scale_points(entries, points),
            falvoret.rotate_and_scale_points(np.array([1, 0, 2.0**64, 0, 1, 0]), points))
    assert falvoret.rotate_points((0, 0), 2**64, points).shape == (3, 2)


def test_opencv_contour_shape_gives_the_same_answers():
    trace = square(3, 4, 12)
    contour = trace.reshape(-1, 1, 2)  # as cv2.findContours gives it
    assert falvoret.contour_area(contour) == falvoret.contour_area(trace)
    for rebuild in (falvoret.get_contour_point_by_point, falvoret.get_contour_with_line_aa,
                    falvoret.get_contour_point_by_point_eliminate_self_cross):
        outline = rebuild(contour)
        np.testing.assert_array_equal(outline, rebuild(trace))
        # What comes back is (M, 2) int32 C-contiguous, and findContours'
        # own shape is a view of it.
        assert outline.dtype == np.int32 and outline.ndim == 2 and outline.flags.c_contiguous
        assert np.shares_memory(outline.reshape(-1, 1, 2), outline)
    np.testing.assert_array_equal(falvoret.rotate_points((5, 5), 30.0, contour),
                                  falvoret.rotate_points((5, 5), 30.0, trace))
    assert (falvoret.line_contour_intersection(contour, (0, 8), (20, 8), 1)
            == falvoret.line_contour_intersection(trace, (0, 8), (20, 8), 1))


def test_no_outline_is_an_empty_array():
    # A lone pixel does not survive the median: the call completes with no
    # region, which is an empty (0, 2) array (falvoret.hpp: an empty vector).
    for rebuild in (falvoret.get_contour_point_by_point,
                    falvoret.get_contour_point_by_point_eliminate_self_cross):
        outline = rebuild([[5, 5]])
        assert outline.shape == (0, 2) and outline.dtype == np.int32


# Refusals by the library and the causes their messages name.
REBUILD_FUNCTIONS = [falvoret.get_contour_point_by_point, falvoret.get_contour_with_line_aa,
            falvoret.get_contour_point_by_point_eliminate_self_cross]

SPREAD = np.array([[-(2**31), 0], [2**31 - 1, 0], [0, 5]], dtype=np.int32)
# Inside int32 only before the rebuild margins widen it.
EDGE = np.array([[2**31 - 5, 0], [2**31 - 1, 9]], dtype=np.int32)
HUGE = square(0, 0, 200_000)

# (trace, what contour_area's message says, what each rebuild's says)
CASES = {
    "box overflows int32": (SPREAD, ["overflows int32"], ["overflows int32"]),
    "widened box overflows int32": (EDGE, None, ["overflows int32", "widened by"]),
    # The area is counted without a canvas, so only the area can be at
    # fault; the rebuilds draw no canvas of such a box and answer it.
    "huge box": (HUGE, ["the area is above 2147483647 pixels"], None),
}


@pytest.mark.parametrize("case", list(CASES))
def test_messages_name_the_cause(case):
    trace, area_words, rebuild_words = CASES[case]
    if area_words is None:
        assert falvoret.contour_area(trace) > 0
    else:
        with pytest.raises(falvoret.FalvoretError) as refused:
            falvoret.contour_area(trace)
        for words in area_words:
            assert words in str(refused.value)
        if len(area_words) == 1:
            assert " or " not in str(refused.value)
    for rebuild in REBUILD_FUNCTIONS:
        if rebuild_words is None:
            assert len(rebuild(trace)) > 0, rebuild.__name__
            continue
        try:
            rebuild(trace)
        except MemoryError:
            continue  # the room for the bound itself could not be reserved
        except falvoret.FalvoretError as refused:
            for words in rebuild_words:
                assert words in str(refused), (rebuild.__name__, str(refused))
            assert "area" not in str(refused).split(" ", 1)[1]
        else:
            pytest.fail(f"{rebuild.__name__} answered")


@pytest.mark.skipif("LD_PRELOAD" in os.environ, reason="a sanitizer cannot run under an "
                    "address-space limit")
def test_input_too_large_for_memory_is_named_as_such():
    # Millions of copies of one point: a 1 x 1 box, so neither the box nor
    # the area can be the cause; under an address-space limit that leaves
    # room for the array but not for the library's copies of it, the
    # refusal must blame the input's own size.
    script = textwrap.dedent("""
        import resource
        import numpy as np
        import falvoret
        points = np.full((20_000_000, 2), 7, dtype=np.int32)
        with open("/proc/self/status") as status:
            size = next(int(l.split()[1]) * 1024 for l in status if l.startswith("VmSize"))
        resource.setrlimit(resource.RLIMIT_AS, (size + (100 << 20), resource.RLIM_INFINITY))
        try:
            falvoret.contour_area(points)
        except falvoret.FalvoretError as error:
            print(error)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          check=True, env=os.environ.copy())
    message = done.stdout.strip()
    assert "the trace (20000000 points) is too large for the memory available" in message, message
    cause = message.split(" ", 1)[1]
    assert "box" not in cause and "area" not in cause, message


HPP = Path(__file__).resolve().parents[2] / "include" / "falvoret.hpp"


def test_refusal_constants_are_the_headers():
    text = HPP.read_text()
    assert re.search(r'kShortRefusal\[\] = "([^"]+)";', text).group(1) == falvoret._SHORT_REFUSAL
    named = re.search(r"kCanvasBytesNamed = uint64_t\{(\d+)\} << (\d+);", text).groups()
    assert int(named[0]) << int(named[1]) == falvoret._CANVAS_BYTES_NAMED
    points = re.search(r"kAreaPointsNamed = std::size_t\{(\d+)\} << (\d+);", text).groups()
    assert int(points[0]) << int(points[1]) == falvoret._AREA_POINTS_NAMED


def _points_in_box(count, width, height, x0=0, y0=0):
    """`count` points (all but the last at the corner) spanning a width x height box."""
    points = np.full((count, 2), (x0, y0), dtype=np.int32)
    points[-1] = (x0 + width - 1, y0 + height - 1)
    return points


def _zigzag(teeth, width, height):
    return np.array([[k * (width - 1) // teeth, (height - 1) * (k % 2)] for k in range(teeth + 1)],
                    dtype=np.int32)


# (label, rebuild (else contour_area), margin, points): every branch of the
# rule and each side of its two sizes.
CAUSES = [
    ("box wider than int32", True, 11, SPREAD),
    ("box taller than int32, area", False, 0, np.array([[0, -2], [5, 2**31 - 1]], dtype=np.int32)),
    ("widened corner outside int32", True, 11, EDGE),
    ("corner outside int32 only for the margin", True, 1, np.array([[-(2**31), 0], [7, 7]], dtype=np.int32)),
    ("rebuild, small canvas", True, 11, _points_in_box(1000, 20, 30, -5, 9)),
    ("rebuild, canvas just under the size named", True, 0, _points_in_box(4, 8192, 8191)),
    ("rebuild, canvas of the size named", True, 0, _points_in_box(4, 8192, 8192)),
    ("rebuild, zigzag sweeping its box", True, 11, _zigzag(940, 30048, 30000)),
    ("rebuild, zigzag of 6000 teeth", True, 11, _zigzag(6000, 400000, 395935)),
    ("area within int32", False, 0, square(0, 0, 40000)),
    ("area above int32", False, 0, square(0, 0, 50000)),
    ("area above int32, many points", False, 0, _points_in_box(1 << 23, 50000, 50000)),
    ("area above int32, just too few points to name", False, 0, _points_in_box((1 << 23) - 1, 50000, 50000)),
]


@pytest.fixture(scope="module")
def header_rule():
    """falvoret.hpp's RefusalCause, run by the test program built from it."""
    program = os.environ.get("FALVORET_REFUSAL_CAUSE")
    if not program:
        pytest.skip("FALVORET_REFUSAL_CAUSE is not set")

    # A sanitized program carries its own runtime: not the one preloaded
    # into Python.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}

    def cause(points, margin, rebuild):
        header = f"rebuild {margin}\n" if rebuild else "area\n"
        data = header.encode() + np.ascontiguousarray(points, dtype=np.int32).tobytes()
        done = subprocess.run([program], input=data, capture_output=True, check=True, env=env)
        return done.stdout.decode().rstrip("\n")
    return cause


@pytest.mark.parametrize("case", CAUSES, ids=[c[0] for c in CAUSES])
def test_refusal_cause_is_the_headers_rule(header_rule, case):
    label, rebuild, margin, points = case
    assert falvoret._refusal_cause(points, margin, rebuild) == header_rule(points, margin, rebuild)


def test_refusal_messages_name_the_function_and_the_cause():
    message = falvoret._refusal("get_contour_with_line_aa", _zigzag(6000, 400000, 395935), 1, True)
    assert message == ("get_contour_with_line_aa refused: the trace (6001 points, its sides 2376003999 pixels "
                       "long) and its canvas (400002 x 395937 pixels, its box widened by its margin 1) are "
                       "too large for the memory available")
