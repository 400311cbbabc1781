package org.falvoret;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Where the binding finds libFalvoret, and that it refuses one of another version. */
class LoadingTest {
    private static final String BUILT = System.getProperty("falvoret.built.library");

    /** LoadProbe's output in a fresh JVM with these -D options and no FALVORET_LIBRARY. */
    private static String probe(String... properties) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        for (String property : properties) command.add("-D" + property);
        command.add("-cp");
        // The launcher loads the tests from its own --class-path, which it does not export.
        command.add(System.getProperty("falvoret.test.classpath"));
        command.add(LoadProbe.class.getName());
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        Map<String, String> env = builder.environment();
        env.remove("FALVORET_LIBRARY");
        env.remove("LD_LIBRARY_PATH");
        Process process = builder.start();
        String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, process.waitFor(), out);
        return out.trim();
    }

    @Test
    void explicitFileIsLoaded() throws Exception {
        String out = probe("falvoret.library=" + BUILT);
        String real = Paths.get(BUILT).toRealPath().toString();
        assertEquals("loaded " + real + "\narea 100", out);
    }

    @Test
    void jnaLibraryPathIsSearched() throws Exception {
        Path dir = Paths.get(BUILT).getParent();
        String out = probe("jna.library.path=" + dir);
        assertTrue(out.startsWith("loaded " + dir.toRealPath()), out);
    }

    @Test
    void missingExplicitFileIsNamed() throws Exception {
        String out = probe("falvoret.library=/nonexistent/libFalvoret.so.1");
        assertTrue(out.startsWith("error falvoret.library=/nonexistent/libFalvoret.so.1 cannot be loaded"), out);
        assertTrue(out.endsWith("\nsame again"), out);
    }

    @Test
    void otherVersionIsRefused(@TempDir Path dir) throws Exception {
        byte[] bytes = Files.readAllBytes(Paths.get(BUILT));
        byte[] marker = ("Falvoret version " + Falvoret.VERSION).getBytes(StandardCharsets.US_ASCII);
        int at = indexOf(bytes, marker);
        assertTrue(at >= 0, "the library carries its version text");
        String other = Falvoret.VERSION.replaceAll("[0-9]", "9");
        byte[] replacement = other.getBytes(StandardCharsets.US_ASCII);
        System.arraycopy(replacement, 0, bytes, at + marker.length - replacement.length, replacement.length);
        Path copy = dir.resolve("libFalvoret.so.1");
        Files.write(copy, bytes);
        String out = probe("falvoret.library=" + copy);
        assertEquals("error " + copy + " is libFalvoret " + other + "; this binding is built for " + Falvoret.VERSION
                     + "\nsame again", out);
    }

    private static int indexOf(byte[] bytes, byte[] marker) {
        outer:
        for (int i = 0; i + marker.length <= bytes.length; ++i) {
            for (int j = 0; j < marker.length; ++j) {
                if (bytes[i + j] != marker[j]) continue outer;
            }
            return i;
        }
        return -1;
    }
}
