// The run mask's vote and border following against the dependency on the
// same masks drawn on canvases: the 5-of-9 vote against medianBlur(3) and
// threshold(128), the follower against findContours(RETR_EXTERNAL,
// CHAIN_APPROX_NONE), contour for contour, point for point, in order.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "raster/sparse/border_follow.hpp"
#include "raster/sparse/run_mask.hpp"
#include "raster/sparse/sparse_drawing.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret::sparse;
using namespace falvoret_test;

namespace {

// Builds the run mask that stands for the canvas's nonzero pixels, whatever their value. Runs are
// half-open, so a row "##.#" becomes [0, 2) and [3, 4).
RunMask FromCanvas(const cv::Mat& canvas) {
    RunMask mask(canvas.cols, canvas.rows);
    std::vector<Run> row;
    for (int y = 0; y < canvas.rows; ++y) {
        row.clear();
        for (int x = 0; x < canvas.cols; ++x) {
            if (canvas.at<uchar>(y, x) == 0) continue;
            // The previous run's end equals x only when pixel x - 1 was set too, so touching
            // pixels join one run and a gap starts a new one.
            if (!row.empty() && row.back().end == x) {
                ++row.back().end;
            } else {
                row.push_back(Run{x, x + 1});
            }
        }
        // Appended even when empty: the rows carry no y of their own here, so skipping a blank one
        // would shift all the rows below it.
        mask.AppendRow(row);
    }
    return mask;
}

// The way back from FromCanvas, with set pixels as 255. colRange leaves out its end column just as
// a run does, so the bounds pass through unchanged.
cv::Mat ToCanvas(const RunMask& mask) {
    cv::Mat canvas = cv::Mat::zeros(mask.Height(), mask.Width(), CV_8UC1);
    for (int y = 0; y < mask.Height(); ++y) {
        for (const Run* r = mask.RowBegin(y); r != mask.RowEnd(y); ++r) {
            canvas.row(y).colRange(r->begin, r->end).setTo(255);
        }
    }
    return canvas;
}

// Compares only set against unset, in row order, and gives "" when the masks agree, so that a
// failed ASSERT_EQ prints the first differing pixel. The size comes from `expected`; `actual` must
// be at least as large.
std::string FirstDifference(const cv::Mat& expected, const cv::Mat& actual) {
    for (int y = 0; y < expected.rows; ++y) {
        for (int x = 0; x < expected.cols; ++x) {
            if ((expected.at<uchar>(y, x) != 0) != (actual.at<uchar>(y, x) != 0)) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    return "";
}

// Gives "" when the lists are equal, else the first difference. Counts and lengths are compared
// before any element, which keeps the indexing into `actual` in range.
std::string CompareContours(const std::vector<std::vector<cv::Point>>& expected,
                            const std::vector<std::vector<cv::Point>>& actual) {
    if (expected.size() != actual.size()) {
        return std::to_string(actual.size()) + " contours, expected " + std::to_string(expected.size());
    }
    for (size_t j = 0; j < expected.size(); ++j) {
        if (expected[j].size() != actual[j].size()) {
            return "contour " + std::to_string(j) + " has " + std::to_string(actual[j].size()) +
                   " points, expected " + std::to_string(expected[j].size());
        }
        for (size_t k = 0; k < expected[j].size(); ++k) {
            if (expected[j][k] != actual[j][k]) {
                return "contour " + std::to_string(j) + " point " + std::to_string(k);
            }
        }
    }
    return "";
}

// A random mask of the shapes that make following hard: noise of any
// density, filled and hollow rectangles and circles (rings, pieces inside
// holes, nested rings), thin lines touching diagonally, single pixels, all
// free to touch or cross the canvas's edges.
cv::Mat RandomMask(Rng& rng) {
    // Sides start at 1, so masks one pixel wide or high occur, where every pixel lies on the edge.
    const int w = Uniform(rng, 1, 48), h = Uniform(rng, 1, 48);
    cv::Mat mask = cv::Mat::zeros(h, w, CV_8UC1);
    // Style 0 is pure noise; 1 and 2 draw set shapes only; 3 also erases with some of its shapes.
    const int style = Uniform(rng, 0, 3);
    if (style == 0) {
        const int density = Uniform(rng, 5, 95);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (Uniform(rng, 0, 99) < density) mask.at<uchar>(y, x) = 255;
            }
        }
        return mask;
    }
    for (int s = 0, n = Uniform(rng, 1, 10); s < n; ++s) {
        const cv::Point a(Uniform(rng, -3, w + 2), Uniform(rng, -3, h + 2));
        // In style 3 about one shape in three is drawn with 0, cutting holes and gaps into what
        // was drawn before it.
        const int value = style == 3 && Uniform(rng, 0, 2) == 0 ? 0 : 255;
        switch (Uniform(rng, 0, 5)) {
            case 0:
                cv::rectangle(mask, a, a + cv::Point(Uniform(rng, 0, w), Uniform(rng, 0, h)), value,
                              Uniform(rng, 0, 1) ? cv::FILLED : Uniform(rng, 1, 3));
                break;
            case 1:
                cv::circle(mask, a, Uniform(rng, 0, 20), value,
                           Uniform(rng, 0, 1) ? cv::FILLED : Uniform(rng, 1, 3));
                break;
            case 2:
                cv::line(mask, a, cv::Point(Uniform(rng, -3, w + 2), Uniform(rng, -3, h + 2)), value, 1,
                         Uniform(rng, 0, 1) ? cv::LINE_8 : cv::LINE_4);
                break;
            // Three of the six draws land here, so about half the shapes are single pixels. Unlike
            // the drawing calls, at() does not clip, hence coordinates strictly inside the mask.
            default:
                mask.at<uchar>(Uniform(rng, 0, h - 1), Uniform(rng, 0, w - 1)) = uchar(value);
                break;
        }
    }
    return mask;
}

// On a mask of 0 and 255 the median of nine is 255 exactly when five or more are set. medianBlur
// repeats the edge pixels outwards, so the vote must as well: a lone set corner pixel of a larger
// mask counts four times, one short of staying set.
TEST(SparseMask, VoteMatchesMedianAndThresholdOnRandomMasks) {
    for (uint32_t seed = 1; seed <= 20000; ++seed) {
        // A generator per seed lets a failing mask be made again from the printed seed alone,
        // without running the earlier ones.
        Rng rng(seed);
        const cv::Mat mask = RandomMask(rng);
        cv::Mat expected;
        cv::medianBlur(mask, expected, 3);
        cv::threshold(expected, expected, 128, 255, cv::THRESH_BINARY);
        ASSERT_EQ(FirstDifference(expected, ToCanvas(FiveOfNineVote(FromCanvas(mask)))), "")
            << "mask seed " << seed;
    }
}

TEST(SparseMask, FollowerMatchesFindContoursOnRandomMasks) {
    for (uint32_t seed = 1; seed <= 30000; ++seed) {
        Rng rng(seed);
        cv::Mat mask = RandomMask(rng);
        std::vector<std::vector<cv::Point>> expected;
        // Given a copy because some OpenCV releases write into the input of findContours, and the
        // follower needs the same mask afterwards.
        cv::findContours(mask.clone(), expected, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        ASSERT_EQ(CompareContours(expected, FindExternalContours(FromCanvas(mask))), "")
            << "mask seed " << seed;
    }
}

// Hand-made masks, in text: '#' set, '.' empty.
struct MaskCase {
    const char* what;
    // Top to bottom, at least one, all as long as the first, which sets the canvas width.
    std::vector<const char*> rows;
};

// Pieces inside a hole must not be listed, as RETR_EXTERNAL keeps outermost borders only, while
// pixels that meet at a corner belong to one piece.
const MaskCase kMaskCases[] = {
    {"single pixel", {"#"}},
    {"empty", {"...", "...", "..."}},
    {"full canvas", {"###", "###"}},
    {"ring with a piece in its hole",
     {".......", ".#####.", ".#...#.", ".#.#.#.", ".#...#.", ".#####.", "......."}},
    {"thick ring with a piece in its hole",
     {"#########", "#########", "##.....##", "##..#..##", "##.....##", "#########", "#########"}},
    {"nested rings",
     {"###########", "#.........#", "#.#######.#", "#.#.....#.#", "#.#..#..#.#", "#.#.....#.#",
      "#.#######.#", "#.........#", "###########"}},
    {"diagonal touches", {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {"pixels touching at corners only", {"#.#.#", ".#.#.", "#.#.#"}},
    {"comb hanging from a bar", {"#######", "#.#.#.#", "#.#.#.#", "#.....#"}},
    {"U open at the top with a speck inside", {"#...#", "#.#.#", "#...#", "#####"}},
};

TEST(SparseMask, FollowerMatchesFindContoursOnHandMadeMasks) {
    for (const MaskCase& c : kMaskCases) {
        cv::Mat mask = cv::Mat::zeros(int(c.rows.size()), int(std::string(c.rows[0]).size()), CV_8UC1);
        for (int y = 0; y < mask.rows; ++y) {
            for (int x = 0; x < mask.cols; ++x) mask.at<uchar>(y, x) = c.rows[size_t(y)][x] == '#' ? 255 : 0;
        }
        std::vector<std::vector<cv::Point>> expected;
        cv::findContours(mask.clone(), expected, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        // EXPECT rather than ASSERT, so one failing mask does not hide the results of the others.
        EXPECT_EQ(CompareContours(expected, FindExternalContours(FromCanvas(mask))), "") << c.what;
    }
}

}  // namespace
