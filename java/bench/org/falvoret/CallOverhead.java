package org.falvoret;

import com.sun.jna.Native;
import com.sun.jna.Memory;
import java.awt.Point;
import java.util.Arrays;
import java.util.Locale;
import java.util.function.LongUnaryOperator;

/**
 * Per-call overhead of the Java binding against C, on small calls, in one
 * process and one run: for each export, a C loop calling it directly
 * (call_loops.c, one JNA call per batch), the binding's public method (input
 * checks, arrays, JNA's direct mapping) and the bare JNA call underneath it,
 * timed in alternating rounds; the medians and their ratios are printed.
 *
 *     CallOverhead [CALLS_PER_ROUND] [ROUNDS]
 */
public final class CallOverhead {
    private static final class Loops {
        static {
            Native.register(Loops.class, System.getProperty("falvoret.bench.library"));
        }

        static native long FvBenchContourArea(int[] points, int count, long reps);
        static native long FvBenchAngle(long vertex, long end1, long end2, long reps);
        static native long FvBenchRotationMat(long center, long from, long to, long reps);
        static native long FvBenchRotatePoints(int[] points, int count, long reps);
        static native long FvBenchIntersection(int[] points, int count, long from, long to, long reps);
        static native long FvBenchRebuild(int[] points, int count, long reps);
    }

    private static volatile long sink;

    /** Nanoseconds for `reps` calls of `body` (which returns a value to keep). */
    private static long javaLoop(long reps, LongUnaryOperator body) {
        long start = System.nanoTime(), total = 0;
        for (long i = 0; i < reps; ++i) total += body.applyAsLong(i);
        long elapsed = System.nanoTime() - start;
        sink = total;
        return elapsed;
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }

    private static void row(String name, long reps, int rounds, LongUnaryOperator c, LongUnaryOperator api,
                            LongUnaryOperator jna) {
        // Warm-up: the JIT compiles both Java loops before anything is timed.
        c.applyAsLong(reps / 10);
        javaLoop(reps / 2, api);
        javaLoop(reps / 2, jna);
        double[] cNs = new double[rounds], apiNs = new double[rounds], jnaNs = new double[rounds];
        for (int r = 0; r < rounds; ++r) {
            cNs[r] = (double) c.applyAsLong(reps) / reps;
            apiNs[r] = (double) javaLoop(reps, api) / reps;
            jnaNs[r] = (double) javaLoop(reps, jna) / reps;
        }
        double cm = median(cNs), am = median(apiNs), jm = median(jnaNs);
        System.out.printf(Locale.ROOT, "%-28s %9.1f %9.1f %9.1f %8.2f %8.2f%n", name, cm, jm, am, jm / cm, am / cm);
    }

    public static void main(String[] args) {
        long reps = args.length > 0 ? Long.parseLong(args[0]) : 200_000;
        int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 7;
        Library.ensureLoaded(); // the bare JNA calls below go straight to the exports
        int[] square = {0, 0, 9, 0, 9, 9, 0, 9};
        int[] contour = BenchInputs.squareContour();
        Point v = new Point(0, 0), a = new Point(10, 0), b = new Point(0, 10);
        long pv = Exports.point(0, 0), pa = Exports.point(10, 0), pb = Exports.point(0, 10);
        Point c = new Point(5, 5);
        long pc = Exports.point(5, 5);
        Point ls = new Point(-5, 10), le = new Point(25, 10);
        long pls = Exports.point(-5, 10), ple = Exports.point(25, 10);
        int[] area = new int[1];
        double[] angle = new double[1], matrix = new double[6];
        int[] out = new int[square.length];
        byte[] record = new byte[12];
        long room = Falvoret.rebuildBound(square, Falvoret.POINT_BY_POINT_MARGIN).getAsLong();
        Memory block = new Memory(room * 8);
        int[] written = new int[1];

        System.out.printf("%d calls a round, median of %d rounds; ns per call%n", reps, rounds);
        System.out.printf("%-28s %9s %9s %9s %8s %8s%n", "call", "C", "JNA", "Falvoret", "JNA/C", "Java/C");
        row("ContourArea (4 points)", reps, rounds, n -> Loops.FvBenchContourArea(square, 4, n),
            i -> Falvoret.contourArea(square), i -> Exports.ContourArea(square, 4, area) + area[0]);
        row("AngleBetweenTwoLine", reps, rounds, n -> Loops.FvBenchAngle(pv, pa, pb, n),
            i -> (long) Falvoret.angleBetweenTwoLine(v, a, b),
            i -> Exports.AngleBetweenTwoLine(pv, pa, pb, angle) + (long) angle[0]);
        row("GetRotationTransMat", reps, rounds, n -> Loops.FvBenchRotationMat(pc, pa, pb, n),
            i -> (long) Falvoret.rotationTransMat(c, a, b)[0],
            i -> Exports.GetRotationTransMat(pc, pa, pb, matrix) + (long) matrix[0]);
        row("RotatePoints (4 points)", reps, rounds, n -> Loops.FvBenchRotatePoints(square, 4, n),
            i -> Falvoret.rotatePoints(c, 30.0, square)[0], i -> Exports.RotatePoints(pc, 30.0, 4, square, out) + out[0]);
        row("LineContourIntersection (80)", reps, rounds,
            n -> Loops.FvBenchIntersection(contour, contour.length / 2, pls, ple, n),
            i -> Falvoret.lineContourIntersection(contour, ls, le, 1).start(),
            i -> Exports.LineContourIntersection(contour, contour.length / 2, pls, ple, 1, (byte) 0, record) + record[4]);
        row("GetContourPointByPoint (4)", reps / 20, rounds, n -> Loops.FvBenchRebuild(square, 4, n),
            i -> Falvoret.getContourPointByPoint(square).length,
            i -> Exports.GetContourPointByPoint(square, 4, block, written) + written[0]);
        block.close();
    }
}
