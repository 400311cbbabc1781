// A job is one call of the library as the tool offers it: the same record
// whether it comes from a subcommand's options or from a line of a batch.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "falvoret.hpp"
#include "json_fields.hpp"

namespace falvoret_cli {

enum class JobKind { Rebuild, Area, Rotate, Transform, Matrix, Angle, Intersect };
enum class RebuildMode { PointByPoint, LineAA, EliminateSelfCross };

// The most outline points a rebuild answers unless told otherwise
// (--max-points): 1 GiB as points, about 2 GB as text. A rebuild whose
// outline bound is larger is refused before it runs.
constexpr uint64_t kDefaultMaxPoints = uint64_t{1} << 27;

struct Job {
    JobKind kind = JobKind::Area;
    std::vector<Point> points;  // every kind except matrix and angle
    RebuildMode mode = RebuildMode::PointByPoint;
    Point center{0, 0};  // rotate, matrix; transform without a matrix
    Point start{0, 0};   // matrix, transform without a matrix; intersect: line start
    Point end{0, 0};     // matrix, transform without a matrix; intersect: line end
    Point vertex{0, 0};  // angle
    Point end1{0, 0};    // angle: the measured ray
    Point end2{0, 0};    // angle: the reference ray
    double angle = 0.0;  // rotate, degrees
    std::optional<std::array<double, 6>> matrix;  // transform
    int32_t tolerance = 3;                         // intersect, pixels
    bool extend = false;                           // intersect
    uint64_t maxPoints = kDefaultMaxPoints;        // rebuild: the longest outline to answer
    std::optional<Json> id;                        // batch: echoed back
};

// The pixels a rebuilt outline encloses, its border included, as
// ContourArea counts them, but counted on the outline in place with no
// memory of its own (ContourArea's row count needs some 76 bytes a point,
// 4.8 GB for a 63-million-point outline). By Pick's theorem a simple
// lattice polygon with area A and B lattice points on its border holds
// I = A - B/2 + 1 inside; every step of an outline joins 8-neighbours, so
// its n steps are its B border points and I + B = A + n/2 + 1. A part the
// tracer follows out and back (a one-pixel arm, a diagonal pinch) adds k
// pixels in 2k steps and no area, as the formula counts it. The tests hold
// it to ContourArea on rebuilt outlines of every mode.
int64_t OutlinePixels(const std::vector<Point>& outline);

// A rebuilt outline's pixel area as the tool reports it: the library's
// count, or none with the reason the library could not give one.
struct OutlineArea {
    std::optional<int64_t> pixels;
    std::string note;  // set exactly when `pixels` is empty
};

// The report for a rebuilt outline: its OutlinePixels, or none with the
// note that the area is above int32 (the one cause left, as the count needs
// no memory).
OutlineArea CountOutlineArea(const std::vector<Point>& outline);

// Why a job was refused, decided where the refusal is made, so that no
// caller has to read it back out of the text.
enum class RefusalKind {
    None,       // answered
    Input,      // the input itself, whatever memory there is: a box outside
                // int32, a start on the centre, an outline's area above int32
    Memory,     // the library refused or failed where memory may have been
                // short (or the answer found none): it may succeed alone
    MaxPoints,  // the outline's bound passes the job's maxPoints: refused
                // before any work
};

// What one job produced. `refused` is set when the library answered 0 for
// a reason other than a reported result, when memory for the answer failed
// or when --max-points turned the job down; `refusal` says why, in words.
struct JobResult {
    RefusalKind refused = RefusalKind::None;
    std::string refusal;  // set exactly when `refused` is not None
    bool found = false;                 // rebuild: an outline was found
    std::vector<Point> outline;         // rebuild
    OutlineArea outlineArea;            // rebuild: pixels the outline encloses, border included
    int32_t area = 0;                   // area
    std::vector<Point> moved;           // rotate, transform
    std::array<double, 6> matrix{};     // matrix; transform without a matrix
    double angle = 0.0;                 // angle
    falvoret::Crossings crossing;       // intersect
};

// The rebuild modes, each written once: the name the tool knows it by, what
// it is for, the export's margin (every outline point lies within the
// trace's bounding box widened by it) and the call that runs it.
struct ModeInfo {
    RebuildMode mode;
    const char* name;
    const char* purpose;
    int32_t margin;
    std::optional<std::vector<Point>> (*rebuild)(const std::vector<Point>& points);
};
const std::vector<ModeInfo>& Modes();
// The names in table order, comma-separated, for help and reports.
std::string ModeNames();

const char* JobName(JobKind kind);
const char* ModeName(RebuildMode mode);
std::optional<JobKind> JobKindNamed(const std::string& name);
std::optional<RebuildMode> ModeNamed(const std::string& name);
// The job of ModeNamed(name); FieldError-like text otherwise:
// 'unknown mode "fast" (one of: ...)'.
std::string UnknownModeText(const std::string& name);

// Runs the job through the library's exports. Never throws for a refusal:
// that is reported in the result.
JobResult RunJob(const Job& job);

// The refusal of a job whose answer found no memory.
inline constexpr char kNoMemoryForAnswer[] = "failed: out of memory for the job's answer";

}  // namespace falvoret_cli
