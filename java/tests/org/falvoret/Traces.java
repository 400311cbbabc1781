package org.falvoret;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** The traces the Python package is checked on, plus the bundled hand trace. */
final class Traces {
    private Traces() {}

    static int[] square(int x0, int y0, int side) {
        int s = side - 1;
        return new int[] {x0, y0, x0 + s, y0, x0 + s, y0 + s, x0, y0 + s};
    }

    static int[] star(int cx, int cy, int radius) {
        int[] xy = new int[10];
        for (int i = 0; i < 5; ++i) {
            double angle = i * 4 * Math.PI / 5;
            xy[2 * i] = (int) Math.rint(cx + radius * Math.cos(angle));
            xy[2 * i + 1] = (int) Math.rint(cy + radius * Math.sin(angle));
        }
        return xy;
    }

    /** A one-pixel-wide square spiral traced inward and back out. */
    static int[] spiral(int turns, int pitch) {
        List<int[]> path = new ArrayList<>();
        path.add(new int[] {0, 0});
        int x = 0, y = 0, length = turns * pitch * 2, k = 0;
        int[][] direction = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        while (length > 0) {
            x += direction[k % 4][0] * length;
            y += direction[k % 4][1] * length;
            path.add(new int[] {x, y});
            if (k % 2 == 1) length -= pitch;
            ++k;
        }
        List<int[]> closed = new ArrayList<>(path);
        for (int i = path.size() - 2; i >= 1; --i) closed.add(path.get(i));
        return flatten(closed);
    }

    /** One-pixel teeth `gap` pixels apart, as one closed trace. */
    static int[] comb(int teeth, int length, int gap) {
        List<int[]> path = new ArrayList<>();
        for (int i = 0; i < teeth; ++i) {
            int x = i * gap;
            path.add(new int[] {x, 0});
            path.add(new int[] {x, length});
            path.add(new int[] {x, 0});
        }
        return flatten(path);
    }

    static int[] flatten(List<int[]> points) {
        int[] xy = new int[2 * points.size()];
        for (int i = 0; i < points.size(); ++i) {
            xy[2 * i] = points.get(i)[0];
            xy[2 * i + 1] = points.get(i)[1];
        }
        return xy;
    }

    static int[] reversed(int[] xy) {
        int[] out = new int[xy.length];
        for (int i = 0; i < xy.length / 2; ++i) {
            out[2 * i] = xy[xy.length - 2 - 2 * i];
            out[2 * i + 1] = xy[xy.length - 1 - 2 * i];
        }
        return out;
    }

    /** samples/hand_trace.csv (x,y lines, # comments), from the falvoret.samples property. */
    static int[] handTrace() {
        Path file = Paths.get(System.getProperty("falvoret.samples", "samples"), "hand_trace.csv");
        List<int[]> points = new ArrayList<>();
        try {
            for (String line : Files.readAllLines(file, StandardCharsets.UTF_8)) {
                line = line.trim();
                if (line.isEmpty() || line.startsWith("#")) continue;
                String[] fields = line.split(",");
                points.add(new int[] {Integer.parseInt(fields[0].trim()), Integer.parseInt(fields[1].trim())});
            }
        } catch (IOException e) {
            throw new AssertionError("cannot read " + file, e);
        }
        return flatten(points);
    }

    static Map<String, int[]> all() {
        Map<String, int[]> traces = new LinkedHashMap<>();
        traces.put("square", square(0, 0, 10));
        traces.put("moved_square", square(-40, 25, 10));
        traces.put("single_point", new int[] {5, 5});
        traces.put("segment", new int[] {0, 0, 4, 0});
        traces.put("reversed_square", reversed(square(0, 0, 10)));
        traces.put("triangle", new int[] {0, 0, 30, 5, 12, 40});
        traces.put("star", star(50, 50, 40));
        traces.put("two_lobes", new int[] {0, 0, 20, 0, 20, 20, 22, 10, 40, 0, 60, 0, 60, 20, 40, 20, 22, 11,
                                           20, 21, 0, 20});
        traces.put("spiral", spiral(12, 2));
        traces.put("comb", comb(40, 60, 2));
        traces.put("hand_trace", handTrace());
        return traces;
    }

    /** "N x0 y0 x1 y1 ...", as the reference program reads points. */
    static String text(int[] xy) {
        StringBuilder text = new StringBuilder().append(xy.length / 2);
        for (int v : xy) text.append(' ').append(v);
        return text.toString();
    }
}
