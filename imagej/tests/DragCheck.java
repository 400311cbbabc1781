package org.falvoret.imagej;

import ij.IJ;
import ij.ImagePlus;
import ij.gui.ImageCanvas;
import ij.gui.PolygonRoi;
import ij.gui.Roi;
import java.awt.EventQueue;
import java.awt.Polygon;
import java.awt.event.InputEvent;
import java.awt.event.MouseEvent;

/**
 * Drags on a shown image as a user would, with "Rotate selection by drag"
 * waiting for it, and prints the centre, the drag and the selection after:
 * "drag CX CY SX SY EX EY TYPE x0 y0 x1 y1 ...". Needs a display (Xvfb).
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

        ImagePlus image = IJ.createImage("drag", "8-bit black", 400, 360, 1);
        image.show();
        IJ.wait(500);
        image.setRoi(new PolygonRoi(x, y, n, Roi.FREEROI));
        java.awt.Point center = RotateSelection.center(image.getRoi());
        new RotateSelection().run("");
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
        Roi roi = image.getRoi();
        StringBuilder line = new StringBuilder("drag " + center.x + " " + center.y + " " + sx + " " + sy + " " + ex
                                               + " " + ey + " " + (roi == null ? "none" : roi.getType()));
        if (roi != null) {
            Polygon polygon = roi.getPolygon();
            for (int i = 0; i < polygon.npoints; ++i) {
                line.append(' ').append(polygon.xpoints[i]).append(' ').append(polygon.ypoints[i]);
            }
        }
        System.out.println(line);
        System.exit(0);
    }
}
