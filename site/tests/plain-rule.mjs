// The plain rule a hole's vertices are held by, one vertex against every
// side (quadratic), and generated outlines of one-pixel steps: what the
// page's tests and benchmark hold its lookup to. Rings are interleaved x, y.

// The sign of a*b - c*d for whole numbers below 2^33, exactly.
function crossSign(a, b, c, d) {
    const p = a * b;
    const q = c * d;
    if (Math.abs(p) <= Number.MAX_SAFE_INTEGER && Math.abs(q) <= Number.MAX_SAFE_INTEGER) return Math.sign(p - q);
    const r = BigInt(a) * BigInt(b) - BigInt(c) * BigInt(d);
    return r > 0n ? 1 : r < 0n ? -1 : 0;
}

// Whether (qx, qy) lies inside the closed polygon (even-odd) or on one of
// its sides, exactly.
export function insideOrOn(polygon, qx, qy) {
    let inside = false;
    const n = polygon.length / 2;
    for (let i = 0; i < n; i++) {
        const ax = polygon[2 * i];
        const ay = polygon[2 * i + 1];
        const j = (i + 1) % n;
        const bx = polygon[2 * j];
        const by = polygon[2 * j + 1];
        const cross = crossSign(bx - ax, qy - ay, qx - ax, by - ay);
        if (cross === 0 && Math.min(ax, bx) <= qx && qx <= Math.max(ax, bx) && Math.min(ay, by) <= qy && qy <= Math.max(ay, by)) {
            return true;
        }
        if (ay > qy !== by > qy && (by > ay ? cross > 0 : cross < 0)) inside = !inside;
    }
    return inside;
}

export function holesInsideOrOn(outline, holes) {
    return holes.map((hole) => {
        for (let i = 0; i < hole.length; i += 2) if (!insideOrOn(outline, hole[i], hole[i + 1])) return false;
        return true;
    });
}

// The closed outline of 8-neighbour steps through `corners`, as a rebuilt
// outline is: from each corner diagonally, then straight, to the next.
export function stepsThrough(corners) {
    const n = corners.length / 2;
    const out = [];
    for (let i = 0; i < n; i++) {
        let x = corners[2 * i];
        let y = corners[2 * i + 1];
        const j = (i + 1) % n;
        const tx = corners[2 * j];
        const ty = corners[2 * j + 1];
        while (x !== tx || y !== ty) {
            out.push(x, y);
            x += Math.sign(tx - x);
            y += Math.sign(ty - y);
        }
    }
    if (out.length === 0 && n > 0) out.push(corners[0], corners[1]);
    return Int32Array.from(out);
}
