package org.falvoret;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.awt.Point;
import java.awt.Polygon;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Bad input is refused in Java, before any native call, with the Python package's reasons. */
class InputsTest {
    private static final int[] SQUARE = Traces.square(0, 0, 10);
    private static final Point P = new Point(0, 0);

    static Stream<Arguments> badInput() {
        return Stream.of(
            Arguments.of("null points", "points must hold integer coordinates, not null",
                         (Executable) () -> Falvoret.contourArea((int[]) null)),
            Arguments.of("odd length", "points must hold x, y pairs (an even number of values), got 3 values",
                         (Executable) () -> Falvoret.getContourPointByPoint(new int[] {1, 2, 3})),
            Arguments.of("odd length, transform", "points must hold x, y pairs (an even number of values), got 1 values",
                         (Executable) () -> Falvoret.rotatePoints(P, 10, new int[] {1})),
            Arguments.of("no points, area", "contourArea needs at least one point",
                         (Executable) () -> Falvoret.contourArea(new int[0])),
            Arguments.of("no points, rebuild", "getContourWithLineAA needs at least one point",
                         (Executable) () -> Falvoret.getContourWithLineAA(new int[0])),
            Arguments.of("no points, rebuild", "getContourPointByPointEliminateSelfCross needs at least one point",
                         (Executable) () -> Falvoret.getContourPointByPointEliminateSelfCross(new int[0])),
            Arguments.of("no points, intersection", "lineContourIntersection needs at least one point",
                         (Executable) () -> Falvoret.lineContourIntersection(new int[0], P, P, 1)),
            Arguments.of("null line end", "lineEnd must hold integer coordinates, not null",
                         (Executable) () -> Falvoret.lineContourIntersection(SQUARE, P, null, 1)),
            Arguments.of("null centre", "center must hold integer coordinates, not null",
                         (Executable) () -> Falvoret.rotatePoints(null, 10, SQUARE)),
            Arguments.of("null vertex", "vertex must hold integer coordinates, not null",
                         (Executable) () -> Falvoret.angleBetweenTwoLine(null, P, P)),
            Arguments.of("short matrix", "matrix must hold six values (2x3, row order), got 5",
                         (Executable) () -> Falvoret.rotateAndScalePoints(new double[5], SQUARE)),
            Arguments.of("null matrix", "matrix must hold numbers, not null",
                         (Executable) () -> Falvoret.rotateAndScalePoints((double[]) null, SQUARE)),
            Arguments.of("start at centre", "startPoint equals center: no rotation and scale carries it",
                         (Executable) () -> Falvoret.rotationTransMat(new Point(3, 4), new Point(3, 4), P)),
            Arguments.of("null polygon", "polygon must hold integer coordinates, not null",
                         (Executable) () -> Falvoret.contourArea((Polygon) null)),
            Arguments.of("polygon shorter than npoints", "polygon holds 5 points but its arrays hold fewer",
                         (Executable) () -> {
                             Polygon p = new Polygon(new int[] {0, 9, 9, 0}, new int[] {0, 0, 9, 9}, 4);
                             p.npoints = 5;
                             Falvoret.getContourPointByPoint(p);
                         }),
            Arguments.of("negative margin", "margin must not be negative",
                         (Executable) () -> Falvoret.rebuildBound(SQUARE, -1)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badInput")
    void refusedWithTheReason(String name, String message, Executable call) {
        assertEquals(message, assertThrows(IllegalArgumentException.class, call).getMessage());
    }

    @Test
    void emptyTransformsAnswerEmpty() {
        assertArrayEquals(new int[0], Falvoret.rotatePoints(P, 30, new int[0]));
        assertArrayEquals(new int[0], Falvoret.rotateAndScalePoints(new double[] {1, 0, 0, 0, 1, 0}, new int[0]));
    }

    @Test
    void areaAboveInt32IsRefusedNamingIt() {
        FalvoretException e = assertThrows(FalvoretException.class,
                                           () -> Falvoret.contourArea(Traces.square(0, 0, 50000)));
        assertEquals("contourArea refused: the area is above 2147483647 pixels", e.getMessage());
    }

    @Test
    void boxOutsideInt32IsRefusedNamingIt() {
        int[] wide = {Integer.MIN_VALUE, 0, Integer.MAX_VALUE, 0};
        FalvoretException e = assertThrows(FalvoretException.class, () -> Falvoret.getContourPointByPoint(wide));
        assertEquals("getContourPointByPoint refused: the trace's box widened by its margin 11 (4294967318 x 23 "
                     + "pixels) overflows int32: wider than 2147483647", e.getMessage());
        assertEquals(java.util.OptionalLong.empty(), Falvoret.rebuildBound(wide, Falvoret.POINT_BY_POINT_MARGIN));
        e = assertThrows(FalvoretException.class, () -> Falvoret.contourArea(wide));
        assertEquals("contourArea refused: the trace's box (4294967296 x 1 pixels) overflows int32: wider than "
                     + "2147483647", e.getMessage());
    }

    /** falvoret.hpp's rule for a rebuild refused for memory, on the cases its own test holds. */
    @Test
    void aRebuildRefusedForMemoryNamesTheTraceAndALargeCanvas() {
        int[] zigzag = new int[2 * 6001];
        for (int k = 0; k <= 6000; ++k) {
            zigzag[2 * k] = (int) ((long) k * 399999 / 6000);
            zigzag[2 * k + 1] = k % 2 == 1 ? 395934 : 0;
        }
        assertEquals("getContourWithLineAA refused: the trace (6001 points, its sides 2376003999 pixels long) and "
                     + "its canvas (400002 x 395937 pixels, its box widened by its margin 1) are too large for the "
                     + "memory available", Refusal.cause("getContourWithLineAA", zigzag, 6001, 1, true));
        int[] specks = new int[2 * 1000];
        assertEquals("getContourPointByPoint refused: the trace (1000 points, its sides 0 pixels long) is too large "
                     + "for the memory available", Refusal.cause("getContourPointByPoint", specks, 1000, 11, true));
    }

    @Test
    void callerArraysAreNotWritten() {
        int[] trace = Traces.handTrace();
        int[] copy = trace.clone();
        Falvoret.getContourPointByPoint(trace);
        Falvoret.rotatePoints(new Point(5, 5), 45, trace);
        double[] matrix = {0.5, 0, 1, 0, 0.5, 1};
        Falvoret.rotateAndScalePoints(matrix, trace);
        assertArrayEquals(copy, trace);
        assertArrayEquals(new double[] {0.5, 0, 1, 0, 0.5, 1}, matrix, 0.0);
    }

    @Test
    void versionIsTheHeaders() {
        // Header.java is written from falvoret.h by the build; the property is read from it by CMake.
        assertEquals(System.getProperty("falvoret.version"), Falvoret.VERSION);
    }

    @Test
    void outlinesLieWithinTheMarginAndTheBound() {
        int[] trace = Traces.handTrace();
        Object[][] rebuilds = {
            {Falvoret.POINT_BY_POINT_MARGIN, Falvoret.getContourPointByPoint(trace)},
            {Falvoret.LINE_AA_MARGIN, Falvoret.getContourWithLineAA(trace)},
            {Falvoret.ELIMINATE_SELF_CROSS_MARGIN, Falvoret.getContourPointByPointEliminateSelfCross(trace)}};
        int minX = Integer.MAX_VALUE, minY = Integer.MAX_VALUE, maxX = Integer.MIN_VALUE, maxY = Integer.MIN_VALUE;
        for (int i = 0; i < trace.length; i += 2) {
            minX = Math.min(minX, trace[i]);
            maxX = Math.max(maxX, trace[i]);
            minY = Math.min(minY, trace[i + 1]);
            maxY = Math.max(maxY, trace[i + 1]);
        }
        for (Object[] rebuild : rebuilds) {
            int margin = (Integer) rebuild[0];
            int[] outline = (int[]) rebuild[1];
            org.junit.jupiter.api.Assertions.assertTrue(outline.length > 0);
            org.junit.jupiter.api.Assertions.assertTrue(
                outline.length / 2 <= Falvoret.rebuildBound(trace, margin).getAsLong());
            for (int i = 0; i < outline.length; i += 2) {
                org.junit.jupiter.api.Assertions.assertTrue(outline[i] >= minX - margin && outline[i] <= maxX + margin
                                                            && outline[i + 1] >= minY - margin
                                                            && outline[i + 1] <= maxY + margin);
            }
        }
    }
}
