/*
 * Answers the base class's two drawn-score questions by passing contour j and the frame's size to
 * the outline pixel functions.
 */
#include "raster/runs/score.hpp"

#include "raster/runs/draw.hpp"

namespace falvoret {
namespace runs {

int64_t Scorer::DrawnScoreOf(size_t j) {
    return AntiAliasedOutlinePixelCount(found_.contours[j], found_.frame.width, found_.frame.height);
}

bool Scorer::DrawnMarksAnyPixel(size_t j) {
    return OutlineMarksAnyPixel(found_.contours[j], found_.frame.width, found_.frame.height);
}

}  // namespace runs
}  // namespace falvoret
