package org.falvoret.imagej;

import ij.IJ;
import ij.ImagePlus;
import ij.Macro;
import ij.gui.GenericDialog;
import ij.gui.ImageCanvas;
import ij.gui.Roi;
import ij.plugin.PlugIn;
import ij.plugin.frame.Recorder;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import org.falvoret.Falvoret;
import org.falvoret.FalvoretException;

/**
 * Plugins › Falvoret › Rotate selection by drag: press on the image where a
 * point of the selection is, drag to where it should go and release; the
 * selection turns and scales about its centre so that the pressed point
 * follows the drag (Falvoret's GetRotationTransMat, then
 * RotateAndScalePoints). The drag is recorded as its three points:
 * {@code run("Rotate selection by drag", "center_x=200 center_y=180 start_x=300 start_y=180 end_x=200 end_y=280");}
 * which is also how macros and batch mode run it.
 */
public class RotateSelection implements PlugIn {
    static final String COMMAND = "Rotate selection by drag";
    private static final String[] KEYS = {"center_x", "center_y", "start_x", "start_y", "end_x", "end_y"};

    @Override
    public void run(String arg) {
        Roi roi = Selections.polygonSelection(COMMAND);
        if (roi == null) return;
        ImagePlus image = roi.getImage();
        Point center = center(roi);
        // The current tool acts on the drag too (it may move the selection):
        // the turn applies to the selection as it is now.
        int[] points = Selections.points(roi);
        if (Macro.getOptions() != null || image.getCanvas() == null) {
            fromOptions(image, roi, points, center);
            return;
        }
        ImageCanvas canvas = image.getCanvas();
        // The drag is recorded with its points when it ends, not as a bare run() now.
        Recorder.setCommand(null);
        IJ.showStatus(COMMAND + ": press on the image and drag; the selection turns about (" + center.x + ", "
                      + center.y + ")");
        canvas.addMouseListener(new MouseAdapter() {
            private Point start;

            @Override
            public void mousePressed(MouseEvent event) {
                start = new Point(canvas.offScreenX(event.getX()), canvas.offScreenY(event.getY()));
            }

            @Override
            public void mouseReleased(MouseEvent event) {
                canvas.removeMouseListener(this);
                if (start == null) return;
                Point end = new Point(canvas.offScreenX(event.getX()), canvas.offScreenY(event.getY()));
                if (apply(image, roi, points, center, start, end) && Recorder.record) {
                    Recorder.recordString("run(\"" + COMMAND + "\", \"" + options(center, start, end) + "\");\n");
                }
            }
        });
    }

    /** The centre of the selection's bounds, in whole pixels. */
    static Point center(Roi roi) {
        Rectangle bounds = roi.getBounds();
        return new Point(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2);
    }

    private static void fromOptions(ImagePlus image, Roi roi, int[] points, Point center) {
        GenericDialog dialog = new GenericDialog(COMMAND);
        int[] defaults = {center.x, center.y, center.x + 10, center.y, center.x + 10, center.y};
        for (int i = 0; i < KEYS.length; ++i) dialog.addNumericField(KEYS[i], defaults[i], 0);
        dialog.showDialog();
        if (dialog.wasCanceled()) return;
        int[] v = new int[KEYS.length];
        for (int i = 0; i < KEYS.length; ++i) {
            double value = dialog.getNextNumber();
            if (dialog.invalidNumber() || value != Math.rint(value) || Math.abs(value) > Integer.MAX_VALUE) {
                Selections.fail(COMMAND, KEYS[i] + " must be a whole number of pixels");
                return;
            }
            v[i] = (int) value;
        }
        apply(image, roi, points, new Point(v[0], v[1]), new Point(v[2], v[3]), new Point(v[4], v[5]));
    }

    static String options(Point center, Point start, Point end) {
        int[] v = {center.x, center.y, start.x, start.y, end.x, end.y};
        StringBuilder options = new StringBuilder();
        for (int i = 0; i < KEYS.length; ++i) {
            if (i > 0) options.append(' ');
            options.append(KEYS[i]).append('=').append(v[i]);
        }
        return options.toString();
    }

    private static boolean apply(ImagePlus image, Roi roi, int[] points, Point center, Point start, Point end) {
        int[] turned;
        try {
            double[] matrix = Falvoret.rotationTransMat(center, start, end);
            turned = Falvoret.rotateAndScalePoints(matrix, points);
        } catch (IllegalArgumentException e) {
            Selections.fail(COMMAND, "The drag starts at the centre of the turn: " + e.getMessage());
            return false;
        } catch (FalvoretException | UnsatisfiedLinkError e) {
            Selections.fail(COMMAND, e.getMessage());
            return false;
        }
        Selections.replace(image, roi, turned, roi.getType());
        return true;
    }
}
