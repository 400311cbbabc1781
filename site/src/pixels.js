// Pixel geometry that the GeoJSON rules need beside the library: an
// outline's straight runs merged, whether a hole's pixels lie in an outline,
// a rebuilt outline as the pixel edges around its pixels (as viewers draw
// regions), and the pixels that a polygon's holes take out of it. Exact, as
// the tool's own code is: coordinates are whole numbers within int32.

// The outline without the points whose step in equals their step out (the
// runs of CHAIN_APPROX_SIMPLE): the points in between are implied.
export function mergedRuns(outline) {
    const n = outline.length / 2;
    if (n < 3) return outline;
    const kept = [outline[0], outline[1]];
    for (let i = 1; i < n; i++) {
        const j = (i + 1) % n;
        const x = outline[2 * i];
        const y = outline[2 * i + 1];
        if (x - outline[2 * i - 2] !== outline[2 * j] - x || y - outline[2 * i - 1] !== outline[2 * j + 1] - y) kept.push(x, y);
    }
    return Int32Array.from(kept);
}

// The eight steps, counter-clockwise on screen from +x (y grows downward).
const STEP = [[1, 0], [1, -1], [0, -1], [-1, -1], [-1, 0], [-1, 1], [0, 1], [1, 1]];
// Where the side of a pixel facing step k (k even) starts when the border
// is walked counter-clockwise on screen, as the outline is.
const SIDE_START = [[1, 1], [0, 0], [1, 0], [0, 0], [0, 0], [0, 0], [0, 1], [0, 0]];

export const NOT_NEIGHBOURS = "the outline's points are not 8-neighbours";

function stepIndex(outline, from, to) {
    const dx = outline[2 * to] - outline[2 * from];
    const dy = outline[2 * to + 1] - outline[2 * from + 1];
    const k = STEP.findIndex(([x, y]) => x === dx && y === dy);
    if (k < 0) throw new RangeError(NOT_NEIGHBOURS);
    return k;
}

const sideStart = (outline, i, k) => [outline[2 * i] + SIDE_START[k][0], outline[2 * i + 1] + SIDE_START[k][1]];

// The outline's outward pixel edges, one corner per unit edge.
function unitEdges(outline) {
    const n = outline.length / 2;
    if (n === 1) return [0, 2, 4, 6].map((k) => sideStart(outline, 0, k));
    const corners = [];
    for (let i = 0; i < n; i++) {
        const back = stepIndex(outline, i, (i + n - 1) % n);
        let turn = (stepIndex(outline, i, (i + 1) % n) - back) & 7;
        if (turn === 0) turn = 8;  // the end of a thread: back the way it came
        for (let j = 1; j < turn; j++) {
            const k = (back + j) & 7;
            if (k % 2 === 0) corners.push(sideStart(outline, i, k));
        }
    }
    return corners;
}

// The boundary of the pixels the rebuilt outline (interleaved x, y, its last
// point next to its first) covers: rings of pixel corners along pixel edges,
// a corner at each turn. Where pixels meet only at a corner (a pinch) the
// walk since the corner's first visit is cut off as a ring of its own: the
// first ring goes on from the outline's start, the rest follow in the order
// they close. Throws RangeError (NOT_NEIGHBOURS) for an outline whose
// neighbours are not 8-neighbours.
export function edgeRings(outline) {
    if (outline.length === 0) return [];
    const corners = unitEdges(outline);
    const n = corners.length;
    const turns = corners.filter((here, i) => {
        const before = corners[(i + n - 1) % n];
        const after = corners[(i + 1) % n];
        return here[0] - before[0] !== after[0] - here[0] || here[1] - before[1] !== after[1] - here[1];
    });
    const closed = [];
    const open = [];
    const at = new Map();
    for (const c of turns) {
        const key = `${c[0]},${c[1]}`;
        const first = at.get(key);
        if (first === undefined) {
            at.set(key, open.length);
            open.push(c);
            continue;
        }
        closed.push(open.slice(first));
        for (let i = first + 1; i < open.length; i++) at.delete(`${open[i][0]},${open[i][1]}`);
        open.length = first + 1;
    }
    return [open, ...closed];
}

// Whether pixel (x, y) lies inside the closed edge ring (its centre is never
// on a side).
export function ringHolds(ring, x, y) {
    const qx = 2 * x + 1;
    const qy = 2 * y + 1;
    let inside = false;
    for (let i = 0; i < ring.length; i++) {
        const a = ring[i];
        const b = ring[(i + 1) % ring.length];
        if (a[0] !== b[0]) continue;
        if (2 * a[1] > qy !== 2 * b[1] > qy && 2 * a[0] > qx) inside = !inside;
    }
    return inside;
}

// floor(num / den) for den > 0 and whether it divides, exactly: in doubles
// while every product stays below 2^52, else in BigInt.
function divide(num, den, small) {
    if (small) {
        let q = Math.floor(num / den);
        let r = num - q * den;
        if (r < 0) {
            q -= 1;
            r += den;
        } else if (r >= den) {
            q += 1;
            r -= den;
        }
        return [q, r === 0];
    }
    const n = BigInt(num);
    const d = BigInt(den);
    let q = n / d;
    if (q * d > n) q -= 1n;
    return [Number(q), q * d === n];
}

// The first index in [from, to) of the sorted `rows` whose row is y or more.
function lowerBound(rows, from, to, y) {
    while (from < to) {
        const mid = (from + to) >>> 1;
        if (rows[mid] < y) from = mid + 1;
        else to = mid;
    }
    return from;
}

// The runs {y, lo, hi} on rows[first] ... rows[last - 1] (sorted, each
// once) whose point lies inside the closed polygon (even-odd between its
// crossings, a side counted on rows [min y, max y)) or on one of its sides.
function ringSpans(ring, rows, first, last, spans) {
    if (first >= last) return;
    const crossings = [];
    const n = ring.length / 2;
    for (let i = 0; i < n; i++) {
        const ax = ring[2 * i];
        const ay = ring[2 * i + 1];
        const j = (i + 1) % n;
        const bx = ring[2 * j];
        const by = ring[2 * j + 1];
        const top = Math.min(ay, by);
        const bottom = Math.max(ay, by);
        if (bottom < rows[first] || top > rows[last - 1]) continue;
        if (ay === by) {
            const at = lowerBound(rows, first, last, ay);
            if (at < last && rows[at] === ay) spans.push({ y: ay, lo: Math.min(ax, bx), hi: Math.max(ax, bx) });
            continue;
        }
        // x = ax + (y - ay) (bx - ax) / (by - ay), as num / den with den > 0.
        const sign = by > ay ? 1 : -1;
        const den = Math.abs(by - ay);
        const small = (Math.abs(ax) + Math.abs(bx - ax)) * den < 2 ** 52;
        for (let r = lowerBound(rows, first, last, top); r < last && rows[r] <= bottom; r++) {
            const y = rows[r];
            const [floor, whole] = small ? divide(sign * (ax * (by - ay) + (y - ay) * (bx - ax)), den, true)
                : divide(BigInt(sign) * (BigInt(ax) * BigInt(by - ay) + BigInt(y - ay) * BigInt(bx - ax)), den, false);
            if (whole) spans.push({ y, lo: floor, hi: floor });
            if (y < bottom) crossings.push({ y, key: 2 * floor + (whole ? 0 : 1) });
        }
    }
    crossings.sort((a, b) => a.y - b.y || a.key - b.key);
    for (let i = 0; i + 1 < crossings.length; i += 2) {
        const lo = Math.ceil(crossings[i].key / 2);
        const hi = Math.floor(crossings[i + 1].key / 2);
        if (lo <= hi) spans.push({ y: crossings[i].y, lo, hi });
    }
}

const byRowThenStart = (a, b) => a.y - b.y || a.lo - b.lo;

// Pixels the spans cover, each once.
function covered(spans) {
    spans.sort(byRowThenStart);
    let count = 0;
    let row = null;
    let reached = 0;
    for (const s of spans) {
        if (s.y !== row) {
            row = s.y;
            reached = s.lo - 1;
        }
        if (s.hi > reached) {
            count += s.hi - Math.max(s.lo - 1, reached);
            reached = s.hi;
        }
    }
    return count;
}

// Rows looked at together: a tall ring needs no more memory than its sides
// and one band's runs.
const BAND = 4096;

// How many pixels lie inside or on one of the holes and inside or on the
// exterior (closed polygons of pixels, interleaved x, y), each once:
// counted over the holes' rows in bands.
export function pixelsInHoles(exterior, holes) {
    if (holes.length === 0) return 0;
    let top = Infinity;
    let bottom = -Infinity;
    for (const hole of holes) {
        for (let i = 1; i < hole.length; i += 2) {
            top = Math.min(top, hole[i]);
            bottom = Math.max(bottom, hole[i]);
        }
    }
    let taken = 0;
    for (let y0 = top; y0 <= bottom; y0 += BAND) {
        const rows = Array.from({ length: Math.min(BAND, bottom - y0 + 1) }, (_, i) => y0 + i);
        const inHoles = [];
        for (const hole of holes) ringSpans(hole, rows, 0, rows.length, inHoles);
        if (inHoles.length === 0) continue;
        // |E & H| = |E| + |H| - |E | H|.
        const inExterior = [];
        ringSpans(exterior, rows, 0, rows.length, inExterior);
        const e = covered(inExterior.slice());
        const h = covered(inHoles.slice());
        taken += e + h - covered(inExterior.concat(inHoles));
    }
    return taken;
}

// For each of the holes, whether every vertex of it lies inside the outline
// (closed polygons of pixels, interleaved x, y; even-odd) or on one of its
// sides, exactly; an empty hole is held, an empty outline holds nothing
// else. Looked up in the outline's runs on the vertices' rows, a band of
// them at a time: time follows the vertices, the outline's sides and the
// times a side meets one of those rows (at most twice a side for an outline
// of one-pixel steps), not vertices times sides.
export function holesInsideOrOn(outline, holes) {
    const held = holes.map(() => true);
    const vertices = [];
    holes.forEach((hole, h) => {
        for (let i = 0; i + 1 < hole.length; i += 2) vertices.push({ x: hole[i], y: hole[i + 1], hole: h });
    });
    vertices.sort((a, b) => a.y - b.y || a.x - b.x);
    const rows = [];
    for (const v of vertices) if (rows.length === 0 || rows[rows.length - 1] !== v.y) rows.push(v.y);
    let next = 0;
    for (let first = 0; first < rows.length; first += BAND) {
        const last = Math.min(rows.length, first + BAND);
        const spans = [];
        ringSpans(outline, rows, first, last, spans);
        spans.sort(byRowThenStart);
        // The vertices and the runs both in order: a vertex is held when a
        // run of its row that starts at or before it reaches it.
        let s = 0;
        let row = null;
        let reach = 0;
        for (; next < vertices.length && vertices[next].y <= rows[last - 1]; next++) {
            const v = vertices[next];
            for (; s < spans.length && (spans[s].y < v.y || (spans[s].y === v.y && spans[s].lo <= v.x)); s++) {
                if (spans[s].y !== row) {
                    row = spans[s].y;
                    reach = spans[s].hi;
                }
                reach = Math.max(reach, spans[s].hi);
            }
            if (row !== v.y || reach < v.x) held[v.hole] = false;
        }
    }
    return held;
}
