package org.falvoret.imagej;

import ij.IJ;
import ij.ImageJ;
import ij.ImagePlus;
import ij.gui.ImageCanvas;
import ij.gui.PolygonRoi;
import ij.gui.Roi;
import ij.plugin.frame.Recorder;
import java.awt.EventQueue;
import java.awt.Polygon;
import java.awt.event.InputEvent;
import java.awt.event.MouseEvent;

/**
 * Drags on a shown image as a user would, with "Rotate selection by drag"
 * waiting for it and the Recorder open, and prints the centre, the drag and
 * the selection after, "drag CX CY SX SY EX EY TYPE x0 y0 ...", the line the
 * Recorder wrote, "recorded LINE", and the selection that line gives when
 * run as a macro on the selection before the drag, "replayed TYPE x0 y0 ...".
 * Needs a display (Xvfb) and plugins.dir naming a folder whose plugins/
 * holds the plugin jar (for the replay's run()).
 *
 *     DragCheck X0,Y0,X1,Y1,... SX SY EX EY
 */
public final class DragCheck {
    private DragCheck() {}

    public static void main(String[] args) throws Exception {
        String[] values = args[0].split(",");
        int n = values.length / 2;
        int[] x = new int[n], y = new int[n];
        for (int i = 0; i < n; ++i) {
            x[i] = Integer.parseInt(values[2 * i]);
            y[i] = Integer.parseInt(values[2 * i + 1]);
        }
        int sx = Integer.parseInt(args[1]), sy = Integer.parseInt(args[2]);
        int ex = Integer.parseInt(args[3]), ey = Integer.parseInt(args[4]);

        new ImageJ(ImageJ.NO_SHOW); // menus, with the plugin's commands, for the replay
        Recorder recorder = new Recorder();
        ImagePlus image = IJ.createImage("drag", "8-bit black", 400, 360, 1);
        image.show();
        IJ.wait(500);
        image.setRoi(new PolygonRoi(x, y, n, Roi.FREEROI));
        java.awt.Point center = RotateSelection.center(image.getRoi());
        // As the menu runs a command: named to the Recorder first, saved after.
        Recorder.setCommand(RotateSelection.COMMAND);
        new RotateSelection().run("");
        Recorder.saveCommand();
        ImageCanvas canvas = image.getCanvas();
        EventQueue.invokeAndWait(() -> {
            long now = System.currentTimeMillis();
            canvas.dispatchEvent(new MouseEvent(canvas, MouseEvent.MOUSE_PRESSED, now, InputEvent.BUTTON1_DOWN_MASK,
                                                canvas.screenX(sx), canvas.screenY(sy), 1, false, MouseEvent.BUTTON1));
            canvas.dispatchEvent(new MouseEvent(canvas, MouseEvent.MOUSE_DRAGGED, now + 20,
                                                InputEvent.BUTTON1_DOWN_MASK, canvas.screenX(ex), canvas.screenY(ey), 1,
                                                false, MouseEvent.BUTTON1));
            canvas.dispatchEvent(new MouseEvent(canvas, MouseEvent.MOUSE_RELEASED, now + 40, 0, canvas.screenX(ex),
                                                canvas.screenY(ey), 1, false, MouseEvent.BUTTON1));
        });
        IJ.wait(200);
        System.out.println("drag " + center.x + " " + center.y + " " + sx + " " + sy + " " + ex + " " + ey + " "
                           + selection(image));
        String recorded = recorder.getText().trim();
        System.out.println("recorded " + recorded.replace('\n', ' '));
        image.setRoi(new PolygonRoi(x, y, n, Roi.FREEROI));
        IJ.runMacro(recorded);
        System.out.println("replayed " + selection(image));
        System.exit(0);
    }

    /** "TYPE x0 y0 x1 y1 ..." of the image's selection, "none" without one. */
    private static String selection(ImagePlus image) {
        Roi roi = image.getRoi();
        if (roi == null) return "none";
        StringBuilder text = new StringBuilder().append(roi.getType());
        Polygon polygon = roi.getPolygon();
        for (int i = 0; i < polygon.npoints; ++i) {
            text.append(' ').append(polygon.xpoints[i]).append(' ').append(polygon.ypoints[i]);
        }
        return text.toString();
    }
}
