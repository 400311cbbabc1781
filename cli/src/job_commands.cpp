// The subcommands that run one job of the library on a trace or on points
// given as options.
#include "commands.hpp"

namespace falvoret_cli {

namespace {

const char kPointForm[] = "X,Y";

// CLI11 keeps a reference to `value` and writes to it when the command line is parsed, after this
// call has returned. The caller must keep the string alive until then. The option is returned so
// that callers can chain required().
CLI::Option* AddPoint(CLI::App& app, const char* name, std::string& value, const char* what) {
    return app.add_option(name, value, what)->type_name(kPointForm);
}

// Options are held as text and converted here, so that a bad number is reported as a UsageError
// naming its option.
int32_t ParseInt32Option(const std::string& text, const std::string& option) {
    int32_t value = 0;
    const std::string reason = ParseInt32Text(text, &value);
    if (!reason.empty()) throw UsageError(option + ": " + reason);
    return value;
}

// The default limit is spliced in from kDefaultMaxPoints, but "1 GiB of points" is fixed text. At
// 8 bytes a point that is 134217728 points, so whoever changes the constant must change the words
// too.
std::string RebuildHelp() {
    std::string help = R"(Answer: {"job": "rebuild", "mode": MODE, "found": true|false,
         "count": N, "area": PIXELS, "points": [[x, y], ...]}
The outline has one point per boundary pixel, consecutive points (and last
with first) 8-neighbours, so it is usually much longer than the trace.
"area" is the pixel area the outline encloses, its border included, as
ContourArea counts it but counted on the outline itself, with no memory of
its own; above 2147483647 pixels (more than ContourArea counts) it is null
and "area_note" says why. The outline is answered either way.
"found" is false (and "points" empty, "area" 0) when no outline survives.
The answer is written as it is formatted: memory holds the outline's points
once (8 bytes each), never its text. --max-points N refuses (exit 3) before
any work a rebuild whose outline may have more than N points by the
library's bound on its length (default )" + std::to_string(kDefaultMaxPoints) + R"(, 1 GiB of points).
Modes:)";
    for (const ModeInfo& mode : Modes()) {
        // The "(default)" mark is tied to PointByPoint here and has to agree with the initial
        // value of --mode in DeclareRebuild.
        help += std::string("\n  ") + mode.name + (mode.mode == RebuildMode::PointByPoint ? " (default)" : "") +
                ": " + mode.purpose;
    }
    return help;
}

Action DeclareRebuild(CLI::App& app) {
    auto io = AddJobIo(app, true);
    // The strings live in shared_ptrs because two parties use them after this function returns:
    // the parser fills them, and the action below, holding its own copies of the pointers, reads
    // them.
    auto mode = std::make_shared<std::string>(ModeName(RebuildMode::PointByPoint));
    auto maxPoints = std::make_shared<std::string>();
    app.add_option("--mode", *mode, "one of: " + ModeNames())->type_name("MODE");
    AddMaxPointsOption(app, *maxPoints);
    return JobAction(io, [mode, maxPoints] {
        Job job;
        job.kind = JobKind::Rebuild;
        // Mode and limit are checked only when the action builds the job; declaring the options
        // checks neither.
        const auto parsed = ModeNamed(*mode);
        if (!parsed) throw UsageError("--mode: " + UnknownModeText(*mode));
        job.mode = *parsed;
        job.maxPoints = MaxPoints(*maxPoints);
        return job;
    });
}

Action DeclareArea(CLI::App& app) {
    // Nothing to read from options here: the trace is all this job needs.
    return JobAction(AddJobIo(app, true), [] {
        Job job;
        job.kind = JobKind::Area;
        return job;
    });
}

Action DeclareRotate(CLI::App& app) {
    auto io = AddJobIo(app, true);
    struct Values {
        std::string center, angle;
    };
    auto v = std::make_shared<Values>();
    // Since both options are required, the action parses them without first asking whether they
    // were given.
    AddPoint(app, "--center", v->center, "the fixed point")->required();
    app.add_option("--angle", v->angle, "counter-clockwise on screen")->type_name("DEGREES")->required();
    return JobAction(io, [v] {
        Job job;
        job.kind = JobKind::Rotate;
        job.center = ParsePointText(v->center, "--center");
        job.angle = ParseFiniteText(v->angle, "--angle");
        return job;
    });
}

Action DeclareTransform(CLI::App& app) {
    auto io = AddJobIo(app, true);
    struct Values {
        std::string matrix, center, start, end;
    };
    // None of the four options is marked required, because either --matrix or the three points
    // will do; the action sorts out which set was given.
    auto v = std::make_shared<Values>();
    app.add_option("--matrix", v->matrix, "the matrix, row by row")->type_name("m00,m01,m02,m10,m11,m12");
    AddPoint(app, "--center", v->center, "centre of the turn and scale");
    AddPoint(app, "--start", v->start, "a point before");
    AddPoint(app, "--end", v->end, "where that point goes");
    return JobAction(io, [v] {
        Job job;
        job.kind = JobKind::Transform;
        // One of the three points is enough to set `turn`, so --matrix with only --start is
        // refused as "not both", while --start alone falls through to the last branch. An option
        // given as an empty string counts as absent.
        const bool turn = !v->center.empty() || !v->start.empty() || !v->end.empty();
        if (!v->matrix.empty() && turn) {
            throw UsageError("transform: give either --matrix or --center, --start and --end, not both");
        }
        if (!v->matrix.empty()) {
            job.matrix = ParseMatrixText(v->matrix, "--matrix");
        } else if (!v->center.empty() && !v->start.empty() && !v->end.empty()) {
            job.center = ParsePointText(v->center, "--center");
            job.start = ParsePointText(v->start, "--start");
            job.end = ParsePointText(v->end, "--end");
        } else {
            throw UsageError("transform: give --matrix, or all of --center, --start and --end");
        }
        return job;
    });
}

// A job on points given as options only, each required.
struct PointOption {
    const char* name;
    const char* what;
    // Says which member of Job receives the parsed point, so that one function can serve jobs that
    // differ only in their option names.
    Point Job::*field;
};

Action DeclarePointsJob(CLI::App& app, JobKind kind, const std::vector<PointOption>& options) {
    auto io = AddJobIo(app, false);
    // Given its full size at once and never grown: each option is bound to an element, and a
    // reallocation would leave those references dangling.
    auto texts = std::make_shared<std::vector<std::string>>(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        AddPoint(app, options[i].name, (*texts)[i], options[i].what)->required();
    }
    // `options` is captured by copy because the callers pass a temporary list. The names inside it
    // are string literals and stay valid.
    return JobAction(io, [kind, options, texts] {
        Job job;
        job.kind = kind;
        for (std::size_t i = 0; i < options.size(); ++i) {
            // For the matrix job, i = 1 parses the text of --start into job.start; an error names
            // the same option.
            job.*options[i].field = ParsePointText((*texts)[i], options[i].name);
        }
        return job;
    });
}

Action DeclareMatrix(CLI::App& app) {
    return DeclarePointsJob(app, JobKind::Matrix,
                            {{"--center", "centre of the turn and scale", &Job::center},
                             {"--start", "a point before", &Job::start},
                             {"--end", "where that point goes", &Job::end}});
}

Action DeclareAngle(CLI::App& app) {
    return DeclarePointsJob(app, JobKind::Angle,
                            {{"--vertex", "the common vertex", &Job::vertex},
                             {"--end1", "a point on the measured ray", &Job::end1},
                             {"--end2", "a point on the reference ray", &Job::end2}});
}

Action DeclareIntersect(CLI::App& app) {
    auto io = AddJobIo(app, true);
    struct Values {
        // The default is text, so it passes through the same conversion as a value from the user.
        // It must agree with the "default 3" in the option's help.
        std::string start, end, tolerance = "3";
        bool extend = false;
    };
    auto v = std::make_shared<Values>();
    AddPoint(app, "--start", v->start, "start of the line")->required();
    AddPoint(app, "--end", v->end, "end of the line")->required();
    app.add_option("--tolerance", v->tolerance, "how near counts as meeting (default 3)")->type_name("PIXELS");
    app.add_flag("--extend", v->extend, "take the whole straight line, not only the segment");
    return JobAction(io, [v] {
        Job job;
        job.kind = JobKind::Intersect;
        job.start = ParsePointText(v->start, "--start");
        job.end = ParsePointText(v->end, "--end");
        job.tolerance = ParseInt32Option(v->tolerance, "--tolerance");
        job.extend = v->extend;
        return job;
    });
}

}  // namespace

Command RebuildCommand() {
    // JobName gives the subcommand the same name that the "job" field of a job line takes. The
    // declaring function is passed on uncalled.
    return {JobName(JobKind::Rebuild), "rebuild a clean outline from a hand trace", RebuildHelp(), DeclareRebuild};
}

Command AreaCommand() {
    // Counting pixels differs from the geometric area: corners at 0 and 9 span 10 pixels a side,
    // hence 100 and not 81.
    return {JobName(JobKind::Area), "count the pixels of the filled trace",
            R"(Answer: {"job": "area", "area": PIXELS}
The pixels of the filled polygon, border included: a 10x10 square is 100.)",
            DeclareArea};
}

Command RotateCommand() {
    // Truncation toward zero makes 2.9 into 2 and -2.9 into -2, so it is neither rounding nor
    // flooring.
    return {JobName(JobKind::Rotate), "turn the points about a centre by an angle",
            R"(Answer: {"job": "rotate", "points": [[x, y], ...]}
Positive angles turn counter-clockwise on screen; coordinates are truncated
toward zero, and one that does not fit in int32 becomes -2147483648.)",
            DeclareRotate};
}

Command TransformCommand() {
    // For example, 2,0,5,0,2,1 takes (3, 4) to (2*3 + 5, 2*4 + 1) = (11, 9).
    return {JobName(JobKind::Transform), "map the points through a 2x3 affine matrix",
            R"(Answer: {"job": "transform", "matrix": [m00, m01, m02, m10, m11, m12],
         "points": [[x, y], ...]}
(x, y) goes to (m00*x + m01*y + m02, m10*x + m11*y + m12), truncated toward
zero. Give the matrix, or --center, --start and --end to use the turn and
scale about center that carries start onto end.)",
            DeclareTransform};
}

Command MatrixCommand() {
    // With center (0, 0), start (1, 0) and end (0, 2) the matrix is [0, -2, 0, 2, 0, 0], a quarter
    // turn with scale 2. When start equals center there is no length to scale from and no
    // direction to turn.
    return {JobName(JobKind::Matrix), "the turn-and-scale matrix carrying start onto end",
            R"(Answer: {"job": "matrix", "matrix": [m00, m01, m02, m10, m11, m12]}
The rotation-and-scale matrix about center that carries start onto end;
refused (exit 3) when start equals center.)",
            DeclareMatrix};
}

Command AngleCommand() {
    // The order of the ends matters. With y growing downwards, vertex (0, 0), end1 (0, 5) and end2
    // (5, 0) give 90; swapping the ends gives 270.
    return {JobName(JobKind::Angle), "the angle between two rays from a vertex",
            R"(Answer: {"job": "angle", "angle": DEGREES}
The direction of end1 - vertex minus that of end2 - vertex, in [0, 360),
growing clockwise on screen.)",
            DeclareAngle};
}

Command IntersectCommand() {
    return {JobName(JobKind::Intersect), "where a drawn line meets the contour",
            R"(Answer: {"job": "intersect", "crossings": 0|1|2,
         "start": {"index": I, "point": [x, y]} | null,
         "end":   {"index": J, "point": [x, y]} | null}
Where the segment start-end meets the closed contour within --tolerance
pixels: the contour point near the line's start and the one near its end,
as indices into the input points.)",
            DeclareIntersect};
}

}  // namespace falvoret_cli
