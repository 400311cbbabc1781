// Masks for the tests of the rebuild's vote and follow, on either strategy:
// one random mask generator, every small mask, masks written as text, and
// traces drawn and cut as the rebuilds cut them; with the moves between a
// canvas and a run mask.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "raster/canvas/vote.hpp"
#include "raster/runs/run_mask.hpp"
#include "support/trace_generators.hpp"

namespace falvoret_test {

// The pixels of an 8-bit canvas above 128, as runs.
inline falvoret::runs::RunMask FromCanvas(const cv::Mat& canvas) {
    using falvoret::runs::Run;
    falvoret::runs::RunMask mask(canvas.cols, canvas.rows);
    std::vector<Run> row;
    for (int y = 0; y < canvas.rows; ++y) {
        row.clear();
        for (int x = 0; x < canvas.cols; ++x) {
            if (canvas.at<uchar>(y, x) <= 128) continue;
            if (!row.empty() && row.back().end == x) {
                ++row.back().end;
            } else {
                row.push_back(Run{x, x + 1});
            }
        }
        mask.AppendRow(row);
    }
    return mask;
}

// A run mask as a 0/255 canvas.
inline cv::Mat ToCanvas(const falvoret::runs::RunMask& mask) {
    cv::Mat canvas = cv::Mat::zeros(mask.Height(), mask.Width(), CV_8UC1);
    for (int y = 0; y < mask.Height(); ++y) {
        for (const falvoret::runs::Run* r = mask.RowBegin(y); r != mask.RowEnd(y); ++r) {
            canvas.row(y).colRange(r->begin, r->end).setTo(255);
        }
    }
    return canvas;
}

// A random 0/255 mask of the shapes that make voting and following hard:
// noise of any density; filled and hollow rectangles and circles (rings,
// pieces inside holes), islands in holes in islands, thin 4- and
// 8-connected lines touching diagonally, single pixels, sprinkled pixels;
// now and then shapes that cut holes; all free to touch or cross the
// edges. Sides from 1 to `maxSide`.
inline cv::Mat RandomMask(Rng& rng, int maxSide = 48) {
    const int w = Uniform(rng, 1, maxSide), h = Uniform(rng, 1, maxSide);
    cv::Mat mask = cv::Mat::zeros(h, w, CV_8UC1);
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
        const int value = style == 3 && Uniform(rng, 0, 2) == 0 ? 0 : 255;
        const int outline = Uniform(rng, 0, 1) ? cv::FILLED : Uniform(rng, 1, 3);
        switch (Uniform(rng, 0, 6)) {
            case 0:
                cv::rectangle(mask, a, a + cv::Point(Uniform(rng, 0, w), Uniform(rng, 0, h)), value, outline);
                break;
            case 1:
                cv::circle(mask, a, Uniform(rng, 0, 20), value, outline);
                break;
            case 2:
                cv::line(mask, a, cv::Point(Uniform(rng, -3, w + 2), Uniform(rng, -3, h + 2)), value, 1,
                         Uniform(rng, 0, 1) ? cv::LINE_8 : cv::LINE_4);
                break;
            case 3:
                // Islands in holes in islands: only the outermost are outer borders.
                for (int r = Uniform(rng, 1, 20); r > 0; r -= Uniform(rng, 2, 5)) {
                    cv::circle(mask, a, r, 255, Uniform(rng, 1, 2));
                }
                break;
            case 4:
                for (int k = 0, pixels = Uniform(rng, 0, w * h / 3); k < pixels; ++k) {
                    mask.at<uchar>(Uniform(rng, 0, h - 1), Uniform(rng, 0, w - 1)) = uchar(value);
                }
                break;
            default:
                mask.at<uchar>(Uniform(rng, 0, h - 1), Uniform(rng, 0, w - 1)) = uchar(value);
                break;
        }
    }
    return mask;
}

// Calls f(mask, name) for every 0/255 mask of up to 3 x 3 pixels (of any
// shape up to 5 x 5 that has at most 9 pixels), and for the full and the
// empty mask of every shape up to 5 x 5.
template <class F>
void ForEachSmallMask(F&& f) {
    for (int w = 1; w <= 5; ++w) {
        for (int h = 1; h <= 5; ++h) {
            const std::string shape = std::to_string(w) + " x " + std::to_string(h);
            const int cells = w * h;
            if (cells <= 9) {
                for (int bits = 0; bits < (1 << cells); ++bits) {
                    cv::Mat m(h, w, CV_8UC1);
                    for (int k = 0; k < cells; ++k) m.at<uchar>(k / w, k % w) = (bits >> k) & 1 ? 255 : 0;
                    f(m, shape + " pattern " + std::to_string(bits));
                }
            }
            f(cv::Mat(h, w, CV_8UC1, cv::Scalar(255)), shape + " full");
            f(cv::Mat::zeros(h, w, CV_8UC1), shape + " empty");
        }
    }
}

// Masks written by hand, in text: '#' set, '.' empty.
struct TextMask {
    const char* what;
    std::vector<const char*> rows;
};

inline const TextMask kTextMasks[] = {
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

inline cv::Mat FromText(const TextMask& text) {
    cv::Mat mask = cv::Mat::zeros(int(text.rows.size()), int(std::string(text.rows[0]).size()), CV_8UC1);
    for (int y = 0; y < mask.rows; ++y) {
        for (int x = 0; x < mask.cols; ++x) mask.at<uchar>(y, x) = text.rows[size_t(y)][x] == '#' ? 255 : 0;
    }
    return mask;
}

// Generated trace i drawn anti-aliased, filled or one pixel wide, with 3
// empty pixels around it, and cut as the rebuilds cut it: voted 5 of 9 for
// two of every three traces, thresholded alone for the others. Its name
// goes to `what`.
inline cv::Mat CutTrace(int i, std::string* what) {
    constexpr int kinds = int(sizeof kTraceKinds / sizeof kTraceKinds[0]);
    Rng rng(88000 + uint32_t(i));
    const Trace t = GenerateTrace(rng, i % kinds);
    int minX = t[0].x, minY = t[0].y;
    for (const Point& p : t) minX = std::min(minX, p.x), minY = std::min(minY, p.y);
    std::vector<std::vector<cv::Point>> polygon(1);
    for (const Point& p : t) polygon[0].emplace_back(p.x - minX + 3, p.y - minY + 3);
    const cv::Rect box = cv::boundingRect(polygon[0]);
    cv::Mat m = cv::Mat::zeros(box.y + box.height + 3, box.x + box.width + 3, CV_8UC1);
    cv::drawContours(m, polygon, 0, 255, i % 2 ? cv::FILLED : 1, cv::LINE_AA);
    if (i % 3 != 0) {
        falvoret::canvas::VoteFiveOfNine(m);
    } else {
        falvoret::canvas::Threshold(m);
    }
    *what = std::string(kTraceKinds[i % kinds]) + " trace, seed " + std::to_string(88000 + i);
    return m;
}

}  // namespace falvoret_test
