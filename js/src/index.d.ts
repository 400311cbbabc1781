// Falvoret's nine functions on its WebAssembly module. Contracts in full:
// falvoret.h of the native library, whose answers these are, bit for bit.

/** The typed arrays the package reads numbers from. */
export type NumericArray = Int8Array | Uint8Array | Uint8ClampedArray | Int16Array | Uint16Array | Int32Array |
  Uint32Array | Float32Array | Float64Array;

/**
 * Points: an Int32Array of interleaved x, y (x the column, y the row growing
 * downward), another numeric typed array of the same layout, or an array of
 * [x, y] pairs. Coordinates are integers within int32.
 */
export type Points = NumericArray | ReadonlyArray<readonly [number, number] | NumericArray>;

/** One point: [x, y]. */
export type PointLike = readonly [number, number] | NumericArray;

/** A 2x3 affine matrix: six numbers in row order, or two rows of three. */
export type Matrix = readonly number[] | NumericArray | readonly [readonly number[] | NumericArray, readonly number[] | NumericArray];

/** Where a line meets a contour: indices into the contour's points, null where there is none. */
export interface Crossings {
  start: number | null;
  end: number | null;
}

/**
 * The library answered 0: it refused the call or failed inside it; the
 * message names the cause. A rebuild refused for its `maxPoints` also
 * carries the outline's bound and the limit it passed.
 */
export class FalvoretError extends Error {
  name: 'FalvoretError';
  /** Set when a rebuild was refused for maxPoints: the most points its outline may have (exact). */
  bound?: bigint;
  /** Set when a rebuild was refused for maxPoints: the limit the call was given. */
  maxPoints?: number;
}

/** Options of the three rebuilds. */
export interface RebuildOptions {
  /**
   * The longest outline to answer, 1 to 2147483647 points (default: no
   * limit but memory). A trace whose outline may be longer, by falvoret.h's
   * bound (FalvoretRebuildOutlineBound), is refused with FalvoretError
   * before any room is reserved for it; the bound is that of the worst
   * trace, so a real outline is often far shorter.
   */
  maxPoints?: number;
}

export interface Falvoret {
  /**
   * Pixel count of the closed polygon drawn filled and 8-connected, border
   * included (a 10 x 10-pixel square: 100). FalvoretError when the area does
   * not fit in int32.
   */
  contourArea(points: Points): number;

  /**
   * The outline rebuilt from a hand trace (filled, anti-aliased, 3x3 median,
   * cut at 128; the region enclosing most pixels): one point per boundary
   * pixel, interleaved x, y; empty when no region survives.
   */
  getContourPointByPoint(points: Points, options?: RebuildOptions): Int32Array;

  /** The longest piece of the trace's one-pixel anti-aliased outline, cut at 128, no median. */
  getContourWithLineAA(points: Points, options?: RebuildOptions): Int32Array;

  /** As getContourPointByPoint for traces that cross themselves: the last region found that is not empty. */
  getContourPointByPointEliminateSelfCross(points: Points, options?: RebuildOptions): Int32Array;

  /**
   * The rotation-and-scale matrix about `center` that carries `startPoint`
   * towards `endPoint`, six numbers in row order. RangeError when
   * `startPoint` equals `center`.
   */
  getRotationTransMat(center: PointLike, startPoint: PointLike, endPoint: PointLike): Float64Array;

  /**
   * The points turned by `angle` degrees about `center` (counter-clockwise
   * on screen), truncated toward zero; a coordinate outside int32 or not
   * finite is -2147483648.
   */
  rotatePoints(center: PointLike, angle: number, points: Points): Int32Array;

  /** The points mapped through the 2x3 matrix, as rotatePoints gives them back. */
  rotateAndScalePoints(matrix: Matrix, points: Points): Int32Array;

  /** Direction of end1 - vertex minus that of end2 - vertex, in degrees in [0, 360). */
  angleBetweenTwoLine(vertex: PointLike, end1: PointLike, end2: PointLike): number;

  /**
   * Where the segment lineStart-lineEnd meets the closed contour within
   * `tolerance` pixels (the whole line with `extendLine`): the contour point
   * nearest the start and the one nearest the end. A single crossing is an
   * answer, not an error.
   */
  lineContourIntersection(points: Points, lineStart: PointLike, lineEnd: PointLike, tolerance: number,
                          extendLine?: boolean): Crossings;
}

/** Loads the WebAssembly module once (node, browsers and workers; no bundler needed). */
export function loadFalvoret(): Promise<Falvoret>;
