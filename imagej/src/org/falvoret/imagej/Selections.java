package org.falvoret.imagej;

import ij.IJ;
import ij.Macro;
import ij.ImagePlus;
import ij.WindowManager;
import ij.gui.PolygonRoi;
import ij.gui.Roi;
import ij.macro.Interpreter;
import java.awt.Polygon;

/** What the commands share: the current polygon selection in, a new one out. */
final class Selections {
    private Selections() {}

    /**
     * Tells why a command cannot run: a dialog, or in batch mode, where no
     * one can close one, a line on the log that ends the macro.
     */
    static void fail(String command, String message) {
        if (Interpreter.isBatchMode()) {
            IJ.log(command + ": " + message);
            Interpreter interpreter = Interpreter.getInstance();
            if (interpreter != null) interpreter.abortMacro();
            Macro.abort();
        } else {
            IJ.error(command, message);
        }
    }

    /**
     * The current image's polygon, freehand or traced selection, or null
     * after telling the user why there is none (no image, another kind).
     */
    static Roi polygonSelection(String command) {
        ImagePlus image = WindowManager.getCurrentImage();
        if (image == null) {
            fail(command, "There are no images open.");
            return null;
        }
        return polygonSelection(image, command);
    }

    private static Roi polygonSelection(ImagePlus image, String command) {
        Roi roi = image.getRoi();
        if (roi == null) {
            fail(command, "This command needs a polygon or freehand selection.");
            return null;
        }
        int type = roi.getType();
        if (type != Roi.POLYGON && type != Roi.FREEROI && type != Roi.TRACED_ROI) {
            fail(command, "This command needs a polygon or freehand selection, not a " + roi.getTypeAsString()
                              + " selection.");
            return null;
        }
        return roi;
    }

    /** The selection's integer vertices, interleaved x, y. */
    static int[] points(Roi roi) {
        Polygon polygon = roi.getPolygon();
        int[] xy = new int[2 * polygon.npoints];
        for (int i = 0; i < polygon.npoints; ++i) {
            xy[2 * i] = polygon.xpoints[i];
            xy[2 * i + 1] = polygon.ypoints[i];
        }
        return xy;
    }

    /** Replaces the image's selection by the closed outline `xy`, undoably. */
    static void replace(ImagePlus image, Roi old, int[] xy, int type) {
        int n = xy.length / 2;
        int[] x = new int[n], y = new int[n];
        for (int i = 0; i < n; ++i) {
            x[i] = xy[2 * i];
            y[i] = xy[2 * i + 1];
        }
        PolygonRoi roi = new PolygonRoi(x, y, n, type);
        roi.setName(old.getName());
        image.saveRoi();
        image.setRoi(roi);
    }
}
