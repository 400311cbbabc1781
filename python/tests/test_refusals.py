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
    # Both candidates: 4e10 pixels could be an area above int32, and their
    # canvas is more memory than any test machine has.
    "huge box": (HUGE, ["area may be above INT32_MAX", "box is too large for memory"],
                 ["box is too large for memory"]),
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
