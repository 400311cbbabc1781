"""Calls from many Python threads at once give the single-threaded answers."""
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import falvoret
from conftest import ADVERSARIAL, square, star

TRACES = [square(i * 3, -i, 10 + i) for i in range(6)] + [star(40, 40, 30)] + \
    [ADVERSARIAL["spiral"], ADVERSARIAL["comb"]]


def _try(function, *args):
    try:
        value = function(*args)
    except falvoret.FalvoretError:
        return "refused"
    return value.tolist() if isinstance(value, np.ndarray) else value


def answers(trace):
    return (
        _try(falvoret.contour_area, trace),
        _try(falvoret.get_contour_point_by_point, trace),
        _try(falvoret.get_contour_with_line_aa, trace),
        _try(falvoret.get_contour_point_by_point_eliminate_self_cross, trace),
        _try(falvoret.rotate_points, (5, 5), 33.0, trace),
        _try(falvoret.line_contour_intersection, trace, (-100, 20), (200, 20), 2),
    )


def test_threads_agree_with_one_thread():
    expected = [answers(t) for t in TRACES]
    jobs = [i % len(TRACES) for i in range(16 * len(TRACES))]
    with ThreadPoolExecutor(max_workers=16) as pool:
        results = list(pool.map(lambda i: answers(TRACES[i]), jobs))
    for i, result in zip(jobs, results):
        assert result == expected[i]
