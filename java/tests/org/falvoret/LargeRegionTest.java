package org.falvoret;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import org.junit.jupiter.api.Test;

/**
 * A region 20000 pixels across: the rebuild sizes its room from the trace's
 * bound (some 26 million points, not the canvas's 686 million) and answers
 * what the C export answers.
 */
class LargeRegionTest {
    /** A 400-point wobbly circle 20000 pixels across. */
    static int[] wobblyCircle() {
        int n = 400;
        int[] xy = new int[2 * n];
        for (int i = 0; i < n; ++i) {
            double a = 2 * Math.PI * i / n;
            double r = 9990 + 8 * Math.sin(7 * a);
            xy[2 * i] = 10000 + (int) Math.round(r * Math.cos(a));
            xy[2 * i + 1] = 10000 + (int) Math.round(r * Math.sin(a));
        }
        return xy;
    }

    @Test
    void rebuildAndAreaOfA20000Region() {
        int[] trace = wobblyCircle();
        long bound = Falvoret.rebuildBound(trace, Falvoret.POINT_BY_POINT_MARGIN).getAsLong();
        assertTrue(bound < 40_000_000L, "the trace's bound, not the canvas's: " + bound);

        int[] fields = Reference.ints(Reference.one("rebuild 0 " + Traces.text(trace)));
        assertEquals(1, fields[0]);
        int[] outline = Falvoret.getContourPointByPoint(trace);
        assertEquals(fields[1], outline.length / 2);
        assertArrayEquals(Arrays.copyOfRange(fields, 2, fields.length), outline);

        int[] area = Reference.ints(Reference.one("area " + Traces.text(trace)));
        assertEquals(area[1], Falvoret.contourArea(trace));
        assertTrue(area[1] > 300_000_000, "a region of some 3.1e8 pixels");
    }
}
