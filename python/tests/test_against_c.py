"""The package gives what the C exports give, case by case."""
import numpy as np
import pytest

import falvoret
from conftest import ADVERSARIAL, points_text, square, star

TRACES = {
    "square": square(0, 0, 10),
    "moved_square": square(-40, 25, 10),
    "single_point": np.array([[5, 5]], dtype=np.int32),
    "segment": np.array([[0, 0], [4, 0]], dtype=np.int32),
    "reversed_square": square(0, 0, 10)[::-1].copy(),
    "triangle": np.array([[0, 0], [30, 5], [12, 40]], dtype=np.int32),
    "star": star(50, 50, 40),
    "two_lobes": np.array([[0, 0], [20, 0], [20, 20], [22, 10], [40, 0], [60, 0], [60, 20],
                           [40, 20], [22, 11], [20, 21], [0, 20]], dtype=np.int32),
    **{name: trace for name, trace in ADVERSARIAL.items() if name in ("spiral", "comb")},
}

REBUILDS = [
    (0, falvoret.get_contour_point_by_point),
    (1, falvoret.get_contour_with_line_aa),
    (2, falvoret.get_contour_point_by_point_eliminate_self_cross),
]


def test_area(reference):
    names = list(TRACES)
    lines = reference([f"area {points_text(TRACES[n])}" for n in names])
    for name, line in zip(names, lines):
        result, value = line.split()
        assert result == "1", name
        assert falvoret.contour_area(TRACES[name]) == int(value), name


@pytest.mark.parametrize("which,rebuild", REBUILDS)
def test_rebuild(reference, which, rebuild):
    names = list(TRACES)
    lines = reference([f"rebuild {which} {points_text(TRACES[n])}" for n in names])
    for name, line in zip(names, lines):
        fields = [int(v) for v in line.split()]
        if fields[0] != 1:
            with pytest.raises(falvoret.FalvoretError):
                rebuild(TRACES[name])
            continue
        outline = rebuild(TRACES[name])
        if fields[1] < 0:  # completed, no region: empty, as falvoret.hpp answers
            assert outline.shape == (0, 2) and outline.dtype == np.int32, name
            continue
        expected = np.array(fields[2:], dtype=np.int32).reshape(-1, 2)
        assert outline.dtype == np.int32 and outline.flags.c_contiguous
        np.testing.assert_array_equal(outline, expected, err_msg=name)


MATRICES = [((0, 0), (10, 0), (0, 10)), ((0, 0), (10, 0), (20, 0)), ((5, 5), (9, 8), (9, 8)),
            ((3, -4), (10, 1), (-7, 12)), ((0, 0), (0, 0), (5, 5))]


def test_rotation_matrix(reference):
    lines = reference([f"rotmat {c[0]} {c[1]} {s[0]} {s[1]} {e[0]} {e[1]}" for c, s, e in MATRICES])
    for (c, s, e), line in zip(MATRICES, lines):
        fields = line.split()
        if fields[0] != "1":
            with pytest.raises(ValueError):
                falvoret.get_rotation_trans_mat(c, s, e)
            continue
        matrix = falvoret.get_rotation_trans_mat(c, s, e)
        assert matrix.shape == (2, 3)
        assert matrix.ravel().tolist() == [float(v) for v in fields[1:]]


TRANSFORM_POINTS = np.array([[0, 0], [10, 0], [7, -3], [-5, 12], [100000, -99999],
                             [2**31 - 1, -(2**31)]], dtype=np.int32)


@pytest.mark.parametrize("center,angle", [((0, 0), 90.0), ((0, 0), 30.0), ((5, -2), -45.5),
                                          ((1, 1), 0.0), ((0, 0), 720.0)])
def test_rotate_points(reference, center, angle):
    [line] = reference([f"rotate {center[0]} {center[1]} {angle!r} {points_text(TRANSFORM_POINTS)}"])
    fields = [int(v) for v in line.split()]
    if fields[0] != 1:
        with pytest.raises(falvoret.FalvoretError):
            falvoret.rotate_points(center, angle, TRANSFORM_POINTS)
        return
    out = falvoret.rotate_points(center, angle, TRANSFORM_POINTS)
    np.testing.assert_array_equal(out, np.array(fields[1:]).reshape(-1, 2))


@pytest.mark.parametrize("matrix", [[1, 0, 0.5, 0, 1, 0.5], [0.5, -0.25, 3, 0.25, 0.5, -7],
                                    [2, 0, 0, 0, 2, 0], [1e300, 0, 0, 0, 1, 0]])
def test_rotate_and_scale_points(reference, matrix):
    [line] = reference(["transform " + " ".join(repr(float(m)) for m in matrix) + " "
                        + points_text(TRANSFORM_POINTS)])
    fields = [int(v) for v in line.split()]
    if fields[0] != 1:
        with pytest.raises(falvoret.FalvoretError):
            falvoret.rotate_and_scale_points(matrix, TRANSFORM_POINTS)
        return
    out = falvoret.rotate_and_scale_points(np.array(matrix).reshape(2, 3), TRANSFORM_POINTS)
    np.testing.assert_array_equal(out, np.array(fields[1:]).reshape(-1, 2))


ANGLES = [((0, 0), (10, 0), (0, 10)), ((0, 0), (0, 10), (10, 0)), ((0, 0), (-10, 0), (10, 0)),
          ((0, 0), (0, -10), (0, 0)), ((3, 3), (3, 3), (3, 3)), ((5, 5), (15, 5), (5, 15))]


def test_angle(reference):
    lines = reference([f"angle {v[0]} {v[1]} {a[0]} {a[1]} {b[0]} {b[1]}" for v, a, b in ANGLES])
    for (v, a, b), line in zip(ANGLES, lines):
        result, value = line.split()
        if result != "1":
            with pytest.raises(falvoret.FalvoretError):
                falvoret.angle_between_two_line(v, a, b)
            continue
        assert falvoret.angle_between_two_line(v, a, b) == float(value)


CONTOUR = np.array([(x, 0) for x in range(0, 21)] + [(20, y) for y in range(1, 21)]
                   + [(x, 20) for x in range(19, -1, -1)] + [(0, y) for y in range(19, 0, -1)],
                   dtype=np.int32)
LINES = [((-5, 10), (25, 10), 1, 0), ((10, 10), (25, 10), 1, 0), ((10, 10), (12, 10), 1, 0),
         ((10, 10), (12, 10), 1, 1), ((-5, -5), (25, 25), 2, 0), ((5, 0), (15, 0), 0, 0),
         ((3, 3), (3, 3), 1, 0), ((-5, 10), (25, 10), -1, 0)]


def test_line_contour_intersection(reference):
    lines = reference([f"intersect {points_text(CONTOUR)} {s[0]} {s[1]} {e[0]} {e[1]} {t} {x}"
                       for s, e, t, x in LINES])
    for (s, e, t, x), line in zip(LINES, lines):
        fields = line.split()
        if fields[1] == "-":
            with pytest.raises(falvoret.FalvoretError):
                falvoret.line_contour_intersection(CONTOUR, s, e, t, bool(x))
            continue
        has_start, has_end, start, end = (int(v) for v in fields[1:])
        got = falvoret.line_contour_intersection(CONTOUR, s, e, t, extend_line=bool(x))
        assert got == falvoret.Crossings(start if has_start else None, end if has_end else None)
