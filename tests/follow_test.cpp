// Each strategy's follow against cv::findContours(RETR_EXTERNAL,
// CHAIN_APPROX_NONE) on the same mask: the same contours, point for point,
// in the same order, on every small mask, masks written by hand, random
// masks and traces cut as the rebuilds cut them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "raster/canvas/follow.hpp"
#include "raster/runs/follow.hpp"
#include "support/masks.hpp"

using namespace falvoret;
using namespace falvoret_test;

namespace {

using Contours = std::vector<std::vector<cv::Point>>;

struct Follower {
    const char* name;
    Contours (*follow)(const cv::Mat& mask);  // mask: 0/255
};

Contours FollowOnCanvas(const cv::Mat& mask) {
    cv::Mat bordered = cv::Mat::zeros(mask.rows + 2, mask.cols + 2, CV_8UC1);
    mask.copyTo(bordered(cv::Rect(1, 1, mask.cols, mask.rows)));
    return canvas::FollowOuterBorders(bordered);
}

Contours FollowOnRuns(const cv::Mat& mask) { return runs::FollowOuterBorders(FromCanvas(mask)); }

const Follower kFollowers[] = {{"canvas", FollowOnCanvas}, {"runs", FollowOnRuns}};

// Test names and failure messages name the strategy, not its bytes.
void PrintTo(const Follower& s, std::ostream* os) { *os << s.name; }

class Follow : public testing::TestWithParam<Follower> {
protected:
    // The first difference from findContours, or an empty string.
    std::string Compare(const cv::Mat& mask) const {
        Contours want;
        cv::findContours(mask.clone(), want, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        const Contours got = GetParam().follow(mask);
        if (got.size() != want.size()) {
            return std::to_string(got.size()) + " contours, OpenCV " + std::to_string(want.size());
        }
        for (size_t j = 0; j < want.size(); ++j) {
            if (got[j].size() != want[j].size()) {
                return "contour " + std::to_string(j) + " has " + std::to_string(got[j].size()) +
                       " points, OpenCV " + std::to_string(want[j].size());
            }
            for (size_t k = 0; k < want[j].size(); ++k) {
                if (got[j][k] != want[j][k]) return "contour " + std::to_string(j) + " point " + std::to_string(k);
            }
        }
        return "";
    }
};

TEST_P(Follow, MatchesFindContoursOnEverySmallMask) {
    ForEachSmallMask([&](const cv::Mat& m, const std::string& what) { ASSERT_EQ(Compare(m), "") << what; });
}

TEST_P(Follow, MatchesFindContoursOnMasksWrittenByHand) {
    for (const TextMask& t : kTextMasks) EXPECT_EQ(Compare(FromText(t)), "") << t.what;
}

TEST_P(Follow, MatchesFindContoursOnRandomMasks) {
    for (uint32_t seed = 1; seed <= 30000; ++seed) {
        Rng rng(seed);
        ASSERT_EQ(Compare(RandomMask(rng, seed % 10 == 0 ? 200 : 48)), "") << "mask seed " << seed;
    }
}

TEST_P(Follow, MatchesFindContoursOnCutTraces) {
    constexpr int kinds = int(sizeof kTraceKinds / sizeof kTraceKinds[0]);
    for (int i = 0; i < kinds * 150; ++i) {
        std::string what;
        const cv::Mat m = CutTrace(i, &what);
        ASSERT_EQ(Compare(m), "") << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Strategies, Follow, testing::ValuesIn(kFollowers),
                         [](const testing::TestParamInfo<Follower>& info) { return std::string(info.param.name); });

}  // namespace
