package org.falvoret;

import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * Why an export answered 0 for a point array, as far as the input shows it:
 * the Python package's wording, in one place, so that the binding can follow
 * a shared rule when the library states one.
 */
final class Refusal {
    /** Below this, neither the canvas nor the copies of the points explain a refusal by their size. */
    private static final long SMALL_BYTES = 64L << 20;
    private static final long POINT_BYTES = 8;

    private Refusal() {}

    /**
     * The message for {@code function} refusing the {@code count} points {@code xy}: the box
     * (widened by {@code margin}) overflowing int32 is certain; otherwise an area above
     * INT32_MAX (only when {@code countsArea}), a box too large for memory ({@code canvases}
     * bytes a box pixel, 0 for a count made without a canvas) and an input too large for
     * memory are named when their size makes them plausible.
     */
    static String cause(String function, int[] xy, int count, int margin, int canvases, boolean countsArea) {
        long lowX = Long.MAX_VALUE, lowY = Long.MAX_VALUE, highX = Long.MIN_VALUE, highY = Long.MIN_VALUE;
        for (int i = 0; i < count; ++i) {
            lowX = Math.min(lowX, xy[2 * i]);
            highX = Math.max(highX, xy[2 * i]);
            lowY = Math.min(lowY, xy[2 * i + 1]);
            highY = Math.max(highY, xy[2 * i + 1]);
        }
        lowX -= margin;
        lowY -= margin;
        highX += margin;
        highY += margin;
        long width = highX - lowX + 1, height = highY - lowY + 1;
        String box = width + " x " + height + (margin != 0 ? " (widened by " + margin + ")" : "");
        if (Math.min(lowX, lowY) < Integer.MIN_VALUE || Math.max(highX, highY) > Integer.MAX_VALUE
                || Math.max(width, height) > Integer.MAX_VALUE) {
            return function + " refused the points: their bounding box " + box + " overflows int32";
        }
        long pixels = width * height; // below 2^62
        double canvasBytes = (double) canvases * pixels;
        long pointsBytes = count * POINT_BYTES;
        List<String> causes = new ArrayList<>();
        if (countsArea && pixels > Integer.MAX_VALUE) {
            causes.add("the area may be above INT32_MAX pixels (the " + box + " box holds " + pixels + ")");
        }
        if (canvases > 0 && canvasBytes >= Math.max(SMALL_BYTES, pointsBytes / 4)) {
            causes.add("the " + box + " box is too large for memory (it needs " + bytes(canvasBytes)
                       + " of canvas)");
        }
        if (pointsBytes >= Math.max((double) SMALL_BYTES, canvasBytes / 4)) {
            causes.add("the input is too large for memory (" + count + " points, " + bytes(pointsBytes)
                       + " a copy)");
        }
        if (causes.isEmpty()) {
            return function + " failed for a cause its input does not show (" + count + " points in a " + box
                   + " box)";
        }
        return function + " refused the points: " + String.join(", or ", causes);
    }

    /** A transform that answered 0: only the copy of its points can have failed. */
    static String transform(String function, int count) {
        return function + " failed (memory for a copy of " + count + " points ran short)";
    }

    private static String bytes(double count) {
        String[] units = {"GB", "MB", "kB"};
        long[] sizes = {1L << 30, 1L << 20, 1L << 10};
        for (int i = 0; i < units.length; ++i) {
            if (count >= sizes[i]) return String.format(Locale.ROOT, "%.1f %s", count / sizes[i], units[i]);
        }
        return (long) count + " bytes";
    }
}
