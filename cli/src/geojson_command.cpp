// The geojson subcommand: a job on every polygon of GeoJSON annotations.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "commands.hpp"
#include "geojson.hpp"
#include "messages.hpp"
#include "output_file.hpp"

namespace falvoret_cli {

namespace {

// The options as typed. The numbers stay text here, so that GeojsonJob parses just those that the
// chosen job uses and each parse can name its option in an error.
struct GeojsonOptions {
    std::string job;
    std::string input = "-";
    std::string output;
    std::string mode = ModeName(RebuildMode::PointByPoint);
    std::string center, angle, matrix, start, end;
    std::string threads;
    std::string maxPoints;
    bool strict = false;
    bool simplify = false;
    bool noProgress = false;
    std::string coordinates = "pixel";
    // Kept to ask how often an option was given. The fields alone can't tell: `mode` holds a
    // default, so a --mode naming that default would look the same as none.
    CLI::App* app = nullptr;
    const CLI::Option* inputOption = nullptr;
};

// The job the options describe, checked before any input is read.
Job GeojsonJob(const GeojsonOptions& o) {
    const std::string name = "geojson " + o.job;
    const auto given = [&](const char* option) { return o.app->get_option(option)->count() > 0; };
    std::vector<std::string> allowed;
    Job job;
    // Dereferenced without a test because the IsMember check on "job" lets only the four job names
    // through. The same holds for ModeNamed below, whose names come from Modes(). A name added to
    // either check must also be known to its lookup.
    job.kind = *JobKindNamed(o.job);
    switch (job.kind) {
        case JobKind::Rebuild:
            allowed = {"--mode", "--max-points"};
            job.mode = *ModeNamed(o.mode);
            job.maxPoints = MaxPoints(o.maxPoints);
            break;
        case JobKind::Rotate:
            allowed = {"--center", "--angle"};
            // Neither has a default, so leaving one out is an error and not a rotation by nothing.
            if (!given("--center") || !given("--angle")) throw UsageError(name + ": give --center and --angle");
            job.center = ParsePointText(o.center, "--center");
            job.angle = ParseFiniteText(o.angle, "--angle");
            break;
        case JobKind::Transform:
            allowed = {"--matrix", "--center", "--start", "--end"};
            // Exactly two forms are taken: the matrix alone, or all three points without it. A
            // mixture such as --matrix with --start matches neither branch and ends in the usage
            // error below.
            if (given("--matrix") && !given("--center") && !given("--start") && !given("--end")) {
                job.matrix = ParseMatrixText(o.matrix, "--matrix");
            } else if (!given("--matrix") && given("--center") && given("--start") && given("--end")) {
                job.center = ParsePointText(o.center, "--center");
                job.start = ParsePointText(o.start, "--start");
                job.end = ParsePointText(o.end, "--end");
                // One matrix for every ring, derived once.
                std::array<double, 6> matrix{};
                // A result other than 1 means no matrix was derived. The options are well formed
                // in that case, so the exit code is kExitRefused and no UsageError is thrown.
                if (GetRotationTransMat(job.center, job.start, job.end, matrix.data()) != 1) {
                    throw CliError(kExitRefused, name + ": refused: start equals center, so no rotation and "
                                                        "scale carries it to end");
                }
                // Both forms leave their matrix in the same field; this one also keeps the three
                // points it was derived from.
                job.matrix = matrix;
            } else {
                throw UsageError(name + ": give --matrix, or all of --center, --start and --end");
            }
            break;
        // Area takes none of the options listed below, so `allowed` stays empty and giving one of
        // them is refused.
        default: break;
    }
    // Runs after the switch, so a missing option is reported before a foreign one: rotate with
    // --matrix but no --angle is told to give --center and --angle. An option added for a single
    // job belongs both in this list and in that job's `allowed`. --simplify is absent because the
    // action checks it.
    for (const char* option : {"--mode", "--max-points", "--center", "--angle", "--matrix", "--start", "--end"}) {
        if (given(option) && std::find(allowed.begin(), allowed.end(), option) == allowed.end()) {
            throw UsageError(name + ": " + option + " does not apply to this job");
        }
    }
    return job;
}

// Binds the options to one shared GeojsonOptions and returns the action to run after parsing. The
// parser writes into its fields after this function has returned, so they must not be locals; the
// action's copy of the pointer keeps them alive.
Action DeclareGeojson(CLI::App& app) {
    auto o = std::make_shared<GeojsonOptions>();
    o->app = &app;
    std::vector<std::string> modes;
    for (const ModeInfo& mode : Modes()) modes.push_back(mode.name);
    app.add_option("job", o->job, "rebuild, area, rotate or transform")
        ->required()
        ->check(CLI::IsMember({JobName(JobKind::Rebuild), JobName(JobKind::Area), JobName(JobKind::Rotate),
                               JobName(JobKind::Transform)}));
    o->inputOption = app.add_option("input", o->input, "GeoJSON or JSON Lines file; - or nothing for standard input")
                         ->type_name("INPUT");
    app.add_option("--mode", o->mode, "rebuild: one of " + ModeNames())->check(CLI::IsMember(modes));
    app.add_option("--center", o->center, "rotate, transform: the fixed point")->type_name("X,Y");
    app.add_option("--angle", o->angle, "rotate: counter-clockwise on screen")->type_name("DEGREES");
    app.add_option("--matrix", o->matrix, "transform: the matrix, row by row")->type_name("m00,m01,m02,m10,m11,m12");
    app.add_option("--start", o->start, "transform: a point before")->type_name("X,Y");
    app.add_option("--end", o->end, "transform: where that point goes")->type_name("X,Y");
    app.add_option("-o,--output", o->output, "write the GeoJSON answer to FILE instead of standard output")
        ->type_name("FILE");
    app.add_flag("--simplify", o->simplify,
                 "rebuild: write each outline with its straight runs merged (losslessly, as CHAIN_APPROX_SIMPLE)");
    app.add_option("--coordinates", o->coordinates,
                   "rebuild, area: pixel (a coordinate names the pixel it lies in; the default) or corner "
                   "(vertices on pixel corners, as whole-slide viewers draw them)")
        ->check(CLI::IsMember({"pixel", "corner"}));
    AddMaxPointsOption(app, o->maxPoints);
    app.add_flag("--no-progress", o->noProgress, "no progress bar (there is none when standard error is no terminal)");
    app.add_flag("--strict", o->strict, "rebuild, area: a feature with no polygon is an error, not passed through");
    AddThreadsOption(app, o->threads);
    // Every setting is worked out and checked before a file is opened, so a usage error leaves
    // input and output untouched. Errors that concern the whole run leave as exceptions; those of
    // single features are counted in the totals and decide the exit code.
    return [o] {
        GeojsonSettings settings;
        settings.job = GeojsonJob(*o);
        settings.threads = ThreadCount(o->threads);
        settings.strict = o->strict;
        settings.simplify = o->simplify;
        settings.progress = !o->noProgress && isatty(STDERR_FILENO);
        settings.corner = o->coordinates == "corner";
        if (o->simplify && settings.job.kind != JobKind::Rebuild) {
            throw UsageError("geojson " + o->job + ": --simplify applies to rebuild only");
        }
        RequireInput(o->inputOption, "a GeoJSON file");
        // Both opened before the work, so that either failing is known at once.
        AnswerFile answers(o->output.empty() ? "-" : o->output);
        // Must come before StreamGeojson writes anything, or an output naming the input file could
        // destroy what is still to be read.
        RefuseInputAsOutput(o->input, {&answers.File()});
        ByteSource input(o->input);
        const GeojsonTotals totals = StreamGeojson(input, answers, settings);
        // Reached only when the stream ran to its end, since an exception skips it. Features that
        // failed one by one don't prevent it: the answer is committed first, and the exit code
        // tells of them afterwards.
        answers.Commit();
        // The test for zero also guards the division: without outlines there is no ratio to give.
        // With 25 positions written for 200 boundary pixels the line reports 12.5%.
        if (settings.simplify && totals.outlinePoints > 0) {
            std::fprintf(stderr, "falvoret: outlines written with %lld positions for %lld boundary pixels (%.1f%%)\n",
                         static_cast<long long>(totals.writtenPoints), static_cast<long long>(totals.outlinePoints),
                         100.0 * static_cast<double>(totals.writtenPoints) / static_cast<double>(totals.outlinePoints));
        }
        // The first fault may quote a long value: a short excerpt keeps the report one line.
        if (totals.passed > 0) {
            std::fprintf(stderr, "falvoret: %zu of %zu features hold no polygon and were passed through; first: %s\n",
                         totals.passed, totals.features, Excerpt(totals.firstPassed, 300).c_str());
        }
        // Features passed through were reported above but don't count as errors, so a run with
        // those alone still ends with kExitOk.
        if (totals.errors == 0) return static_cast<int>(kExitOk);
        std::fprintf(stderr, "falvoret: %zu of %zu features not processed; first: %s\n", totals.errors,
                     totals.features, Excerpt(totals.firstError, 300).c_str());
        return static_cast<int>(kExitRefused);
    };
}

}  // namespace

Command GeojsonCommand() {
    return {"geojson", "run a job on every polygon of GeoJSON annotations", kGeojsonHelp, DeclareGeojson};
}

}  // namespace falvoret_cli
