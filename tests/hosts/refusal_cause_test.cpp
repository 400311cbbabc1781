// falvoret.hpp's rule for the cause of a refusal, which the tool prints
// and the Python package copies: what the input shows did not fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "falvoret.hpp"

namespace {

using falvoret::RefusedCall;

std::vector<Point> Square(int32_t x, int32_t y, int32_t side) {
    const int32_t n = side - 1;
    return {{x, y}, {x + n, y}, {x + n, y + n}, {x, y + n}};
}

// A zigzag of `teeth` sides sweeping a `width` x `height` box.
std::vector<Point> Zigzag(int32_t teeth, int32_t width, int32_t height) {
    std::vector<Point> z;
    for (int32_t k = 0; k <= teeth; ++k) z.push_back({int32_t(int64_t{k} * (width - 1) / teeth), k % 2 ? height - 1 : 0});
    return z;
}

TEST(RefusalCause, NamesWhatTheInputShowsDidNotFit) {
    const struct {
        const char* what;
        std::vector<Point> points;
        int32_t margin;
        RefusedCall call;
        std::string cause;
    } cases[] = {
        {"no points", {}, 11, RefusedCall::Rebuild, "refused: no points"},
        {"wider than int32", {{INT32_MIN, 0}, {INT32_MAX, 5}}, 11, RefusedCall::Rebuild,
         "refused: the trace's box widened by its margin 11 (4294967318 x 28 pixels) overflows int32: wider than "
         "2147483647"},
        {"taller, for the area", {{0, -2}, {5, INT32_MAX}}, 0, RefusedCall::ContourArea,
         "refused: the trace's box (6 x 2147483650 pixels) overflows int32: taller than 2147483647"},
        {"widened corner outside", {{INT32_MAX - 7, 0}, {INT32_MAX, 5}}, 11, RefusedCall::Rebuild,
         "refused: the trace's box widened by its margin 11 overflows int32 (x 2147483629 to 2147483658, y -11 to "
         "16)"},
        // A rebuild keeps the trace as runs whenever a canvas does not fit:
        // the trace is always at fault, its canvas too when that is large.
        {"rebuild: a zigzag whose canvas would be refused first", Zigzag(940, 30048, 30000), 11,
         RefusedCall::Rebuild,
         "refused: the trace (941 points, its sides 28229107 pixels long) and its canvas (30070 x 30022 pixels, "
         "its box widened by its margin 11) are too large for the memory available"},
        {"rebuild: a zigzag of 6000 teeth", Zigzag(6000, 400000, 395935), 11, RefusedCall::Rebuild,
         "refused: the trace (6001 points, its sides 2376003999 pixels long) and its canvas (400022 x 395957 "
         "pixels, its box widened by its margin 11) are too large for the memory available"},
        {"rebuild: many points in a small box", std::vector<Point>(std::size_t{1} << 23, Point{3, 4}), 1,
         RefusedCall::Rebuild, "refused: the trace (8388608 points, its sides 0 pixels long) is too large for the memory available"},
        // The area is counted without a canvas: the box is never blamed for
        // memory, the trace's points are when nothing else can be.
        {"area: box within int32", Square(0, 0, 40000), 0, RefusedCall::ContourArea,
         "refused: the trace (4 points) is too large for the memory available"},
        {"area: above int32", Square(0, 0, 50000), 0, RefusedCall::ContourArea,
         "refused: the area is above 2147483647 pixels"},
        {"area: above int32 with many points", [] {
             std::vector<Point> p(std::size_t{1} << 23, Point{0, 0});
             p.back() = Point{49999, 49999};
             return p;
         }(),
         0, RefusedCall::ContourArea,
         "refused: the area is above 2147483647 pixels, or the trace (8388608 points) is too large for the memory "
         "available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(falvoret::RefusalCause(c.points, c.margin, c.call), c.cause);
    }
}

}  // namespace
