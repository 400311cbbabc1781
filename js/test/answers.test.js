// The package against the native library: every case the native side wrote
// (FALVORET_FIXTURE, made at test time) must come back the same, refusals
// as the errors the package documents.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import test from 'node:test';

import { FalvoretError, firstDifference, loadFalvoret } from './load.js';

const fixture = process.env.FALVORET_FIXTURE;
if (!fixture) throw new Error('FALVORET_FIXTURE must name the native answers');
const cases = JSON.parse(readFileSync(fixture, 'utf8'));
const fv = await loadFalvoret();

// Doubles the fixture could not write as JSON numbers come as strings.
const real = (v) => (typeof v === 'string' ? Number(v) : v);

// Every third case passes its points as [x, y] pairs instead of an Int32Array.
function points(flat, i) {
  if (i % 3 !== 2) return Int32Array.from(flat);
  const pairs = [];
  for (let k = 0; k < flat.length; k += 2) pairs.push([flat[k], flat[k + 1]]);
  return pairs;
}

function samePoints(actual, expected, what) {
  assert.ok(actual instanceof Int32Array, `${what}: an Int32Array`);
  const at = firstDifference(actual, expected);
  assert.equal(at, -1, `${what}: differs at ${at} (length ${actual.length}, native ${expected.length})`);
}

function sameReal(actual, expected, what) {
  assert.ok(Object.is(actual, real(expected)), `${what}: ${actual}, native ${real(expected)}`);
}

// Doubles apart, in units in the last place (same sign, both finite).
function ulpsApart(a, b) {
  const bits = new BigInt64Array(new Float64Array([a, b]).buffer);
  const gap = bits[0] - bits[1];
  return Number(gap < 0n ? -gap : gap);
}

// The matrix's cosine and sine: the native library has glibc's, which is one
// bit off the value rounded once for about 0.13% of angles; the module
// rounds once (musl's would be off for 3%). Those cases may differ by that
// bit, and no others.
let matrixCases = 0;
let matricesOffByOneBit = 0;

const run = {
  contourArea(c, i) {
    if (!c.answer) return assert.throws(() => fv.contourArea(points(c.args[0], i)), FalvoretError);
    assert.equal(fv.contourArea(points(c.args[0], i)), c.out);
  },
  getRotationTransMat(c) {
    const [center, start, end] = c.args;
    if (!c.answer) return assert.throws(() => fv.getRotationTransMat(center, start, end), RangeError);
    const m = fv.getRotationTransMat(center, start, end);
    assert.ok(m instanceof Float64Array && m.length === 6);
    matrixCases++;
    let offByOneBit = false;
    m.forEach((v, k) => {
      const native = real(c.out[k]);
      if (Object.is(v, native)) return;
      assert.ok(Number.isFinite(v) && Number.isFinite(native) && Math.sign(v) === Math.sign(native) &&
        ulpsApart(v, native) === 1, `entry ${k}: ${v}, native ${native}`);
      offByOneBit = true;
    });
    if (offByOneBit) matricesOffByOneBit++;
  },
  rotatePoints(c, i) {
    const [center, angle, flat] = c.args;
    samePoints(fv.rotatePoints(center, real(angle), points(flat, i)), c.out, 'points');
  },
  rotateAndScalePoints(c, i) {
    const [matrix, flat] = c.args;
    samePoints(fv.rotateAndScalePoints(matrix.map(real), points(flat, i)), c.out, 'points');
  },
  angleBetweenTwoLine(c) {
    sameReal(fv.angleBetweenTwoLine(...c.args), c.out, 'angle');
  },
  lineContourIntersection(c, i) {
    const [flat, from, to, tolerance, extend] = c.args;
    const call = () => fv.lineContourIntersection(points(flat, i), from, to, tolerance, extend);
    if (c.out === null) return assert.throws(call, FalvoretError);
    const [hasStart, hasEnd, start, end] = c.out;
    assert.deepEqual(call(), { start: hasStart ? start : null, end: hasEnd ? end : null });
  },
};
// A limit one below the native bound refuses, in words and fields that hold
// the bound exactly, before any room is reserved; a limit at the bound (every
// other case) answers as no limit does.
function refusedBelowTheBound(name, flat, i, bound) {
  const limit = Number(bound > 2147483647n ? 2147483646n : bound - 1n);
  assert.throws(() => fv[name](points(flat, i), { maxPoints: limit }), (error) => error instanceof FalvoretError &&
    error.bound === bound && error.maxPoints === limit && error.message === `${name} refused: the outline may have ` +
      `up to ${bound} points, more than the ${limit} that maxPoints allows`);
}

for (const name of ['getContourPointByPoint', 'getContourWithLineAA', 'getContourPointByPointEliminateSelfCross']) {
  run[name] = (c, i) => {
    const bound = BigInt(c.bound);
    if (bound > 1n) refusedBelowTheBound(name, c.args[0], i, bound);
    if (c.answer === null) return undefined;  // no memory holds its room
    const options = i % 2 && bound > 0n && bound <= 2147483647n ? { maxPoints: Number(bound) } : undefined;
    const call = () => fv[name](points(c.args[0], i), options);
    if (!c.answer) return assert.throws(call, FalvoretError);
    samePoints(call(), c.out, 'outline');
  };
}

const names = [...new Set(cases.map((c) => c.fn))];
test('the fixture covers all nine functions', () => assert.deepEqual(names.sort(), Object.keys(run).sort()));

for (const name of names) {
  test(`${name} answers as the native library`, () => {
    cases.forEach((c, i) => {
      if (c.fn !== name) return;
      try {
        run[name](c, i);
      } catch (error) {
        error.message = `case ${i} (${name}, ${c.args[0].length ?? ''} values): ${error.message}`;
        throw error;
      }
    });
  });
}

test('matrices off the native one by a bit are as rare as glibc\'s misrounded cosines', (t) => {
  t.diagnostic(`${matricesOffByOneBit} of ${matrixCases} matrices one bit off`);
  assert.ok(matrixCases > 250, `${matrixCases} matrices`);
  assert.ok(matricesOffByOneBit <= Math.ceil(matrixCases * 0.02), `${matricesOffByOneBit} of ${matrixCases}`);
});
