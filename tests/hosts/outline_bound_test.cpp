// The outline bound of falvoret.hpp: the tracing facts its argument rests on,
// checked on every small canvas and on adversarial images; the rebuild
// exports never exceed it; the block reserved for it stays untouched beyond
// what is written.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "falvoret.hpp"
#include "support/memory.hpp"

namespace {

// Neighbour directions in the tracer's sweep order (counter-clockwise on
// screen, y down): E, NE, N, NW, W, SW, S, SE. Even positions are 4-neighbours.
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

int Direction(cv::Point d) {
    for (int s = 0; s < 8; ++s) {
        if (kDx[s] == d.x && kDy[s] == d.y) return s;
    }
    return -1;
}

struct BorderReport {
    uint64_t longest = 0;
    std::string fault;  // empty when every fact holds
};

// Traces the outer borders of `image` as the rebuild does and checks, for
// each: its length against CanvasOutlineBound, and at every step that the
// tracer's sweep from the previous to the next pixel is non-empty, all
// background and holds a 4-neighbour, and that no (previous, current) state
// repeats.
BorderReport CheckOuterBorders(const cv::Mat& image) {
    BorderReport report;
    std::vector<std::vector<cv::Point>> borders;
    cv::findContours(image.clone(), borders, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    const auto region = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < image.cols && y < image.rows && image.at<uint8_t>(y, x) != 0;
    };
    const uint64_t bound = falvoret::CanvasOutlineBound(uint64_t(image.cols), uint64_t(image.rows));
    for (const auto& border : borders) {
        const size_t n = border.size();
        report.longest = std::max<uint64_t>(report.longest, n);
        if (n > bound) {
            report.fault = "border of " + std::to_string(n) + " points over the bound " +
                           std::to_string(bound);
            return report;
        }
        if (n == 1) continue;
        std::set<std::pair<std::pair<int, int>, int>> states;
        for (size_t i = 0; i < n; ++i) {
            const cv::Point prev = border[(i + n - 1) % n], cur = border[i], next = border[(i + 1) % n];
            const int from = Direction(prev - cur), to = Direction(next - cur);
            if (from < 0 || to < 0) {
                report.fault = "consecutive points are not 8-neighbours";
                return report;
            }
            if (!states.insert({{cur.x, cur.y}, from}).second) {
                report.fault = "a tracer state repeats";
                return report;
            }
            int swept = 0;
            bool fourNeighbour = false;
            for (int s = (from + 1) % 8; s != to; s = (s + 1) % 8) {
                ++swept;
                if (region(cur.x + kDx[s], cur.y + kDy[s])) {
                    report.fault = "the sweep passes a region pixel";
                    return report;
                }
                fourNeighbour = fourNeighbour || s % 2 == 0;
            }
            if (swept == 0 || !fourNeighbour) {
                report.fault = "a step sweeps no background 4-neighbour at (" +
                               std::to_string(cur.x) + ", " + std::to_string(cur.y) + ")";
                return report;
            }
        }
    }
    return report;
}

TEST(OutlineBound, FormulaAndItsOverflowSafeForm) {
    EXPECT_EQ(falvoret::CanvasOutlineBound(1, 1), 4u);
    EXPECT_EQ(falvoret::CanvasOutlineBound(23, 23), (12u * 529 + 8 * 46) / 7);
    EXPECT_EQ(falvoret::CanvasOutlineBound(1000, 3), (12u * 3000 + 8 * 1003) / 7);
    // The largest canvas the library can describe: no wrap-around.
    const uint64_t side = 2147483647u;
    __extension__ typedef unsigned __int128 Wide;
    const Wide exact = Wide{12} * side * side + Wide{16} * side;
    EXPECT_EQ(falvoret::CanvasOutlineBound(side, side), uint64_t(exact / 7));

    // The trace bound written out: floor(12 T / 7), T = 36 + sum 9 k (l + 4).
    const std::vector<Point> square{{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    EXPECT_EQ(FalvoretTraceOutlineBound(square.data(), 4), 12u * (36 + 4 * 9 * 13) / 7);
    EXPECT_EQ(falvoret::RebuildBound(square, 11), 12u * (36 + 4 * 9 * 13) / 7);
    EXPECT_EQ(falvoret::RebuildBound(square, 1), falvoret::CanvasOutlineBound(12, 12));
    const std::vector<Point> longSides{{0, 0}, {8192, 99}, {8191, 100}};  // k = 2, 2, 1
    EXPECT_EQ(FalvoretTraceOutlineBound(longSides.data(), 3), 12u * (36 + 9 * (2 * 8196 + 5 + 8195)) / 7);
    // Sides of 2^32 - 1 steps: each about 7.7e10; twenty million pass 2^64 / 12.
    std::vector<Point> widest;
    for (int i = 0; i < 20100000; ++i) widest.push_back({i % 2 ? INT32_MAX : INT32_MIN, 0});
    EXPECT_LT(FalvoretTraceOutlineBound(widest.data(), 1 << 20), UINT64_MAX);
    EXPECT_EQ(FalvoretTraceOutlineBound(widest.data(), int32_t(widest.size())), UINT64_MAX);
    EXPECT_FALSE(falvoret::RebuildBound(std::vector<Point>{}, 1));
    // Widened box outside int32: the library refuses, so no bound either.
    const std::vector<Point> spread{{INT32_MIN, 0}, {INT32_MAX, 0}};
    EXPECT_FALSE(falvoret::RebuildBound(spread, 0));
    EXPECT_FALSE(falvoret::RebuildBound(std::vector<Point>{{INT32_MAX - 3, 0}}, 7));
}

// Every binary image on these small canvases: the facts hold on all borders.
TEST(OutlineBound, EveryImageOfSmallCanvases) {
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 3}, {6, 3}, {8, 2}};
    for (const auto& [width, height] : sizes) {
        uint64_t longest = 0;
        const uint32_t images = 1u << (width * height);
        for (uint32_t bits = 0; bits < images; ++bits) {
            cv::Mat image(height, width, CV_8UC1);
            for (int i = 0; i < width * height; ++i) image.data[i] = (bits >> i & 1u) ? 255 : 0;
            const BorderReport report = CheckOuterBorders(image);
            ASSERT_TRUE(report.fault.empty())
                << width << "x" << height << " image " << bits << ": " << report.fault;
            longest = std::max(longest, report.longest);
        }
        std::printf("%dx%d: longest border %llu, bound %llu\n", width, height,
                    static_cast<unsigned long long>(longest),
                    static_cast<unsigned long long>(
                        falvoret::CanvasOutlineBound(uint64_t(width), uint64_t(height))));
    }
}

cv::Mat Spiral(int side) {  // a one-pixel path with one-pixel gaps, wound inward
    cv::Mat image = cv::Mat::zeros(side, side, CV_8UC1);
    int x0 = 0, y0 = 0, x1 = side - 1, y1 = side - 1;
    while (x0 <= x1 && y0 <= y1) {
        for (int x = x0; x <= x1; ++x) image.at<uint8_t>(y0, x) = 255;
        for (int y = y0; y <= y1; ++y) image.at<uint8_t>(y, x1) = 255;
        for (int x = x0; x <= x1 && y1 > y0; ++x) image.at<uint8_t>(y1, x) = 255;
        for (int y = y0 + 2; y <= y1 && x0 < x1; ++y) image.at<uint8_t>(y, x0) = 255;
        if (x0 + 2 <= x1) image.at<uint8_t>(y0 + 2, x0 + 1) = 255;
        x0 += 2, y0 += 2, x1 -= 2, y1 -= 2;
    }
    return image;
}

cv::Mat Comb(int width, int height, int gap) {  // one-pixel teeth on a spine
    cv::Mat image = cv::Mat::zeros(height, width, CV_8UC1);
    image.row(0).setTo(255);
    for (int x = 0; x < width; x += gap) image.col(x).setTo(255);
    return image;
}

cv::Mat Pattern(int width, int height, bool (*on)(int, int)) {
    cv::Mat image(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.at<uint8_t>(y, x) = on(x, y) ? 255 : 0;
    }
    return image;
}

TEST(OutlineBound, AdversarialImages) {
    std::map<std::string, cv::Mat> images;
    images["spiral"] = Spiral(201);
    images["comb, gap 2"] = Comb(300, 120, 2);
    images["comb, gap 3"] = Comb(301, 90, 3);
    images["checkerboard specks"] = Pattern(150, 150, [](int x, int y) { return (x + y) % 2 == 0; });
    // Diagonals 3 apart, tied together along the top row.
    images["long diagonals"] =
        Pattern(240, 240, [](int x, int y) { return y == 0 || (x + y) % 3 == 0; });
    images["anti-diagonals"] = Pattern(240, 240, [](int x, int y) { return y == 0 || (x - y) % 3 == 0; });
    // A fishbone: vertical spines with one-pixel ribs on every other row;
    // each spine pixel between ribs is the centre of a plus, visited 4 times.
    images["fishbone"] = Pattern(241, 160, [](int x, int y) {
        return y == 0 || x % 4 == 0 || (y % 2 == 0 && x % 4 != 2);
    });
    images["full"] = Pattern(50, 70, [](int, int) { return true; });
    std::mt19937 random(20261222);
    for (int percent : {20, 45, 55, 70}) {
        cv::Mat noise(180, 180, CV_8UC1);
        for (int i = 0; i < noise.rows * noise.cols; ++i) {
            noise.data[i] = int(random() % 100) < percent ? 255 : 0;
        }
        images["noise " + std::to_string(percent) + "%"] = noise;
    }
    for (const auto& [name, image] : images) {
        const BorderReport report = CheckOuterBorders(image);
        EXPECT_TRUE(report.fault.empty()) << name << ": " << report.fault;
        const double perPixel = double(report.longest) / (double(image.cols) * image.rows);
        std::printf("%-22s %4dx%-4d longest border %7llu points, %.3f per canvas pixel\n",
                    name.c_str(), image.cols, image.rows,
                    static_cast<unsigned long long>(report.longest), perPixel);
        EXPECT_LE(perPixel, 12.0 / 7.0 + 1e-9) << name;
    }
    // The spiral and the combs do reach about one point per canvas pixel:
    // the bound is not idle talk.
    EXPECT_GT(CheckOuterBorders(images["comb, gap 2"]).longest, 300u * 120 * 9 / 10);
}

std::vector<cv::Point> ToCv(const std::vector<Point>& points) {
    std::vector<cv::Point> out;
    for (const Point p : points) out.emplace_back(p.x, p.y);
    return out;
}

// Traces as a host would send them, shaped to make long outlines.
std::map<std::string, std::vector<Point>> AdversarialTraces() {
    std::map<std::string, std::vector<Point>> traces;
    // A square spiral traced inward and back out: with pitch 3 the line
    // drawing keeps every ring apart, the longest outlines found so far.
    for (int pitch : {2, 3}) {
        std::vector<Point> in{{0, 0}};
        int x = 0, y = 0, length = 120;
        const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
        for (int k = 0; length > 0; ++k) {
            x += dx[k % 4] * length, y += dy[k % 4] * length;
            in.push_back({x, y});
            if (k % 2 == 1) length -= pitch;
        }
        std::vector<Point> spiral = in;
        for (size_t i = in.size() - 1; i-- > 1;) spiral.push_back(in[i]);
        traces["spiral pitch " + std::to_string(pitch)] = spiral;
    }
    for (int gap : {2, 3}) {
        std::vector<Point> comb;
        for (int i = 0; i < 40; ++i) comb.insert(comb.end(), {{i * gap, 0}, {i * gap, 60}, {i * gap, 0}});
        traces["comb gap " + std::to_string(gap)] = comb;
    }
    {
        std::vector<Point> specks;
        for (int row = 0; row < 20; ++row) {
            for (int c = 0; c < 20; ++c) specks.push_back({2 * (row % 2 ? 19 - c : c), 2 * row});
        }
        traces["checker specks"] = specks;
    }
    {
        std::vector<Point> diagonals;
        for (int i = 0; i < 25; ++i) {
            diagonals.insert(diagonals.end(), {{3 * i, 0}, {3 * i + 80, 80}, {3 * i, 0}});
        }
        traces["long diagonals"] = diagonals;
    }
    {
        std::vector<Point> zigzag;
        for (int i = 0; i < 120; ++i) zigzag.push_back({i, (i % 2) * 50});
        traces["zigzag"] = zigzag;
    }
    traces["long thin diagonal"] = {{0, 0}, {1000, 1001}, {1001, 1000}};
    // Boxes large next to their sides, where the trace's bound is the
    // smaller one, and traces that crowd many sides into few pixels.
    traces["square 3000"] = {{0, 0}, {2999, 0}, {2999, 2999}, {0, 2999}};
    traces["thin diagonal 4000"] = {{0, 0}, {4000, 4001}, {4001, 4000}};
    {
        std::mt19937 rng(5);
        std::vector<Point> jittered;
        for (int i = 0; i < 10000; ++i) {
            const double a = 2 * M_PI * i / 10000;
            jittered.push_back({int(std::lround(1000 + 1000 * std::cos(a))) + int(rng() % 5) - 2,
                                int(std::lround(1000 + 1000 * std::sin(a))) + int(rng() % 5) - 2});
        }
        traces["jittered circle 2000"] = jittered;
    }
    {
        std::vector<Point> stairs{{0, 0}};
        for (int i = 0; i < 1500; ++i) {
            stairs.push_back({i + 1, i});
            stairs.push_back({i + 1, i + 1});
        }
        stairs.push_back({0, 1500});
        traces["staircase of 1-pixel steps"] = stairs;
    }
    {
        std::vector<Point> backAndForth;
        for (int i = 0; i < 30; ++i) backAndForth.insert(backAndForth.end(), {{0, 2 * i}, {3000, 2 * i + 1}});
        traces["lines back and forth 2 apart"] = backAndForth;
    }
    return traces;
}

struct Rebuild {
    const char* name;
    FvBool (*c)(const Point*, int32_t, Point*, int32_t*);
    std::optional<std::vector<Point>> (*cpp)(falvoret::PointsView) noexcept;
    int32_t margin;
};

const Rebuild kRebuilds[] = {
    {"GetContourPointByPoint", ::GetContourPointByPoint, falvoret::GetContourPointByPoint,
     falvoret::kPointByPointMargin},
    {"GetContourWithLineAA", ::GetContourWithLineAA, falvoret::GetContourWithLineAA,
     falvoret::kLineAAMargin},
    {"GetContourPointByPointEliminateSelfCross", ::GetContourPointByPointEliminateSelfCross,
     falvoret::GetContourPointByPointEliminateSelfCross, falvoret::kEliminateSelfCrossMargin},
};

// The header's answer equals the export called with a generous buffer (four
// points per canvas pixel, sized without the bound), and stays within it.
TEST(OutlineBound, RebuildExportsOnAdversarialTraces) {
    for (const auto& [name, trace] : AdversarialTraces()) {
        for (const Rebuild& rebuild : kRebuilds) {
            SCOPED_TRACE(name + std::string(" / ") + rebuild.name);
            const uint64_t bound = *falvoret::RebuildBound(trace, rebuild.margin);
            const uint64_t traceBound = FalvoretTraceOutlineBound(trace.data(), int32_t(trace.size()));
            uint64_t width = 0, height = 0;
            {
                const cv::Rect box = cv::boundingRect(ToCv(trace));
                width = uint64_t(box.width) + 2 * uint64_t(rebuild.margin);
                height = uint64_t(box.height) + 2 * uint64_t(rebuild.margin);
            }
            const uint64_t canvasBound = FalvoretCanvasOutlineBound(width, height);
            EXPECT_EQ(bound, std::min(canvasBound, traceBound));
            // Sized from the canvas alone, four points per pixel beyond it.
            std::vector<Point> generous(size_t(canvasBound * 7 / 3 + 16));
            int32_t count = -1;
            const FvBool answer =
                rebuild.c(trace.data(), int32_t(trace.size()), generous.data(), &count);
            const auto outline = rebuild.cpp(trace);
            if (answer != 1) {
                EXPECT_FALSE(outline);
                continue;
            }
            ASSERT_TRUE(outline);
            if (count < 0) {
                EXPECT_TRUE(outline->empty());
                continue;
            }
            EXPECT_LE(uint64_t(count), bound);
            EXPECT_LE(uint64_t(count), traceBound);
            std::printf("%-28s %-40s %7d points, bound %9llu (%.3f of it), trace bound %.5f\n",
                        name.c_str(), rebuild.name, count, static_cast<unsigned long long>(bound),
                        double(count) / double(bound), double(count) / double(traceBound));
            ASSERT_EQ(outline->size(), size_t(count));
            for (int32_t i = 0; i < count; ++i) {
                ASSERT_EQ((*outline)[i].x, generous[i].x);
                ASSERT_EQ((*outline)[i].y, generous[i].y);
            }
        }
    }
}

// The outline of `rebuild` for `trace` into a block sized by the canvas
// bound alone (mapped, so only what is written costs memory); -1 when the
// export answers 0 or finds nothing.
int64_t OutlineLength(const Rebuild& rebuild, const std::vector<Point>& trace) {
    const cv::Rect box = cv::boundingRect(ToCv(trace));
    const uint64_t canvas = FalvoretCanvasOutlineBound(uint64_t(box.width) + 2 * uint64_t(rebuild.margin),
                                                       uint64_t(box.height) + 2 * uint64_t(rebuild.margin));
    const falvoret::detail::ScratchPoints block(canvas + 16);
    if (!block) return -1;
    int32_t count = -1;
    if (rebuild.c(trace.data(), int32_t(trace.size()), block.data(), &count) != 1) return -1;
    return count;
}

double PerUnitOfTheBound(int64_t length, const std::vector<Point>& trace) {
    return double(length) / double(FalvoretTraceOutlineBound(trace.data(), int32_t(trace.size())));
}

// Families that crowd outline into little trace: scribbles, stars, combs,
// back-and-forth lines one to three pixels apart, one-pixel staircases,
// long shallow sides where the fill and the line drift apart; then a climb
// that moves one point at a time while the outline per unit of the bound
// grows. The longest found stays below the bound.
TEST(OutlineBound, AdversarialSearchStaysBelowTheTraceBound) {
    std::mt19937 rng(23);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::pair<std::string, std::vector<Point>>> seeds;
    for (int k = 0; k < 12; ++k) {
        const int side = uniform(6, 120), n = uniform(3, 60);
        std::vector<Point> scribble;
        for (int i = 0; i < n; ++i) scribble.push_back({uniform(0, side), uniform(0, side)});
        seeds.emplace_back("scribble", scribble);
    }
    for (int spikes : {5, 17, 60}) {
        std::vector<Point> star;
        for (int i = 0; i < 2 * spikes; ++i) {
            const double a = M_PI * i / spikes, r = i % 2 ? 6.0 : 150.0;
            star.push_back({int(std::lround(160 + r * std::cos(a))), int(std::lround(160 + r * std::sin(a)))});
        }
        seeds.emplace_back("star", star);
    }
    for (int pitch : {1, 2, 3}) {
        std::vector<Point> lines;
        for (int i = 0; i < 40; ++i) lines.insert(lines.end(), {{0, pitch * i}, {200, pitch * i + 1}});
        seeds.emplace_back("back and forth", lines);
        std::vector<Point> comb;
        for (int i = 0; i < 50; ++i) comb.insert(comb.end(), {{i * pitch, 0}, {i * pitch, 90}, {i * pitch, 0}});
        seeds.emplace_back("comb", comb);
    }
    {
        std::vector<Point> stairs{{0, 0}};
        for (int i = 0; i < 300; ++i) stairs.insert(stairs.end(), {{i + 1, i}, {i + 1, i + 1}});
        seeds.emplace_back("staircase", stairs);
        std::vector<Point> walk{{100, 100}};
        for (int i = 0; i < 400; ++i) walk.push_back({walk.back().x + uniform(-1, 1), walk.back().y + uniform(-1, 1)});
        seeds.emplace_back("random walk", walk);
    }
    // Sides past 8192 steps, shallow and steep, where the drift term counts.
    seeds.emplace_back("long shallow sliver", std::vector<Point>{{0, 0}, {30000, 97}, {30000, 99}, {3, 2}});
    seeds.emplace_back("long steep sliver", std::vector<Point>{{0, 0}, {61, 20000}, {63, 20000}, {1, 3}});
    seeds.emplace_back("long sliver pair", std::vector<Point>{{0, 0}, {20011, 13}, {9, 1}, {20000, 15}});

    for (const Rebuild& rebuild : kRebuilds) {
        double worst = 0;
        std::string worstName;
        for (const auto& [name, seed] : seeds) {
            std::vector<Point> trace = seed;
            int64_t length = OutlineLength(rebuild, trace);
            double ratio = PerUnitOfTheBound(length, trace);
            // Small traces climb: move one point by a few pixels, keep what grows.
            const int climbs = trace.size() <= 120 && name.rfind("long", 0) != 0 ? 60 : 0;
            for (int step = 0; step < climbs; ++step) {
                std::vector<Point> moved = trace;
                Point& p = moved[size_t(uniform(0, int(moved.size()) - 1))];
                p.x += uniform(-3, 3);
                p.y += uniform(-3, 3);
                const int64_t l = OutlineLength(rebuild, moved);
                const double r = PerUnitOfTheBound(l, moved);
                if (r > ratio) {
                    trace = moved, length = l, ratio = r;
                }
            }
            EXPECT_LT(ratio, 1.0) << name << " / " << rebuild.name << ": " << length << " points";
            if (ratio > worst) worst = ratio, worstName = name;
        }
        std::printf("%-42s longest per unit of the trace bound %.3f (%s)\n", rebuild.name, worst,
                    worstName.c_str());
    }
}

// Pages of the block that the kernel holds: none beyond the written points.
TEST(OutlineBound, ReservedBlockUntouchedBeyondTheOutline) {
    // Large enough that even the trace's bound takes the mmap path.
    const std::vector<Point> square{{0, 0}, {139999, 0}, {139999, 139999}, {0, 139999}};
    const uint64_t bound = *falvoret::RebuildBound(square, falvoret::kPointByPointMargin);
    const falvoret::detail::ScratchPoints block(bound);
    ASSERT_TRUE(block);
    ASSERT_GE(block.bytes(), falvoret::detail::ScratchPoints::kMapFromBytes);  // the mmap path
    int32_t count = -1;
    const FvBool answer = ::GetContourPointByPoint(square.data(), 4, block.data(), &count);
    const size_t written = answer == 1 && count > 0 ? size_t(count) * sizeof(Point) : 0;

    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = (block.bytes() + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(mincore(block.data(), block.bytes(), resident.data()), 0);
    size_t lastResident = 0, residentPages = 0;
    for (size_t i = 0; i < pages; ++i) {
        if (resident[i] & 1) {
            ++residentPages;
            lastResident = i + 1;
        }
    }
    std::printf("block %zu pages, %zu resident, outline %zu bytes\n", pages, residentPages,
                written);
    EXPECT_LE(lastResident * page, written + page) << "pages touched past the outline";
    EXPECT_LE(residentPages, (written + page - 1) / page);
    EXPECT_GT(pages, 20 * (residentPages + 1));  // the bound is far larger than the outline
}

// Through the header: the process grows by the canvases, not by the bound.
TEST(OutlineBound, CallCostsWhatItReturnsNotTheBound) {
    // The border of a 6000 x 6000 square, each pixel 50 times over: so many
    // points that the canvas's bound is the smaller one, some 500 MB.
    std::vector<Point> square;
    const auto walk = [&](Point from, int dx, int dy) {
        for (int i = 0; i < 5999; ++i) {
            square.insert(square.end(), 50, Point{from.x + i * dx, from.y + i * dy});
        }
    };
    walk({0, 0}, 1, 0);
    walk({5999, 0}, 0, 1);
    walk({5999, 5999}, -1, 0);
    walk({0, 5999}, 0, -1);
    const uint64_t boundBytes =
        *falvoret::RebuildBound(square, falvoret::kPointByPointMargin) * sizeof(Point);
    ASSERT_GT(boundBytes, uint64_t{400} << 20);
    const uint64_t before = falvoret_test::PeakResidentBytes();
    const auto outline = falvoret::GetContourPointByPoint(square);
    const uint64_t growth = falvoret_test::PeakResidentBytes() - before;
    std::printf("peak resident growth %llu bytes; the bound's block is %llu bytes\n",
                static_cast<unsigned long long>(growth), static_cast<unsigned long long>(boundBytes));
    // Working and scoring canvases are 36 MB each; the block would be 500 MB.
    EXPECT_LT(growth, boundBytes / 2) << (outline ? outline->size() : 0) << " points";
}

// Under an address-space limit the C++ layer answers what the library can:
// a 1000-point ellipse 100000 pixels across needs a few MB in the library
// and about 35 MB of room for its outline, well within 512 MB.
TEST(CppHeader, ReservesLittleEnoughToWorkUnderAnAddressSpaceLimit) {
#ifdef FALVORET_TEST_SANITIZED_MEMORY
    GTEST_SKIP() << "sanitizers reserve more address space than the limit";
#endif
    std::vector<Point> ellipse;
    for (int i = 0; i < 1000; ++i) {
        const double a = 2 * M_PI * i / 1000;
        ellipse.push_back({int(std::lround(50000 + 50000 * std::cos(a))),
                           int(std::lround(50000 + 40000 * std::sin(a)))});
    }
    const int code = falvoret_test::UnderLimit(falvoret_test::kAddressSpaceLimit, uint64_t{512} << 20, [&] {
        for (const Rebuild& rebuild : kRebuilds) {
            const auto outline = rebuild.cpp(ellipse);
            if (!outline || outline->size() < 100000) return 1;
        }
        return 0;
    });
    EXPECT_EQ(code, 0) << falvoret_test::Describe(code) << " (1: a rebuild was refused under the limit)";
}

TEST(CppHeader, AnswersAndRefusals) {
    const std::vector<Point> square{{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    EXPECT_EQ(falvoret::ContourArea(square), 100);
    EXPECT_EQ(falvoret::ContourArea(falvoret::PointsView(square.data(), 1)), 1);
    EXPECT_FALSE(falvoret::ContourArea(std::vector<Point>{}));
    EXPECT_FALSE(falvoret::ContourArea(falvoret::PointsView(square.data(), size_t{1} << 31)));
    const std::vector<Point> huge{{0, 0}, {199999, 0}, {199999, 199999}, {0, 199999}};
    EXPECT_FALSE(falvoret::ContourArea(huge));
    for (const Rebuild& rebuild : kRebuilds) {
        EXPECT_FALSE(rebuild.cpp(std::vector<Point>{})) << rebuild.name;
        const std::vector<Point> spread{{INT32_MIN, 0}, {INT32_MAX, 0}};
        EXPECT_FALSE(rebuild.cpp(spread)) << rebuild.name;
        // No canvas of that box is possible, but the outline is rebuilt.
        const auto outline = rebuild.cpp(huge);
        ASSERT_TRUE(outline) << rebuild.name;
        EXPECT_GT(outline->size(), size_t{4 * 199980}) << rebuild.name;
    }
    // No points to transform: an empty answer, the library is not asked.
    const auto none = falvoret::RotatePoints({0, 0}, 30.0, std::vector<Point>{});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(falvoret::LineContourIntersection(std::vector<Point>{}, {0, 0}, {5, 5}, 1));
}

// The header answers what the C exports answer, single crossings included.
TEST(CppHeader, SameAnswersAsTheExports) {
    std::vector<Point> contour;  // the border of a 21 x 21 square
    for (int32_t x = 0; x <= 20; ++x) contour.push_back({x, 0});
    for (int32_t y = 1; y <= 20; ++y) contour.push_back({20, y});
    for (int32_t x = 19; x >= 0; --x) contour.push_back({x, 20});
    for (int32_t y = 19; y >= 1; --y) contour.push_back({0, y});
    const struct {
        Point start, end;
        int32_t tolerance;
        bool extend;
    } lines[] = {{{-5, 10}, {25, 10}, 1, false}, {{10, 10}, {25, 10}, 1, false},
                 {{10, 10}, {12, 10}, 1, false}, {{10, 10}, {12, 10}, 1, true},
                 {{-5, -5}, {25, 25}, 2, false}};
    for (const auto& line : lines) {
        LineContourResult record{};
        const FvBool answer = ::LineContourIntersection(
            contour.data(), int32_t(contour.size()), line.start, line.end, line.tolerance,
            FvBool{line.extend}, &record);
        const auto crossings = falvoret::LineContourIntersection(contour, line.start, line.end,
                                                                 line.tolerance, line.extend);
        ASSERT_TRUE(crossings) << "answer " << int(answer);
        EXPECT_EQ(crossings->start.has_value(), record.hasStartCrossing == 1);
        EXPECT_EQ(crossings->end.has_value(), record.hasEndCrossing == 1);
        EXPECT_EQ(crossings->start.value_or(-1), record.startCrossingIndex);
        EXPECT_EQ(crossings->end.value_or(-1), record.endCrossingIndex);
    }

    double matrix[6];
    ASSERT_EQ(::GetRotationTransMat({3, -4}, {10, 1}, {-7, 12}, matrix), 1);
    const auto wrapped = falvoret::GetRotationTransMat({3, -4}, {10, 1}, {-7, 12});
    ASSERT_TRUE(wrapped);
    for (int i = 0; i < 6; ++i) EXPECT_EQ((*wrapped)[size_t(i)], matrix[i]);
    EXPECT_FALSE(falvoret::GetRotationTransMat({4, 4}, {4, 4}, {9, 9}));

    std::vector<Point> turned(contour.size());
    ASSERT_EQ(::RotateAndScalePoints(matrix, int32_t(contour.size()), contour.data(), turned.data()), 1);
    const auto wrappedTurn = falvoret::RotateAndScalePoints(*wrapped, contour);
    ASSERT_TRUE(wrappedTurn);
    for (size_t i = 0; i < contour.size(); ++i) {
        EXPECT_EQ((*wrappedTurn)[i].x, turned[i].x);
        EXPECT_EQ((*wrappedTurn)[i].y, turned[i].y);
    }
    double angle = 0;
    ASSERT_EQ(::AngleBetweenTwoLine({5, 5}, {15, 5}, {5, 15}, &angle), 1);
    EXPECT_EQ(falvoret::AngleBetweenTwoLine({5, 5}, {15, 5}, {5, 15}), angle);
}

}  // namespace
