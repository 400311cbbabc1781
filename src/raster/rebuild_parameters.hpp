// What tells the three outline rebuild exports apart: how the trace is
// drawn, whether it is smoothed, how each found contour is scored and which
// one is chosen. Shared by both rebuild strategies; free of OpenCV types.
#pragma once

#include <cstdint>

#include "falvoret.h"

namespace falvoret {

// Drawing constants, equal to OpenCV's (the canvas strategy checks that
// they are) so that a setting can be handed to its drawing as it is.
constexpr int32_t kFilled = -1;     // cv::FILLED
constexpr int32_t kLineType8 = 8;       // cv::LINE_8; line type 0 draws exactly as it
constexpr int32_t kLineTypeAA = 16;     // cv::LINE_AA

// How one contour is chosen from the scores of the found contours.
enum class SelectionRule {
    LargestScore,  // strictly largest score wins; ties go to the first listed
    LastNonEmpty,  // the last listed contour whose score is above 0
};

// One drawContours drawing, always with the value 255, and what follows
// from its thickness and line type.
struct DrawingSettings {
    int32_t thickness;  // kFilled fills the polygon; 1 draws its one-pixel sides
    int32_t lineType;   // kLineType8 (or 0) or kLineTypeAA

    constexpr bool Filled() const { return thickness < 0; }
    constexpr bool OnePixel() const { return thickness == 1; }
    constexpr bool AntiAliased() const { return lineType == kLineTypeAA; }
    // Line type 0 is drawn as kLineType8.
    constexpr bool EightConnected() const { return lineType == kLineType8 || lineType == 0; }

    // How far, in pixels, the drawing of a contour can mark pixels beyond the
    // contour's bounding rectangle; negative when no bound is known. A filled
    // 4- or 8-connected drawing stays on the contour's pixels and between
    // them; a one-pixel 4/8-connected line stays on its pixels; a one-pixel
    // anti-aliased line also tints the pixels beside it and one past its end.
    constexpr int Reach() const {
        if (Filled()) return AntiAliased() ? -1 : 0;
        if (OnePixel()) return AntiAliased() ? 1 : 0;
        return -1;
    }

    // True when the drawing of any non-empty contour that lies on the frame
    // marks at least one pixel: a filled 4- or 8-connected drawing sets every
    // pixel of the contour itself.
    constexpr bool MarksEveryContour() const { return Filled() && !AntiAliased(); }

    // True when ScanLineArea gives the drawing's pixel count, no canvas
    // needed: filled and 8-connected.
    constexpr bool CountedByScanLines() const { return Filled() && EightConnected(); }
};

// Everything that tells the three rebuild exports apart.
struct RebuildParameters {
    int32_t margin;          // empty pixels around the input's bounding box
    DrawingSettings trace;   // how the input polygon is drawn
    int32_t medianAperture;  // 0: no median; 3: the 3x3 one (no other is drawn)
    DrawingSettings score;   // how each found contour is drawn alone to be scored
    SelectionRule selectionRule;

    // The 3x3 median (and its 5-of-9 vote) runs before the cut at 128.
    constexpr bool Smoothed() const { return medianAperture == 3; }
    // Only no median and the 3x3 one are drawn; any other aperture is refused.
    constexpr bool KnownMedian() const { return medianAperture == 0 || medianAperture == 3; }
};

constexpr DrawingSettings kFilledAntiAliased{kFilled, kLineTypeAA};
constexpr DrawingSettings kFilled8Connected{kFilled, kLineType8};
constexpr DrawingSettings kOnePixelAntiAliased{1, kLineTypeAA};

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
