// The batch subcommand: JSON Lines of jobs in, one answer a line out.
#include <unistd.h>

#include "batch.hpp"
#include "commands.hpp"

namespace falvoret_cli {

namespace {

// The raw literal is closed twice to splice in ModeNames() and the name of PointByPoint, so no
// mode name is spelled out here. The defaults, answer shapes and exit statuses are plain text and
// have to be changed by hand along with the code they describe.
std::string BatchHelp() {
    return R"(Input: JSON Lines, one job object a line (blank lines skipped):
  {"job": "rebuild", "points": [[x, y], ...], "mode": MODE}
  {"job": "area", "points": [...]}
  {"job": "rotate", "points": [...], "center": [x, y], "angle": 30}
  {"job": "transform", "points": [...], "matrix": [6 numbers]}
  {"job": "transform", "points": [...], "center": [x, y], "start": [x, y], "end": [x, y]}
  {"job": "matrix", "center": [x, y], "start": [x, y], "end": [x, y]}
  {"job": "angle", "vertex": [x, y], "end1": [x, y], "end2": [x, y]}
  {"job": "intersect", "points": [...], "start": [x, y], "end": [x, y],
   "tolerance": 3, "extend": false}
MODE is one of )" + ModeNames() + R"(.
"mode" (default )" + ModeName(RebuildMode::PointByPoint) + R"(), "tolerance" (default 3) and "extend"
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
on --threads. A rebuild whose outline may pass --max-points is refused
before it runs, as by the rebuild subcommand. A progress bar is shown while standard error is a terminal.
Exit status: 0 every line answered; 1 some line was malformed (or the input
unreadable); 3 no line malformed but the library refused some job; each
kind of failure is summed up on one line of standard error.)";
}

// Holds the parsed values from declaration until the action runs. The two numbers stay text,
// because ThreadCount() and MaxPoints() read an empty string as "left out" and word their own
// UsageError for a bad one.
struct BatchOptions {
    BatchSettings settings;
    std::string threads;
    std::string maxPoints;
    bool noProgress = false;
    // Owned by the CLI::App, which must therefore still exist when the action asks it for its
    // count.
    const CLI::Option* inputOption = nullptr;
};

// CLI11 writes into the fields of `o` while parsing, after this function has returned; the copy of
// the shared pointer in the returned action keeps them alive until then.
Action DeclareBatch(CLI::App& app) {
    auto o = std::make_shared<BatchOptions>();
    o->inputOption = app.add_option("input", o->settings.input, "JSON Lines file; - or nothing for standard input")
                         ->type_name("INPUT");
    app.add_option("-o,--output", o->settings.output, "write the answers to FILE instead of standard output")
        ->type_name("FILE");
    AddThreadsOption(app, o->threads);
    AddMaxPointsOption(app, o->maxPoints);
    app.add_flag("--no-progress", o->noProgress, "no progress bar, even on a terminal");
    app.add_flag("--fail-fast", o->settings.failFast, "stop at the first malformed line (exit 1, no answer after it)");
    return [o] {
        // A copy, so that the adjustments below leave the bound option values as they were parsed.
        BatchSettings settings = o->settings;
        settings.threads = ThreadCount(o->threads);
        settings.maxPoints = MaxPoints(o->maxPoints);
        RequireInput(o->inputOption, "a JSON Lines file");
        // With standard error redirected to a file there is no bar, even without --no-progress.
        settings.progress = !o->noProgress && isatty(STDERR_FILENO);
        // RunBatchCommand turns an empty path back into "-", so `-o -` and no -o at all end up the
        // same.
        if (settings.output == "-") settings.output.clear();
        return RunBatchCommand(settings);
    };
}

}  // namespace

Command BatchCommand() { return {"batch", "run JSON Lines of jobs on all cores", BatchHelp(), DeclareBatch}; }

}  // namespace falvoret_cli
