// Error kinds of the command-line tool. Each one becomes exactly one line on
// standard error and its own exit status; nothing is written after one.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace falvoret_cli {

enum ExitStatus : int {
    kExitOk = 0,
    kExitBadInput = 1,     // malformed or unreadable input
    kExitBadUsage = 2,     // wrong command line
    kExitRefused = 3,      // the library refused or failed a job
    kExitOutputFailed = 4  // an output file could not be written
};

// One step into a JSON document: an object key or an array index.
struct PathStep {
    bool isKey;
    std::string key;
    std::size_t index;
};
using JsonPath = std::vector<PathStep>;

JsonPath Child(JsonPath path, const std::string& key);
JsonPath Child(JsonPath path, std::size_t index);
// "points[3][1]", "center", or "(top level)" for the empty path.
std::string PathText(const JsonPath& path);

// A value inside a JSON document is wrong; the reader adds file and line.
class FieldError : public std::runtime_error {
public:
    FieldError(JsonPath path, const std::string& message)
        : std::runtime_error(message), path(std::move(path)) {}
    JsonPath path;
};

// The finished one-line report ("trace.csv:7: y: ..."), without the
// program name, and the exit status that goes with it.
class CliError : public std::runtime_error {
public:
    CliError(ExitStatus status, const std::string& line)
        : std::runtime_error(line), status(status) {}
    ExitStatus status;
};

inline CliError InputError(const std::string& line) { return CliError(kExitBadInput, line); }
inline CliError UsageError(const std::string& line) { return CliError(kExitBadUsage, line); }

}  // namespace falvoret_cli
