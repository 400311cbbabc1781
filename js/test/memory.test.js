// Memory: every call gives back what it took, and whole-slide sizes work in
// the module's memory, which grows up to 4 GB.
import assert from 'node:assert/strict';
import test from 'node:test';

import { FalvoretError, loadFalvoret } from './load.js';

const fv = await loadFalvoret();
const heapInUse = fv[Symbol.for('falvoret.heapInUse')];

// An ellipse of `n` points about (cx, cy), `rx` by `ry` pixels.
function ellipse(cx, cy, rx, ry, n) {
  const points = new Int32Array(2 * n);
  for (let i = 0; i < n; i++) {
    points[2 * i] = cx + Math.round(rx * Math.cos((2 * Math.PI * i) / n));
    points[2 * i + 1] = cy + Math.round(ry * Math.sin((2 * Math.PI * i) / n));
  }
  return points;
}

test('a hundred thousand calls leave the heap as it was', () => {
  const trace = ellipse(200, 200, 60, 40, 24);
  const calls = [
    () => fv.contourArea(trace),
    () => fv.getContourPointByPoint(trace),
    () => fv.getContourWithLineAA(trace),
    () => fv.getContourPointByPointEliminateSelfCross(trace),
    () => fv.getRotationTransMat([0, 0], [10, 0], [3, 7]),
    () => fv.rotatePoints([5, 5], 30, trace),
    () => fv.rotateAndScalePoints([1, 0, 3, 0, 1, 4], trace),
    () => fv.angleBetweenTwoLine([0, 0], [1, 0], [0, 1]),
    () => fv.lineContourIntersection(trace, [100, 200], [300, 200], 2),
    // Refusals and bad input go the same way.
    () => fv.getContourPointByPoint([[-(2 ** 31), 0], [2 ** 31 - 1, 0]]),
    () => fv.getRotationTransMat([1, 1], [1, 1], [2, 2]),
  ];
  const before = heapInUse();
  for (let i = 0; i < 100000; i++) {
    try {
      calls[i % calls.length]();
    } catch (error) {
      if (!(error instanceof FalvoretError) && !(error instanceof RangeError)) throw error;
    }
  }
  assert.equal(heapInUse(), before);
});

test('a 100000 x 100000 region is rebuilt, and its area refused for int32', () => {
  const trace = ellipse(60000, 60000, 50000, 50000, 400);
  const outline = fv.getContourPointByPoint(trace);
  assert.ok(outline.length / 2 > 200000, `outline of ${outline.length / 2} points`);
  let minX = Infinity, maxX = -Infinity;
  for (let i = 0; i < outline.length; i += 2) {
    minX = Math.min(minX, outline[i]);
    maxX = Math.max(maxX, outline[i]);
  }
  assert.ok(maxX - minX >= 99990, `outline ${maxX - minX} pixels across`);
  assert.throws(() => fv.contourArea(trace), {
    name: 'FalvoretError',
    message: /^contourArea refused the points: the area may be above INT32_MAX pixels/,
  });
});
