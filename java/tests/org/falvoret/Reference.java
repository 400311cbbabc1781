package org.falvoret;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;

/**
 * The C exports called directly, through the reference program
 * (tests/hosts/fv_reference.c, named by the falvoret.reference property):
 * one answer line per case line.
 */
final class Reference {
    private Reference() {}

    static List<String> run(List<String> cases) {
        String program = System.getProperty("falvoret.reference");
        if (program == null) throw new AssertionError("falvoret.reference is not set");
        try {
            Process process = new ProcessBuilder(program).redirectError(ProcessBuilder.Redirect.INHERIT).start();
            Thread writer = new Thread(() -> {
                try (OutputStream in = process.getOutputStream()) {
                    in.write((String.join("\n", cases) + "\n").getBytes(StandardCharsets.US_ASCII));
                } catch (IOException e) {
                    throw new java.io.UncheckedIOException(e);
                }
            });
            writer.start();
            String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.US_ASCII);
            writer.join();
            assertEquals(0, process.waitFor(), "reference program failed");
            List<String> lines = Arrays.asList(out.split("\n"));
            assertEquals(cases.size(), lines.size(), "one answer per case");
            return lines;
        } catch (IOException e) {
            throw new AssertionError("cannot run " + program, e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(e);
        }
    }

    static String one(String line) {
        return run(List.of(line)).get(0);
    }

    static int[] ints(String line) {
        return Arrays.stream(line.trim().split(" ")).mapToInt(Integer::parseInt).toArray();
    }
}
