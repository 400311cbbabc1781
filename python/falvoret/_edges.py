"""A rebuilt outline as the pixel edges around the pixels it covers, the way
whole-slide viewers draw a region: vertices on pixel corners, so that the
shoelace area of the rings is exactly the outline's pixel count. The same
rule as the command-line tool's (cli/src/geojson_edges.cpp), corner for
corner."""
import numpy as np

# The eight steps, counter-clockwise on screen from +x (y grows downward).
_STEPS = np.array([[1, 0], [1, -1], [0, -1], [-1, -1], [-1, 0], [-1, 1], [0, 1], [1, 1]], dtype=np.int64)
_INDEX = np.full((3, 3), -1, dtype=np.int64)
_INDEX[_STEPS[:, 1] + 1, _STEPS[:, 0] + 1] = np.arange(8)
# Where the side of a pixel facing step k (k even) starts when the border is
# walked counter-clockwise on screen, as the outline is.
_SIDE_START = {0: (1, 1), 2: (1, 0), 4: (0, 0), 6: (0, 1)}


def _sides_table():
    """For each (step back, turn) the corners of the sides passed, in
    order, padded to four, and which of the four are there."""
    offsets = np.zeros((72, 4, 2), dtype=np.int64)
    present = np.zeros((72, 4), dtype=bool)
    for back in range(8):
        for turn in range(1, 9):
            sides = [k for k in ((back + j) % 8 for j in range(1, turn)) if k % 2 == 0]
            for i, k in enumerate(sides):
                offsets[back * 9 + turn, i] = _SIDE_START[k]
                present[back * 9 + turn, i] = True
    return offsets, present


_OFFSETS, _PRESENT = _sides_table()


def _step_index(steps):
    if steps.max() > 1 or steps.min() < -1:
        raise ValueError("the outline's points are not 8-neighbours")
    index = _INDEX[steps[:, 1] + 1, steps[:, 0] + 1]
    if index.min() < 0:
        raise ValueError("the outline's points are not 8-neighbours")
    return index


def _unit_edges(outline):
    """The outline's outward pixel edges, one corner per unit edge: the
    border follower turns counter-clockwise from the pixel it came from to
    the one it goes to, and the sides facing the neighbours it passes are
    the boundary."""
    if len(outline) == 1:
        x, y = outline[0]
        return np.array([[x + 1, y + 1], [x + 1, y], [x, y], [x, y + 1]], dtype=np.int64)
    out = _step_index(np.roll(outline, -1, axis=0) - outline)
    back = (np.roll(out, 1) + 4) % 8  # towards the pixel before: the step from it, reversed
    turn = (out - back) % 8
    turn[turn == 0] = 8  # the end of a thread: back the way it came
    code = back * 9 + turn
    return (outline[:, None, :] + _OFFSETS[code])[_PRESENT[code]]


def edge_rings(outline):
    """The boundary of the pixels the rebuilt `outline` (an (N, 2) array,
    the 8-connected outer border of one piece) covers when filled: a list
    of (M, 2) int64 arrays of corners, rings along pixel edges in the
    outline's own turning sense, each corner a turn. Where two of those
    pixels meet only at a corner (a pinch) the boundary is cut there into
    one ring per piece, so that every ring is simple: the first ring goes
    on from the outline's start, the rest follow in the order the walk
    closes them, each starting at its pinch."""
    outline = np.asarray(outline, dtype=np.int64).reshape(-1, 2)
    if len(outline) == 0:
        return []
    corners = _unit_edges(outline)
    step = np.roll(corners, -1, axis=0) - corners
    turns = corners[(step != np.roll(step, 1, axis=0)).any(axis=1)]
    low = turns.min(axis=0)
    key = np.sort((turns[:, 0] - low[0]) * (int(turns[:, 1].max() - low[1]) + 1) + (turns[:, 1] - low[1]))
    if (key[1:] != key[:-1]).all():
        return [turns]
    # A corner met a second time is a pinch: the walk since the first
    # visit is a piece of its own, cut off and closed there.
    closed, open_, at = [], [], {}
    for corner in map(tuple, turns.tolist()):
        first = at.get(corner)
        if first is None:
            at[corner] = len(open_)
            open_.append(corner)
            continue
        closed.append(open_[first:])
        for dropped in open_[first + 1:]:
            del at[dropped]
        del open_[first + 1:]
    return [np.array(ring, dtype=np.int64) for ring in [open_] + closed]


def ring_holds(ring, pixel):
    """Whether pixel (x, y) lies inside the closed edge ring (its centre is
    never on a side, so the test is exact)."""
    qx, qy = 2 * int(pixel[0]) + 1, 2 * int(pixel[1]) + 1
    a = 2 * ring
    b = np.roll(a, -1, axis=0)
    vertical = a[:, 0] == b[:, 0]
    crossing = vertical & ((a[:, 1] > qy) != (b[:, 1] > qy)) & (a[:, 0] > qx)
    return int(np.count_nonzero(crossing)) % 2 == 1
