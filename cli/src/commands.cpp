#include "commands.hpp"

#include <unistd.h>

#include <cstdio>

#include "drawing.hpp"
#include "input.hpp"
#include "output_file.hpp"

namespace falvoret_cli {

const std::vector<Command>& Commands() {
    static const std::vector<Command> table{
        RebuildCommand(), AreaCommand(),  RotateCommand(),     TransformCommand(),
        MatrixCommand(),  AngleCommand(), IntersectCommand(), BatchCommand(),
    };
    return table;
}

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

std::vector<Point> ReadTrace(const JobIo& io) {
    PointFormat format = PointFormat::Auto;
    if (io.format == "json") {
        format = PointFormat::Json;
    } else if (io.format == "csv") {
        format = PointFormat::Csv;
    } else if (io.format != "auto") {
        throw UsageError("--format: unknown format \"" + io.format + "\" (one of: auto, json, csv)");
    }
    const bool inputGiven = io.inputOption != nullptr && io.inputOption->count() > 0;
    if (!inputGiven && isatty(STDIN_FILENO)) {
        throw UsageError("no input: give a trace file (CSV or JSON) or pipe one on standard input");
    }
    return ReadTracePoints(ReadInput(io.input), format);
}

// Top-level keys one a line, each value on its own line in compact form, so
// that a long outline stays one line and the rest stays readable.
std::string ReadableJson(const OrderedJson& answer) {
    std::string text = "{\n";
    std::size_t i = 0;
    for (const auto& item : answer.items()) {
        text += "  " + OrderedJson(item.key()).dump() + ": " + item.value().dump();
        text += ++i < answer.size() ? ",\n" : "\n";
    }
    return text + "}\n";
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

}  // namespace

Action JobAction(std::shared_ptr<JobIo> io, std::function<Job()> build) {
    return [io, build] {
        Job job = build();
        if (io->takesTrace) job.points = ReadTrace(*io);
        const JobResult result = RunJob(job);
        if (!result.refusal.empty()) {
            throw CliError(kExitRefused, std::string(JobName(job.kind)) + ": " + result.refusal);
        }
        OrderedJson answer = ResultJson(job, result);
        if (!io->png.empty()) {
            const Picture picture = DrawJob(job, result);
            WriteFileWhole(io->png, picture.png.data(), picture.png.size());
            answer["png"] = OrderedJson{{"file", io->png},
                                        {"width", picture.width},
                                        {"height", picture.height},
                                        {"scale", picture.scale}};
        }
        WriteAnswer(ReadableJson(answer), io->output);
        return static_cast<int>(kExitOk);
    };
}

}  // namespace falvoret_cli
