package org.falvoret;

import com.sun.jna.Pointer;

/**
 * The nine C exports of libFalvoret, mapped once with JNA's direct mapping
 * (the fastest JNA call path: no proxy, no reflection per call).
 *
 * <p>Records cross as falvoret.h lays them out: a point array is an
 * {@code int[]} of interleaved x, y (packed {@code Point} records); a
 * {@code Point} by value is one 64-bit value, x in the low half
 * ({@link #point}); the 12-byte {@code LineContourResult} is a
 * {@code byte[12]}. Every method returns the export's {@code FvBool}.
 * Callers check every array's length first: the library trusts the count.
 */
final class Exports {
    // Registered by Library once it has found and checked libFalvoret:
    // call Library.ensureLoaded() before any of these.
    private Exports() {}

    /** A {@code Point} passed by value: x in the low 32 bits, y in the high. */
    static long point(int x, int y) {
        return (x & 0xFFFFFFFFL) | ((long) y << 32);
    }

    static native byte GetRotationTransMat(long center, long startPoint, long endPoint, double[] matrix);

    static native byte RotatePoints(long center, double angle, int count, int[] points, int[] outPoints);

    static native byte RotateAndScalePoints(double[] matrix, int count, int[] points, int[] outPoints);

    static native byte AngleBetweenTwoLine(long vertex, long end1, long end2, double[] angle);

    static native byte ContourArea(int[] points, int count, int[] area);

    static native byte GetContourPointByPoint(int[] points, int count, Pointer outPoints, int[] outCount);

    static native byte GetContourWithLineAA(int[] points, int count, Pointer outPoints, int[] outCount);

    static native byte GetContourPointByPointEliminateSelfCross(int[] points, int count, Pointer outPoints,
                                                                int[] outCount);

    static native byte LineContourIntersection(int[] points, int count, long lineStart, long lineEnd,
                                               int tolerance, byte extendLine, byte[] result);
}
