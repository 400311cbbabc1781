// What the package refuses before calling the library, and why: the Python
// package's reasons (TypeError for the wrong kind of value, RangeError where
// Python raises ValueError), and FalvoretError naming the library's refusal.
import assert from 'node:assert/strict';
import test from 'node:test';

import { FalvoretError, loadFalvoret } from './load.js';

const fv = await loadFalvoret();
const square = [[0, 0], [9, 0], [9, 9], [0, 9]];

test('points come as an Int32Array, another typed array or [x, y] pairs', () => {
  const flat = new Int32Array([0, 0, 9, 0, 9, 9, 0, 9]);
  for (const form of [flat, square, new Float64Array(flat), square.map((p) => Int32Array.from(p)),
    square.map(([x, y]) => [BigInt(x), BigInt(y)])]) {
    assert.equal(fv.contourArea(form), 100);
  }
  assert.deepEqual(fv.rotatePoints([0, 0], 0, []), new Int32Array(0));
});

const refusedPoints = [
  ['a string', 'abc', TypeError, 'points must hold integer coordinates, not string'],
  ['an object', { x: 1 }, TypeError, 'points must be an Int32Array of interleaved x, y or an array of [x, y] pairs, not Object'],
  ['booleans', [[true, 0]], TypeError, 'points must hold integer coordinates, not booleans'],
  ['strings in a pair', [['1', 2]], TypeError, 'points must hold integer coordinates, not string'],
  ['null in a pair', [[null, 2]], TypeError, 'points must hold integer coordinates, not null'],
  ['NaN', [[NaN, 0]], RangeError, 'points holds NaN or infinite values'],
  ['infinity', new Float64Array([Infinity, 0]), RangeError, 'points holds NaN or infinite values'],
  ['a value past int32', [[2 ** 31, 0]], RangeError, 'points holds values outside int32'],
  ['a bigint past int32', [[-(2n ** 31n) - 1n, 0]], RangeError, 'points holds values outside int32'],
  ['a fraction', [[1.5, 0]], RangeError, 'points holds non-integral values (pixel coordinates are integers)'],
  ['an odd Int32Array', new Int32Array(3), RangeError, 'points must hold x, y pairs, got 3 values'],
  ['a triple', [[1, 2, 3]], RangeError, 'points must be [x, y] pairs (shape (N, 2)), got 3 values at 0'],
  ['a flat array', [1, 2, 3, 4], RangeError, 'points must be [x, y] pairs (shape (N, 2)), got a flat array'],
];

test('bad points are refused with the reason', () => {
  for (const [what, value, type, message] of refusedPoints) {
    assert.throws(() => fv.getContourPointByPoint(value), { name: type.name, message }, what);
  }
  assert.throws(() => fv.contourArea([]), { name: 'RangeError', message: 'contourArea needs at least one point' });
  assert.throws(() => fv.lineContourIntersection(new Int32Array(0), [0, 0], [1, 1], 1),
    { name: 'RangeError', message: 'lineContourIntersection needs at least one point' });
});

test('bad points, numbers and flags in the other arguments', () => {
  const cases = [
    [() => fv.rotatePoints([0], 1, square), RangeError, 'center must be one point (x, y), got 1 values'],
    [() => fv.rotatePoints(3, 1, square), RangeError, 'center must be one point (x, y), got a single value'],
    [() => fv.rotatePoints([0, 0.5], 1, square), RangeError, 'center holds non-integral values (pixel coordinates are integers)'],
    [() => fv.rotatePoints([0, 0], '1', square), TypeError, 'angle must be a real number, not string'],
    [() => fv.getRotationTransMat([0, 0], [0, 0], [1, 1]), RangeError, 'startPoint equals center: no rotation and scale carries it'],
    [() => fv.angleBetweenTwoLine([0, 0], null, [1, 1]), TypeError, 'end1 must hold integer coordinates, not null'],
    [() => fv.rotateAndScalePoints([1, 0, 0, 0, 1], square), RangeError, 'matrix must have shape (2, 3) or (6,), got (5,)'],
    [() => fv.rotateAndScalePoints([[1, 0], [0, 1]], square), RangeError, 'matrix must have shape (2, 3) or (6,), got (2, 2)'],
    [() => fv.rotateAndScalePoints([1, 0, 0, 0, '1', 0], square), TypeError, 'matrix entry must be a real number, not string'],
    [() => fv.rotateAndScalePoints('abc', square), TypeError, 'matrix must hold numbers'],
    [() => fv.lineContourIntersection(square, [0, 0], [9, 9], 1.5), TypeError, 'tolerance must be an integer, not a fraction or NaN'],
    [() => fv.lineContourIntersection(square, [0, 0], [9, 9], 2 ** 31), RangeError, 'tolerance must lie within int32, got 2147483648'],
    [() => fv.lineContourIntersection(square, [0, 0], [9, 9], 1, 0), TypeError, 'extendLine must be true or false, not number'],
    [() => fv.lineContourIntersection(square, [0, 0], [9, 9], 1, 'no'), TypeError, 'extendLine must be true or false, not string'],
  ];
  for (const [call, type, message] of cases) assert.throws(call, { name: type.name, message });
});

test('refusals throw FalvoretError naming the cause by falvoret.hpp\'s rule', () => {
  const wide = [[-(2 ** 31), 0], [2 ** 31 - 1, 0], [0, 10]];
  assert.throws(() => fv.getContourWithLineAA(wide), (error) => error instanceof FalvoretError &&
    error.name === 'FalvoretError' &&
    error.message === 'getContourWithLineAA refused: the trace\'s box widened by its margin 1 (4294967298 x 13 pixels) ' +
      'overflows int32: wider than 2147483647');
  assert.throws(() => fv.contourArea([[0, 0], [60000, 0], [60000, 60000], [0, 60000]]), {
    name: 'FalvoretError',
    message: 'contourArea refused: the area is above 2147483647 pixels',
  });
});

test('a rebuild\'s maxPoints is a whole number from 1 to 2147483647', () => {
  const cases = [
    [{ maxPoints: 0 }, RangeError, 'maxPoints must be a whole number from 1 to 2147483647, got 0'],
    [{ maxPoints: 2 ** 31 }, RangeError, 'maxPoints must be a whole number from 1 to 2147483647, got 2147483648'],
    [{ maxPoints: 1.5 }, RangeError, 'maxPoints must be a whole number from 1 to 2147483647, got 1.5'],
    [{ maxPoints: NaN }, RangeError, 'maxPoints must be a whole number from 1 to 2147483647, got NaN'],
    [{ maxPoints: Infinity }, RangeError, 'maxPoints must be a whole number from 1 to 2147483647, got Infinity'],
    [{ maxPoints: 0n }, RangeError, 'maxPoints must be a whole number from 1 to 2147483647, got 0'],
    [{ maxPoints: '10' }, TypeError, 'maxPoints must be a number, not string'],
    [{ maxPoints: true }, TypeError, 'maxPoints must be a number, not boolean'],
    [{ maxPoints: null }, TypeError, 'maxPoints must be a number, not null'],
    [10, TypeError, 'options must be an object, not number'],
    [[10], TypeError, 'options must be an object, not array'],
  ];
  for (const [options, type, message] of cases) {
    assert.throws(() => fv.getContourPointByPoint(square, options), { name: type.name, message }, String(options));
  }
  const outline = fv.getContourPointByPoint(square);
  for (const options of [undefined, null, {}, { maxPoints: undefined }, { maxPoints: 2 ** 31 - 1 }, { maxPoints: 1000n }]) {
    assert.deepEqual(fv.getContourPointByPoint(square, options), outline);
  }
});

test('maxPoints refuses by the bound alone: a box the library refuses and a bound past int32 keep their own errors', () => {
  // No canvas: the library's refusal, not the limit's.
  const wide = [[-(2 ** 31), 0], [2 ** 31 - 1, 0], [0, 10]];
  assert.throws(() => fv.getContourWithLineAA(wide, { maxPoints: 1 }), (error) => error instanceof FalvoretError &&
    error.bound === undefined && error.message.startsWith('getContourWithLineAA refused: the trace\'s box'));
  // No export answers more than int32 points, so the top limit lifts it:
  // the room the bound asks is then refused for memory instead.
  const zigzag = [];
  for (let i = 0; i < 100000; i++) zigzag.push([i % 2 ? 1 << 29 : -(1 << 29), 20 * i]);
  assert.throws(() => fv.getContourPointByPoint(zigzag, { maxPoints: 2 ** 31 - 2 }), { name: 'FalvoretError',
    message: /^getContourPointByPoint refused: the outline may have up to \d+ points, more than the 2147483646 that/ });
  assert.throws(() => fv.getContourPointByPoint(zigzag, { maxPoints: 2 ** 31 - 1 }), (error) =>
    error instanceof FalvoretError && error.bound === undefined && /cannot reserve .* in 4 GB of memory/.test(error.message));
});

test('a single crossing is an answer, and matrices come as six numbers', () => {
  const line = [[0, 0], [10, 0], [20, 0], [20, 5], [0, 5]];
  const crossings = fv.lineContourIntersection(line, [10, -5], [10, 2], 1);
  assert.deepEqual(Object.keys(crossings), ['start', 'end']);
  const m = fv.getRotationTransMat([0, 0], [10, 0], [20, 0]);
  assert.deepEqual(Array.from(m, (v) => v + 0), [2, 0, 0, 0, 2, 0]);  // +0 for -0
  assert.deepEqual(fv.rotateAndScalePoints(m, [[3, 4]]), new Int32Array([6, 8]));
  assert.deepEqual(fv.rotateAndScalePoints([[2, 0, 0], [0, 2, 0]], [[3, 4]]), new Int32Array([6, 8]));
});

test('loadFalvoret gives one set of functions, frozen', async () => {
  assert.equal(await loadFalvoret(), fv);
  assert.ok(Object.isFrozen(fv));
  assert.deepEqual(Object.keys(fv).sort(), ['angleBetweenTwoLine', 'contourArea', 'getContourPointByPoint',
    'getContourPointByPointEliminateSelfCross', 'getContourWithLineAA', 'getRotationTransMat',
    'lineContourIntersection', 'rotateAndScalePoints', 'rotatePoints']);
});
