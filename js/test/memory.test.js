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
    () => fv.getContourWithLineAA(trace, { maxPoints: 1 }),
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
    message: 'contourArea refused: the area is above 2147483647 pixels',
  });
});

test('in the module, a call that cannot get its memory answers 0 and writes nothing', async () => {
  // The module itself, without the package's own checks and reservations.
  const { readFile } = await import('node:fs/promises');
  const path = await import('node:path');
  const { pathToFileURL } = await import('node:url');
  const folder = process.env.FALVORET_PACKAGE;
  const { default: createModule } = await import(pathToFileURL(path.join(folder, 'falvoret.mjs')).href);
  const m = await createModule({ wasmBinary: await readFile(path.join(folder, 'falvoret.wasm')) });
  const block = m._malloc(4096) >>> 0;
  const heap = () => new Uint8Array(m.HEAPU8.buffer, block, 4096);
  const points = block, out = block + 64, count = block + 2048;
  const untouched = () => heap().subarray(64).every((b) => b === 0xa5);
  // A triangle 2^30 pixels across: the canvas-free path needs tens of GB,
  // and the module has 4 at most.
  m.HEAP32.set([0, 0, 2 ** 30, 1, 0, 2 ** 30], points >>> 2);
  heap().fill(0xa5, 64);
  assert.equal(m._GetContourPointByPoint(points, 3, out, count), 0);
  assert.ok(untouched());
  // 2^30 points to turn: the work copy does not fit in 32-bit memory.
  assert.equal(m._RotatePoints(points, 30, 2 ** 30, points, out), 0);
  assert.ok(untouched());
  m._free(block);
});

test('an outline whose room passes 2 GB is reserved and rebuilt', () => {
  // 260000 pixels across: the header's bound asks for some 2.7 GB, which the
  // module's allocator gives only in steps below 2 GB (its pages are not
  // touched beyond the outline written).
  const trace = ellipse(130010, 130010, 130000, 130000, 400);
  const outline = fv.getContourPointByPoint(trace);
  assert.ok(outline.length / 2 > 700000, `outline of ${outline.length / 2} points`);
  assert.equal(outline[0] >= 0 && outline[1] >= 0, true);
});
