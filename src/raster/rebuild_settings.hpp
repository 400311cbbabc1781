// The settings of the three outline rebuild exports.
#pragma once

#include "falvoret.h"
#include "raster/rebuild_parameters.hpp"

namespace falvoret {

constexpr DrawingSettings kFilledAntiAliased{kDrawFilled, kDrawLineAA};
// Line type 0 draws exactly as LINE_8: OpenCV takes both for 8-connected.
constexpr DrawingSettings kFilled8Connected{kDrawFilled, kDrawLine8};
constexpr DrawingSettings kOnePixelAntiAliased{1, kDrawLineAA};

constexpr int32_t kMedian3x3 = 3;
constexpr int32_t kNoMedian = 0;

// Fields: margin, trace drawing, median aperture, score drawing, selection.

// GetContourPointByPoint: filled anti-aliased trace, 3x3 median, the region
// enclosing most pixels.
constexpr RebuildParameters kPointByPointSettings{FALVORET_POINT_BY_POINT_MARGIN,
                                                  kFilledAntiAliased, kMedian3x3,
                                                  kFilled8Connected, SelectionRule::LargestScore};

// GetContourWithLineAA: one-pixel anti-aliased outline, no median, the piece
// whose own outline touches most pixels (the longest).
constexpr RebuildParameters kLineAASettings{FALVORET_LINE_AA_MARGIN, kOnePixelAntiAliased,
                                            kNoMedian, kOnePixelAntiAliased,
                                            SelectionRule::LargestScore};

// GetContourPointByPointEliminateSelfCross: as point by point with its own
// margin, but the last region listed that is not empty, whatever its size.
constexpr RebuildParameters kEliminateSelfCrossSettings{
    FALVORET_ELIMINATE_SELF_CROSS_MARGIN, kFilledAntiAliased, kMedian3x3, kFilled8Connected,
    SelectionRule::LastNonEmpty};

}  // namespace falvoret
