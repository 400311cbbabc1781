// The batch subcommand: JSON Lines of jobs in, one answer a line out.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "batch.hpp"
#include "commands.hpp"
#include "input.hpp"
#include "output_file.hpp"

namespace falvoret_cli {

namespace {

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
echoed first in its answer. Unknown fields are errors.
Output: one answer a line, in input order, shaped as the subcommand's; a job
the library refuses answers {"job": ..., "error": "..."} and the exit status
is then 3. The whole input is checked before any job runs. A progress bar is
shown while standard error is a terminal.)";
}

struct BatchOptions {
    std::string input = "-";
    std::string output;
    std::string threads;
    bool noProgress = false;
    const CLI::Option* inputOption = nullptr;
};

Action DeclareBatch(CLI::App& app) {
    auto o = std::make_shared<BatchOptions>();
    o->inputOption =
        app.add_option("input", o->input, "JSON Lines file; - or nothing for standard input")->type_name("INPUT");
    app.add_option("-o,--output", o->output, "write the answers to FILE instead of standard output")
        ->type_name("FILE");
    AddThreadsOption(app, o->threads);
    app.add_flag("--no-progress", o->noProgress, "no progress bar, even on a terminal");
    return [o] {
        const unsigned threads = ThreadCount(o->threads);
        RequireInput(o->inputOption, "a JSON Lines file");
        OutputFile answers(o->output.empty() ? "-" : o->output);
        const std::vector<BatchJob> jobs = ReadBatch(ReadInput(o->input));
        const bool progress = !o->noProgress && isatty(STDERR_FILENO);
        const BatchOutcome outcome = RunBatch(jobs, threads, progress);
        WriteAll({{&answers, outcome.text}});
        if (outcome.refusedLines.empty()) return static_cast<int>(kExitOk);
        std::string lines;
        for (std::size_t i = 0; i < outcome.refusedLines.size() && i < 10; ++i) {
            lines += (i ? ", " : "") + std::to_string(outcome.refusedLines[i]);
        }
        if (outcome.refusedLines.size() > 10) lines += ", ...";
        std::fprintf(stderr, "falvoret: %zu of %zu jobs refused by the library (lines %s)\n",
                     outcome.refusedLines.size(), jobs.size(), lines.c_str());
        return static_cast<int>(kExitRefused);
    };
}

}  // namespace

Command BatchCommand() { return {"batch", "run JSON Lines of jobs on all cores", BatchHelp(), DeclareBatch}; }

}  // namespace falvoret_cli
