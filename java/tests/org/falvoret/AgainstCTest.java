package org.falvoret;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.awt.Point;
import java.awt.Polygon;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.function.Function;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** The binding gives what the C exports give, case by case. */
class AgainstCTest {
    private static final Map<String, int[]> TRACES = Traces.all();
    private static final List<Function<int[], int[]>> REBUILDS = List.of(
        Falvoret::getContourPointByPoint, Falvoret::getContourWithLineAA,
        Falvoret::getContourPointByPointEliminateSelfCross);

    @Test
    void contourArea() {
        List<String> names = new ArrayList<>(TRACES.keySet());
        List<String> cases = new ArrayList<>();
        for (String name : names) cases.add("area " + Traces.text(TRACES.get(name)));
        List<String> lines = Reference.run(cases);
        for (int i = 0; i < names.size(); ++i) {
            int[] fields = Reference.ints(lines.get(i));
            assertEquals(1, fields[0], names.get(i));
            assertEquals(fields[1], Falvoret.contourArea(TRACES.get(names.get(i))), names.get(i));
        }
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 1, 2})
    void rebuilds(int which) {
        List<String> names = new ArrayList<>(TRACES.keySet());
        List<String> cases = new ArrayList<>();
        for (String name : names) cases.add("rebuild " + which + " " + Traces.text(TRACES.get(name)));
        List<String> lines = Reference.run(cases);
        for (int i = 0; i < names.size(); ++i) {
            String name = names.get(i);
            int[] fields = Reference.ints(lines.get(i));
            int[] trace = TRACES.get(name);
            if (fields[0] != 1) {
                assertThrows(FalvoretException.class, () -> REBUILDS.get(which).apply(trace), name);
                continue;
            }
            int[] expected = fields[1] < 0 ? new int[0] : Arrays.copyOfRange(fields, 2, fields.length);
            assertArrayEquals(expected, REBUILDS.get(which).apply(trace), name);
        }
    }

    @Test
    void polygonOverloadsMatchArrays() {
        int[] trace = TRACES.get("hand_trace");
        Polygon polygon = Falvoret.toPolygon(trace);
        assertEquals(Falvoret.contourArea(trace), Falvoret.contourArea(polygon));
        Polygon outline = Falvoret.getContourPointByPoint(polygon);
        int[] xy = Falvoret.getContourPointByPoint(trace);
        assertEquals(xy.length / 2, outline.npoints);
        for (int i = 0; i < outline.npoints; ++i) {
            assertEquals(xy[2 * i], outline.xpoints[i]);
            assertEquals(xy[2 * i + 1], outline.ypoints[i]);
        }
        // A polygon's arrays may be longer than npoints: only npoints count.
        Polygon padded = new Polygon(Arrays.copyOf(polygon.xpoints, 200), Arrays.copyOf(polygon.ypoints, 200),
                                     polygon.npoints);
        assertEquals(Falvoret.contourArea(trace), Falvoret.contourArea(padded));
    }

    private static final int[][] MATRICES = {
        {0, 0, 10, 0, 0, 10}, {0, 0, 10, 0, 20, 0}, {5, 5, 9, 8, 9, 8}, {3, -4, 10, 1, -7, 12}, {0, 0, 0, 0, 5, 5}};

    @Test
    void rotationMatrix() {
        List<String> cases = new ArrayList<>();
        for (int[] m : MATRICES) {
            cases.add(String.format("rotmat %d %d %d %d %d %d", m[0], m[1], m[2], m[3], m[4], m[5]));
        }
        List<String> lines = Reference.run(cases);
        for (int i = 0; i < MATRICES.length; ++i) {
            int[] m = MATRICES[i];
            String[] fields = lines.get(i).split(" ");
            Point c = new Point(m[0], m[1]), s = new Point(m[2], m[3]), e = new Point(m[4], m[5]);
            if (!fields[0].equals("1")) {
                assertThrows(IllegalArgumentException.class, () -> Falvoret.rotationTransMat(c, s, e));
                continue;
            }
            double[] expected = Arrays.stream(fields, 1, 7).mapToDouble(Double::parseDouble).toArray();
            assertArrayEquals(expected, Falvoret.rotationTransMat(c, s, e), 0.0);
            double[] flat = new double[6];
            Falvoret.rotationTransform(c, s, e).getMatrix(flat);
            assertArrayEquals(new double[] {expected[0], expected[3], expected[1], expected[4], expected[2],
                                            expected[5]}, flat, 0.0);
        }
    }

    private static final int[] TRANSFORM_POINTS = {0, 0, 10, 0, 7, -3, -5, 12, 100000, -99999,
                                                    Integer.MAX_VALUE, Integer.MIN_VALUE};

    @Test
    void rotatePoints() {
        double[][] cases = {{0, 0, 90.0}, {0, 0, 30.0}, {5, -2, -45.5}, {1, 1, 0.0}, {0, 0, 720.0}, {0, 0, Double.NaN}};
        for (double[] c : cases) {
            Point center = new Point((int) c[0], (int) c[1]);
            String line = Reference.one(String.format("rotate %d %d %s %s", center.x, center.y,
                                                      Double.isNaN(c[2]) ? "nan" : Double.toString(c[2]),
                                                      Traces.text(TRANSFORM_POINTS)));
            int[] fields = Reference.ints(line);
            assertEquals(1, fields[0]);
            int[] expected = Arrays.copyOfRange(fields, 1, fields.length);
            assertArrayEquals(expected, Falvoret.rotatePoints(center, c[2], TRANSFORM_POINTS), line);
            assertArrayEquals(expected, toArray(Falvoret.rotatePoints(center, c[2],
                                                                      Falvoret.toPolygon(TRANSFORM_POINTS))));
        }
    }

    @Test
    void rotateAndScalePoints() {
        double[][] matrices = {{1, 0, 0.5, 0, 1, 0.5}, {0.5, -0.25, 3, 0.25, 0.5, -7}, {2, 0, 0, 0, 2, 0},
                               {1e300, 0, 0, 0, 1, 0}};
        for (double[] m : matrices) {
            StringBuilder line = new StringBuilder("transform");
            for (double v : m) line.append(' ').append(v);
            int[] fields = Reference.ints(Reference.one(line + " " + Traces.text(TRANSFORM_POINTS)));
            assertEquals(1, fields[0]);
            int[] expected = Arrays.copyOfRange(fields, 1, fields.length);
            assertArrayEquals(expected, Falvoret.rotateAndScalePoints(m, TRANSFORM_POINTS));
            assertArrayEquals(expected, Falvoret.rotateAndScalePoints(
                new java.awt.geom.AffineTransform(m[0], m[3], m[1], m[4], m[2], m[5]), TRANSFORM_POINTS));
        }
    }

    @Test
    void angle() {
        int[][] angles = {{0, 0, 10, 0, 0, 10}, {0, 0, 0, 10, 10, 0}, {0, 0, -10, 0, 10, 0}, {0, 0, 0, -10, 0, 0},
                          {3, 3, 3, 3, 3, 3}, {5, 5, 15, 5, 5, 15}};
        List<String> cases = new ArrayList<>();
        for (int[] a : angles) cases.add(String.format("angle %d %d %d %d %d %d", a[0], a[1], a[2], a[3], a[4], a[5]));
        List<String> lines = Reference.run(cases);
        for (int i = 0; i < angles.length; ++i) {
            int[] a = angles[i];
            String[] fields = lines.get(i).split(" ");
            assertEquals("1", fields[0]);
            assertEquals(Double.parseDouble(fields[1]),
                         Falvoret.angleBetweenTwoLine(new Point(a[0], a[1]), new Point(a[2], a[3]), new Point(a[4], a[5])));
        }
    }

    /** A 21 x 21 square outline, one point per pixel. */
    static int[] squareContour() {
        List<int[]> points = new ArrayList<>();
        for (int x = 0; x <= 20; ++x) points.add(new int[] {x, 0});
        for (int y = 1; y <= 20; ++y) points.add(new int[] {20, y});
        for (int x = 19; x >= 0; --x) points.add(new int[] {x, 20});
        for (int y = 19; y >= 1; --y) points.add(new int[] {0, y});
        return Traces.flatten(points);
    }

    @Test
    void lineContourIntersection() {
        int[] contour = squareContour();
        int[][] lines = {{-5, 10, 25, 10, 1, 0}, {10, 10, 25, 10, 1, 0}, {10, 10, 12, 10, 1, 0}, {10, 10, 12, 10, 1, 1},
                         {-5, -5, 25, 25, 2, 0}, {5, 0, 15, 0, 0, 0}, {3, 3, 3, 3, 1, 0}, {-5, 10, 25, 10, -1, 0}};
        List<String> cases = new ArrayList<>();
        for (int[] l : lines) {
            cases.add(String.format("intersect %s %d %d %d %d %d %d", Traces.text(contour), l[0], l[1], l[2], l[3], l[4], l[5]));
        }
        List<String> answers = Reference.run(cases);
        for (int i = 0; i < lines.length; ++i) {
            int[] l = lines[i];
            int[] fields = Reference.ints(answers.get(i));
            Crossings expected = new Crossings(fields[1] != 0 ? fields[3] : null, fields[2] != 0 ? fields[4] : null);
            assertEquals(expected, Falvoret.lineContourIntersection(contour, new Point(l[0], l[1]),
                                                                    new Point(l[2], l[3]), l[4], l[5] != 0),
                         answers.get(i));
            assertEquals(expected, Falvoret.lineContourIntersection(Falvoret.toPolygon(contour), new Point(l[0], l[1]),
                                                                    new Point(l[2], l[3]), l[4], l[5] != 0));
        }
    }

    static int[] toArray(Polygon polygon) {
        int[] xy = new int[2 * polygon.npoints];
        for (int i = 0; i < polygon.npoints; ++i) {
            xy[2 * i] = polygon.xpoints[i];
            xy[2 * i + 1] = polygon.ypoints[i];
        }
        return xy;
    }
}
