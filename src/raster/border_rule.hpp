// The border-following rule both rebuild strategies reproduce: the outer
// borders of a 0/set mask as cv::findContours(RETR_EXTERNAL,
// CHAIN_APPROX_NONE) finds and lists them.
//
// The mask is scanned row by row from the top left, with a background
// frame around it. A border is followed from the first set pixel of a
// background-to-set step that no earlier border has marked, unless the last
// marked border pixel met on that row says the step lies inside a region
// already followed (StartsBorder). Following sweeps the 8 neighbours
// counter-clockwise from the pixel it came from and marks each pixel it
// visits, with a separate mark where the pixel's east neighbour is
// background and was looked at (SweptPastEast). Every boundary pixel is
// listed, from the start pixel on; the borders are listed last found first.
#pragma once

#include <cstdint>

namespace falvoret {
namespace border_rule {

// Neighbour directions by code: east, then counter-clockwise on screen
// (y grows downward); x then y.
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// What a pixel of the mask reads as during the scan. The canvas strategy
// keeps these very bytes in its canvas; the runs strategy keeps the marks
// of visited pixels beside its runs.
constexpr uint8_t kBackground = 0;
constexpr uint8_t kUnfollowed = 255;  // set, on no followed border yet
constexpr uint8_t kFollowed = 2;      // on a followed border
constexpr uint8_t kEastOpen = 130;    // on a followed border, its empty east neighbour looked at

constexpr bool IsFollowed(uint8_t mark) { return mark == kFollowed || mark == kEastOpen; }

// At a step from background to an unfollowed pixel: a new border starts
// unless the last followed pixel met on the row (kBackground when none, the
// frame) is kFollowed, which puts the step in a hole of a region already
// followed.
constexpr bool StartsBorder(uint8_t lastFollowedMet) { return lastFollowedMet != kFollowed; }

// At a step from a set pixel back to background: a hole's border would
// start on the set pixel. It is not followed; the pixel is remembered as the
// last followed one met only when it is kFollowed.
constexpr bool RemembersHoleStep(uint8_t leftPixel) { return leftPixel == kFollowed; }

// The direction of a border's last pixel seen from its start pixel: the
// first set neighbour clockwise from the west (code 4), or 4 when the start
// pixel has no set neighbour (a border of one pixel).
template <class IsSet>
int LastPixelDirection(IsSet&& isSet) {
    int s = 4;
    do {
        s = (s - 1) & 7;
    } while (!isSet(s) && s != 4);
    return s;
}

// The next border pixel: the first set neighbour counter-clockwise after
// direction `from` (the pixel followed from). Returns the raw sweep count
// in (from, 15]; its low three bits are the direction.
template <class IsSet>
int NextPixelSweep(int from, IsSet&& isSet) {
    int s = from;
    while (s < 15) {
        if (isSet((++s) & 7)) break;
    }
    return s;
}

// True when the sweep from `from` to direction `to` went past east, so
// that the pixel's east neighbour is background and was looked at.
constexpr bool SweptPastEast(int from, int to) { return unsigned(to - 1) < unsigned(from); }

// The direction to sweep from at the next pixel, after a step in
// direction `to`: back toward the pixel just left.
constexpr int CameFrom(int to) { return (to + 4) & 7; }

}  // namespace border_rule
}  // namespace falvoret
