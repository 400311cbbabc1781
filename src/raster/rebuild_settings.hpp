// The settings of the three outline rebuild exports.
#pragma once

#include <opencv2/imgproc.hpp>

#include "raster/rebuild_outer_contour.hpp"

namespace falvoret {

// GetContourPointByPoint: filled anti-aliased trace, 3x3 median, the region
// enclosing most pixels.
constexpr RebuildParameters kPointByPointSettings{
    11, cv::FILLED, cv::LINE_AA, 3, cv::FILLED, 0, SelectionRule::LargestScore};

// GetContourWithLineAA: one-pixel anti-aliased outline, no median, the piece
// whose own outline touches most pixels (the longest).
constexpr RebuildParameters kLineAASettings{
    1, 1, cv::LINE_AA, 0, 1, cv::LINE_AA, SelectionRule::LargestScore};

// GetContourPointByPointEliminateSelfCross: as point by point with margin 7,
// but the last region listed that is not empty, whatever its size.
constexpr RebuildParameters kEliminateSelfCrossSettings{
    7, cv::FILLED, cv::LINE_AA, 3, cv::FILLED, 0, SelectionRule::LastNonEmpty};

// The header tells hosts these margins so that they can size their buffers.
static_assert(kPointByPointSettings.margin == FALVORET_POINT_BY_POINT_MARGIN);
static_assert(kLineAASettings.margin == FALVORET_LINE_AA_MARGIN);
static_assert(kEliminateSelfCrossSettings.margin == FALVORET_ELIMINATE_SELF_CROSS_MARGIN);

}  // namespace falvoret
