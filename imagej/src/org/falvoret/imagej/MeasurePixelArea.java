package org.falvoret.imagej;

import ij.ImagePlus;
import ij.gui.Roi;
import ij.measure.Measurements;
import ij.measure.ResultsTable;
import ij.plugin.PlugIn;
import ij.process.ImageStatistics;
import org.falvoret.Falvoret;
import org.falvoret.FalvoretException;

/**
 * Plugins › Falvoret › Measure pixel area: adds a row to the Results table
 * with ImageJ's own area of the selection ("Area", as Analyze › Measure gives
 * it, in the image's units) beside Falvoret's pixel area ("Pixel area": the
 * pixels of the polygon drawn filled, border included).
 */
public class MeasurePixelArea implements PlugIn {
    private static final String TITLE = "Measure pixel area";

    @Override
    public void run(String arg) {
        Roi roi = Selections.polygonSelection(TITLE);
        if (roi == null) return;
        ImagePlus image = roi.getImage();
        int pixels;
        try {
            pixels = Falvoret.contourArea(Selections.points(roi));
        } catch (FalvoretException | UnsatisfiedLinkError e) {
            // A refusal names its cause; a missing library says where it was looked for.
            Selections.fail(TITLE, e.getMessage());
            return;
        }
        ImageStatistics statistics = image.getStatistics(Measurements.AREA);
        ResultsTable table = ResultsTable.getResultsTable();
        table.incrementCounter();
        table.addLabel(image.getTitle());
        table.addValue("Area", statistics.area);
        table.addValue("Pixel area", pixels);
        table.show("Results");
    }
}
