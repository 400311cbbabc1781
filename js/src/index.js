// falvoret: Falvoret's nine functions in JavaScript, on the WebAssembly build
// of the library (the same answers as the native library, bit for bit).
//
//   import { loadFalvoret } from 'falvoret';
//   const fv = await loadFalvoret();
//   fv.contourArea([[0, 0], [9, 0], [9, 9], [0, 9]]);  // 100
//
// Points are an Int32Array of interleaved x, y (or an array of [x, y]
// pairs); outlines come back as Int32Array. Every call copies its input into
// the module's memory, calls the export and frees all it took, whatever
// happens. Bad input throws TypeError or RangeError with the Python
// package's reasons; a refusal throws FalvoretError naming its cause. A
// rebuild told { maxPoints } refuses, before it reserves the outline's room,
// a trace whose outline may be longer (by falvoret.h's bound).

import { INT32_MAX, asBool, asInt32, asMatrix, asPoint, asPoints, asReal, asRebuildOptions } from './checks.js';
import createFalvoretModule from './falvoret.mjs';

/**
 * The library answered 0: it refused the call or failed inside it. A rebuild
 * refused for its maxPoints carries `bound` (the outline's bound, a bigint)
 * and `maxPoints`.
 */
export class FalvoretError extends Error {
  constructor(message, details = undefined) {
    super(message);
    this.name = 'FalvoretError';
    if (details !== undefined) Object.assign(this, details);
  }
}

// The rebuilds as the module's helpers number them.
const POINT_BY_POINT = 0;
const LINE_AA = 1;
const ELIMINATE_SELF_CROSS = 2;

const POINT_BYTES = 8;
const CONTOUR_AREA = 3;  // the refusal helper's number for ContourArea

function byteText(count) {
  for (const [unit, size] of [['GB', 2 ** 30], ['MB', 2 ** 20], ['kB', 2 ** 10]]) {
    if (count >= size) return `${(count / size).toFixed(1)} ${unit}`;
  }
  return `${count} bytes`;
}

function nonempty(points, name) {
  const array = asPoints(points);
  if (array.length === 0) throw new RangeError(`${name} needs at least one point`);
  return array;
}

// The package's functions over one instance of the module.
function bind(module) {
  // Addresses are unsigned: above 2 GB the module's i32 reads negative.
  // Blocks of 2 GB and more come too (the module's malloc alone stops short).
  const malloc = (bytes) => module._FalvoretAllocate(bytes) >>> 0;
  // Takes `bytes` of the module's memory for `body`, and gives them back
  // however `body` ends.
  const withBlock = (bytes, name, body) => {
    if (bytes >= 2 ** 32) throw new FalvoretError(`${name}: ${byteText(bytes)} do not fit in memory`);
    const block = malloc(Math.max(bytes, 8));
    if (block === 0) throw new FalvoretError(`${name}: no memory for ${byteText(bytes)}`);
    try {
      return body(block);
    } finally {
      module._free(block);
    }
  };
  const writePoints = (at, points) => module.HEAP32.set(points, at >>> 2);
  // Why `name` was refused on the points at `at`, by falvoret.hpp's rule
  // (the tool's and the Python package's): "<name> refused: <cause>".
  const refusal = (name, at, count, call) => withBlock(1024, name, (text) => {
    const n = module._FalvoretRefusalCause(at, count, call, text, 1024);
    return `${name} ${new TextDecoder().decode(module.HEAPU8.slice(text, text + n))}`;
  });
  const writePoint = (at, [x, y]) => {
    module.HEAP32[at >>> 2] = x;
    module.HEAP32[(at >>> 2) + 1] = y;
  };

  function contourArea(points) {
    const array = nonempty(points, 'contourArea');
    return withBlock(array.length * 4 + 8, 'contourArea', (block) => {
      const area = block + array.length * 4;
      writePoints(block, array);
      if (module._ContourArea(block, array.length / 2, area) !== 1) {
        throw new FalvoretError(refusal('contourArea', block, array.length / 2, CONTOUR_AREA));
      }
      return module.HEAP32[area >>> 2];
    });
  }

  function rebuild(which, name, exported, points, options) {
    const array = nonempty(points, name);
    const { maxPoints } = asRebuildOptions(options);
    // The points, then the count the export writes, then the bound's two words.
    return withBlock(array.length * 4 + 16, name, (block) => {
      const outCount = block + array.length * 4;
      const wordsAt = outCount + 8;
      writePoints(block, array);
      module.HEAP32[outCount >>> 2] = 0;  // stays 0 when no region survives
      // falvoret.h's bound for these points and this rebuild's margin: as a
      // number to size the room (rounded only past any memory), and exact
      // for the refusal's words.
      module._FalvoretRebuildRoom(block, array.length / 2, which, wordsAt);
      const [low, high] = [module.HEAPU32[wordsAt >>> 2], module.HEAPU32[(wordsAt >>> 2) + 1]];
      const room = high * 2 ** 32 + low;
      const bound = (BigInt(high) << 32n) | BigInt(low);
      if (room === 0) throw new FalvoretError(refusal(name, block, array.length / 2, which));
      // No export answers more than int32 points, whatever the bound says.
      if (maxPoints !== undefined && Math.min(room, INT32_MAX) > maxPoints) {
        throw new FalvoretError(`${name} refused: the outline may have up to ${bound} points, more than the ` +
          `${maxPoints} that maxPoints allows`, { bound, maxPoints });
      }
      const roomBytes = room * POINT_BYTES;
      if (roomBytes >= 2 ** 32) {
        throw new FalvoretError(`${name}: cannot reserve ${byteText(roomBytes)} for the outline ` +
          `(room for ${bound} points) in 4 GB of memory`);
      }
      const out = malloc(roomBytes);
      if (out === 0) {
        throw new FalvoretError(`${name}: cannot reserve ${byteText(roomBytes)} for the outline ` +
          `(room for ${room} points)`);
      }
      try {
        if (exported(block, array.length / 2, out, outCount) !== 1) {
          throw new FalvoretError(refusal(name, block, array.length / 2, which));
        }
        const n = module.HEAP32[outCount >>> 2];
        return module.HEAP32.slice(out >>> 2, (out >>> 2) + 2 * n);
      } finally {
        module._free(out);
      }
    });
  }

  function getContourPointByPoint(points, options) {
    return rebuild(POINT_BY_POINT, 'getContourPointByPoint', module._GetContourPointByPoint, points, options);
  }

  function getContourWithLineAA(points, options) {
    return rebuild(LINE_AA, 'getContourWithLineAA', module._GetContourWithLineAA, points, options);
  }

  function getContourPointByPointEliminateSelfCross(points, options) {
    return rebuild(ELIMINATE_SELF_CROSS, 'getContourPointByPointEliminateSelfCross',
      module._GetContourPointByPointEliminateSelfCross, points, options);
  }

  function getRotationTransMat(center, startPoint, endPoint) {
    const c = asPoint(center, 'center');
    const s = asPoint(startPoint, 'startPoint');
    const e = asPoint(endPoint, 'endPoint');
    // Points by value travel as pointers to copies in WebAssembly's C calls.
    return withBlock(24 + 48, 'getRotationTransMat', (block) => {
      writePoint(block, c);
      writePoint(block + 8, s);
      writePoint(block + 16, e);
      if (module._GetRotationTransMat(block, block + 8, block + 16, block + 24) !== 1) {
        throw new RangeError('startPoint equals center: no rotation and scale carries it');
      }
      return module.HEAPF64.slice((block + 24) >>> 3, ((block + 24) >>> 3) + 6);
    });
  }

  function transform(name, points, call) {
    const array = asPoints(points);
    if (array.length === 0) return new Int32Array(0);
    return withBlock(array.length * 8 + 48, name, (block) => {
      const out = block + array.length * 4;
      writePoints(block, array);
      if (call(array.length / 2, block, out, out + array.length * 4) !== 1) {
        throw new FalvoretError(`${name} failed (memory for a copy of ${array.length / 2} points ran short)`);
      }
      return module.HEAP32.slice(out >>> 2, (out >>> 2) + array.length);
    });
  }

  function rotatePoints(center, angle, points) {
    const c = asPoint(center, 'center');
    const a = asReal(angle, 'angle');
    return transform('rotatePoints', points, (n, src, dst, scratch) => {
      writePoint(scratch, c);
      return module._RotatePoints(scratch, a, n, src, dst);
    });
  }

  function rotateAndScalePoints(matrix, points) {
    const m = asMatrix(matrix);
    return transform('rotateAndScalePoints', points, (n, src, dst, scratch) => {
      module.HEAPF64.set(m, scratch >>> 3);
      return module._RotateAndScalePoints(scratch, n, src, dst);
    });
  }

  function angleBetweenTwoLine(vertex, end1, end2) {
    const v = asPoint(vertex, 'vertex');
    const a = asPoint(end1, 'end1');
    const b = asPoint(end2, 'end2');
    return withBlock(32, 'angleBetweenTwoLine', (block) => {
      writePoint(block, v);
      writePoint(block + 8, a);
      writePoint(block + 16, b);
      if (module._AngleBetweenTwoLine(block, block + 8, block + 16, block + 24) !== 1) {
        throw new FalvoretError('angleBetweenTwoLine failed');
      }
      return module.HEAPF64[(block + 24) >>> 3];
    });
  }

  const UNTOUCHED = 0xff;

  function lineContourIntersection(points, lineStart, lineEnd, tolerance, extendLine = false) {
    const array = nonempty(points, 'lineContourIntersection');
    const s = asPoint(lineStart, 'lineStart');
    const e = asPoint(lineEnd, 'lineEnd');
    const t = asInt32(tolerance, 'tolerance');
    const extend = asBool(extendLine, 'extendLine');
    return withBlock(array.length * 4 + 32, 'lineContourIntersection', (block) => {
      const record = block + array.length * 4;
      writePoints(block, array);
      writePoint(record + 12, s);
      writePoint(record + 20, e);
      module.HEAPU8[record] = UNTOUCHED;  // no answer carries it
      const answer = module._LineContourIntersection(block, array.length / 2, record + 12, record + 20, t,
        extend ? 1 : 0, record);
      // A single crossing answers 0 with the record filled: only a record
      // still holding UNTOUCHED is a failure.
      const hasStart = module.HEAPU8[record];
      if (answer !== 1 && hasStart === UNTOUCHED) throw new FalvoretError('lineContourIntersection failed');
      const hasEnd = module.HEAPU8[record + 1];
      return {
        start: hasStart ? module.HEAP32[(record + 4) >>> 2] : null,
        end: hasEnd ? module.HEAP32[(record + 8) >>> 2] : null,
      };
    });
  }

  const functions = {
    contourArea,
    getContourPointByPoint,
    getContourWithLineAA,
    getContourPointByPointEliminateSelfCross,
    getRotationTransMat,
    rotatePoints,
    rotateAndScalePoints,
    angleBetweenTwoLine,
    lineContourIntersection,
  };
  // For the package's own tests, which show that calls give back all they
  // take: the module's heap in use, in bytes. Not part of the interface.
  Object.defineProperty(functions, Symbol.for('falvoret.heapInUse'), {
    value: () => module._FalvoretHeapInUse(),
  });
  return Object.freeze(functions);
}

const isNode = typeof process === 'object' && typeof process.versions?.node === 'string';

async function instantiate() {
  const wasmUrl = new URL('./falvoret.wasm', import.meta.url);
  if (isNode) {
    // The loader cannot fetch a file path in node: hand it the bytes.
    const { readFile } = await import('node:fs/promises');
    return createFalvoretModule({ wasmBinary: await readFile(wasmUrl) });
  }
  // Browsers and workers fetch the module next to this file.
  return createFalvoretModule({ locateFile: () => wasmUrl.href });
}

let loaded = null;

/**
 * Loads the WebAssembly module (once; later calls give the same object) and
 * resolves to the nine functions.
 */
export function loadFalvoret() {
  if (loaded === null) {
    loaded = instantiate().then(bind, (error) => {
      loaded = null;
      throw error;
    });
  }
  return loaded;
}
