"""A refusal names the cause the input shows: a bounding box that overflows
int32, a box too large for memory, an area above int32, an input too large
for memory, or the candidates together when the input cannot tell."""
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import falvoret
from conftest import square

REBUILDS = [falvoret.get_contour_point_by_point, falvoret.get_contour_with_line_aa,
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
    # fault; a rebuild's canvas of 4e10 pixels is more than any machine has.
    "huge box": (HUGE, ["area may be above INT32_MAX"], ["box is too large for memory"]),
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
    for rebuild in REBUILDS:
        try:
            rebuild(trace)
        except MemoryError:
            continue  # the room for the bound itself could not be reserved
        except falvoret.FalvoretError as refused:
            for words in rebuild_words:
                assert words in str(refused), (rebuild.__name__, str(refused))
            assert "area" not in str(refused)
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
    assert "input is too large for memory (20000000 points" in message, message
    assert "box" not in message and "area" not in message, message


def _points_in_box(count, width, height):
    """`count` points (all but two at the origin) spanning a width x height box."""
    points = np.zeros((count, 2), dtype=np.int32)
    points[-1] = (width - 1, height - 1)
    return points


# When the library answers 0 and the input allows several causes, the
# message names each that its size makes plausible, and only those.
# (function, canvases a box pixel, counts area, points, named, not named)
CANDIDATES = [
    ("one point many times", "ContourArea", 0, True, np.broadcast_to(np.int32(7), (30_000_000, 2)),
     ["input is too large for memory (30000000 points, 228.9 MB"], ["area", "box"]),
    ("small box, many points, rebuild", "rebuild", 2, False, _points_in_box(9_000_000, 10, 10),
     ["input is too large for memory"], ["box is too large", "area"]),
    ("large box, many points, rebuild", "rebuild", 2, False, _points_in_box(9_000_000, 6000, 6000),
     ["box is too large for memory", ", or the input is too large for memory"], ["area"]),
    ("large box, few points, rebuild", "rebuild", 2, False, _points_in_box(4, 60000, 60000),
     ["60022 x 60022 (widened by 11) box is too large for memory (its canvas needs 6.7 GB)"],
     ["input", "area"]),
    ("area box, many points", "ContourArea", 0, True, _points_in_box(9_000_000, 50000, 50000),
     ["area may be above INT32_MAX", ", or the input is too large"], ["box is too large"]),
    ("nothing large", "ContourArea", 0, True, square(0, 0, 50),
     ["cause its input does not show (4 points in a 50 x 50 box)"], ["memory", "area may"]),
]


@pytest.mark.parametrize("case", CANDIDATES, ids=[c[0] for c in CANDIDATES])
def test_refusal_names_each_plausible_cause(case):
    label, function, canvases, counts_area, points, named, not_named = case
    margin = 11 if function == "rebuild" else 0
    message = falvoret._refusal(function, points, margin, canvases, counts_area)
    for words in named:
        assert words in message, message
    for words in not_named:
        assert words not in message, message
