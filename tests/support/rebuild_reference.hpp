// The rebuild done the slow, plain way: every contour scored on a fresh
// zeroed canvas of the whole frame, the hierarchy requested. The
// differential tests and the benchmarks hold the library's bounded-box
// scoring against it.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "falvoret.h"
#include "raster/frame.hpp"
#include "raster/rebuild_parameters.hpp"
#include "support/pattern.hpp"

namespace falvoret_test {

struct ReferenceRebuild {
    falvoret::Frame frame{};
    std::vector<std::vector<cv::Point>> contours;
    std::vector<int> scores;
    long chosen = -1;
    std::vector<Point> outline;  // in the caller's coordinates; empty when none chosen
};

inline std::vector<std::vector<cv::Point>> ReferenceTrace(const Point* points, int32_t count,
                                                          const falvoret::RebuildParameters& p,
                                                          falvoret::Frame* frameOut) {
    using namespace falvoret;
    const Frame frame = FrameAround(GetPointsBoundingBox(points, count), p.margin);
    std::vector<std::vector<cv::Point>> polygon(1);
    for (int32_t i = 0; i < count; ++i) {
        polygon[0].emplace_back(points[i].x - frame.originX, points[i].y - frame.originY);
    }
    cv::Mat canvas = cv::Mat::zeros(frame.height, frame.width, CV_8UC1);
    cv::drawContours(canvas, polygon, 0, cv::Scalar(255, 0, 0, 0), p.trace.thickness, p.trace.lineType,
                     cv::noArray(), INT_MAX, cv::Point(0, 0));
    if (p.medianAperture != 0) cv::medianBlur(canvas, canvas, p.medianAperture);
    cv::threshold(canvas, canvas, 128, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> found;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(canvas, found, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE,
                     cv::Point(0, 0));
    *frameOut = frame;
    return found;
}

// Score of contour j drawn alone on a zeroed canvas of the whole frame. When
// `drawn` is given, it receives that canvas.
inline int FullCanvasScore(const std::vector<std::vector<cv::Point>>& contours, size_t j,
                           const falvoret::Frame& frame, const falvoret::RebuildParameters& p,
                           cv::Mat* drawn = nullptr) {
    cv::Mat canvas = cv::Mat::zeros(frame.height, frame.width, CV_8UC1);
    cv::drawContours(canvas, contours, int(j), cv::Scalar(255, 0, 0, 0), p.score.thickness,
                     p.score.lineType, cv::noArray(), INT_MAX, cv::Point(0, 0));
    if (drawn != nullptr) *drawn = canvas;
    return cv::countNonZero(canvas);
}

inline long ReferenceChoice(const std::vector<int>& scores, falvoret::SelectionRule rule) {
    long chosen = -1;
    int best = 0;
    for (size_t j = 0; j < scores.size(); ++j) {
        if (rule == falvoret::SelectionRule::LargestScore) {
            if (scores[j] > best) {
                best = scores[j];
                chosen = long(j);
            }
        } else if (scores[j] > 0) {
            chosen = long(j);
        }
    }
    return chosen;
}

inline ReferenceRebuild RunReference(const std::vector<Point>& points,
                                     const falvoret::RebuildParameters& p) {
    ReferenceRebuild r;
    r.contours = ReferenceTrace(points.data(), int32_t(points.size()), p, &r.frame);
    for (size_t j = 0; j < r.contours.size(); ++j) {
        r.scores.push_back(FullCanvasScore(r.contours, j, r.frame, p));
    }
    r.chosen = ReferenceChoice(r.scores, p.selectionRule);
    if (r.chosen >= 0) {
        for (const cv::Point& q : r.contours[size_t(r.chosen)]) {
            r.outline.push_back(Point{q.x + r.frame.originX, q.y + r.frame.originY});
        }
    }
    return r;
}

// Hands `rebuild(out, &outCount)` a patterned buffer with room for the
// reference outline and 8 points more, and holds what it wrote against the
// outline: nothing at all where none is chosen, else the count and every
// point, and nothing past them. `rebuild` answers whether it succeeded.
// Returns the first difference, or an empty string.
template <class Rebuild>
std::string CompareWrittenOutline(const ReferenceRebuild& ref, Rebuild rebuild) {
    const size_t room = ref.outline.size() + 8;
    std::vector<Point> out = PatternBuffer<Point>(room);
    int32_t outCount;
    FillPattern(&outCount);
    if (!rebuild(out.data(), &outCount)) return "result 0";
    if (ref.chosen < 0) {
        return HoldsPattern(&outCount) && HoldsPattern(out.data(), room) ? "" : "wrote with no contour";
    }
    if (outCount != int32_t(ref.outline.size())) {
        return "count " + std::to_string(outCount) + ", reference " + std::to_string(ref.outline.size());
    }
    for (size_t k = 0; k < ref.outline.size(); ++k) {
        if (out[k].x != ref.outline[k].x || out[k].y != ref.outline[k].y) {
            return "point " + std::to_string(k) + " differs";
        }
    }
    if (!HoldsPattern(out.data() + ref.outline.size(), room - ref.outline.size())) {
        return "wrote past the outline";
    }
    return "";
}

}  // namespace falvoret_test
