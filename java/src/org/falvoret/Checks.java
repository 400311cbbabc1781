package org.falvoret;

import java.awt.Point;
import java.awt.Polygon;

/**
 * Checks what callers pass before anything reaches native code: the library
 * trusts every count, so a null or short array must never get there. The
 * reasons are the Python package's, in Java's terms.
 */
final class Checks {
    private Checks() {}

    /** `xy`, interleaved x, y pairs; its number of points. */
    static int points(int[] xy, String name) {
        if (xy == null) {
            throw new IllegalArgumentException(name + " must hold integer coordinates, not null");
        }
        if (xy.length % 2 != 0) {
            throw new IllegalArgumentException(name + " must hold x, y pairs (an even number of values), got "
                                               + xy.length + " values");
        }
        return xy.length / 2;
    }

    /** As {@link #points}, for functions that need at least one point. */
    static int nonEmpty(int[] xy, String function) {
        int count = points(xy, "points");
        if (count == 0) throw new IllegalArgumentException(function + " needs at least one point");
        return count;
    }

    /** The polygon's first npoints vertices, interleaved. */
    static int[] polygon(Polygon polygon, String name) {
        if (polygon == null) {
            throw new IllegalArgumentException(name + " must hold integer coordinates, not null");
        }
        int n = polygon.npoints;
        if (n < 0 || polygon.xpoints == null || polygon.ypoints == null || polygon.xpoints.length < n
                || polygon.ypoints.length < n) {
            throw new IllegalArgumentException(name + " holds " + n + " points but its arrays hold fewer");
        }
        int[] xy = new int[2 * n];
        for (int i = 0; i < n; ++i) {
            xy[2 * i] = polygon.xpoints[i];
            xy[2 * i + 1] = polygon.ypoints[i];
        }
        return xy;
    }

    /** One point by value, for the exports. */
    static long point(Point point, String name) {
        if (point == null) {
            throw new IllegalArgumentException(name + " must hold integer coordinates, not null");
        }
        return Exports.point(point.x, point.y); // pure Java: maps nothing
    }

    /** Six matrix entries in row order. */
    static double[] matrix(double[] matrix) {
        if (matrix == null) throw new IllegalArgumentException("matrix must hold numbers, not null");
        if (matrix.length != 6) {
            throw new IllegalArgumentException("matrix must hold six values (2x3, row order), got "
                                               + matrix.length);
        }
        return matrix;
    }
}
