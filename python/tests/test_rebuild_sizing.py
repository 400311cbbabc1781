"""Rebuild outputs are sized from the canvas bound: adversarial traces never
exceed it, and the memory reserved for it is not touched beyond what is
written."""
import os
import re
import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np
import pytest

import falvoret
from conftest import ADVERSARIAL, points_text

REBUILDS = [
    (0, falvoret.get_contour_point_by_point, falvoret.POINT_BY_POINT_MARGIN),
    (1, falvoret.get_contour_with_line_aa, falvoret.LINE_AA_MARGIN),
    (2, falvoret.get_contour_point_by_point_eliminate_self_cross,
     falvoret.ELIMINATE_SELF_CROSS_MARGIN),
]


def trace_bound(*steps):
    """falvoret.h's trace bound written out: floor(12 T / 7), T = 36 + the
    sum over sides of 9 k (l + 4), k = 2 from 8192 steps on."""
    return 12 * (36 + sum(9 * (2 if l >= 8192 else 1) * (l + 4) for l in steps)) // 7


def test_bound_formula():
    # A single point: canvas (1 + 2m)^2, or one side of length 0.
    for margin in (0, 1, 7, 11):
        side = 1 + 2 * margin
        assert falvoret.rebuild_bound([[5, -5]], margin) == min((12 * side * side + 16 * side) // 7,
                                                                trace_bound(0))
    # Two points 99 steps apart: the side counted there and back.
    assert falvoret.rebuild_bound([[0, 0], [99, 49]], 1) == min(
        (12 * 102 * 52 + 8 * (102 + 52)) // 7, trace_bound(99, 99))
    # A long thin trace across a huge box: the trace bound, far below the
    # canvas's, its long sides counted twice.
    assert falvoret.rebuild_bound([[0, 0], [100000, 100000]], 1) == trace_bound(100000, 100000)
    assert trace_bound(100000, 100000) == 12 * (36 + 2 * 18 * 100004) // 7


HEADER = Path(__file__).resolve().parents[2] / "include" / "falvoret.h"


def header_margins_and_bound():
    """The margins and the canvas bound as falvoret.h states them: the
    FALVORET_*_MARGIN values and FalvoretCanvasOutlineBound's expression,
    turned into a Python function (its operands stay far below 2^64 here)."""
    text = HEADER.read_text()
    margins = {name: int(value) for name, value in
               re.findall(r"#define FALVORET_(\w+_MARGIN) (\d+)", text)}
    body = re.search(r"FalvoretCanvasOutlineBound\(uint64_t width, uint64_t height\) \{\s*"
                     r"return ([^;]+);", text).group(1)
    bound = eval("lambda width, height: " + body.replace("/", "//"))  # noqa: S307 (our header)
    terms = {name: int(value) for name, value in
             re.findall(r"#define FALVORET_TRACE_BOUND_(\w+) (\d+)", text)}
    return margins, bound, terms


def test_margins_and_bound_are_the_headers():
    margins, bound, trace_terms = header_margins_and_bound()
    assert falvoret._TRACE_BOUND_TERMS == trace_terms
    assert trace_terms == {"PER_STEP": 9, "PER_SIDE": 4, "LONG_SIDE": 8192, "ONCE": 36,
                           "CRACK_NUM": 12, "CRACK_DEN": 7}
    assert margins == {"POINT_BY_POINT_MARGIN": falvoret.POINT_BY_POINT_MARGIN,
                       "LINE_AA_MARGIN": falvoret.LINE_AA_MARGIN,
                       "ELIMINATE_SELF_CROSS_MARGIN": falvoret.ELIMINATE_SELF_CROSS_MARGIN}
    for box in ([[5, -5]], [[0, 0], [99, 49]], [[-3, 7], [20000, 9]], [[0, 0], [46339, 46339]]):
        low, high = np.min(box, axis=0), np.max(box, axis=0)
        for margin in margins.values():
            width, height = (int(v) + 2 * margin for v in high - low + 1)
            assert falvoret._canvas_outline_bound(width, height) == bound(width, height), (box, margin)


@pytest.mark.parametrize("name", list(ADVERSARIAL))
@pytest.mark.parametrize("which,rebuild,margin", REBUILDS, ids=["point_by_point", "line_aa",
                                                                "eliminate_self_cross"])
def test_adversarial_traces_stay_within_the_bound(reference, name, which, rebuild, margin):
    trace = ADVERSARIAL[name]
    [line] = reference([f"rebuild {which} {points_text(trace)}"])
    fields = [int(v) for v in line.split()]
    if fields[0] != 1:
        with pytest.raises(falvoret.FalvoretError):
            rebuild(trace)
        return
    outline = rebuild(trace)
    expected = np.array(fields[2:], dtype=np.int32).reshape(-1, 2) if fields[1] >= 0 else None
    if expected is None:
        assert outline.shape == (0, 2)
        return
    np.testing.assert_array_equal(outline, expected)
    assert len(outline) <= falvoret.rebuild_bound(trace, margin)
    low = trace.min(axis=0) - margin
    high = trace.max(axis=0) + margin
    assert (outline >= low).all() and (outline <= high).all()


def test_reserved_block_is_not_touched_beyond_the_outline():
    # In a fresh process, so that the peak resident size is this call's. A
    # plain 140000 x 140000 square: the bound's block about 138 MB (its trace
    # bound, mapped since it is above 64 MB), the outline about 560 000 points.
    script = textwrap.dedent("""
        import resource, sys
        import numpy as np
        import falvoret
        trace = np.array([[0, 0], [139999, 0], [139999, 139999], [0, 139999]], dtype=np.int32)
        bound_bytes = falvoret.rebuild_bound(trace, falvoret.POINT_BY_POINT_MARGIN) * 8
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
        try:
            outline = falvoret.get_contour_point_by_point(trace)
        except falvoret.FalvoretError:
            outline = None
        after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
        print(bound_bytes, after - before, -1 if outline is None else len(outline))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          check=True, env=os.environ.copy())
    bound_bytes, growth, points = (int(v) for v in done.stdout.split())
    assert bound_bytes > 100_000_000
    # The square is rebuilt without a canvas; the block for the bound would
    # add 138 MB if it were touched.
    assert growth < bound_bytes // 2, (growth, bound_bytes, points)


def test_rebuilds_work_under_an_address_space_limit():
    # A 1000-point ellipse 100000 pixels across: a few MB in the library and
    # about 35 MB of room for the outline, under 512 MB of address space
    # beyond what the interpreter maps.
    script = textwrap.dedent("""
        import os, resource
        import numpy as np
        import falvoret
        a = np.linspace(0, 2 * np.pi, 1000, endpoint=False)
        trace = np.stack([np.rint(50000 + 50000 * np.cos(a)),
                          np.rint(50000 + 40000 * np.sin(a))], axis=1).astype(np.int32)
        mapped = int(open("/proc/self/statm").read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
        limit = mapped + (512 << 20)
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        for rebuild in (falvoret.get_contour_point_by_point, falvoret.get_contour_with_line_aa,
                        falvoret.get_contour_point_by_point_eliminate_self_cross):
            print(len(rebuild(trace)))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=os.environ.copy())
    assert done.returncode == 0, done.stderr
    assert all(int(n) > 100000 for n in done.stdout.split()), done.stdout
