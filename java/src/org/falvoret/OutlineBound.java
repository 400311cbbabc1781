package org.falvoret;

/**
 * falvoret.h's {@code FalvoretRebuildOutlineBound}, compiled from the header
 * into a small library that ships inside this jar (JNA unpacks it from the
 * class path), so that the binding sizes outlines exactly as the header says.
 */
final class OutlineBound {
    /** The library's name; Library registers it with libFalvoret. */
    static final String LIBRARY = "falvoret_java_bound";

    private OutlineBound() {}

    /** The header's bound; 0 when count &lt;= 0, margin &lt; 0 or the widened box leaves int32. */
    static native long FalvoretJavaRebuildOutlineBound(int[] points, int count, int margin);
}
