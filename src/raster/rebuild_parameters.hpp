// What tells the three rebuild exports apart, and the choice of one
// contour by scores: shared by the canvas procedure and the canvas-free path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/pixel_point.hpp"

namespace falvoret {

// How one contour is chosen from the scores of the found contours.
enum class SelectionRule {
    LargestScore,  // strictly largest score wins; ties go to the first listed
    LastNonEmpty,  // the last listed contour whose score is above 0
};

// The choice by scores alone, on `n` contours whose `score(j)` gives contour
// j's score: the last one above 0 (looked for from the end, so only what the
// choice depends on is scored), or the first of the highest above 0; -1 when
// no score is above 0.
template <class Score>
long SelectByScore(size_t n, SelectionRule rule, Score&& score) {
    if (rule == SelectionRule::LastNonEmpty) {
        for (size_t j = n; j-- > 0;) {
            if (score(j) > 0) return long(j);
        }
        return -1;
    }
    long chosen = -1;
    int64_t best = 0;
    for (size_t j = 0; j < n; ++j) {
        const int64_t s = score(j);
        if (s > best) {
            best = s;
            chosen = long(j);
        }
    }
    return chosen;
}

// One drawContours drawing, always with the value 255, and what follows
// from its thickness and line type.
struct DrawingSettings {
    int32_t thickness;  // kDrawFilled fills the polygon; 1 draws its one-pixel sides
    int32_t lineType;   // kDrawLine8 or kDrawLineAA

    constexpr bool Filled() const { return thickness < 0; }
    constexpr bool AntiAliased() const { return lineType == kDrawLineAA; }

    // How far, in pixels, the drawing of a contour can mark pixels beyond the
    // contour's bounding rectangle; negative when no bound is known. A filled
    // 4- or 8-connected drawing stays on the contour's pixels and between
    // them; a one-pixel 4/8-connected line stays on its pixels; a one-pixel
    // anti-aliased line also tints the pixels beside it and one past its end.
    constexpr int Reach() const {
        if (Filled()) return AntiAliased() ? -1 : 0;
        if (thickness == 1) return AntiAliased() ? 1 : 0;
        return -1;
    }

    // True when the drawing of any non-empty contour that lies on the canvas
    // marks at least one pixel: a filled 4- or 8-connected drawing sets every
    // pixel of the contour itself.
    constexpr bool MarksEveryContour() const { return Filled() && !AntiAliased(); }

    // True when ScanLineArea gives the drawing's pixel count, no canvas
    // needed: filled and 8-connected (line type 0 is drawn as LINE_8).
    constexpr bool CountedByScanLines() const {
        return Filled() && (lineType == kDrawLine8 || lineType == 0);
    }
};

// Everything that tells the three rebuild exports apart.
struct RebuildParameters {
    int32_t margin;          // empty pixels around the input's bounding box
    DrawingSettings trace;   // how the input polygon is drawn on the working canvas
    int32_t medianAperture;  // 0: no median
    DrawingSettings score;   // how each found contour is drawn alone to be scored
    SelectionRule selectionRule;
};

}  // namespace falvoret
