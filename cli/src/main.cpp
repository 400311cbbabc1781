// falvoret: the library's jobs at a terminal. Points in from JSON or CSV
// (a file or standard input), JSON out on standard output, and a PNG of
// what happened on request.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "answer_text.hpp"
#include "batch.hpp"
#include "drawing.hpp"
#include "errors.hpp"
#include "input.hpp"
#include "jobs.hpp"
#include "output_file.hpp"

using namespace falvoret_cli;

namespace {

const char kOverview[] = R"(falvoret: edit the closed outline of an image region from the terminal.

Points are integer pixels, x the column and y the row (growing downward).
A trace comes from a file or, when INPUT is - or left out, from standard
input, as
  CSV   one "x,y" point a line; blank lines and lines starting with # skipped
  JSON  [[x, y], ...]  or  {"points": [[x, y], ...], ...}  (other fields are
        ignored, so one command's answer can be piped into the next)
CSV may also use ";", tabs or spaces between x and y, and start with a
header line such as "x,y". Coordinates are integers within int32; whole
numbers written as decimals (10.0, 1e3) count, fractions do not. Nesting
deeper than 128 levels, a NUL byte or anything but white space after the
JSON value is an error. The answer is one JSON object on standard output
(or in the file given with -o), always with "job" first; --png FILE also
draws the input in blue and the answer in orange-red or green, and the
answer then ends with "png": {"file", "width", "height", "scale"} (canvas
pixels per trace pixel). Negative coordinates in options: --center=-5,3.

Exit status: 0 done; 1 malformed or unreadable input (one line on standard
error names the file, line and field); 2 wrong command line; 3 the library
refused the job (its canvas does not fit, for instance); 4 an output file
could not be written. Output files are written whole or not at all.)";

const char kRebuildHelp[] = R"(Answer: {"job": "rebuild", "mode": MODE, "found": true|false,
         "count": N, "area": PIXELS, "points": [[x, y], ...]}
The outline has one point per boundary pixel, consecutive points (and last
with first) 8-neighbours, so it is usually much longer than the trace.
"area" is the pixel area the outline encloses, its border included.
"found" is false (and "points" empty, "area" 0) when no outline survives.
Modes: point-by-point (filled, smoothed; the largest region),
       line-aa (only the trace's thin outline; keeps thin parts),
       eliminate-self-cross (for traces that cross themselves; the last region).)";

const char kAreaHelp[] = R"(Answer: {"job": "area", "area": PIXELS}
The pixels of the filled polygon, border included: a 10x10 square is 100.)";

const char kRotateHelp[] = R"(Answer: {"job": "rotate", "points": [[x, y], ...]}
Positive angles turn counter-clockwise on screen; coordinates are truncated
toward zero, and one that does not fit in int32 becomes -2147483648.)";

const char kTransformHelp[] = R"(Answer: {"job": "transform", "matrix": [m00, m01, m02, m10, m11, m12],
         "points": [[x, y], ...]}
(x, y) goes to (m00*x + m01*y + m02, m10*x + m11*y + m12), truncated toward
zero. Give the matrix, or --center, --start and --end to use the turn and
scale about center that carries start onto end.)";

const char kMatrixHelp[] = R"(Answer: {"job": "matrix", "matrix": [m00, m01, m02, m10, m11, m12]}
The rotation-and-scale matrix about center that carries start onto end;
refused (exit 3) when start equals center.)";

const char kAngleHelp[] = R"(Answer: {"job": "angle", "angle": DEGREES}
The direction of end1 - vertex minus that of end2 - vertex, in [0, 360),
growing clockwise on screen.)";

const char kIntersectHelp[] = R"(Answer: {"job": "intersect", "crossings": 0|1|2,
         "start": {"index": I, "point": [x, y]} | null,
         "end":   {"index": J, "point": [x, y]} | null}
Where the segment start-end meets the closed contour within --tolerance
pixels: the contour point near the line's start and the one near its end,
as indices into the input points.)";

const char kBatchHelp[] = R"(Input: JSON Lines, one job object a line (blank lines skipped):
  {"job": "rebuild", "points": [[x, y], ...], "mode": "line-aa"}
  {"job": "area", "points": [...]}
  {"job": "rotate", "points": [...], "center": [x, y], "angle": 30}
  {"job": "transform", "points": [...], "matrix": [6 numbers]}
  {"job": "transform", "points": [...], "center": [x, y], "start": [x, y], "end": [x, y]}
  {"job": "matrix", "center": [x, y], "start": [x, y], "end": [x, y]}
  {"job": "angle", "vertex": [x, y], "end1": [x, y], "end2": [x, y]}
  {"job": "intersect", "points": [...], "start": [x, y], "end": [x, y],
   "tolerance": 3, "extend": false}
"mode" (default point-by-point), "tolerance" (default 3) and "extend"
(default false) may be left out; any job may carry an "id" (any JSON value),
echoed first in its answer as written (without blanks). Unknown fields are
errors.
Output: one answer a line, in input order, shaped as the subcommand's, each
written as soon as it and every one before it are done (a few lines per
thread are in flight, so memory does not grow with the input). A job the
library refuses answers {"job": ..., "error": "..."}; a malformed line
answers {"line": N, "field": "points[0][0]" or null, "error": "..."} in its
place, and the run goes on (--fail-fast: it ends the run instead, exit 1).
A job refused while others ran is run again alone, so answers do not depend
on --threads. A progress bar is shown while standard error is a terminal.
Exit status: 0 every line answered; 1 some line was malformed (or the input
unreadable); 3 no line malformed but the library refused some job; each
kind of failure is summed up on one line of standard error.)";

struct CommonOptions {
    std::string input = "-";
    std::string format = "auto";
    std::string output;
    std::string png;
};

void AddInput(CLI::App* command, CommonOptions& options) {
    command->add_option("input", options.input, "trace file (CSV or JSON); - or nothing for standard input")
        ->type_name("INPUT");
    command->add_option("--format", options.format, "how to read the trace: auto (default), json or csv")
        ->check(CLI::IsMember({"auto", "json", "csv"}));
}

void AddOutputs(CLI::App* command, CommonOptions& options, bool picture = true) {
    command->add_option("-o,--output", options.output, "write the JSON answer to FILE instead of standard output")
        ->type_name("FILE");
    if (picture) command->add_option("--png", options.png, "also draw the input and the answer into FILE")->type_name("FILE");
}

std::vector<Point> ReadTrace(const CommonOptions& options, bool inputGiven) {
    if (!inputGiven && isatty(STDIN_FILENO)) {
        throw UsageError("no input: give a trace file (CSV or JSON) or pipe one on standard input");
    }
    const PointFormat format = options.format == "json"  ? PointFormat::Json
                               : options.format == "csv" ? PointFormat::Csv
                                                         : PointFormat::Auto;
    return ReadTracePoints(options.input, format);
}

void WriteAnswer(const std::string& text, const std::string& output) {
    if (!output.empty()) {
        WriteFileWhole(output, text.data(), text.size());
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        throw CliError(kExitOutputFailed, "<stdout>: cannot write the answer");
    }
}

int RunOne(const Job& job, const CommonOptions& options) {
    const JobResult result = RunJob(job);
    if (!result.refusal.empty()) throw CliError(kExitRefused, std::string(JobName(job.kind)) + ": " + result.refusal);
    std::string png;
    if (!options.png.empty()) {
        const Picture picture = DrawJob(job, result);
        WriteFileWhole(options.png, picture.png.data(), picture.png.size());
        png = OrderedJson{{"file", options.png},
                          {"width", picture.width},
                          {"height", picture.height},
                          {"scale", picture.scale}}
                  .dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    }
    // Written without building the document, whose release could itself
    // need memory when memory has run out.
    WriteAnswer(ReadableAnswerText(job, result, png), options.output);
    return kExitOk;
}

// Reports quote pieces of the input; control characters in them are shown
// as \xNN so that a hostile file cannot break the line or drive the terminal.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(kOverview, "falvoret");
    app.set_version_flag("--version", std::string("falvoret ") + FALVORET_VERSION_STRING);
    app.require_subcommand(1);
    app.fallthrough(false);

    CommonOptions options;
    std::string mode = "point-by-point";
    std::string center, start, end, vertex, end1, end2, angle, matrix;
    int32_t tolerance = 3;
    bool extend = false;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    bool noProgress = false;
    bool failFast = false;

    CLI::App* rebuild = app.add_subcommand("rebuild", "rebuild a clean outline from a hand trace");
    AddInput(rebuild, options);
    rebuild->add_option("--mode", mode, "point-by-point (default), line-aa or eliminate-self-cross")
        ->check(CLI::IsMember({"point-by-point", "line-aa", "eliminate-self-cross"}));
    AddOutputs(rebuild, options);
    rebuild->footer(kRebuildHelp);

    CLI::App* area = app.add_subcommand("area", "count the pixels of the filled trace");
    AddInput(area, options);
    AddOutputs(area, options);
    area->footer(kAreaHelp);

    CLI::App* rotate = app.add_subcommand("rotate", "turn the points about a centre by an angle");
    AddInput(rotate, options);
    rotate->add_option("--center", center, "the fixed point")->type_name("X,Y")->required();
    rotate->add_option("--angle", angle, "counter-clockwise on screen")->type_name("DEGREES")->required();
    AddOutputs(rotate, options);
    rotate->footer(kRotateHelp);

    CLI::App* transform = app.add_subcommand("transform", "map the points through a 2x3 affine matrix");
    AddInput(transform, options);
    CLI::Option* matrixOption =
        transform->add_option("--matrix", matrix, "the matrix, row by row")->type_name("m00,m01,m02,m10,m11,m12");
    CLI::Option* tCenter = transform->add_option("--center", center, "centre of the turn and scale")->type_name("X,Y");
    CLI::Option* tStart = transform->add_option("--start", start, "a point before")->type_name("X,Y");
    CLI::Option* tEnd = transform->add_option("--end", end, "where that point goes")->type_name("X,Y");
    for (CLI::Option* option : {tCenter, tStart, tEnd}) option->excludes(matrixOption);
    AddOutputs(transform, options);
    transform->footer(kTransformHelp);

    CLI::App* matrixCommand = app.add_subcommand("matrix", "the turn-and-scale matrix carrying start onto end");
    matrixCommand->add_option("--center", center, "centre of the turn and scale")->type_name("X,Y")->required();
    matrixCommand->add_option("--start", start, "a point before")->type_name("X,Y")->required();
    matrixCommand->add_option("--end", end, "where that point goes")->type_name("X,Y")->required();
    AddOutputs(matrixCommand, options);
    matrixCommand->footer(kMatrixHelp);

    CLI::App* angleCommand = app.add_subcommand("angle", "the angle between two rays from a vertex");
    angleCommand->add_option("--vertex", vertex, "the common vertex")->type_name("X,Y")->required();
    angleCommand->add_option("--end1", end1, "a point on the measured ray")->type_name("X,Y")->required();
    angleCommand->add_option("--end2", end2, "a point on the reference ray")->type_name("X,Y")->required();
    AddOutputs(angleCommand, options);
    angleCommand->footer(kAngleHelp);

    CLI::App* intersect = app.add_subcommand("intersect", "where a drawn line meets the contour");
    AddInput(intersect, options);
    intersect->add_option("--start", start, "start of the line")->type_name("X,Y")->required();
    intersect->add_option("--end", end, "end of the line")->type_name("X,Y")->required();
    intersect->add_option("--tolerance", tolerance, "how near counts as meeting (default 3)")->type_name("PIXELS");
    intersect->add_flag("--extend", extend, "take the whole straight line, not only the segment");
    AddOutputs(intersect, options);
    intersect->footer(kIntersectHelp);

    CLI::App* batch = app.add_subcommand("batch", "run JSON Lines of jobs on all cores");
    batch->add_option("input", options.input, "JSON Lines file; - or nothing for standard input")->type_name("INPUT");
    batch->add_option("-o,--output", options.output, "write the answers to FILE instead of standard output")
        ->type_name("FILE");
    batch->add_option("-j,--threads", threads, "worker threads (default: all cores)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
    batch->add_flag("--no-progress", noProgress, "no progress bar, even on a terminal");
    batch->add_flag("--fail-fast", failFast, "stop at the first malformed line (exit 1, no answer after it)");
    batch->footer(kBatchHelp);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "falvoret: %s (see falvoret --help)\n", OneLine(e.what()).c_str());
        return kExitBadUsage;
    }

    try {
        CLI::App* chosen = app.get_subcommands().front();
        const CLI::Option* inputOption = chosen->get_option_no_throw("input");
        const bool inputGiven = inputOption != nullptr && inputOption->count() > 0;
        if (chosen == batch) {
            if (!inputGiven && isatty(STDIN_FILENO)) {
                throw UsageError("no input: give a JSON Lines file or pipe one on standard input");
            }
            BatchSettings settings;
            settings.input = options.input;
            settings.output = options.output;
            settings.threads = threads;
            settings.progress = !noProgress && isatty(STDERR_FILENO);
            settings.failFast = failFast;
            return RunBatchCommand(settings);
        }

        Job job;
        if (chosen == rebuild) {
            job.kind = JobKind::Rebuild;
            job.mode = *ModeNamed(mode);
        } else if (chosen == area) {
            job.kind = JobKind::Area;
        } else if (chosen == rotate) {
            job.kind = JobKind::Rotate;
            job.center = ParsePointText(center, "--center");
            job.angle = ParseFiniteText(angle, "--angle");
        } else if (chosen == transform) {
            job.kind = JobKind::Transform;
            if (!matrix.empty()) {
                job.matrix = ParseMatrixText(matrix, "--matrix");
            } else if (!center.empty() && !start.empty() && !end.empty()) {
                job.center = ParsePointText(center, "--center");
                job.start = ParsePointText(start, "--start");
                job.end = ParsePointText(end, "--end");
            } else {
                throw UsageError("transform: give --matrix, or all of --center, --start and --end");
            }
        } else if (chosen == matrixCommand) {
            job.kind = JobKind::Matrix;
            job.center = ParsePointText(center, "--center");
            job.start = ParsePointText(start, "--start");
            job.end = ParsePointText(end, "--end");
        } else if (chosen == angleCommand) {
            job.kind = JobKind::Angle;
            job.vertex = ParsePointText(vertex, "--vertex");
            job.end1 = ParsePointText(end1, "--end1");
            job.end2 = ParsePointText(end2, "--end2");
        } else if (chosen == intersect) {
            job.kind = JobKind::Intersect;
            job.start = ParsePointText(start, "--start");
            job.end = ParsePointText(end, "--end");
            job.tolerance = tolerance;
            job.extend = extend;
        }
        if (job.kind != JobKind::Matrix && job.kind != JobKind::Angle) {
            job.points = ReadTrace(options, inputGiven);
        }
        KeepOpenCvSerial(false);
        return RunOne(job, options);
    } catch (const CliError& error) {
        std::fprintf(stderr, "falvoret: %s\n", OneLine(error.what()).c_str());
        return error.status;
    } catch (const std::bad_alloc&) {
        std::fputs("falvoret: out of memory\n", stderr);
        return kExitBadInput;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "falvoret: %s\n", OneLine(error.what()).c_str());
        return kExitBadInput;
    }
}
