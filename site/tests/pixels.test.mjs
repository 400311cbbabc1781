// Which holes a rebuilt outline still holds: the page's lookup in the
// outline's runs against the plain rule, every vertex against every side.
// No browser: the page's module alone, in node.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { holesInsideOrOn } from '../src/pixels.js';
import * as plain from './plain-rule.mjs';

// A seeded generator of whole numbers in [0, n), so that a failure can be run again.
function random(seed) {
    let s = BigInt(seed) & ((1n << 64n) - 1n);
    return (n) => {
        s = (s * 6364136223846793005n + 1442695040888963407n) & ((1n << 64n) - 1n);
        return Number((s >> 33n) % BigInt(n));
    };
}

const reversed = (ring) => {
    const out = [];
    for (let i = ring.length - 2; i >= 0; i -= 2) out.push(ring[i], ring[i + 1]);
    return out;
};

test('points on the sides are held and their collinear neighbours outside are not', () => {
    // A square with its top-left corner cut on the diagonal x - y = -5.
    const pentagon = [0, 0, 10, 0, 10, 10, 5, 10, 0, 5];
    const held = [[0, 0], [10, 10], [5, 10], [0, 5], [4, 0], [7, 10], [10, 3], [0, 2], [2, 7], [3, 8], [5, 5], [2, 6]];
    const beside = [[11, 0], [-1, 0], [4, 10], [11, 10], [10, -1], [10, 11], [0, -1], [6, 11], [-1, 4], [1, 7], [5, 11]];
    for (const ring of [pentagon, reversed(pentagon)]) {
        const expected = [...held.map(() => true), ...beside.map(() => false)];
        assert.deepEqual(plain.holesInsideOrOn(ring, [...held, ...beside]), expected);
        assert.deepEqual(holesInsideOrOn(Int32Array.from(ring), [...held, ...beside]), expected);
    }
    assert.deepEqual(holesInsideOrOn(pentagon, [[1, 1, 9, 9, 2, 7], [1, 1, 6, 11], [4, 0, -1, 0], []]), [true, false, false, true]);
    assert.deepEqual(holesInsideOrOn([], [[0, 0], []]), [false, true]);
});

// Rings of random corners (crossing themselves, with repeated points and
// sides of every slope) and of one-pixel steps through them, near the
// origin and at both ends of the int32 range.
test('the lookup agrees with the plain rule on generated rings', () => {
    for (const offset of [0, -40, 2 ** 31 - 1 - 64, -(2 ** 31) + 8]) {
        const next = random(offset);
        const grid = [];
        for (let y = offset - 1; y <= offset + 25; y++) for (let x = offset - 1; x <= offset + 25; x++) grid.push([x, y]);
        const corners = () => {
            const out = [];
            for (let n = 1 + next(9); n > 0; n--) out.push(offset + next(25), offset + next(25));
            return out;
        };
        for (let round = 0; round < 150; round++) {
            const ring = round % 2 ? plain.stepsThrough(corners()) : Int32Array.from(corners());
            const holes = [...grid, ...Array.from({ length: 20 }, corners)];
            assert.deepEqual(holesInsideOrOn(ring, holes), plain.holesInsideOrOn(ring, holes), `offset ${offset}, round ${round}`);
        }
    }
});

// An outline taller than a band of rows, its vertices on every row: the
// points on and beside each side, and holes that span many bands.
test('the lookup agrees with the plain rule across bands of rows', () => {
    const diamond = [0, -6000, 3001, 0, 0, 6000, -3000, 0];
    const points = [];
    const tall = [-3000, 0];
    for (let y = -6001; y <= 6001; y++) {
        const edge = 3000 - Math.trunc(Math.abs(y) / 2);
        for (const x of [-edge - 1, -edge, 0, edge, edge + 1, edge + 2]) points.push([x, y]);
        if (y > -6000 && y < 6000) tall.push(0, y);
    }
    const strayFar = [3002, 0, ...tall];
    const held = holesInsideOrOn(diamond, [...points, tall, strayFar]);
    assert.deepEqual(held, plain.holesInsideOrOn(diamond, [...points, tall, strayFar]));
    assert.deepEqual(held.slice(-2), [true, false]);
    assert.deepEqual(holesInsideOrOn(plain.stepsThrough(diamond), [tall, strayFar]), [true, false]);
});
