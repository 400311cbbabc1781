package org.falvoret;

import com.sun.jna.Memory;
import com.sun.jna.Pointer;
import java.awt.Point;
import java.awt.Polygon;
import java.awt.geom.AffineTransform;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.OptionalLong;

/**
 * Edit the closed outline of an image region from Java: libFalvoret's nine
 * exports (falvoret.h gives their full contracts) behind plain Java types.
 *
 * <p>Point sets are {@code int[]} of interleaved x (column), y (row, growing
 * down): {@code {x0, y0, x1, y1, ...}}, or a {@link Polygon} (its first
 * {@code npoints} vertices); single points are {@link Point}s. Answers come
 * back in the same form.
 *
 * <p>Bad input throws {@link IllegalArgumentException} before anything reaches
 * native code (a null or odd-length array, no points where some are needed, a
 * matrix that is not six values, a start point equal to the centre). When the
 * library answers 0 the call throws {@link FalvoretException} naming the cause
 * the input shows. Rebuilds size their own output from the header's outline
 * bound and return only what was written.
 *
 * <p>Thread-safe: no state beyond the loaded library; calls from many threads
 * run at once and give the same answers as one after the other. The library
 * is found and its version checked against {@link #VERSION} on first use
 * (where it is looked for: {@code falvoret.library}, {@code jna.library.path},
 * the install tree of this jar, the system's search path); a missing or
 * mismatched library throws {@link UnsatisfiedLinkError}.
 */
public final class Falvoret {
    /** The version of falvoret.h this binding was built from; the library must be the same. */
    public static final String VERSION = Header.VERSION;
    /** Margins of the three rebuilds: every outline point lies in the input's box widened by this much. */
    public static final int POINT_BY_POINT_MARGIN = Header.POINT_BY_POINT_MARGIN;
    /** See {@link #POINT_BY_POINT_MARGIN}. */
    public static final int LINE_AA_MARGIN = Header.LINE_AA_MARGIN;
    /** See {@link #POINT_BY_POINT_MARGIN}. */
    public static final int ELIMINATE_SELF_CROSS_MARGIN = Header.ELIMINATE_SELF_CROSS_MARGIN;

    /** Marks a LineContourIntersection record the library left untouched: no answer carries it. */
    private static final byte UNTOUCHED = (byte) 0xFF;

    private Falvoret() {}

    /** The libFalvoret file in use (loading it if that has not happened yet). */
    public static String libraryPath() {
        return Library.path();
    }

    // ---- area ----

    /**
     * Pixel count of the closed polygon, drawn filled and 8-connected, border
     * included: a 10 x 10-pixel square (corners 0 and 9) gives 100, a single
     * point 1. Not the geometric area inside the vertices (81 for that square).
     *
     * @throws IllegalArgumentException for null, an odd length or no points
     * @throws FalvoretException when the library refuses the polygon (an area above INT32_MAX)
     */
    public static int contourArea(int[] xy) {
        int count = Checks.nonEmpty(xy, "contourArea");
        int[] area = new int[1];
        Library.ensureLoaded();
        if (Exports.ContourArea(xy, count, area) != 1) {
            throw new FalvoretException(Refusal.cause("contourArea", xy, count, 0, false));
        }
        return area[0];
    }

    /** {@link #contourArea(int[])} of a polygon's vertices. */
    public static int contourArea(Polygon polygon) {
        return contourArea(Checks.polygon(polygon, "polygon"));
    }

    // ---- rebuilds ----

    @FunctionalInterface
    private interface RebuildExport {
        byte call(int[] points, int count, Pointer outPoints, int[] outCount);
    }

    /**
     * The most points a rebuild with {@code margin} can return for {@code xy}:
     * falvoret.h's {@code FalvoretRebuildOutlineBound}, the smaller of the
     * canvas's and the trace's bounds. Empty when the widened box does not fit
     * in int32 (the rebuild refuses that).
     */
    public static OptionalLong rebuildBound(int[] xy, int margin) {
        int count = Checks.nonEmpty(xy, "rebuildBound");
        if (margin < 0) throw new IllegalArgumentException("margin must not be negative");
        Library.ensureLoaded();
        long bound = OutlineBound.FalvoretJavaRebuildOutlineBound(xy, count, margin);
        return bound == 0 ? OptionalLong.empty() : OptionalLong.of(bound);
    }

    private static int[] rebuild(RebuildExport export, int margin, int[] trace, String name) {
        int count = Checks.nonEmpty(trace, name);
        // The bound must be that of the points the export reads: a copy no
        // other thread can change in between.
        int[] xy = trace.clone();
        Library.ensureLoaded();
        long capacity = OutlineBound.FalvoretJavaRebuildOutlineBound(xy, count, margin);
        if (capacity == 0) {
            throw new FalvoretException(Refusal.cause(name, xy, count, margin, true));
        }
        if (capacity < 0 || capacity > Long.MAX_VALUE / 8) {
            throw new OutOfMemoryError(name + ": cannot reserve room for " + Long.toUnsignedString(capacity)
                                       + " outline points");
        }
        // Uninitialised native memory: untouched pages cost nothing, so the
        // bound's room is cheap; only the points written are copied out.
        try (Memory out = new Memory(capacity * 8)) {
            int[] written = {-1};
            if (export.call(xy, count, out, written) != 1) {
                throw new FalvoretException(Refusal.cause(name, xy, count, margin, true));
            }
            int n = written[0];
            if (n <= 0) return new int[0]; // completed, no region survived
            if (n > Integer.MAX_VALUE / 2) {
                throw new OutOfMemoryError(name + ": an outline of " + n + " points exceeds a Java array");
            }
            int[] outline = new int[2 * n];
            out.read(0, outline, 0, outline.length);
            return outline;
        }
    }

    /**
     * Rebuilds the outline of the traced polygon: drawn filled and
     * anti-aliased, median-filtered (3x3) and cut at 128; the outer boundary
     * enclosing the most pixels comes back, one point per boundary pixel,
     * consecutive points (and last with first) 8-neighbours, within the box
     * widened by {@link #POINT_BY_POINT_MARGIN}. An empty array when no region
     * survives.
     *
     * @throws IllegalArgumentException for null, an odd length or no points
     * @throws FalvoretException when the library refuses the trace
     */
    public static int[] getContourPointByPoint(int[] xy) {
        return rebuild(Exports::GetContourPointByPoint, POINT_BY_POINT_MARGIN, xy, "getContourPointByPoint");
    }

    /**
     * Rebuilds an outline from the polygon's one-pixel anti-aliased outline
     * alone (no fill, no median), so thin parts survive; the longest piece
     * comes back, within the box widened by {@link #LINE_AA_MARGIN}. As
     * {@link #getContourPointByPoint(int[])} otherwise.
     */
    public static int[] getContourWithLineAA(int[] xy) {
        return rebuild(Exports::GetContourWithLineAA, LINE_AA_MARGIN, xy, "getContourWithLineAA");
    }

    /**
     * As {@link #getContourPointByPoint(int[])}, for traces that cross or
     * touch themselves: the last region found with a non-empty area comes
     * back, whatever its size, within the box widened by
     * {@link #ELIMINATE_SELF_CROSS_MARGIN}.
     */
    public static int[] getContourPointByPointEliminateSelfCross(int[] xy) {
        return rebuild(Exports::GetContourPointByPointEliminateSelfCross, ELIMINATE_SELF_CROSS_MARGIN, xy,
                       "getContourPointByPointEliminateSelfCross");
    }

    /** {@link #getContourPointByPoint(int[])} of a polygon, as a polygon. */
    public static Polygon getContourPointByPoint(Polygon polygon) {
        return toPolygon(getContourPointByPoint(Checks.polygon(polygon, "polygon")));
    }

    /** {@link #getContourWithLineAA(int[])} of a polygon, as a polygon. */
    public static Polygon getContourWithLineAA(Polygon polygon) {
        return toPolygon(getContourWithLineAA(Checks.polygon(polygon, "polygon")));
    }

    /** {@link #getContourPointByPointEliminateSelfCross(int[])} of a polygon, as a polygon. */
    public static Polygon getContourPointByPointEliminateSelfCross(Polygon polygon) {
        return toPolygon(getContourPointByPointEliminateSelfCross(Checks.polygon(polygon, "polygon")));
    }

    // ---- affine ----

    /**
     * The 2x3 rotation-and-scale matrix about {@code center} carrying
     * {@code startPoint} towards {@code endPoint}, six doubles in row order
     * {@code {m00, m01, m02, m10, m11, m12}}: the turn between their directions
     * from the centre, the ratio of their distances from it (how closely:
     * falvoret.h).
     *
     * @throws IllegalArgumentException for a null point, or when startPoint equals center
     */
    public static double[] rotationTransMat(Point center, Point startPoint, Point endPoint) {
        long c = Checks.point(center, "center");
        long s = Checks.point(startPoint, "startPoint");
        long e = Checks.point(endPoint, "endPoint");
        double[] matrix = new double[6];
        Library.ensureLoaded();
        if (Exports.GetRotationTransMat(c, s, e, matrix) != 1) {
            throw new IllegalArgumentException("startPoint equals center: no rotation and scale carries it");
        }
        return matrix;
    }

    /** {@link #rotationTransMat} as an {@link AffineTransform}. */
    public static AffineTransform rotationTransform(Point center, Point startPoint, Point endPoint) {
        double[] m = rotationTransMat(center, startPoint, endPoint);
        return new AffineTransform(m[0], m[3], m[1], m[4], m[2], m[5]);
    }

    @FunctionalInterface
    private interface TransformExport {
        byte call(int count, int[] points, int[] outPoints);
    }

    private static int[] transform(TransformExport export, int[] xy, String name) {
        int count = Checks.points(xy, "points");
        if (count == 0) return new int[0];
        int[] out = new int[xy.length];
        Library.ensureLoaded();
        if (export.call(count, xy, out) != 1) throw new FalvoretException(Refusal.transform(name, count));
        return out;
    }

    /**
     * The points turned by {@code angle} degrees about {@code center}
     * (positive turns counter-clockwise on screen), truncated toward zero; a
     * coordinate not finite or outside int32 becomes {@link Integer#MIN_VALUE}.
     * No points give an empty array.
     *
     * @throws IllegalArgumentException for a null centre, null points or an odd length
     */
    public static int[] rotatePoints(Point center, double angle, int[] xy) {
        long c = Checks.point(center, "center");
        return transform((n, in, out) -> Exports.RotatePoints(c, angle, n, in, out), xy, "rotatePoints");
    }

    /** {@link #rotatePoints(Point, double, int[])} of a polygon, as a polygon. */
    public static Polygon rotatePoints(Point center, double angle, Polygon polygon) {
        return toPolygon(rotatePoints(center, angle, Checks.polygon(polygon, "polygon")));
    }

    /**
     * The points mapped through the 2x3 {@code matrix} (six values in row
     * order, as {@link #rotationTransMat} gives); images as for
     * {@link #rotatePoints(Point, double, int[])}.
     *
     * @throws IllegalArgumentException for a matrix that is not six values, null points or an odd length
     */
    public static int[] rotateAndScalePoints(double[] matrix, int[] xy) {
        double[] m = Checks.matrix(matrix).clone(); // read once: another thread may change the caller's
        return transform((n, in, out) -> Exports.RotateAndScalePoints(m, n, in, out), xy, "rotateAndScalePoints");
    }

    /** {@link #rotateAndScalePoints(double[], int[])} through an {@link AffineTransform}. */
    public static int[] rotateAndScalePoints(AffineTransform transform, int[] xy) {
        if (transform == null) throw new IllegalArgumentException("matrix must hold numbers, not null");
        return rotateAndScalePoints(new double[] {transform.getScaleX(), transform.getShearX(),
                                                  transform.getTranslateX(), transform.getShearY(),
                                                  transform.getScaleY(), transform.getTranslateY()}, xy);
    }

    /** {@link #rotateAndScalePoints(double[], int[])} of a polygon, as a polygon. */
    public static Polygon rotateAndScalePoints(double[] matrix, Polygon polygon) {
        return toPolygon(rotateAndScalePoints(matrix, Checks.polygon(polygon, "polygon")));
    }

    /**
     * Direction of end1 - vertex minus that of end2 - vertex, in degrees in
     * [0, 360); directions grow clockwise on screen (y down). A zero-length
     * ray has direction 0.
     */
    public static double angleBetweenTwoLine(Point vertex, Point end1, Point end2) {
        long v = Checks.point(vertex, "vertex");
        long a = Checks.point(end1, "end1");
        long b = Checks.point(end2, "end2");
        double[] angle = new double[1];
        Library.ensureLoaded();
        if (Exports.AngleBetweenTwoLine(v, a, b, angle) != 1) throw new FalvoretException("AngleBetweenTwoLine failed");
        return angle[0];
    }

    // ---- intersection ----

    /**
     * Where the segment lineStart-lineEnd meets the closed contour: a contour
     * point qualifies when it lies within {@code tolerance} pixels of the line
     * and, unless {@code extendLine}, near the segment too. The crossing near
     * each end as an index into the contour's points, null where there is
     * none; a single crossing is an answer, not an error.
     *
     * @throws IllegalArgumentException for null or odd-length points, no points, a null line end
     * @throws FalvoretException when the library fails
     */
    public static Crossings lineContourIntersection(int[] xy, Point lineStart, Point lineEnd, int tolerance,
                                                    boolean extendLine) {
        int count = Checks.nonEmpty(xy, "lineContourIntersection");
        long s = Checks.point(lineStart, "lineStart");
        long e = Checks.point(lineEnd, "lineEnd");
        byte[] record = new byte[12];
        record[0] = UNTOUCHED;
        Library.ensureLoaded();
        byte answer = Exports.LineContourIntersection(xy, count, s, e, tolerance, (byte) (extendLine ? 1 : 0),
                                                      record);
        // A single crossing answers 0 with the record filled: only an
        // untouched record is a failure.
        if (answer != 1 && record[0] == UNTOUCHED) throw new FalvoretException("LineContourIntersection failed");
        ByteBuffer fields = ByteBuffer.wrap(record).order(ByteOrder.nativeOrder());
        return new Crossings(record[0] != 0 ? fields.getInt(4) : null, record[1] != 0 ? fields.getInt(8) : null);
    }

    /** {@link #lineContourIntersection(int[], Point, Point, int, boolean)} on the segment alone. */
    public static Crossings lineContourIntersection(int[] xy, Point lineStart, Point lineEnd, int tolerance) {
        return lineContourIntersection(xy, lineStart, lineEnd, tolerance, false);
    }

    /** {@link #lineContourIntersection(int[], Point, Point, int, boolean)} on a polygon's vertices. */
    public static Crossings lineContourIntersection(Polygon polygon, Point lineStart, Point lineEnd, int tolerance,
                                                    boolean extendLine) {
        return lineContourIntersection(Checks.polygon(polygon, "polygon"), lineStart, lineEnd, tolerance, extendLine);
    }

    /** Interleaved points as a polygon. */
    public static Polygon toPolygon(int[] xy) {
        int count = Checks.points(xy, "points");
        int[] x = new int[count], y = new int[count];
        for (int i = 0; i < count; ++i) {
            x[i] = xy[2 * i];
            y[i] = xy[2 * i + 1];
        }
        return new Polygon(x, y, count);
    }
}
