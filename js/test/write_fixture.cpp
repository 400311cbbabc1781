// Writes the native library's answers to a JSON file for the package's node
// tests, which hold the WebAssembly module to them: all nine exports, on the
// trace generators, on outlines up to 40000 x 40000 pixels and on the inputs
// at the edges (refusals included). Made at test time, never committed.
//
//   write_fixture FILE
//
// Each case is {"fn", "args", "answer", "out"}: the export's name, its
// arguments, its result byte and what it wrote (null when it wrote nothing);
// a rebuild's case also carries "bound", FalvoretRebuildOutlineBound of its
// points as a decimal string (exact past 2^53), and a trace whose outline
// room no memory holds has its bound alone (answer and out null).
// Doubles are written exactly (17 digits); NaN and the infinities, which
// JSON lacks, as the strings "NaN", "Infinity" and "-Infinity".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "falvoret.h"
#include "support/trace_generators.hpp"

using namespace falvoret_test;

namespace {

std::string Number(double v) {
    if (std::isnan(v)) return "\"NaN\"";
    if (std::isinf(v)) return v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string PointText(Point p) { return "[" + std::to_string(p.x) + "," + std::to_string(p.y) + "]"; }

std::string PointsText(const Point* points, size_t count) {
    std::string text = "[";
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ",";
        text += std::to_string(points[i].x) + "," + std::to_string(points[i].y);
    }
    return text + "]";  // interleaved x, y
}

std::string PointsText(const Trace& t) { return PointsText(t.data(), t.size()); }

class Fixture {
public:
    explicit Fixture(std::FILE* file) : file_(file) { std::fputs("[\n", file_); }
    ~Fixture() { std::fputs("\n]\n", file_); }

    void Add(const char* fn, const std::string& args, FvBool answer, const std::string& out,
             const std::string& more = "") {
        AddText(fn, args, std::to_string(int(answer)), out, more);
    }

    void Area(const Trace& t) {
        int32_t area = -1;
        const FvBool r = ContourArea(t.data(), int32_t(t.size()), &area);
        Add("contourArea", PointsText(t), r, r ? std::to_string(area) : "null");
    }

    // run: false for a trace whose outline room no memory holds.
    void Rebuilds(const Trace& t, bool run = true) {
        struct Rebuild {
            const char* name;
            FvBool (*call)(const Point*, int32_t, Point*, int32_t*);
            int32_t margin;
        };
        const Rebuild rebuilds[] = {
            {"getContourPointByPoint", GetContourPointByPoint, FALVORET_POINT_BY_POINT_MARGIN},
            {"getContourWithLineAA", GetContourWithLineAA, FALVORET_LINE_AA_MARGIN},
            {"getContourPointByPointEliminateSelfCross", GetContourPointByPointEliminateSelfCross,
             FALVORET_ELIMINATE_SELF_CROSS_MARGIN}};
        for (const Rebuild& r : rebuilds) {
            const uint64_t room = FalvoretRebuildOutlineBound(t.data(), int32_t(t.size()), r.margin);
            const std::string bound = ",\"bound\":\"" + std::to_string(room) + "\"";
            if (!run) {
                AddText(r.name, PointsText(t), "null", "null", bound);
                continue;
            }
            // Uninitialised: the bound of a 40000-pixel outline is hundreds of MB.
            const std::unique_ptr<Point[]> out(new Point[size_t(room == 0 ? 1 : room)]);
            int32_t n = 0;
            const FvBool answer = r.call(t.data(), int32_t(t.size()), out.get(), &n);
            Add(r.name, PointsText(t), answer, answer ? PointsText(out.get(), size_t(n)) : "null", bound);
        }
    }

    void Matrix(Point c, Point s, Point e) {
        double m[6];
        const FvBool r = GetRotationTransMat(c, s, e, m);
        std::string out = "null";
        if (r) {
            out = "[";
            for (int i = 0; i < 6; ++i) out += (i ? "," : "") + Number(m[i]);
            out += "]";
        }
        Add("getRotationTransMat", PointText(c) + "," + PointText(s) + "," + PointText(e), r, out);
    }

    void Rotate(Point c, double angle, const Trace& t) {
        std::vector<Point> out(t.size());
        const FvBool r = RotatePoints(c, angle, int32_t(t.size()), t.data(), out.data());
        Add("rotatePoints", PointText(c) + "," + Number(angle) + "," + PointsText(t), r,
            r ? PointsText(out.data(), out.size()) : "null");
    }

    void Map(const double m[6], const Trace& t) {
        std::vector<Point> out(t.size());
        const FvBool r = RotateAndScalePoints(m, int32_t(t.size()), t.data(), out.data());
        std::string matrix = "[";
        for (int i = 0; i < 6; ++i) matrix += (i ? "," : "") + Number(m[i]);
        Add("rotateAndScalePoints", matrix + "]," + PointsText(t), r,
            r ? PointsText(out.data(), out.size()) : "null");
    }

    void Angle(Point v, Point a, Point b) {
        double angle = 0;
        const FvBool r = AngleBetweenTwoLine(v, a, b, &angle);
        Add("angleBetweenTwoLine", PointText(v) + "," + PointText(a) + "," + PointText(b), r,
            r ? Number(angle) : "null");
    }

    void Intersect(const Trace& t, Point from, Point to, int32_t tolerance, bool extend) {
        LineContourResult result{0xFF, 0xFF, -2, -2};
        const FvBool r = LineContourIntersection(t.data(), int32_t(t.size()), from, to, tolerance,
                                                 extend ? 1 : 0, &result);
        std::string out = "null";
        if (result.hasStartCrossing != 0xFF) {
            out = "[" + std::to_string(result.hasStartCrossing) + "," + std::to_string(result.hasEndCrossing) +
                  "," + std::to_string(result.startCrossingIndex) + "," +
                  std::to_string(result.endCrossingIndex) + "]";
        }
        Add("lineContourIntersection",
            PointsText(t) + "," + PointText(from) + "," + PointText(to) + "," + std::to_string(tolerance) +
                "," + (extend ? "true" : "false"),
            r, out);
    }

private:
    void AddText(const char* fn, const std::string& args, const std::string& answer, const std::string& out,
                 const std::string& more) {
        std::fprintf(file_, "%s{\"fn\":\"%s\",\"args\":[%s],\"answer\":%s,\"out\":%s%s}", first_ ? "" : ",\n",
                     fn, args.c_str(), answer.c_str(), out.c_str(), more.c_str());
        first_ = false;
    }

    std::FILE* file_;
    bool first_ = true;
};

Point RandomPoint(Rng& rng) {
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    const int shift = Uniform(rng, 0, 31);
    return Point{any(rng) >> shift, any(rng) >> shift};
}

constexpr double kNaN = NAN;
constexpr double kInf = INFINITY;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_fixture FILE\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "w");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    {
        Fixture f(file);
        Rng rng(2026);
        // The generators: every kind, area and rebuilds and crossings.
        for (int round = 0; round < 480; ++round) {
            const Trace t = GenerateTrace(rng, round % 8);
            f.Area(t);
            f.Rebuilds(t);
            const Point from{t[0].x + Uniform(rng, -120, 120), t[0].y + Uniform(rng, -120, 120)};
            const Point to{t[0].x + Uniform(rng, -120, 120), t[0].y + Uniform(rng, -120, 120)};
            f.Intersect(t, from, to, Uniform(rng, -1, 5), Uniform(rng, 0, 1) == 1);
        }
        // Outlines 2000, 20000 and 40000 pixels across, and many pieces.
        for (const int radius : {1000, 10000, 20000}) {
            const Trace t = WobblyLoop(rng, 50000, -30000, radius, 400, 0.05);
            f.Area(t);
            f.Rebuilds(t);
            f.Intersect(t, {50000 - 2 * radius, -30000}, {50000 + 2 * radius, -30000}, 3, false);
        }
        f.Rebuilds(SpeckGrid(12, 12, 40, 6));
        // Refusals: a box that overflows int32, an area above INT32_MAX.
        const Trace wide{{INT32_MIN, 0}, {INT32_MAX, 0}, {0, 10}};
        f.Area(wide);
        f.Rebuilds(wide);
        const Trace huge{{0, 0}, {60000, 0}, {60000, 60000}, {0, 60000}};
        f.Area(huge);
        // A zigzag across nearly all of int32, 136000 sides: its outline
        // bound passes 2^53, where a double would round it.
        Trace zigzag;
        for (int32_t i = 0; i < 136000; ++i) zigzag.push_back(Point{i % 2 ? INT32_MAX / 2 - 12 : -(INT32_MAX / 2) + 12, 20 * i});
        f.Rebuilds(zigzag, false);
        // The affine exports, at the int32 ends too.
        const Point edges[] = {{0, 0}, {1, 0}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}, {16777217, 3}};
        for (Point a : edges) {
            for (Point b : edges) {
                for (Point c : edges) {
                    f.Matrix(a, b, c);
                    f.Angle(a, b, c);
                }
            }
        }
        std::uniform_real_distribution<double> turn(-400, 400), entry(-3, 3), shift(-1e6, 1e6);
        const double angles[] = {0, 90, 180, -90, 6.8e-6, 1e9, kInf, kNaN};
        for (int round = 0; round < 200; ++round) {
            const Point c = RandomPoint(rng), s = RandomPoint(rng), e = RandomPoint(rng);
            f.Matrix(c, s, e);
            f.Angle(c, s, e);
            Trace t = GenerateTrace(rng, round % 8);
            t.push_back(RandomPoint(rng));
            f.Rotate(round % 2 ? c : Point{Uniform(rng, -500, 500), Uniform(rng, -500, 500)},
                     round % 5 == 0 ? angles[round / 5 % 8] : turn(rng), t);
            double m[6];
            for (int k = 0; k < 6; ++k) m[k] = (k == 2 || k == 5) ? shift(rng) : entry(rng);
            if (round % 4 == 0) m[1] = m[3] = 1e-8;  // the diagonal shortcut
            if (round % 13 == 0) m[round % 6] = round % 2 ? kNaN : 1e40;
            f.Map(m, t);
        }
        // A hundred thousand points turned at once.
        Trace many;
        for (int i = 0; i < 100000; ++i) many.push_back(Point{Uniform(rng, -20000, 20000), Uniform(rng, -20000, 20000)});
        f.Rotate({123, -456}, 33.3, many);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
