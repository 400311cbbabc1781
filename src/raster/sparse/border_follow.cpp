#include "raster/sparse/border_follow.hpp"

#include <algorithm>
#include <map>

namespace falvoret {
namespace sparse {
namespace {

// Neighbour directions by code: east, then counter-clockwise on screen
// (y grows downward).
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Marks left on followed border pixels: kVisited on each, kEastOpen where
// the pixel's empty east neighbour was looked at (this one wins over the
// other). A pixel of the mask without a mark reads as kUnmarked.
constexpr int kUnmarked = 1;
constexpr int kVisited = 2;
constexpr int kEastOpen = -126;

uint64_t Key(int64_t x, int64_t y) { return (uint64_t(y) << 32) | uint32_t(x); }

class Follower {
public:
    explicit Follower(const RunMask& mask) : mask_(mask) {}

    std::vector<std::vector<cv::Point>> FindAll() {
        std::vector<std::vector<cv::Point>> found;
        for (int32_t y = 0; y < mask_.Height(); ++y) ScanRow(y, found);
        std::reverse(found.begin(), found.end());
        return found;
    }

private:
    int MarkAt(int64_t x, int64_t y) const {
        const auto it = marks_.find(Key(x, y));
        return it == marks_.end() ? kUnmarked : it->second;
    }

    // The pixel's value as the scan sees it: 0 off the mask, else its mark.
    int ValueAt(int64_t x, int64_t y) const { return mask_.At(x, y) ? MarkAt(x, y) : 0; }

    void Mark(int64_t x, int64_t y, int mark) {
        if (mark == kEastOpen) {
            marks_[Key(x, y)] = int8_t(mark);
        } else {
            marks_.emplace(Key(x, y), int8_t(mark));
        }
    }

    void ScanRow(int32_t y, std::vector<std::vector<cv::Point>>& found) {
        const int32_t width = mask_.Width();
        const Run* run = mask_.RowBegin(y);
        const Run* runsEnd = mask_.RowEnd(y);
        int prev = 0;
        int64_t lastBorder = -1;  // column of the last border pixel met; -1: the frame
        int64_t x = 0;
        for (;;) {
            // The next column whose value differs from `prev`.
            int64_t at;
            if (prev == 0) {
                while (run != runsEnd && run->end <= x) ++run;
                if (run == runsEnd) break;
                at = std::max<int64_t>(x, run->begin);
            } else if (prev == kUnmarked) {
                const auto it = marks_.lower_bound(Key(x, y));
                at = run->end;
                if (it != marks_.end() && (it->first >> 32) == uint64_t(y)) {
                    at = std::min<int64_t>(at, int64_t(uint32_t(it->first)));
                }
            } else {
                auto it = marks_.lower_bound(Key(x, y));
                at = x;
                while (at < run->end && it != marks_.end() && it->first == Key(at, y) &&
                       it->second == prev) {
                    ++at;
                    ++it;
                }
            }
            if (at >= width) break;
            const int p = at < run->end && at >= run->begin ? MarkAt(at, y) : 0;
            if (prev == 0 && p == kUnmarked) {
                const int last = lastBorder < 0 ? 0 : MarkAt(lastBorder, y);
                if (last > 0) {
                    // Inside a region already followed (in one of its holes).
                    prev = p;
                } else {
                    found.push_back(Follow(at, y));
                    lastBorder = at;
                    prev = MarkAt(at, y);
                }
            } else if (p == 0 && prev >= kUnmarked) {
                if (prev == kVisited) lastBorder = at - 1;
                prev = 0;
            } else {
                prev = p;
                if (p != 0 && p != kUnmarked) lastBorder = at;
            }
            x = at + 1;
        }
    }

    std::vector<cv::Point> Follow(int64_t x0, int64_t y0) {
        std::vector<cv::Point> contour;
        auto set = [&](int64_t x, int64_t y, int s) { return mask_.At(x + kStepX[s], y + kStepY[s]); };
        // Clockwise from the west for the first neighbour, which is the
        // last pixel of the border.
        int s = 4;
        do {
            s = (s - 1) & 7;
        } while (!set(x0, y0, s) && s != 4);
        if (s == 4) {
            Mark(x0, y0, kEastOpen);
            contour.emplace_back(int(x0), int(y0));
            return contour;
        }
        const int64_t lastX = x0 + kStepX[s], lastY = y0 + kStepY[s];
        int64_t x = x0, y = y0;
        for (;;) {
            const int from = s;
            int64_t nx = x, ny = y;
            while (s < 15) {
                ++s;
                nx = x + kStepX[s & 7];
                ny = y + kStepY[s & 7];
                if (mask_.At(nx, ny)) break;
            }
            s &= 7;
            if (unsigned(s - 1) < unsigned(from)) {
                Mark(x, y, kEastOpen);
            } else {
                Mark(x, y, kVisited);
            }
            contour.emplace_back(int(x), int(y));
            if (nx == x0 && ny == y0 && x == lastX && y == lastY) break;
            x = nx;
            y = ny;
            s = (s + 4) & 7;
        }
        return contour;
    }

    const RunMask& mask_;
    std::map<uint64_t, int8_t> marks_;
};

}  // namespace

std::vector<std::vector<cv::Point>> FindExternalContours(const RunMask& mask) {
    return Follower(mask).FindAll();
}

}  // namespace sparse
}  // namespace falvoret
