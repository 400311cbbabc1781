#include "jobs.hpp"

#include <algorithm>
#include <new>

#include "falvoret.hpp"

namespace falvoret_cli {

namespace {

struct KindName {
    JobKind kind;
    const char* name;
};
constexpr KindName kKinds[] = {
    {JobKind::Rebuild, "rebuild"}, {JobKind::Area, "area"},     {JobKind::Rotate, "rotate"},
    {JobKind::Transform, "transform"}, {JobKind::Matrix, "matrix"}, {JobKind::Angle, "angle"},
    {JobKind::Intersect, "intersect"},
};

constexpr char kStartOnCenter[] = "refused: start equals center, so no rotation and scale carries it to end";

const ModeInfo& EntryFor(RebuildMode mode) {
    for (const ModeInfo& entry : Modes()) {
        if (entry.mode == mode) return entry;
    }
    return Modes().front();
}

struct Box {
    int64_t minX, maxX, minY, maxY;
};

Box BoxOf(const std::vector<Point>& points) {
    Box box{points[0].x, points[0].x, points[0].y, points[0].y};
    for (const Point& p : points) {
        box.minX = std::min<int64_t>(box.minX, p.x);
        box.maxX = std::max<int64_t>(box.maxX, p.x);
        box.minY = std::min<int64_t>(box.minY, p.y);
        box.maxY = std::max<int64_t>(box.maxY, p.y);
    }
    return box;
}

// Twice the polygon's area (shoelace), for a polygon whose box is narrower
// and lower than 2^31: taken from the box's corner every term is below 2^62
// and the total below 2^63, so summing modulo 2^64 gives it exactly.
int64_t TwiceArea(const std::vector<Point>& points, const Box& box) {
    uint64_t sum = 0;
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const int64_t xj = points[j].x - box.minX, yj = points[j].y - box.minY;
        const int64_t xi = points[i].x - box.minX, yi = points[i].y - box.minY;
        sum += static_cast<uint64_t>(xj * yi - xi * yj);
    }
    const auto twice = static_cast<int64_t>(sum);
    return twice < 0 ? -twice : twice;
}

// Whether the library refuses these points for their box alone, before it
// asks for any memory: no points, or a box wider or taller than int32.
bool RefusedForTheBox(const std::vector<Point>& points) {
    if (points.empty()) return true;
    const Box box = BoxOf(points);
    return box.maxX - box.minX + 1 > INT32_MAX || box.maxY - box.minY + 1 > INT32_MAX;
}

// Records the refusal. A cause that found no memory for its own text is
// memory's: the words that need none stand for it (RunJob has reserved
// their room).
void Refuse(JobResult* result, RefusalKind kind, std::string text) {
    if (text.empty()) {
        result->refused = RefusalKind::Memory;
        result->refusal.assign(kNoMemoryForAnswer);
        return;
    }
    result->refused = kind;
    result->refusal = std::move(text);
}

// The C++ header sizes the output from its proven bound on the outline's
// length and reserves it untouched, so only the written points cost memory.
// An outline whose bound passes the job's most points is refused before
// any work: its answer could not be held or written.
void Rebuild(const Job& job, JobResult* result) {
    const ModeInfo& mode = EntryFor(job.mode);
    const std::optional<uint64_t> bound = falvoret::RebuildBound(job.points, mode.margin);
    // No export answers more than int32 points, whatever the bound says.
    if (bound && std::min<uint64_t>(*bound, INT32_MAX) > job.maxPoints) {
        Refuse(result, RefusalKind::MaxPoints,
               "refused: the outline may have up to " + std::to_string(*bound) + " points, more than the " +
                   std::to_string(job.maxPoints) + " that --max-points allows");
        return;
    }
    std::optional<std::vector<Point>> outline = mode.rebuild(job.points);
    if (!outline) {
        // No bound: the box is refused for its size, whatever the memory.
        Refuse(result, bound ? RefusalKind::Memory : RefusalKind::Input,
               falvoret::RefusalCause(job.points, mode.margin, falvoret::RefusedCall::Rebuild));
        return;
    }
    result->found = !outline->empty();  // empty: the call completed, no region survived
    result->outlineArea.pixels = 0;
    if (result->found) result->outlineArea = CountOutlineArea(*outline);
    result->outline = std::move(*outline);
}

void Intersect(const Job& job, JobResult* result) {
    // Empty only when the call failed: one crossing is an answer.
    const std::optional<falvoret::Crossings> crossings = falvoret::LineContourIntersection(
        job.points, job.start, job.end, job.tolerance, job.extend);
    if (!crossings) {
        Refuse(result, RefusalKind::Memory, "failed: the library could not complete the intersection");
        return;
    }
    result->crossing = *crossings;
}

}  // namespace

int64_t OutlinePixels(const std::vector<Point>& outline) {
    if (outline.empty()) return 0;
    const int64_t twice = TwiceArea(outline, BoxOf(outline));
    return (twice + static_cast<int64_t>(outline.size())) / 2 + 1;
}

OutlineArea CountOutlineArea(const std::vector<Point>& outline) {
    const int64_t pixels = OutlinePixels(outline);
    if (pixels <= INT32_MAX) return {pixels, {}};
    return {std::nullopt, "not counted: the area is above 2147483647 pixels, more than ContourArea counts"};
}

const std::vector<ModeInfo>& Modes() {
    static const std::vector<ModeInfo> modes{
        {RebuildMode::PointByPoint, "point-by-point", "filled, smoothed; the largest region",
         falvoret::kPointByPointMargin, [](const std::vector<Point>& points) {
             return falvoret::GetContourPointByPoint(points);
         }},
        {RebuildMode::LineAA, "line-aa", "only the trace's thin outline; keeps thin parts", falvoret::kLineAAMargin,
         [](const std::vector<Point>& points) { return falvoret::GetContourWithLineAA(points); }},
        {RebuildMode::EliminateSelfCross, "eliminate-self-cross", "for traces that cross themselves; the last region",
         falvoret::kEliminateSelfCrossMargin, [](const std::vector<Point>& points) {
             return falvoret::GetContourPointByPointEliminateSelfCross(points);
         }},
    };
    return modes;
}

std::string ModeNames() {
    std::string names;
    for (const ModeInfo& entry : Modes()) names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

std::string UnknownModeText(const std::string& name) {
    return "unknown mode \"" + name + "\" (one of: " + ModeNames() + ")";
}

const char* JobName(JobKind kind) {
    for (const KindName& entry : kKinds) {
        if (entry.kind == kind) return entry.name;
    }
    return "?";
}

const char* ModeName(RebuildMode mode) { return EntryFor(mode).name; }

std::optional<JobKind> JobKindNamed(const std::string& name) {
    for (const KindName& entry : kKinds) {
        if (name == entry.name) return entry.kind;
    }
    return std::nullopt;
}

std::optional<RebuildMode> ModeNamed(const std::string& name) {
    for (const ModeInfo& entry : Modes()) {
        if (name == entry.name) return entry.mode;
    }
    return std::nullopt;
}

JobResult RunJob(const Job& job) {
    JobResult result;
    // Room for the refusal below, taken now: once memory has run out, the
    // refusal must not need any.
    result.refusal.reserve(sizeof kNoMemoryForAnswer);
    const auto count = static_cast<int32_t>(job.points.size());
    try {
        switch (job.kind) {
            case JobKind::Rebuild: Rebuild(job, &result); break;
            case JobKind::Area:
                if (ContourArea(job.points.data(), count, &result.area) != 1) {
                    // An area above int32 cannot be told from memory without
                    // the count the library could not finish.
                    Refuse(&result, RefusedForTheBox(job.points) ? RefusalKind::Input : RefusalKind::Memory,
                           falvoret::RefusalCause(job.points, 0, falvoret::RefusedCall::ContourArea));
                }
                break;
            case JobKind::Rotate:
                result.moved.resize(job.points.size());
                if (RotatePoints(job.center, job.angle, count, job.points.data(), result.moved.data()) != 1) {
                    Refuse(&result, RefusalKind::Memory, "failed: the library could not rotate the points");
                }
                break;
            case JobKind::Transform:
                if (job.matrix) {
                    result.matrix = *job.matrix;
                } else if (GetRotationTransMat(job.center, job.start, job.end, result.matrix.data()) != 1) {
                    Refuse(&result, RefusalKind::Input, kStartOnCenter);
                    break;
                }
                result.moved.resize(job.points.size());
                if (RotateAndScalePoints(result.matrix.data(), count, job.points.data(), result.moved.data()) !=
                    1) {
                    Refuse(&result, RefusalKind::Memory, "failed: the library could not transform the points");
                }
                break;
            case JobKind::Matrix:
                if (GetRotationTransMat(job.center, job.start, job.end, result.matrix.data()) != 1) {
                    Refuse(&result, RefusalKind::Input, kStartOnCenter);
                }
                break;
            case JobKind::Angle:
                if (AngleBetweenTwoLine(job.vertex, job.end1, job.end2, &result.angle) != 1) {
                    Refuse(&result, RefusalKind::Memory, "failed: the library could not measure the angle");
                }
                break;
            case JobKind::Intersect: Intersect(job, &result); break;
        }
    } catch (const std::bad_alloc&) {
        result.refused = RefusalKind::Memory;
        result.refusal = kNoMemoryForAnswer;
    }
    return result;
}

}  // namespace falvoret_cli
