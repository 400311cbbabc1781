package org.falvoret;

/** Inputs of the benchmark. */
final class BenchInputs {
    private BenchInputs() {}

    /** A 21 x 21 square outline, one point per pixel (80 points). */
    static int[] squareContour() {
        int[] xy = new int[160];
        int i = 0;
        for (int x = 0; x <= 20; ++x, i += 2) { xy[i] = x; xy[i + 1] = 0; }
        for (int y = 1; y <= 20; ++y, i += 2) { xy[i] = 20; xy[i + 1] = y; }
        for (int x = 19; x >= 0; --x, i += 2) { xy[i] = x; xy[i + 1] = 20; }
        for (int y = 19; y >= 1; --y, i += 2) { xy[i] = 0; xy[i + 1] = y; }
        return xy;
    }
}
