// Seeded generators of hand-trace-like polygons for differential tests and
// benchmarks.
#pragma once

#include <cmath>
#include <numeric>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "falvoret.h"

namespace falvoret_test {

using Trace = std::vector<Point>;
using Rng = std::mt19937;

inline int Uniform(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Where a generator's random choice falls, both ends included.
struct Range {
    int lo, hi;
};

inline void Translate(Trace& t, int dx, int dy) {
    for (Point& p : t) {
        p.x += dx;
        p.y += dy;
    }
}

// A closed loop of `n` points around (cx, cy) with a wobbling radius.
inline Trace WobblyLoop(Rng& rng, int cx, int cy, int radius, int n, double wobble) {
    Trace t;
    const double phase = Uniform(rng, 0, 628) / 100.0;
    for (int i = 0; i < n; ++i) {
        const double a = phase + 2 * M_PI * i / n;
        const double r = radius * (1 + wobble * (Uniform(rng, -100, 100) / 100.0));
        t.push_back(Point{cx + int(std::lround(r * std::cos(a))),
                          cy + int(std::lround(r * std::sin(a)))});
    }
    return t;
}

inline Trace RandomPolygon(Rng& rng) {
    const int n = Uniform(rng, 3, 25), size = Uniform(rng, 2, 90);
    Trace t;
    for (int i = 0; i < n; ++i) t.push_back(Point{Uniform(rng, 0, size), Uniform(rng, 0, size)});
    return t;
}

// {k/s} star polygon: crosses itself k times or more.
inline Trace Star(Rng& rng) {
    const int k = Uniform(rng, 5, 11);
    int s = Uniform(rng, 2, (k - 1) / 2);
    while (std::gcd(k, s) != 1) --s;
    const int r = Uniform(rng, 4, 60);
    Trace t;
    for (int i = 0; i < k; ++i) {
        const double a = 2 * M_PI * (i * s % k) / k;
        t.push_back(Point{int(std::lround(r * std::cos(a))), int(std::lround(r * std::sin(a)))});
    }
    return t;
}

inline Trace FigureEight(Rng& rng) {
    const int r = Uniform(rng, 5, 50), n = Uniform(rng, 12, 40);
    Trace t;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        t.push_back(Point{int(std::lround(2 * r * std::sin(a))), int(std::lround(r * std::sin(2 * a)))});
    }
    return t;
}

// Out from the end of `trace` along a zero-width thread to a loop around
// (cx, cy) and back.
inline void AppendLobe(Rng& rng, Trace& trace, int cx, int cy, int radius) {
    const Point from = trace.back();
    Trace lobe = WobblyLoop(rng, cx, cy, radius, Uniform(rng, 3, 14), 0.3);
    // Mostly straight threads, which a median removes; now and then a slanted
    // one, which it may keep.
    const bool bent = Uniform(rng, 0, 3) != 0;
    const Point bend{lobe.front().x, from.y};
    if (bent) trace.push_back(bend);
    trace.insert(trace.end(), lobe.begin(), lobe.end());
    trace.push_back(lobe.front());
    if (bent) trace.push_back(bend);
    trace.push_back(from);
}

// Two lobes (or a lobe and a speck, or a chain of specks) joined by threads.
inline Trace JoinedLobes(Rng& rng) {
    Trace t = WobblyLoop(rng, 0, 0, Uniform(rng, 1, 30), Uniform(rng, 3, 16), 0.3);
    t.push_back(t.front());
    const int pieces = Uniform(rng, 1, 6);
    for (int i = 0; i < pieces; ++i) {
        AppendLobe(rng, t, Uniform(rng, -90, 90), Uniform(rng, -90, 90), Uniform(rng, 0, 25));
    }
    return t;
}

inline Trace SinglePoints(Rng& rng) {
    const Point p{Uniform(rng, -5, 5), Uniform(rng, -5, 5)};
    return Trace(size_t(Uniform(rng, 1, 3)), p);
}

inline Trace CollinearRun(Rng& rng) {
    const int dx = Uniform(rng, -1, 1), dy = Uniform(rng, -1, 1);
    Trace t;
    int at = 0;
    for (int i = 0, n = Uniform(rng, 2, 8); i < n; ++i) {
        at += Uniform(rng, 0, 20);
        t.push_back(Point{at * dx, at * dy});
    }
    return t;
}

// A sliver: long and thin, at any slope.
inline Trace Sliver(Rng& rng) {
    const int len = Uniform(rng, 50, 400), thick = Uniform(rng, 0, 4);
    const int run = Uniform(rng, -len / 4, len / 4);
    Trace t{{0, 0}, {len, run}, {len, run + thick}, {0, thick}};
    if (Uniform(rng, 0, 1) == 1) {
        for (Point& p : t) std::swap(p.x, p.y);
    }
    return t;
}

inline Trace HandTrace(Rng& rng) {
    Trace t = WobblyLoop(rng, 0, 0, Uniform(rng, 5, 70), Uniform(rng, 8, 60), 0.15);
    // An overshoot across the start, as hands do.
    t.push_back(Point{t[1].x + Uniform(rng, -3, 3), t[1].y + Uniform(rng, -3, 3)});
    return t;
}

// Random points over a small box: sides crossing one another everywhere,
// their crossings swapping places on every row. `points` and `side` bound
// how many there are and how large the box is.
inline Trace Scribble(Rng& rng, Range points = {12, 300}, Range side = {10, 160}) {
    const int n = Uniform(rng, points.lo, points.hi), size = Uniform(rng, side.lo, side.hi);
    Trace t;
    for (int i = 0; i < n; ++i) t.push_back(Point{Uniform(rng, 0, size), Uniform(rng, 0, size)});
    return t;
}

// Teeth a few pixels apart: many sides on every row, in order, their lines
// touching.
inline Trace Comb(Rng& rng) {
    const int teeth = Uniform(rng, 2, 40), h = Uniform(rng, 5, 120), pitch = Uniform(rng, 1, 6);
    const int lean = Uniform(rng, -20, 20);
    Trace t;
    for (int i = 0; i < teeth; ++i) {
        t.push_back(Point{i * pitch, 0});
        t.push_back(Point{i * pitch + lean + Uniform(rng, 0, 1), h + Uniform(rng, 0, 2)});
    }
    t.push_back(Point{teeth * pitch, -Uniform(rng, 0, 4)});
    return t;
}

// Spikes by the dozen around one centre, their inner ends at most
// `innerMax` from it.
inline Trace SpikyStar(Rng& rng, Range spikes = {12, 80}, Range radius = {20, 110}, int innerMax = 6) {
    const int n = Uniform(rng, spikes.lo, spikes.hi), r = Uniform(rng, radius.lo, radius.hi);
    Trace t;
    for (int i = 0; i < 2 * n; ++i) {
        const double a = M_PI * i / n;
        const double rr = i % 2 ? Uniform(rng, 0, innerMax) : r;
        t.push_back(Point{int(std::lround(rr * std::cos(a))), int(std::lround(rr * std::sin(a)))});
    }
    return t;
}

// Two long sides that pass each other (a tall bow-tie), or nearly do.
inline Trace CrossingSliver(Rng& rng) {
    const int h = Uniform(rng, 40, 700), w = Uniform(rng, 0, 30);
    const int a = Uniform(rng, -w, w), b = Uniform(rng, -w, w);
    return Trace{{0, 0}, {a, h}, {a + Uniform(rng, -3, 3), h}, {Uniform(rng, -3, 3), Uniform(rng, 0, 2)}, {b, 0}};
}

// A small detailed region with a thread out to a far point and back.
inline Trace DetailAndThread(Rng& rng) {
    Trace t = WobblyLoop(rng, 0, 0, Uniform(rng, 3, 25), Uniform(rng, 8, 40), 0.2);
    const Point far{Uniform(rng, -400, 400), Uniform(rng, -400, 400)};
    const size_t at = size_t(Uniform(rng, 0, int(t.size()) - 1));
    const Point from = t[at];
    t.insert(t.begin() + long(at) + 1, {far, Point{far.x + Uniform(rng, -1, 1), far.y + Uniform(rng, -1, 1)}, from});
    return t;
}

inline const char* const kTraceKinds[] = {"random polygon", "star",  "figure eight", "joined lobes",
                                         "single point",   "collinear run", "sliver", "hand trace",
                                         "scribble",       "comb",          "spiky star",
                                         "crossing sliver", "detail and thread"};

// Trace number `kind` (index into kTraceKinds), moved by a random offset,
// negative coordinates included.
inline Trace GenerateTrace(Rng& rng, int kind) {
    Trace t;
    switch (kind) {
        case 0: t = RandomPolygon(rng); break;
        case 1: t = Star(rng); break;
        case 2: t = FigureEight(rng); break;
        case 3: t = JoinedLobes(rng); break;
        case 4: t = SinglePoints(rng); break;
        case 5: t = CollinearRun(rng); break;
        case 6: t = Sliver(rng); break;
        case 7: t = HandTrace(rng); break;
        case 8: t = Scribble(rng); break;
        case 9: t = Comb(rng); break;
        case 10: t = SpikyStar(rng); break;
        case 11: t = CrossingSliver(rng); break;
        default: t = DetailAndThread(rng); break;
    }
    Translate(t, Uniform(rng, -1000, 1000), Uniform(rng, -1000, 1000));
    return t;
}

// `n` points thrown at random over a side x side box (the same for the same
// `n`): every side crosses many rows, and the sides cross one another
// everywhere.
inline Trace Scribble(int n, int side) {
    Rng rng{uint32_t(n)};
    Trace t;
    for (int i = 0; i < n; ++i) t.push_back({Uniform(rng, 0, side - 1), Uniform(rng, 0, side - 1)});
    return t;
}

// A regular comb of `teeth` teeth over a width x height box, joined along
// its top, and a regular star of `spikes` spikes filling a side x side box,
// its inner ends 1/`innerDivisor` of the way out: thousands of sides across
// every row.
inline Trace RegularComb(int teeth, int width, int height) {
    Trace t;
    const double pitch = double(width) / teeth;
    for (int i = 0; i < teeth; ++i) {
        t.push_back({int(i * pitch), 0});
        t.push_back({int(i * pitch + pitch / 2), height});
    }
    t.push_back({width, 0});
    return t;
}

inline Trace RegularStar(int spikes, int side, int innerDivisor = 50) {
    Trace t;
    const double r = side / 2.0;
    for (int i = 0; i < 2 * spikes; ++i) {
        const double a = M_PI * i / spikes, rr = i % 2 ? r / innerDivisor : r;
        t.push_back({int(std::lround(r + rr * std::cos(a))), int(std::lround(r + rr * std::sin(a)))});
    }
    return t;
}

// A grid of `rows` x `cols` specks of radius `radius`, `pitch` apart, on a
// serpentine spine walked out and back so that it has no width: one trace
// that a median cuts into rows * cols separate regions.
inline Trace SpeckGrid(int rows, int cols, int pitch, int radius) {
    Rng rng(7);
    Trace centers;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int col = r % 2 == 0 ? c : cols - 1 - c;
            centers.push_back(Point{pitch / 2 + col * pitch, pitch / 2 + r * pitch});
        }
    }
    Trace t;
    for (const Point& c : centers) {
        t.push_back(c);
        const Trace loop = WobblyLoop(rng, c.x, c.y, radius, 10, 0.2);
        t.insert(t.end(), loop.begin(), loop.end());
        t.push_back(loop.front());
        t.push_back(c);
    }
    for (size_t i = centers.size() - 1; i-- > 0;) t.push_back(centers[i]);
    return t;
}

}  // namespace falvoret_test
