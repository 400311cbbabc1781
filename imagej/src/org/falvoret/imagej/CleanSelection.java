package org.falvoret.imagej;

import ij.ImagePlus;
import ij.gui.GenericDialog;
import ij.gui.Roi;
import ij.plugin.PlugIn;
import org.falvoret.Falvoret;
import org.falvoret.FalvoretException;

/**
 * Plugins › Falvoret › Clean selection: replaces the polygon or freehand
 * selection by the outline Falvoret rebuilds from it, one vertex per boundary
 * pixel. Recordable: {@code run("Clean selection", "mode=point-by-point");}
 */
public class CleanSelection implements PlugIn {
    /** The modes, named as the falvoret tool names them. */
    static final String[] MODES = {"point-by-point", "line-aa", "eliminate-self-cross"};
    private static final String TITLE = "Clean selection";

    @Override
    public void run(String arg) {
        Roi roi = Selections.polygonSelection(TITLE);
        if (roi == null) return;
        ImagePlus image = roi.getImage();
        GenericDialog dialog = new GenericDialog(TITLE);
        dialog.addChoice("mode", MODES, MODES[0]);
        dialog.addMessage("point-by-point: the filled trace, cleaned (drops threads and specks)\n"
                          + "line-aa: the trace's thin outline (keeps thin parts)\n"
                          + "eliminate-self-cross: for traces that cross themselves");
        dialog.showDialog();
        if (dialog.wasCanceled()) return;
        String mode = dialog.getNextChoice();
        int[] outline;
        try {
            outline = rebuild(mode, Selections.points(roi));
        } catch (FalvoretException | UnsatisfiedLinkError e) {
            // A refusal names its cause; a missing library says where it was looked for.
            Selections.fail(TITLE, e.getMessage());
            return;
        }
        if (outline.length == 0) {
            Selections.fail(TITLE, "No region survives cleaning this selection (" + mode + ").");
            return;
        }
        Selections.replace(image, roi, outline, Roi.TRACED_ROI);
    }

    static int[] rebuild(String mode, int[] xy) {
        switch (mode) {
            case "line-aa":
                return Falvoret.getContourWithLineAA(xy);
            case "eliminate-self-cross":
                return Falvoret.getContourPointByPointEliminateSelfCross(xy);
            default:
                return Falvoret.getContourPointByPoint(xy);
        }
    }
}
