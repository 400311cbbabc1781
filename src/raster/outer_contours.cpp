#include "raster/outer_contours.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace falvoret {
namespace {

// Pixel states during the scan: background, foreground not yet on a traced
// border, a traced border pixel, and a traced border pixel whose right
// neighbour is background.
constexpr uint8_t kBackground = 0;
constexpr uint8_t kForeground = 255;
constexpr uint8_t kBorder = 2;
constexpr uint8_t kRightBorder = 130;

bool IsBorderMark(uint8_t v) { return v == kBorder || v == kRightBorder; }

// Chain directions, counter-clockwise on screen from "right"; x then y.
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Follows the outer border that starts at `start` (canvas pixel x, y), marks
// it, and appends one point per step, in interior coordinates.
void FollowOuterBorder(uint8_t* start, ptrdiff_t step, int x, int y, std::vector<cv::Point>& out) {
    ptrdiff_t delta[16];
    for (int s = 0; s < 16; ++s) delta[s] = kStepX[s & 7] + kStepY[s & 7] * step;
    cv::Point pt(x - 1, y - 1);
    // The last pixel of the border: the first non-background neighbour,
    // looking clockwise from up-left.
    int s = 4;
    uint8_t* last = nullptr;
    do {
        s = (s - 1) & 7;
        last = start + delta[s];
    } while (*last == kBackground && s != 4);
    if (s == 4) {
        *start = kRightBorder;
        out.push_back(pt);
        return;
    }
    uint8_t* here = start;
    for (;;) {
        // Next border pixel: the first non-background one counter-clockwise
        // from the direction we came in.
        const int from = s;
        uint8_t* next = nullptr;
        while (s < 15) {
            next = here + delta[++s];
            if (*next != kBackground) break;
        }
        s &= 7;
        // The search went past "right": that neighbour is background.
        if (unsigned(s - 1) < unsigned(from)) {
            *here = kRightBorder;
        } else if (*here == kForeground) {
            *here = kBorder;
        }
        out.push_back(pt);
        pt.x += kStepX[s];
        pt.y += kStepY[s];
        if (next == start && here == last) break;
        here = next;
        s = (s + 4) & 7;
    }
}

// First column in [x, end) whose pixel is not `value`, or `end`: most of a
// mask is long runs of one value.
int SkipRun(const uint8_t* row, int x, int end, uint8_t value) {
    const __m128i v = _mm_set1_epi8(char(value));
    for (; x <= end - 16; x += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, v)));
        if (same != 0xFFFFu) return x + __builtin_ctz(~same);
    }
    while (x < end && row[x] == value) ++x;
    return x;
}

}  // namespace

std::vector<std::vector<cv::Point>> FindOuterContours(cv::Mat& bordered) {
    if (bordered.type() != CV_8UC1 || bordered.dims != 2) {
        throw std::invalid_argument("mask must be an 8-bit one-channel image");
    }
    std::vector<std::vector<cv::Point>> found;
    const int width = bordered.cols - 1, height = bordered.rows - 1;
    const ptrdiff_t step = ptrdiff_t(bordered.step[0]);
    for (int y = 1; y < height; ++y) {
        uint8_t* row = bordered.ptr<uint8_t>(y);
        // Column of the last traced border met on this row; 0 is the frame.
        int lastBorder = 0;
        uint8_t prev = kBackground;
        for (int x = 1;; ++x) {
            x = SkipRun(row, x, width, prev);
            if (x >= width) break;
            const uint8_t p = row[x];
            if (prev == kBackground && p == kForeground) {
                // An outer border starts here unless we are inside a region
                // already traced (its left border is the last one met).
                if (row[lastBorder] != kBorder) {
                    found.emplace_back();
                    FollowOuterBorder(row + x, step, x, y, found.back());
                    lastBorder = x;
                    prev = row[x];
                    continue;
                }
            } else if (p == kBackground && (prev == kForeground || prev == kBorder)) {
                // A hole's border would start at x - 1: not traced, only
                // remembered when it is a traced border.
                if (prev == kBorder) lastBorder = x - 1;
            } else if (IsBorderMark(p)) {
                lastBorder = x;
            }
            prev = p;
        }
    }
    // Each contour found goes in front of those found before it.
    std::reverse(found.begin(), found.end());
    return found;
}

}  // namespace falvoret
