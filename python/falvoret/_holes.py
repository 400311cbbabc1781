"""The holes of a polygon against its exterior, from the rings' runs of
pixels on a row: which pixels the holes take out of the exterior under the
area job (those whose point lies inside or on a hole and inside or on the
exterior, each once however many holes hold it), and which holes a rebuilt
outline still holds. The same answers as the command-line tool's
(cli/src/geojson_holes.cpp), exact in integers."""
import numpy as np

_WIDE = 2**30  # beyond this the products leave int64: Python integers


def _order(primary, secondary):
    """Indices sorting by (primary, secondary)."""
    if primary.dtype == object or secondary.dtype == object:
        return np.array(sorted(range(len(primary)), key=lambda i: (primary[i], secondary[i])), dtype=np.int64)
    return np.lexsort((secondary, primary))


def _ring_spans(ring, rows):
    """(rows, lo, hi) of the closed runs on `rows` (sorted, each once) whose
    point lies inside the closed polygon (between its crossings, even-odd,
    each side counted on the rows [min y, max y)) or on one of its sides."""
    rows = np.asarray(rows, dtype=np.int64)
    ring = np.asarray(ring, dtype=np.int64)
    if len(rows) == 0 or len(ring) == 0:
        return [np.zeros(0, dtype=np.int64) for _ in range(3)]
    wide = int(np.abs(ring).max()) >= _WIDE or max(abs(int(rows[0])), abs(int(rows[-1]))) >= _WIDE
    a = ring.astype(object if wide else np.int64)
    b = np.roll(a, -1, axis=0)
    # Each side meets the rows rows[first:last].
    first = np.searchsorted(rows, np.minimum(ring[:, 1], np.roll(ring[:, 1], -1)), "left")
    last = np.searchsorted(rows, np.maximum(ring[:, 1], np.roll(ring[:, 1], -1)), "right")
    flat = np.asarray(a[:, 1] == b[:, 1], dtype=bool)
    rows_out, los, his = [], [], []
    keep = flat & (first < last)
    rows_out.append(a[keep, 1])
    los.append(np.minimum(a[keep, 0], b[keep, 0]))
    his.append(np.maximum(a[keep, 0], b[keep, 0]))
    sides = np.flatnonzero(~flat & (first < last))
    heights = last[sides] - first[sides]
    side = np.repeat(sides, heights)
    at = np.repeat(first[sides], heights) + (np.arange(int(heights.sum())) - np.repeat(np.cumsum(heights) - heights,
                                                                                        heights))
    y = rows[at].astype(a.dtype)
    ax, ay, bx, by = a[side, 0], a[side, 1], b[side, 0], b[side, 1]
    den = by - ay
    num = ax * den + (y - ay) * (bx - ax)
    sign = np.where(den < 0, -1, 1)
    num, den = num * sign, den * sign
    floor = num // den
    whole = np.asarray(floor * den == num, dtype=bool)
    rows_out.append(y[whole])
    los.append(floor[whole])
    his.append(floor[whole])
    crossing = np.asarray(y < np.maximum(ay, by), dtype=bool)
    cy, key = y[crossing], 2 * floor[crossing] + (~whole[crossing]).astype(np.int64)
    # Sorted by row and place; crossings with the same key give the same ends.
    order = _order(cy, key)
    cy, key = cy[order], key[order]
    lo, hi = key[0::2] // 2 + key[0::2] % 2, key[1::2] // 2
    inside = lo <= hi
    rows_out.append(cy[0::2][inside])
    los.append(lo[inside])
    his.append(hi[inside])
    # Every run lies within the ring's columns and the rows: int64 holds it.
    return [np.concatenate(part).astype(np.int64) for part in (rows_out, los, his)]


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
        rows = np.arange(y0, y1 + 1, dtype=np.int64)
        parts = [_ring_spans(hole, rows) for hole in holes]
        in_holes = [np.concatenate([p[k] for p in parts]) for k in range(3)]
        if len(in_holes[0]) == 0:
            continue
        in_exterior = _ring_spans(exterior, rows)
        both = [np.concatenate((e, h)) for e, h in zip(in_exterior, in_holes)]
        # |E & H| = |E| + |H| - |E | H|.
        taken += _covered(*in_exterior) + _covered(*in_holes) - _covered(*both)
    return taken


def _in_runs(rows, lo, hi, band_rows, qx, qy):
    """Whether each point (qx, qy) lies in one of the runs, all on
    `band_rows` (sorted, each once, no more than 2**16 of them; pixels of
    int32 coordinates)."""
    if len(rows) == 0:
        return np.zeros(len(qx), dtype=bool)
    # Runs and points in one order, by row and then place (a run before a
    # point where it starts); each run weighs its end, lifted by its row's
    # rank so that a running maximum is the farthest end its row has
    # reached by each point, and never reaches a later row's points.
    base = min(int(lo.min()), int(qx.min())) - 1
    width = max(int(hi.max()), int(qx.max())) - base + 1  # below 2**33: the weights below 2**49
    span_rank = np.searchsorted(band_rows, rows)
    point_rank = np.searchsorted(band_rows, qy)
    weight = np.concatenate((span_rank * width + (hi - base), np.zeros(len(qx), dtype=np.int64)))
    place = np.concatenate((2 * lo, 2 * qx + 1))
    order = np.lexsort((place, np.concatenate((span_rank, point_rank))))
    reached = np.empty_like(weight)
    reached[order] = np.maximum.accumulate(weight[order])
    return reached[len(rows):] >= point_rank * width + (qx - base)


def holes_inside_or_on(outline, holes, band=1 << 16):
    """For each of `holes`, whether every vertex of it lies inside `outline`
    ((N, 2) arrays of pixels; a closed polygon, even-odd) or on one of its
    sides, exact in integers; an empty hole is held, an empty outline holds
    nothing else. Looked up in the outline's runs on the vertices' rows,
    `band` (at most 2**16) rows at a time: time follows the vertices, the outline's sides
    and the times a side meets one of those rows (at most twice a side for
    an outline of one-pixel steps), not vertices times sides."""
    held = np.ones(len(holes), dtype=bool)
    sizes = [len(hole) for hole in holes]
    if sum(sizes) == 0:
        return held.tolist()
    points = np.concatenate([np.asarray(hole, dtype=np.int64).reshape(-1, 2) for hole in holes])
    owner = np.repeat(np.arange(len(holes)), sizes)
    rows = np.unique(points[:, 1])
    for start in range(0, len(rows), band):
        band_rows = rows[start:start + band]
        mine = (points[:, 1] >= band_rows[0]) & (points[:, 1] <= band_rows[-1])
        spans = _ring_spans(outline, band_rows)
        inside = _in_runs(*spans, band_rows, points[mine, 0], points[mine, 1])
        held[owner[mine][~inside]] = False
    return held.tolist()
