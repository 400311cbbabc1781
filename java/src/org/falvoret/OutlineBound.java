package org.falvoret;

import com.sun.jna.Native;

/**
 * falvoret.h's {@code FalvoretRebuildOutlineBound}, compiled from the header
 * into a small library that ships inside this jar (JNA unpacks it from the
 * class path), so that the binding sizes outlines exactly as the header says.
 */
final class OutlineBound {
    static {
        Native.register(OutlineBound.class, "falvoret_java_bound");
    }

    private OutlineBound() {}

    /** The header's bound; 0 when count &lt;= 0, margin &lt; 0 or the widened box leaves int32. */
    static native long FalvoretJavaRebuildOutlineBound(int[] points, int count, int margin);
}
