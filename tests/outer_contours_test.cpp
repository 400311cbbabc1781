// The library's own outer-border tracing against cv::findContours
// (RETR_EXTERNAL, CHAIN_APPROX_NONE): the same contours, point for point, in
// the same order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "raster/mask_vote.hpp"
#include "raster/outer_contours.hpp"
#include "support/trace_generators.hpp"

using namespace falvoret;
using namespace falvoret_test;

namespace {

using Contours = std::vector<std::vector<cv::Point>>;

// Returns an empty string when both tracers agree and otherwise the first difference, so an
// ASSERT_EQ against "" prints what went wrong. The library's points are compared with OpenCV's
// unshifted, so FindOuterContours has to answer in the coordinates of the mask without its border.
std::string Compare(const cv::Mat& mask) {
    Contours want;
    cv::findContours(mask.clone(), want, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    // The copy leaves a ring of zeros one pixel wide: a 5 x 3 mask fills columns 1 to 5 and rows 1
    // to 3 of a 7 x 5 image.
    cv::Mat bordered = cv::Mat::zeros(mask.rows + 2, mask.cols + 2, CV_8UC1);
    mask.copyTo(bordered(cv::Rect(1, 1, mask.cols, mask.rows)));
    const Contours got = FindOuterContours(bordered);
    // Equal counts are settled first because the loop below indexes both lists by the same j.
    if (got.size() != want.size()) {
        return std::to_string(got.size()) + " contours, OpenCV " + std::to_string(want.size());
    }
    for (size_t j = 0; j < want.size(); ++j) {
        if (got[j] != want[j]) return "contour " + std::to_string(j) + " differs";
    }
    return "";
}

// Random masks of blobs, lines, holes, specks and noise, with regions inside
// the holes of others and regions touching the edges.
cv::Mat RandomMask(Rng& rng, int w, int h) {
    cv::Mat m = cv::Mat::zeros(h, w, CV_8UC1);
    for (int s = 0, n = Uniform(rng, 0, 10); s < n; ++s) {
        // The anchor may lie up to three pixels outside the mask on any side. OpenCV clips what it
        // draws, which is how shapes come to be cut off at the edges.
        const cv::Point a(Uniform(rng, -3, w + 2), Uniform(rng, -3, h + 2));
        const int value = Uniform(rng, 0, 3) == 0 ? 0 : 255;  // some shapes cut holes
        switch (Uniform(rng, 0, 5)) {
            case 0: cv::rectangle(m, a, a + cv::Point(Uniform(rng, 0, w), Uniform(rng, 0, h)), value, cv::FILLED); break;
            case 1: cv::circle(m, a, Uniform(rng, 0, 15), value, Uniform(rng, 0, 1) ? cv::FILLED : 1); break;
            case 2: cv::line(m, a, cv::Point(Uniform(rng, 0, w - 1), Uniform(rng, 0, h - 1)), value, 1); break;
            // Unlike the drawing calls, at() does not clip, so these indices have to stay within
            // the mask.
            case 3: m.at<uchar>(Uniform(rng, 0, h - 1), Uniform(rng, 0, w - 1)) = uchar(value); break;
            case 4:
                // Islands in holes in islands: only the outermost are outer borders.
                for (int r = Uniform(rng, 1, 20); r > 0; r -= Uniform(rng, 2, 5)) {
                    // A start of 12 with steps of 4 draws rings of radius 12, 8 and 4. They are
                    // drawn in 255 whatever `value` is.
                    cv::circle(m, a, r, 255, Uniform(rng, 1, 2));
                }
                break;
            default:
                for (int k = 0, pixels = Uniform(rng, 0, w * h / 3); k < pixels; ++k) {
                    m.at<uchar>(Uniform(rng, 0, h - 1), Uniform(rng, 0, w - 1)) = 255;
                }
        }
    }
    return m;
}

TEST(OuterContours, MatchFindContoursOnRandomMasks) {
    for (uint32_t i = 0; i < 12000; ++i) {
        // A generator per mask lets a failing seed be rerun without the masks before it.
        Rng rng(77000 + i);
        const int w = Uniform(rng, 1, i % 10 == 0 ? 200 : 40), h = Uniform(rng, 1, i % 10 == 0 ? 200 : 40);
        ASSERT_EQ(Compare(RandomMask(rng, w, h)), "") << "seed " << 77000 + i;
    }
}

TEST(OuterContours, MatchFindContoursOnTinyAndFullMasks) {
    for (int w = 1; w <= 5; ++w) {
        for (int h = 1; h <= 5; ++h) {
            // Every mask of up to 3 x 3, and full and empty larger ones.
            const int cells = w * h;
            if (cells <= 9) {
                for (int bits = 0; bits < (1 << cells); ++bits) {
                    cv::Mat m(h, w, CV_8UC1);
                    // Bit k of the pattern is cell k in row order: with w = 3, bit 5 is row 1,
                    // column 2.
                    for (int k = 0; k < cells; ++k) m.at<uchar>(k / w, k % w) = (bits >> k) & 1 ? 255 : 0;
                    ASSERT_EQ(Compare(m), "") << w << " x " << h << " pattern " << bits;
                }
            }
            ASSERT_EQ(Compare(cv::Mat(h, w, CV_8UC1, cv::Scalar(255))), "") << w << " x " << h << " full";
            ASSERT_EQ(Compare(cv::Mat::zeros(h, w, CV_8UC1)), "") << w << " x " << h << " empty";
        }
    }
}

// Masks as the rebuilds make them: an anti-aliased drawing cut by the vote.
TEST(OuterContours, MatchFindContoursOnCutTraces) {
    constexpr int kinds = int(sizeof kTraceKinds / sizeof kTraceKinds[0]);
    for (int i = 0; i < kinds * 150; ++i) {
        Rng rng(88000 + uint32_t(i));
        Trace t = GenerateTrace(rng, i % kinds);
        int minX = t[0].x, minY = t[0].y;
        // The trace is moved so that its smallest x and y become 3. With the sizes below, x from
        // 10 to 14 becomes 3 to 7 in a mask 11 wide, leaving three free columns on either side for
        // the soft edge.
        for (const Point& p : t) minX = std::min(minX, p.x), minY = std::min(minY, p.y);
        std::vector<std::vector<cv::Point>> polygon(1);
        for (const Point& p : t) polygon[0].emplace_back(p.x - minX + 3, p.y - minY + 3);
        const cv::Rect box = cv::boundingRect(polygon[0]);
        cv::Mat m = cv::Mat::zeros(box.y + box.height + 3, box.x + box.width + 3, CV_8UC1);
        cv::drawContours(m, polygon, 0, 255, i % 2 ? cv::FILLED : 1, cv::LINE_AA);
        // The anti-aliased drawing holds grey levels, and either call turns m into the mask in
        // place before it is traced.
        if (i % 3 != 0) {
            MedianThresholdMask(m);
        } else {
            ThresholdMask(m);
        }
        ASSERT_EQ(Compare(m), "") << kTraceKinds[i % kinds] << " trace, seed " << 88000 + i;
    }
}

}  // namespace
