// Checks what callers pass and converts it into what the exports read, with
// the Python package's reasons: TypeError where Python raises TypeError,
// RangeError where it raises ValueError.

export const INT32_MIN = -(2 ** 31);
export const INT32_MAX = 2 ** 31 - 1;

function kind(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  if (typeof value === 'object') return value.constructor?.name ?? 'object';
  return typeof value;
}

// One coordinate as a number within int32, or the error naming `name`.
function coordinate(value, name) {
  if (typeof value === 'bigint') {
    if (value < BigInt(INT32_MIN) || value > BigInt(INT32_MAX)) {
      throw new RangeError(`${name} holds values outside int32`);
    }
    return Number(value);
  }
  if (typeof value === 'boolean') {
    throw new TypeError(`${name} must hold integer coordinates, not booleans`);
  }
  if (typeof value !== 'number') {
    throw new TypeError(`${name} must hold integer coordinates, not ${kind(value)}`);
  }
  if (!Number.isFinite(value)) throw new RangeError(`${name} holds NaN or infinite values`);
  if (value < INT32_MIN || value > INT32_MAX) throw new RangeError(`${name} holds values outside int32`);
  if (!Number.isInteger(value)) {
    throw new RangeError(`${name} holds non-integral values (pixel coordinates are integers)`);
  }
  return value;
}

const NUMERIC_ARRAYS = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array,
  Uint32Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];

/**
 * `value` as an Int32Array of interleaved x, y: the array itself when it is
 * one (no copy), else a checked copy. Takes an Int32Array or another numeric
 * typed array of interleaved x, y, or an array of [x, y] pairs (each an array
 * or a typed array of two), or an empty array.
 */
export function asPoints(value, name = 'points') {
  if (value instanceof Int32Array) {
    if (value.length % 2 !== 0) {
      throw new RangeError(`${name} must hold x, y pairs, got ${value.length} values`);
    }
    return value;
  }
  if (typeof value === 'string') {
    throw new TypeError(`${name} must hold integer coordinates, not string`);
  }
  if (NUMERIC_ARRAYS.some((type) => value instanceof type)) {
    if (value.length % 2 !== 0) {
      throw new RangeError(`${name} must hold x, y pairs, got ${value.length} values`);
    }
    const out = new Int32Array(value.length);
    for (let i = 0; i < value.length; i++) out[i] = coordinate(value[i], name);
    return out;
  }
  if (!Array.isArray(value)) {
    throw new TypeError(`${name} must be an Int32Array of interleaved x, y or an array of [x, y] pairs, ` +
      `not ${kind(value)}`);
  }
  if (value.length > INT32_MAX) throw new RangeError(`${name} holds more than 2**31 - 1 points`);
  const out = new Int32Array(2 * value.length);
  for (let i = 0; i < value.length; i++) {
    const pair = value[i];
    const isPair = Array.isArray(pair) || NUMERIC_ARRAYS.some((type) => pair instanceof type) ||
      pair instanceof Int32Array;
    if (!isPair) {
      if (typeof pair === 'number' || typeof pair === 'bigint' || typeof pair === 'boolean' ||
          typeof pair === 'string') {
        throw new RangeError(`${name} must be [x, y] pairs (shape (N, 2)), got a flat array`);
      }
      throw new TypeError(`${name} must hold integer coordinates, not ${kind(pair)}`);
    }
    if (pair.length !== 2) {
      throw new RangeError(`${name} must be [x, y] pairs (shape (N, 2)), got ${pair.length} values at ${i}`);
    }
    out[2 * i] = coordinate(pair[0], name);
    out[2 * i + 1] = coordinate(pair[1], name);
  }
  return out;
}

/** `value`, one point [x, y] (an array or a typed array of two), as [x, y]. */
export function asPoint(value, name) {
  if (typeof value === 'string') throw new TypeError(`${name} must hold integer coordinates, not string`);
  const isList = Array.isArray(value) || value instanceof Int32Array ||
    NUMERIC_ARRAYS.some((type) => value instanceof type);
  if (!isList) {
    if (typeof value === 'number' || typeof value === 'bigint' || typeof value === 'boolean') {
      throw new RangeError(`${name} must be one point (x, y), got a single value`);
    }
    throw new TypeError(`${name} must hold integer coordinates, not ${kind(value)}`);
  }
  if (value.length !== 2) throw new RangeError(`${name} must be one point (x, y), got ${value.length} values`);
  return [coordinate(value[0], name), coordinate(value[1], name)];
}

/** `value`, an integer (not a boolean) within int32. */
export function asInt32(value, name) {
  if (typeof value === 'bigint') value = Number(value);
  else if (typeof value !== 'number' || !Number.isInteger(value)) {
    throw new TypeError(`${name} must be an integer, not ${typeof value === 'number' ? 'a fraction or NaN' : kind(value)}`);
  }
  if (value < INT32_MIN || value > INT32_MAX) throw new RangeError(`${name} must lie within int32, got ${value}`);
  return value;
}

/** `value`, true or false; anything else, even 0 or "no", is refused rather than read by its truth. */
export function asBool(value, name) {
  if (typeof value === 'boolean') return value;
  throw new TypeError(`${name} must be true or false, not ${kind(value)}`);
}

/** `value`, a real number (NaN and the infinities included), as a double. */
export function asReal(value, name) {
  if (typeof value === 'number') return value;
  if (typeof value === 'bigint') return Number(value);
  throw new TypeError(`${name} must be a real number, not ${kind(value)}`);
}

/** A 2x3 affine matrix ([[m00, m01, m02], [m10, m11, m12]] or its six values in row order) as six doubles. */
export function asMatrix(value) {
  if (typeof value === 'string') throw new TypeError('matrix must hold numbers');
  let entries;
  if (Array.isArray(value) && value.length === 2 && value.every((row) => Array.isArray(row) ||
      NUMERIC_ARRAYS.some((type) => row instanceof type) || row instanceof Int32Array)) {
    if (value[0].length !== 3 || value[1].length !== 3) {
      throw new RangeError(`matrix must have shape (2, 3) or (6,), got (2, ${value[0].length})`);
    }
    entries = [...value[0], ...value[1]];
  } else if (Array.isArray(value) || value instanceof Int32Array ||
             NUMERIC_ARRAYS.some((type) => value instanceof type)) {
    if (value.length !== 6) throw new RangeError(`matrix must have shape (2, 3) or (6,), got (${value.length},)`);
    entries = Array.from(value);
  } else {
    throw new TypeError(`matrix must hold real numbers, not ${kind(value)}`);
  }
  const out = new Float64Array(6);
  for (let i = 0; i < 6; i++) {
    const entry = entries[i];
    if (typeof entry !== 'number' && typeof entry !== 'bigint') {
      throw new TypeError(`matrix entry must be a real number, not ${kind(entry)}`);
    }
    out[i] = Number(entry);
  }
  return out;
}

/**
 * A rebuild's options, { maxPoints } (undefined or null: none): maxPoints
 * an integer from 1 to 2147483647 or undefined (no limit).
 */
export function asRebuildOptions(value) {
  if (value === undefined || value === null) return {};
  if (typeof value !== 'object' || Array.isArray(value)) {
    throw new TypeError(`options must be an object, not ${kind(value)}`);
  }
  let limit = value.maxPoints;
  if (limit === undefined) return {};
  if (typeof limit === 'bigint' && limit >= 1n && limit <= BigInt(INT32_MAX)) limit = Number(limit);
  if (typeof limit !== 'number' && typeof limit !== 'bigint') {
    throw new TypeError(`maxPoints must be a number, not ${kind(limit)}`);
  }
  if (!Number.isInteger(limit) || limit < 1 || limit > INT32_MAX) {
    throw new RangeError(`maxPoints must be a whole number from 1 to 2147483647, got ${limit}`);
  }
  return { maxPoints: limit };
}
