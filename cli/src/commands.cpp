/*
 * Holds the table of subcommands and the steps they share: turning option text into checked
 * numbers, and running one job from its trace to its written answer. A subcommand binds its
 * options first through AddJobIo and the other Add functions; once the command line is parsed, the
 * action made by JobAction reads those values. That action checks the options, opens the outputs,
 * reads the trace, runs the job and writes everything in one last step. A failure is thrown as an
 * exception rather than returned as a status.
 */
#include "commands.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "answer_text.hpp"
#include "batch.hpp"
#include "drawing.hpp"
#include "input.hpp"
#include "messages.hpp"
#include "output_file.hpp"
#include "pool.hpp"

namespace falvoret_cli {

// Built on the first call and kept for the rest of the run, so the reference stays valid. The
// order of the entries is the order of the help.
const std::vector<Command>& Commands() {
    static const std::vector<Command> table{
        RebuildCommand(), AreaCommand(),  RotateCommand(),     TransformCommand(),
        MatrixCommand(),  AngleCommand(), IntersectCommand(), BatchCommand(),
        GeojsonCommand(),
    };
    return table;
}

// `text` is bound by reference and filled during parsing, so it has to outlive this call.
void AddThreadsOption(CLI::App& app, std::string& text) {
    app.add_option("-j,--threads", text, "worker threads (default: the processors this process may run on)")
        ->type_name("N");
}

namespace {

// The processors the process may run on (taskset, a container's cpuset),
// not the machine's.
unsigned UsableProcessors() {
    // This fixed-size set has room for 1024 processors; where the kernel needs a larger mask the
    // call fails and the fallback below is used.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of one.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

// Empty text means the option was left out. "0" parses as a number but fails the range check, as
// does "1025".
unsigned ThreadCount(const std::string& text) {
    if (text.empty()) return UsableProcessors();
    int32_t value = 0;
    const std::string reason = ParseInt32Text(text, &value);
    if (!reason.empty()) throw UsageError("--threads: " + reason);
    if (value < 1 || value > 1024) throw UsageError("--threads: " + text + " is outside the range [1, 1024]");
    return static_cast<unsigned>(value);
}

void AddMaxPointsOption(CLI::App& app, std::string& text) {
    app.add_option("--max-points", text,
                   "refuse a rebuild whose outline may pass N points, before it runs (default " +
                       std::to_string(kDefaultMaxPoints) + ")")
        ->type_name("N");
}

// Only the lower end is checked, since an int32_t cannot hold more than 2147483647; that also
// makes the cast to unsigned lossless.
uint64_t MaxPoints(const std::string& text) {
    if (text.empty()) return kDefaultMaxPoints;
    int32_t value = 0;
    const std::string reason = ParseInt32Text(text, &value);
    if (!reason.empty()) throw UsageError("--max-points: " + reason);
    if (value < 1) throw UsageError("--max-points: " + text + " is outside the range [1, 2147483647]");
    return static_cast<uint64_t>(value);
}

// An INPUT given as "-" counts as given, so a user can still type the input at a terminal.
void RequireInput(const CLI::Option* inputOption, const std::string& what) {
    if ((inputOption == nullptr || inputOption->count() == 0) && isatty(STDIN_FILENO)) {
        throw UsageError("no input: give " + what + " or pipe one on standard input");
    }
}

// The options write into the returned object, so the caller must hold on to it until the action
// runs; JobAction's closure does.
std::shared_ptr<JobIo> AddJobIo(CLI::App& app, bool takesTrace) {
    auto io = std::make_shared<JobIo>();
    io->takesTrace = takesTrace;
    if (takesTrace) {
        io->inputOption =
            app.add_option("input", io->input, "trace file (CSV or JSON); - or nothing for standard input")
                ->type_name("INPUT");
        app.add_option("--format", io->format, "how to read the trace: auto (default), json or csv")
            ->type_name("FORMAT");
    }
    app.add_option("-o,--output", io->output, "write the JSON answer to FILE instead of standard output (- for it)")
        ->type_name("FILE");
    app.add_option("--png", io->png, "also draw the input and the answer into FILE")->type_name("FILE");
    return io;
}

namespace {

// Where the trace comes from and how to read it, checked before any work.
PointFormat TraceFormat(const JobIo& io) {
    RequireInput(io.inputOption, "a trace file (CSV or JSON)");
    if (io.format == "json") return PointFormat::Json;
    if (io.format == "csv") return PointFormat::Csv;
    if (io.format == "auto") return PointFormat::Auto;
    throw UsageError("--format: unknown format " + Quoted(io.format) + " (one of: auto, json, csv)");
}

}  // namespace

// `build` is called inside the action, not here, because the option values do not exist before
// parsing.
Action JobAction(std::shared_ptr<JobIo> io, std::function<Job()> build) {
    return [io, build] {
        Job job = build();
        const PointFormat format = io->takesTrace ? TraceFormat(*io) : PointFormat::Auto;
        const std::string answerPath = io->output.empty() ? "-" : io->output;
        // Only one of the two can have standard output; `--png - -o FILE` passes this check.
        if (io->png == "-" && answerPath == "-") {
            throw UsageError("--png -: standard output already takes the answer; give -o FILE for it");
        }
        if (!io->png.empty() && SameOutput(io->png, answerPath)) {
            throw UsageError("--png " + io->png + ": the same file as -o " + io->output);
        }
        // Opened before the work, so that an output that cannot be written
        // is known at once; nothing shows in them before the end.
        OutputFile answerFile(answerPath);
        std::optional<OutputFile> pngFile;
        if (!io->png.empty()) pngFile.emplace(io->png);
        if (io->takesTrace) {
            std::vector<const OutputFile*> outputs{&answerFile};
            if (pngFile) outputs.push_back(&*pngFile);
            RefuseInputAsOutput(io->input, outputs);
        }

        // Read as it streams in, so that a trace costs the memory of its points.
        if (io->takesTrace) job.points = ReadTracePoints(io->input, format);
        // Has to come before RunJob, and DrawJob after it, since both may start OpenCV's threads.
        KeepOpenCvSerial(false);
        const JobResult result = RunJob(job);
        // Leaves before WriteAll, so a refused job writes neither an answer nor a picture.
        if (result.refused != RefusalKind::None) {
            throw CliError(kExitRefused, std::string(JobName(job.kind)) + ": " + result.refusal);
        }
        // Both outlive the branch below, because the pending outputs refer to them until WriteAll
        // is done.
        Picture picture;
        std::string pngText;
        if (pngFile) {
            picture = DrawJob(job, result);
            pngText = PictureText(io->png, picture.width, picture.height, picture.scale);
        }
        // Formatted as it is written, without an answer document (whose
        // release could itself need memory when memory has run out) and
        // without the whole text: an outline costs its points only.
        std::vector<PendingOutput> outputs{
            {&answerFile, {}, [&](ByteSink& sink) { WriteReadableAnswer(job, result, pngText, sink); }}};
        // The view does not own the PNG bytes; `picture` must stay unchanged until they are
        // written.
        if (pngFile) {
            outputs.push_back({&*pngFile, std::string_view(reinterpret_cast<const char*>(picture.png.data()),
                                                           picture.png.size())});
        }
        // Both outputs go into a single call, so that neither is written without the other.
        WriteAll(outputs);
        return static_cast<int>(kExitOk);
    };
}

}  // namespace falvoret_cli
