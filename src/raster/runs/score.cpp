#include "raster/runs/score.hpp"

#include <limits>

#include "raster/runs/draw.hpp"
#include "raster/scan_line_area.hpp"

namespace falvoret {
namespace runs {

int64_t Scorer::ScoreOf(size_t j) {
    const auto& contour = found_.contours[j];
    // A found contour lies on the frame, and so does its filled drawing.
    if (score_.Filled()) {
        return ScanLineArea(contour.data(), contour.size(), std::numeric_limits<int64_t>::max());
    }
    return AntiAliasedOutlinePixelCount(contour, found_.frame.width, found_.frame.height);
}

bool Scorer::MarksAnyPixel(size_t j) {
    if (score_.Filled()) return ScoreOf(j) > 0;
    return OutlineMarksAnyPixel(found_.contours[j], found_.frame.width, found_.frame.height);
}

}  // namespace runs
}  // namespace falvoret
