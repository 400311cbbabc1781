// The rebuilds' own cut against OpenCV's: medianBlur(3) then
// threshold(128, 255, THRESH_BINARY), or the threshold alone, must give the
// same bytes on every canvas, on every unit: the canvas strategy's vote on
// each vector unit this processor has, and the runs strategy's vote on the
// canvas cut into runs.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "raster/canvas/vote.hpp"
#include "raster/frame.hpp"
#include "raster/rebuild_parameters.hpp"
#include "raster/runs/vote.hpp"
#include "support/masks.hpp"

using namespace falvoret;
using namespace falvoret_test;

namespace {

// A unit the cut runs on: a vector unit of the canvas strategy, or the runs
// strategy (no vector unit).
struct Unit {
    const char* name;
    bool runs;
    canvas::VectorUnit vector;
};

std::vector<Unit> Units() {
    std::vector<Unit> units{{"plain", false, canvas::VectorUnit::Plain}};
    if (canvas::VectorUnitAvailable(canvas::VectorUnit::Sse2)) units.push_back({"SSE2", false, canvas::VectorUnit::Sse2});
    if (canvas::VectorUnitAvailable(canvas::VectorUnit::Avx2)) units.push_back({"AVX2", false, canvas::VectorUnit::Avx2});
    units.push_back({"runs", true, canvas::VectorUnit::Plain});
    return units;
}

// The cut, in place: on the runs, the canvas is cut at 128 into a run mask
// (the runs strategy's draw cuts as it draws), voted when `median`, and
// written back.
void Cut(cv::Mat& m, bool median, const Unit& unit) {
    if (unit.runs) {
        runs::RunMask mask = FromCanvas(m);
        if (median) mask = runs::VoteFiveOfNine(mask);
        ToCanvas(mask).copyTo(m);
    } else if (median) {
        canvas::VoteFiveOfNine(m, unit.vector);
    } else {
        canvas::Threshold(m, unit.vector);
    }
}

cv::Mat Reference(const cv::Mat& canvas, bool median) {
    cv::Mat ref = canvas.clone();
    if (median) cv::medianBlur(ref, ref, 3);
    cv::threshold(ref, ref, 128, 255, cv::THRESH_BINARY);
    return ref;
}

std::string FirstDifference(const cv::Mat& got, const cv::Mat& want) {
    for (int r = 0; r < want.rows; ++r) {
        for (int c = 0; c < want.cols; ++c) {
            if (got.at<uchar>(r, c) != want.at<uchar>(r, c)) {
                std::ostringstream s;
                s << "pixel (" << c << ", " << r << ") of " << want.cols << "x" << want.rows << ": "
                  << int(got.at<uchar>(r, c)) << ", OpenCV " << int(want.at<uchar>(r, c));
                return s.str();
            }
        }
    }
    return "";
}

// Runs both cuts on every unit over (a copy of) `canvas`, in place, and
// compares each with OpenCV's; returns the first difference.
std::string CompareCuts(const cv::Mat& canvas) {
    for (const bool median : {true, false}) {
        const cv::Mat want = Reference(canvas, median);
        for (const Unit& unit : Units()) {
            cv::Mat got = canvas.clone();
            Cut(got, median, unit);
            const std::string diff = FirstDifference(got, want);
            if (!diff.empty()) {
                return std::string(median ? "median + threshold" : "threshold") + " on " +
                       unit.name + ", " + diff;
            }
        }
    }
    return "";
}

// Pixel values that make a 3x3 vote hard: mostly around the threshold.
enum class Values { Uniform, NearThreshold, TwoLevels, SparseAbove };

cv::Mat RandomCanvas(Rng& rng, int rows, int cols, Values kind) {
    cv::Mat m(rows, cols, CV_8UC1);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            int v = 0;
            switch (kind) {
                case Values::Uniform: v = Uniform(rng, 0, 255); break;
                case Values::NearThreshold: v = Uniform(rng, 126, 130); break;
                case Values::TwoLevels: v = Uniform(rng, 0, 1) ? 129 : 128; break;
                case Values::SparseAbove: v = Uniform(rng, 0, 5) == 0 ? 129 : Uniform(rng, 0, 128); break;
            }
            m.at<uchar>(r, c) = uchar(v);
        }
    }
    return m;
}

constexpr Values kAllValues[] = {Values::Uniform, Values::NearThreshold, Values::TwoLevels,
                                 Values::SparseAbove};

TEST(MaskVote, MatchesOpenCVOnEveryShapeAroundTheVectorWidths) {
    // Widths up to past three AVX2 registers, with lone rows and columns.
    std::vector<int> widths;
    for (int w = 1; w <= 100; ++w) widths.push_back(w);
    for (const int w : {127, 128, 129, 130, 255, 256, 257, 1000}) widths.push_back(w);
    const int heights[] = {1, 2, 3, 4, 5, 9};
    Rng rng(4211);
    for (const int w : widths) {
        for (const int h : heights) {
            for (const Values kind : kAllValues) {
                const cv::Mat canvas = RandomCanvas(rng, h, w, kind);
                ASSERT_EQ(CompareCuts(canvas), "") << w << " x " << h << ", values " << int(kind);
                // The transpose: tall and narrow, N x 1 included.
                ASSERT_EQ(CompareCuts(canvas.t()), "") << h << " x " << w << ", values " << int(kind);
            }
        }
    }
}

TEST(MaskVote, MatchesOpenCVOnRandomCanvases) {
    for (uint32_t i = 0; i < 20000; ++i) {
        Rng rng(9000 + i);
        const int w = Uniform(rng, 1, 90), h = Uniform(rng, 1, 90);
        const cv::Mat canvas = RandomCanvas(rng, h, w, kAllValues[i % 4]);
        ASSERT_EQ(CompareCuts(canvas), "") << "seed " << 9000 + i;
    }
}

// Regions of a larger matrix: rows are not contiguous, and the borders that
// count are the region's own, as for OpenCV; nothing outside is touched.
TEST(MaskVote, WorksInPlaceOnStridedRegions) {
    for (uint32_t i = 0; i < 3000; ++i) {
        Rng rng(31000 + i);
        const cv::Mat whole = RandomCanvas(rng, Uniform(rng, 1, 70), Uniform(rng, 1, 110),
                                           kAllValues[i % 4]);
        const int x = Uniform(rng, 0, whole.cols - 1), y = Uniform(rng, 0, whole.rows - 1);
        const cv::Rect roi(x, y, Uniform(rng, 1, whole.cols - x), Uniform(rng, 1, whole.rows - y));
        for (const bool median : {true, false}) {
            const cv::Mat want = Reference(whole(roi), median);
            for (const Unit& unit : Units()) {
                cv::Mat got = whole.clone();
                cv::Mat region = got(roi);
                Cut(region, median, unit);
                ASSERT_EQ(FirstDifference(region, want), "") << "seed " << 31000 + i << " " << unit.name;
                region.setTo(0);
                cv::Mat untouched = whole.clone();
                untouched(roi).setTo(0);
                ASSERT_EQ(FirstDifference(got, untouched), "")
                    << "outside the region, seed " << 31000 + i << " " << unit.name;
            }
        }
    }
}

// Canvases as the rebuilds draw them, with each export's settings, before
// the cut.
TEST(MaskVote, MatchesOpenCVOnTracedCanvases) {
    const RebuildParameters settings[] = {kPointByPointSettings, kLineAASettings,
                                          kEliminateSelfCrossSettings};
    constexpr int kinds = int(sizeof kTraceKinds / sizeof kTraceKinds[0]);
    for (int i = 0; i < kinds * 300; ++i) {
        Rng rng(51000 + uint32_t(i));
        const Trace trace = GenerateTrace(rng, i % kinds);
        for (const RebuildParameters& p : settings) {
            const int32_t n = int32_t(trace.size());
            const Frame frame = FrameAround(GetPointsBoundingBox(trace.data(), n), p.margin);
            const std::vector<std::vector<cv::Point>> polygon{ShiftIntoFrame(trace.data(), n, frame)};
            cv::Mat canvas = cv::Mat::zeros(frame.height, frame.width, CV_8UC1);
            cv::drawContours(canvas, polygon, 0, cv::Scalar(255), p.trace.thickness, p.trace.lineType);
            ASSERT_EQ(CompareCuts(canvas), "")
                << kTraceKinds[i % kinds] << " trace, seed " << 51000 + i << ", margin " << p.margin;
        }
    }
}

// Masks of the shapes the follow tests use, already two-valued.
TEST(MaskVote, MatchesOpenCVOnRandomMasks) {
    for (uint32_t seed = 1; seed <= 20000; ++seed) {
        Rng rng(seed);
        ASSERT_EQ(CompareCuts(RandomMask(rng)), "") << "mask seed " << seed;
    }
}

TEST(MaskVote, LeavesEmptyCanvasesAloneAndRefusesOtherTypes) {
    for (const Unit& u : Units()) {
        if (u.runs) continue;  // a run mask has one type
        const canvas::VectorUnit unit = u.vector;
        cv::Mat empty;
        EXPECT_NO_THROW(canvas::VoteFiveOfNine(empty, unit));
        EXPECT_NO_THROW(canvas::Threshold(empty, unit));
        cv::Mat wide(4, 4, CV_16UC1, cv::Scalar(300));
        EXPECT_THROW(canvas::VoteFiveOfNine(wide, unit), std::invalid_argument);
        cv::Mat color(4, 4, CV_8UC3, cv::Scalar(200, 0, 0));
        EXPECT_THROW(canvas::Threshold(color, unit), std::invalid_argument);
    }
}

}  // namespace
