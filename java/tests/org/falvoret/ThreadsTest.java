package org.falvoret;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.awt.Point;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/** Sixteen threads calling every export at once get the answers of one thread. */
class ThreadsTest {
    private static final int THREADS = 16;
    private static final int ROUNDS = 40;

    /** Every export on one trace, as one comparable string. */
    private static String everything(int[] trace) {
        StringBuilder answers = new StringBuilder();
        answers.append(Falvoret.contourArea(trace)).append('|');
        answers.append(Arrays.toString(Falvoret.getContourPointByPoint(trace))).append('|');
        answers.append(Arrays.toString(Falvoret.getContourWithLineAA(trace))).append('|');
        answers.append(Arrays.toString(Falvoret.getContourPointByPointEliminateSelfCross(trace))).append('|');
        double[] matrix = Falvoret.rotationTransMat(new Point(trace[0] + 1, trace[1]), new Point(trace[0] + 5, trace[1]),
                                                    new Point(trace[0] + 1, trace[1] + 7));
        answers.append(Arrays.toString(matrix)).append('|');
        answers.append(Arrays.toString(Falvoret.rotatePoints(new Point(3, 4), 33.5, trace))).append('|');
        answers.append(Arrays.toString(Falvoret.rotateAndScalePoints(matrix, trace))).append('|');
        answers.append(Falvoret.angleBetweenTwoLine(new Point(trace[0], trace[1]), new Point(trace[2], trace[3]),
                                                    new Point(0, 0))).append('|');
        answers.append(Falvoret.lineContourIntersection(trace, new Point(-100, 50), new Point(500, 50), 2, true));
        return answers.toString();
    }

    @Test
    void sixteenThreadsAtOnce() throws Exception {
        List<int[]> traces = new ArrayList<>(Traces.all().values());
        traces.removeIf(t -> t.length < 4);
        List<String> expected = new ArrayList<>();
        for (int[] trace : traces) expected.add(everything(trace));

        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        CountDownLatch start = new CountDownLatch(1);
        try {
            List<Future<?>> runs = new ArrayList<>();
            for (int t = 0; t < THREADS; ++t) {
                final int offset = t;
                runs.add(pool.submit(() -> {
                    start.await();
                    for (int round = 0; round < ROUNDS; ++round) {
                        int i = (offset + round) % traces.size();
                        assertEquals(expected.get(i), everything(traces.get(i)), "trace " + i);
                    }
                    return null;
                }));
            }
            start.countDown();
            for (Future<?> run : runs) run.get(5, TimeUnit.MINUTES);
        } finally {
            pool.shutdownNow();
        }
    }
}
