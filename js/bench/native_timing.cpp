// The native library's side of the package's benchmark (web_bench.mjs):
// times the same calls on the same traces, which the benchmark writes to a
// file, and prints one line per case: its name and the fastest of the runs
// in milliseconds.
//
//   js_native_timing TRACES RUNS
//
// TRACES holds cases back to back: name length (int32), name, call (int32:
// 0 area, 1-3 the rebuilds, 4 RotatePoints by 33.3 degrees), point count
// (int32), then x, y (int32 each).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "falvoret.h"

namespace {

struct Case {
    std::string name;
    int32_t call;
    std::vector<Point> points;
};

bool Read(std::ifstream& in, int32_t& v) { return bool(in.read(reinterpret_cast<char*>(&v), 4)); }

double Run(const Case& c, std::vector<Point>& out) {
    const auto start = std::chrono::steady_clock::now();
    const int32_t n = int32_t(c.points.size());
    int32_t count = 0;
    FvBool ok = 0;
    switch (c.call) {
        case 0: ok = ContourArea(c.points.data(), n, &count); break;
        case 1: ok = GetContourPointByPoint(c.points.data(), n, out.data(), &count); break;
        case 2: ok = GetContourWithLineAA(c.points.data(), n, out.data(), &count); break;
        case 3: ok = GetContourPointByPointEliminateSelfCross(c.points.data(), n, out.data(), &count); break;
        default: ok = RotatePoints(Point{123, -456}, 33.3, n, c.points.data(), out.data()); break;
    }
    const auto end = std::chrono::steady_clock::now();
    if (ok != 1) {
        std::fprintf(stderr, "%s: refused\n", c.name.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: js_native_timing TRACES RUNS\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const int runs = std::atoi(argv[2]);
    int32_t length = 0;
    while (Read(in, length)) {
        Case c;
        c.name.resize(size_t(length));
        in.read(c.name.data(), length);
        int32_t n = 0;
        Read(in, c.call);
        Read(in, n);
        c.points.resize(size_t(n));
        in.read(reinterpret_cast<char*>(c.points.data()), std::streamsize(n) * 8);
        const int32_t margins[] = {0, FALVORET_POINT_BY_POINT_MARGIN, FALVORET_LINE_AA_MARGIN,
                                   FALVORET_ELIMINATE_SELF_CROSS_MARGIN};
        const uint64_t room = c.call >= 1 && c.call <= 3
                                  ? FalvoretRebuildOutlineBound(c.points.data(), n, margins[c.call])
                                  : uint64_t(n);
        std::vector<Point> out(static_cast<size_t>(room));
        double best = 1e300;
        for (int r = 0; r < runs; ++r) best = std::min(best, Run(c, out));
        std::printf("%s %.4f\n", c.name.c_str(), best);
    }
    return 0;
}
