// The tool's subcommands, each described once: its name, its help, its
// options and what it does with them. main() declares every entry of
// Commands() on the command line and runs the one chosen.
//
// A new subcommand is one more entry in the table (commands.cpp) and a file
// of its own that defines its descriptor.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "jobs.hpp"

namespace falvoret_cli {

// What a subcommand does once its command line is parsed; returns the exit
// status. Throws CliError for anything that ends the run early.
using Action = std::function<int()>;

struct Command {
    const char* name;
    const char* summary;  // its line in `falvoret --help`
    std::string help;     // the end of its own --help: the shape of its answer
    // Declares the subcommand's options on `app`; the action it returns reads
    // their values after parsing.
    Action (*declare)(CLI::App& app);
};

// Every subcommand, in the order `falvoret --help` lists them.
const std::vector<Command>& Commands();

// The descriptors, one a file.
Command RebuildCommand();
Command AreaCommand();
Command RotateCommand();
Command TransformCommand();
Command MatrixCommand();
Command AngleCommand();
Command IntersectCommand();
Command BatchCommand();
Command GeojsonCommand();

// ---- Shared by the subcommands ----

// Declares -j,--threads; ThreadCount() reads its text: the processors the
// process may run on (sched_getaffinity) when it was left out, else a whole
// number in [1, 1024] (UsageError otherwise).
void AddThreadsOption(CLI::App& app, std::string& text);
unsigned ThreadCount(const std::string& text);

// Declares --max-points; MaxPoints() reads its text: kDefaultMaxPoints when
// it was left out, else a whole number in [1, 2147483647] (UsageError
// otherwise).
void AddMaxPointsOption(CLI::App& app, std::string& text);
uint64_t MaxPoints(const std::string& text);

// Throws UsageError "no input: give WHAT or pipe one on standard input" when
// INPUT was left out and standard input is a terminal.
void RequireInput(const CLI::Option* inputOption, const std::string& what);

// ---- Shared by the subcommands that run one job ----

// The input and outputs of a one-job subcommand, as its options leave them.
struct JobIo {
    bool takesTrace = true;
    std::string input = "-";
    std::string format = "auto";
    std::string output;  // empty: standard output
    std::string png;     // empty: no picture
    const CLI::Option* inputOption = nullptr;
};

// Declares INPUT and --format (for jobs that read a trace), -o and --png.
std::shared_ptr<JobIo> AddJobIo(CLI::App& app, bool takesTrace);

// The action of a one-job subcommand: `build` turns the parsed options into
// the job (throwing UsageError for a wrong value); the action then reads the
// trace, runs the job and writes the answer and the picture, all or none.
Action JobAction(std::shared_ptr<JobIo> io, std::function<Job()> build);

}  // namespace falvoret_cli
