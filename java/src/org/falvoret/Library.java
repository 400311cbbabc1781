package org.falvoret;

import com.sun.jna.Native;
import com.sun.jna.NativeLibrary;
import com.sun.jna.Pointer;
import java.io.IOException;
import java.io.InputStream;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Properties;

/**
 * Finds libFalvoret and checks that it is the version this binding was built
 * from. Where the library is looked for, in order:
 * <ol>
 *   <li>the file named by the system property {@code falvoret.library}, else by the environment
 *       variable {@code FALVORET_LIBRARY} (nothing else is tried when one is set);</li>
 *   <li>each folder of {@code jna.library.path};</li>
 *   <li>the install tree this jar lies in ({@code cmake --install});</li>
 *   <li>the system loader's search path (LD_LIBRARY_PATH, ldconfig).</li>
 * </ol>
 */
final class Library {
    static final String SONAME = "libFalvoret.so.1";
    private static final String VERSION_TEXT = "Falvoret version ";

    private Library() {}

    /**
     * The outcome of finding, checking and mapping the libraries, once per
     * class loader: either the file loaded or the reason it failed, which
     * every later call is told again (not a bare NoClassDefFoundError).
     */
    private static final class Loaded {
        static final String PATH;
        static final String FAILURE;

        static {
            String path = null, failure = null;
            try {
                NativeLibrary library = load();
                path = mappedFile(library);
                checkVersion(path);
                Native.register(Exports.class, library);
                Native.register(OutlineBound.class, OutlineBound.LIBRARY);
            } catch (UnsatisfiedLinkError | IllegalArgumentException e) {
                failure = e.getMessage();
            }
            PATH = path;
            FAILURE = failure;
        }
    }

    /** Throws UnsatisfiedLinkError, naming why, unless the exports are ready to call. */
    static void ensureLoaded() {
        if (Loaded.FAILURE != null) throw new UnsatisfiedLinkError(Loaded.FAILURE);
    }

    /** The libFalvoret file in use. */
    static String path() {
        ensureLoaded();
        return Loaded.PATH;
    }

    private static NativeLibrary load() {
        List<String> tried = new ArrayList<>();
        String explicit = System.getProperty("falvoret.library");
        String source = "falvoret.library";
        if (explicit == null || explicit.isEmpty()) {
            explicit = System.getenv("FALVORET_LIBRARY");
            source = "FALVORET_LIBRARY";
        }
        NativeLibrary library = null;
        if (explicit != null && !explicit.isEmpty()) {
            library = tryLoad(explicit, tried);
            if (library == null) {
                throw new UnsatisfiedLinkError(source + "=" + explicit + " cannot be loaded: " + tried);
            }
        } else {
            for (String candidate : candidates()) {
                if (candidate.startsWith("/") && !Files.isRegularFile(Paths.get(candidate))) {
                    tried.add(candidate);
                    continue;
                }
                library = tryLoad(candidate, tried);
                if (library != null) break;
            }
            if (library == null) {
                throw new UnsatisfiedLinkError("libFalvoret not found; set -Dfalvoret.library or "
                                               + "-Djna.library.path. Tried: " + String.join("; ", tried));
            }
        }
        return library;
    }

    private static NativeLibrary tryLoad(String name, List<String> tried) {
        try {
            return NativeLibrary.getInstance(name);
        } catch (UnsatisfiedLinkError error) {
            tried.add(name + " (" + error.getMessage() + ")");
            return null;
        }
    }

    private static List<String> candidates() {
        List<String> candidates = new ArrayList<>();
        String jnaPath = System.getProperty("jna.library.path");
        if (jnaPath != null) {
            for (String dir : jnaPath.split(java.io.File.pathSeparator)) {
                if (!dir.isEmpty()) candidates.add(Paths.get(dir, SONAME).toAbsolutePath().toString());
            }
        }
        Path installed = installedLibrary();
        if (installed != null) candidates.add(installed.toString());
        candidates.add(SONAME);
        return candidates;
    }

    /** libFalvoret of the install tree this jar lies in, from the jar's location.properties. */
    private static Path installedLibrary() {
        try (InputStream in = Library.class.getResourceAsStream("location.properties")) {
            if (in == null) return null;
            Properties location = new Properties();
            location.load(in);
            Path jar = Paths.get(Library.class.getProtectionDomain().getCodeSource().getLocation().toURI());
            if (!Files.isRegularFile(jar)) return null;
            // A plugins folder may hold a link to the installed jar (Debian's imagej makes them).
            jar = jar.toRealPath();
            return jar.getParent().resolve(location.getProperty("prefix", "."))
                    .resolve(location.getProperty("libdir", "lib")).resolve(SONAME).normalize();
        } catch (IOException | URISyntaxException | SecurityException | NullPointerException e) {
            return null;
        }
    }

    /** The file the loader mapped for `library`: the mapping that holds one of its exports. */
    private static String mappedFile(NativeLibrary library) {
        long address = Pointer.nativeValue(library.getFunction("ContourArea"));
        try {
            for (String line : Files.readAllLines(Paths.get("/proc/self/maps"), StandardCharsets.ISO_8859_1)) {
                String[] fields = line.trim().split("\\s+", 6);
                if (fields.length < 6 || !fields[5].startsWith("/")) continue;
                String[] range = fields[0].split("-");
                long low = Long.parseUnsignedLong(range[0], 16);
                long high = Long.parseUnsignedLong(range[1], 16);
                if (Long.compareUnsigned(address, low) >= 0 && Long.compareUnsigned(address, high) < 0) {
                    return fields[5];
                }
            }
        } catch (IOException | RuntimeException e) {
            // fall through to JNA's own idea of the file
        }
        java.io.File file = library.getFile();
        return file != null ? file.getPath() : library.getName();
    }

    /** Refuses a library whose embedded version text is not this binding's header's. */
    private static void checkVersion(String file) {
        String found = embeddedVersion(file);
        if (!Header.VERSION.equals(found)) {
            throw new UnsatisfiedLinkError(file + " is libFalvoret " + (found == null ? "of no readable version" : found)
                                           + "; this binding is built for " + Header.VERSION);
        }
    }

    /** The text after "Falvoret version " in the library file, up to its NUL. */
    static String embeddedVersion(String file) {
        byte[] bytes;
        try {
            bytes = Files.readAllBytes(Paths.get(file));
        } catch (IOException | RuntimeException e) {
            return null;
        }
        byte[] marker = VERSION_TEXT.getBytes(StandardCharsets.US_ASCII);
        outer:
        for (int i = 0; i + marker.length <= bytes.length; ++i) {
            for (int j = 0; j < marker.length; ++j) {
                if (bytes[i + j] != marker[j]) continue outer;
            }
            int end = i + marker.length;
            while (end < bytes.length && bytes[end] != 0) ++end;
            return new String(bytes, i + marker.length, end - i - marker.length, StandardCharsets.US_ASCII);
        }
        return null;
    }
}
