// falvoret: the library's jobs at a terminal. Points in from JSON or CSV
// (a file or standard input), JSON out on standard output, and a PNG of
// what happened on request. The subcommands themselves are described in
// their own files (see commands.hpp); this file parses and reports.
#include <cstdio>
#include <new>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.hpp"
#include "errors.hpp"
#include "messages.hpp"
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
refused the job (its trace does not fit in memory, for instance); 4 an
output file could not be written; 130 or 143 interrupted by SIGINT or
SIGTERM (the tool's temporary files are removed first).

Outputs (-o, --png): - is standard output and a symbolic link is followed.
A regular file is replaced whole or not at all, keeping its mode and owner,
and the answer and the picture appear together or neither does; a FIFO, a
device, a socket, a file with more than one hard link or another user's
file is written in place, never replaced; a file the user could not write
is refused. An output that is the input file (the same device and inode,
standard input and output included) is a wrong command line.)";

// The longest report line: the quoted pieces are short already, this only
// keeps a line a line whatever a message holds.
constexpr std::size_t kLongestReport = 400;

// Never throws: a report is what an error path ends with, and one that
// needed memory it cannot have would otherwise end the process in
// std::terminate. Without memory for the excerpt, the line is cut as it
// stands, control bytes shown as '?'.
void Report(std::string_view line) noexcept {
    try {
        std::fprintf(stderr, "falvoret: %s\n", Excerpt(line, kLongestReport).c_str());
        return;
    } catch (...) {
    }
    char cut[kLongestReport + 1];
    std::size_t length = 0;
    for (; length < line.size() && length < kLongestReport; ++length) {
        const auto c = static_cast<unsigned char>(line[length]);
        cut[length] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    cut[length] = '\0';
    std::fprintf(stderr, "falvoret: %s\n", cut);
}

std::string CommandNames() {
    std::string names;
    for (const Command& command : Commands()) names += (names.empty() ? "" : ", ") + std::string(command.name);
    return names;
}

// CLI11's reports in the tool's words: the option first, then what is wrong.
std::string ParseErrorText(const CLI::ParseError& error) {
    const std::string text = error.what();
    std::smatch m;
    static const std::regex conversion("^Could not convert: (\\S+) = (.*)$");
    static const std::regex missingValue("^(\\S+): [0-9]+ required (\\S+) missing$");
    if (std::regex_match(text, m, conversion)) return m[1].str() + ": " + Quoted(m[2].str()) + " is not a valid value";
    if (std::regex_match(text, m, missingValue)) return m[1].str() + ": needs a value " + m[2].str();
    return text;
}

// What is left over after parsing, which CLI11 keeps for us: an unknown
// option or a word that no option takes.
std::string ExtraText(const std::vector<std::string>& extras) {
    const std::string& first = extras.front();
    if (first.size() > 1 && first[0] == '-') return "unknown option " + Quoted(first);
    return "unexpected argument " + Quoted(first);
}

// The subcommand's name and help for reports about its command line.
std::string UsageLine(const CLI::App* chosen, const std::string& problem) {
    if (chosen == nullptr) return problem + " (see falvoret --help)";
    return chosen->get_name() + ": " + problem + " (see falvoret " + chosen->get_name() + " --help)";
}

// The subcommand that was parsed, or what is wrong with the command line:
// CLI11 keeps what it did not take for us to name.
CLI::App* ChosenCommand(const CLI::App& app, std::string* problem) {
    const auto parsed = app.get_subcommands();
    if (parsed.empty()) {
        const std::vector<std::string> extras = app.remaining();
        if (extras.empty()) {
            *problem = "no subcommand given (one of: " + CommandNames() + ")";
        } else if (extras.front()[0] != '-') {
            *problem = "unknown subcommand " + Quoted(extras.front()) + " (one of: " + CommandNames() + ")";
        } else {
            *problem = ExtraText(extras);
        }
        return nullptr;
    }
    if (!parsed.front()->remaining().empty()) *problem = ExtraText(parsed.front()->remaining());
    return parsed.front();
}

int Run(const Action& action) {
    try {
        return action();
    } catch (const CliError& error) {
        Report(error.what());
        return error.status;
    } catch (const std::bad_alloc&) {
        // Jobs the library could not fit are refusals (3) where they run;
        // memory running out anywhere else ends the run as bad input does.
        Report("out of memory");
        return kExitBadInput;
    } catch (const std::exception& error) {
        Report(error.what());
        return kExitBadInput;
    }
}

int Main(int argc, char** argv) {
    CLI::App app(kOverview, "falvoret");
    app.set_version_flag("-V,--version", std::string("falvoret ") + FALVORET_VERSION_STRING);
    app.require_subcommand(0, 1);
    app.allow_extras();  // named by ChosenCommand in the tool's words
    app.fallthrough(false);
    std::vector<std::pair<CLI::App*, Action>> actions;
    for (const Command& command : Commands()) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        sub->footer(command.help);
        sub->allow_extras();
        actions.emplace_back(sub, command.declare(*sub));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const auto parsed = app.get_subcommands();
        Report(UsageLine(parsed.empty() ? nullptr : parsed.front(), ParseErrorText(e)));
        return kExitBadUsage;
    }
    std::string problem;
    const CLI::App* chosen = ChosenCommand(app, &problem);
    if (!problem.empty()) {
        Report(UsageLine(chosen, problem));
        return kExitBadUsage;
    }
    for (const auto& [sub, action] : actions) {
        if (sub == chosen) return Run(action);
    }
    return kExitBadUsage;
}

}  // namespace

int main(int argc, char** argv) {
    InstallSignalCleanup();
    try {
        return Main(argc, argv);
    } catch (...) {
        // Memory ran out while the command line was read or a report made.
        Report("out of memory");
        return kExitBadInput;
    }
}
