package org.falvoret;

/**
 * Why an export answered 0 for a point array, as far as the input shows it:
 * falvoret.hpp's rule (RefusalCause), which the tool prints and the Python
 * package copies, after the function's name.
 */
final class Refusal {
    /** falvoret.hpp's kCanvasBytesNamed: from this size a refused rebuild names its canvas too. */
    private static final long CANVAS_BYTES_NAMED = 64L << 20;
    /** falvoret.hpp's kAreaPointsNamed: from this many points a refused area names memory too. */
    private static final int AREA_POINTS_NAMED = 1 << 23;
    private static final String MEMORY = " too large for the memory available";

    private Refusal() {}

    /**
     * The message for {@code function} refusing the {@code count} points {@code xy}, a rebuild
     * with {@code margin} ({@code rebuild}) or the area (margin 0): a widened box outside int32
     * is certain; otherwise a rebuild, which keeps the trace as runs whenever a canvas does not
     * fit, names the trace (and its canvas when that is 64 MiB or more), and the area, counted
     * with no canvas, names an area above INT32_MAX or the trace, or both.
     */
    static String cause(String function, int[] xy, int count, int margin, boolean rebuild) {
        if (count == 0) return function + " refused: no points";
        long lowX = Long.MAX_VALUE, lowY = Long.MAX_VALUE, highX = Long.MIN_VALUE, highY = Long.MIN_VALUE;
        long sides = 0;
        for (int i = 0; i < count; ++i) {
            long x = xy[2 * i], y = xy[2 * i + 1];
            int j = i + 1 == count ? 0 : i + 1;
            lowX = Math.min(lowX, x);
            highX = Math.max(highX, x);
            lowY = Math.min(lowY, y);
            highY = Math.max(highY, y);
            sides += Math.max(Math.abs(xy[2 * j] - x), Math.abs(xy[2 * j + 1] - y));
        }
        long width = highX - lowX + 1 + 2L * margin, height = highY - lowY + 1 + 2L * margin;
        String size = width + " x " + height;
        String widened = margin > 0 ? " widened by its margin " + margin : "";
        String refused = function + " refused: ";
        if (width > Integer.MAX_VALUE || height > Integer.MAX_VALUE) {
            return refused + "the trace's box" + widened + " (" + size + " pixels) overflows int32: "
                   + (width > Integer.MAX_VALUE ? "wider" : "taller") + " than 2147483647";
        }
        if (lowX - margin < Integer.MIN_VALUE || highX + margin > Integer.MAX_VALUE
                || lowY - margin < Integer.MIN_VALUE || highY + margin > Integer.MAX_VALUE) {
            return refused + "the trace's box" + widened + " overflows int32 (x " + (lowX - margin) + " to "
                   + (highX + margin) + ", y " + (lowY - margin) + " to " + (highY + margin) + ")";
        }
        if (rebuild) {
            String trace = "the trace (" + count + " points, its sides " + Long.toUnsignedString(sides)
                           + " pixels long)";
            if (width * height < CANVAS_BYTES_NAMED) return refused + trace + " is" + MEMORY;
            return refused + trace + " and its canvas (" + size + " pixels, its box" + widened + ") are" + MEMORY;
        }
        boolean area = width * height > Integer.MAX_VALUE;
        String cause = area ? "the area is above 2147483647 pixels" : "";
        if (!area || count >= AREA_POINTS_NAMED) {
            cause += (area ? ", or " : "") + "the trace (" + count + " points) is" + MEMORY;
        }
        return refused + cause;
    }

    /** A transform that answered 0: only the copy of its points can have failed. */
    static String transform(String function, int count) {
        return function + " failed (memory for a copy of " + count + " points ran short)";
    }
}
