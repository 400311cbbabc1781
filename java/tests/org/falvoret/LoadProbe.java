package org.falvoret;

/** Run in a child JVM by LoadingTest: prints the library loaded, or the error of loading it. */
public final class LoadProbe {
    private LoadProbe() {}

    public static void main(String[] args) {
        try {
            System.out.println("loaded " + Falvoret.libraryPath());
            System.out.println("area " + Falvoret.contourArea(new int[] {0, 0, 9, 0, 9, 9, 0, 9}));
        } catch (UnsatisfiedLinkError e) {
            System.out.println("error " + e.getMessage());
            try {
                Falvoret.contourArea(new int[] {0, 0});
            } catch (UnsatisfiedLinkError again) {
                // Every later call is told the same reason.
                System.out.println(again.getMessage().equals(e.getMessage()) ? "same again" : "again " + again);
            }
        }
    }
}
