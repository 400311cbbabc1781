package org.falvoret;

/**
 * The library answered 0: it refused the call or failed inside it. The
 * message names the cause the input shows, by falvoret.hpp's rule (a
 * bounding box that overflows int32; for a rebuild, a trace too large for
 * memory, with its canvas when that is large; for the area, an area above
 * int32 or a trace too large for memory, or both when the input cannot tell).
 *
 * <p>Unchecked, as the Python package's {@code FalvoretError} is a
 * {@code RuntimeError}: a refusal follows from the input (its box, its area,
 * the memory at hand), as an {@link IllegalArgumentException} does, and hosts
 * call the binding from lambdas, streams and ImageJ commands that cannot
 * declare checked exceptions. Catch it where a region may be too large.
 */
public class FalvoretException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    /** An exception with the given message. */
    public FalvoretException(String message) {
        super(message);
    }
}
