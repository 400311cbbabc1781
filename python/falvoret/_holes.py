"""Which pixels the holes of a polygon take out of its exterior under the
area job: those whose point lies inside or on a hole and inside or on the
exterior, each once however many holes hold it. The same count as the
command-line tool's (cli/src/geojson_holes.cpp), exact in integers."""
import numpy as np

_WIDE = 2**30  # beyond this the products leave int64: Python integers


def _order(primary, secondary):
    """Indices sorting by (primary, secondary)."""
    if primary.dtype == object or secondary.dtype == object:
        return np.array(sorted(range(len(primary)), key=lambda i: (primary[i], secondary[i])), dtype=np.int64)
    return np.lexsort((secondary, primary))


def _ring_spans(ring, y0, y1):
    """(rows, lo, hi) of the closed runs of rows y0 ... y1 whose point lies
    inside the closed polygon (between its crossings, even-odd, each side
    counted on the rows [min y, max y)) or on one of its sides."""
    wide = int(np.abs(ring).max()) >= _WIDE or max(abs(y0), abs(y1)) >= _WIDE
    a = ring.astype(object if wide else np.int64)
    b = np.roll(a, -1, axis=0)
    top = np.maximum(np.minimum(a[:, 1], b[:, 1]), y0)
    bottom = np.minimum(np.maximum(a[:, 1], b[:, 1]), y1)
    flat = np.asarray(a[:, 1] == b[:, 1], dtype=bool)
    rows, los, his = [], [], []
    keep = flat & np.asarray(top <= bottom, dtype=bool)
    rows.append(a[keep, 1])
    los.append(np.minimum(a[keep, 0], b[keep, 0]))
    his.append(np.maximum(a[keep, 0], b[keep, 0]))
    sides = np.flatnonzero(~flat & np.asarray(top <= bottom, dtype=bool))
    heights = (bottom[sides] - top[sides] + 1).astype(np.int64)
    side = np.repeat(sides, heights)
    y = (np.repeat(top[sides], heights) + (np.arange(int(heights.sum())) - np.repeat(np.cumsum(heights) - heights,
                                                                               heights))).astype(a.dtype)
    ax, ay, bx, by = a[side, 0], a[side, 1], b[side, 0], b[side, 1]
    den = by - ay
    num = ax * den + (y - ay) * (bx - ax)
    sign = np.where(den < 0, -1, 1)
    num, den = num * sign, den * sign
    floor = num // den
    whole = np.asarray(floor * den == num, dtype=bool)
    rows.append(y[whole])
    los.append(floor[whole])
    his.append(floor[whole])
    crossing = np.asarray(y < np.maximum(ay, by), dtype=bool)
    cy, key = y[crossing], 2 * floor[crossing] + (~whole[crossing]).astype(np.int64)
    # Sorted by row and place; crossings with the same key give the same ends.
    order = _order(cy, key)
    cy, key = cy[order], key[order]
    lo, hi = key[0::2] // 2 + key[0::2] % 2, key[1::2] // 2
    inside = lo <= hi
    rows.append(cy[0::2][inside])
    los.append(lo[inside])
    his.append(hi[inside])
    return [np.concatenate(part).astype(object if wide else np.int64) for part in (rows, los, his)]


def _covered(rows, lo, hi):
    """Pixels covered by the runs, each once."""
    if len(rows) == 0:
        return 0
    order = _order(rows, lo)
    rows, lo, hi = rows[order], lo[order], hi[order]
    covered, row, reached = 0, None, 0
    if rows.dtype != object:
        # Rows apart by more than any run's width, so that one running
        # maximum serves every row.
        base = int(lo.min()) - 1
        step = int(hi.max()) - base + 2
        if (int(rows.max()) - int(rows.min()) + 1) * step < 2**62:
            shift = (rows - rows.min()) * step - base
            start, end = lo + shift - 1, hi + shift
            before = np.maximum.accumulate(np.concatenate(([start[0]], end[:-1])))
            return int(np.maximum(end - np.maximum(start, before), 0).sum())
    for y, s, e in zip(rows.tolist(), lo.tolist(), hi.tolist()):
        if y != row:
            row, reached = y, s - 1
        if e > reached:
            covered += e - max(s - 1, reached)
            reached = e
    return covered


def pixels_in_holes(exterior, holes, band=1 << 16):
    """The number of pixels whose point lies inside or on one of `holes`
    and inside or on `exterior` ((N, 2) arrays of pixels, closed polygons),
    counted row by row over the holes' rows, `band` rows at a time, so that
    memory follows the rings' sides and one band's runs."""
    if not holes:
        return 0
    top, bottom = min(int(h[:, 1].min()) for h in holes), max(int(h[:, 1].max()) for h in holes)
    taken = 0
    for y0 in range(top, bottom + 1, band):
        y1 = min(bottom, y0 + band - 1)
        parts = [_ring_spans(hole, y0, y1) for hole in holes]
        in_holes = [np.concatenate([p[k] for p in parts]) for k in range(3)]
        if len(in_holes[0]) == 0:
            continue
        in_exterior = _ring_spans(exterior, y0, y1)
        both = [np.concatenate((e, h)) for e, h in zip(in_exterior, in_holes)]
        # |E & H| = |E| + |H| - |E | H|.
        taken += _covered(*in_exterior) + _covered(*in_holes) - _covered(*both)
    return taken
