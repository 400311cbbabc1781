// The page's one door to the library: every outline, area, turn, angle and
// crossing the page shows comes from the falvoret WebAssembly package
// through these functions, on the main thread or in the rebuild worker.
// Points travel as Int32Array of interleaved x, y; a point as [x, y].

import { loadFalvoret } from '../falvoret/index.js';

// The tool's names for the three rebuilds and the package's calls for them.
export const REBUILDS = {
    'point-by-point': 'getContourPointByPoint',
    'line-aa': 'getContourWithLineAA',
    'eliminate-self-cross': 'getContourPointByPointEliminateSelfCross',
};

export async function loadGeometry() {
    const fv = await loadFalvoret();
    return {
        // options: the package's, {maxPoints}: a trace whose outline may be
        // longer is refused (FalvoretError with its `bound`) before its room
        // is reserved.
        rebuild(mode, points, options) {
            const call = REBUILDS[mode];
            if (!call) throw new RangeError(`unknown rebuild mode "${mode}"`);
            return fv[call](points, options);
        },
        area: (points) => fv.contourArea(points),
        rotationMatrix: (center, start, end) => Array.from(fv.getRotationTransMat(center, start, end)),
        transform: (matrix, points) => fv.rotateAndScalePoints(matrix, points),
        angle: (vertex, end1, end2) => fv.angleBetweenTwoLine(vertex, end1, end2),
        crossings: (outline, start, end, tolerance) => fv.lineContourIntersection(outline, start, end, tolerance),
    };
}
