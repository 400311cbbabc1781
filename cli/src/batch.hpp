// JSON Lines of jobs in, JSON Lines of answers out, in input order, the jobs
// spread over a pool of threads. The input is read as the answers go out: a
// bounded window of lines is in flight, so memory does not grow with the
// number of lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "jobs.hpp"
#include "json_stream.hpp"

namespace falvoret_cli {

struct BatchSettings {
    std::string input = "-";  // a file, or "-" for standard input
    std::string output;       // empty: standard output
    unsigned threads = 1;     // worker threads, at least one
    bool progress = false;    // a bar on standard error
    bool failFast = false;    // stop at the first malformed line
    uint64_t maxPoints = kDefaultMaxPoints;  // rebuild jobs: the longest outline to answer
};

// Where the answers go, one complete line at a time.
class AnswerSink {
public:
    virtual ~AnswerSink() = default;
    virtual void Write(const std::string& line) = 0;  // `line` ends in '\n'
    virtual void Flush() = 0;                          // called when no answer is ready
    // A long answer in pieces as it is formatted, its line ended by the
    // last. Gathered into one line for Write unless a sink takes pieces.
    virtual void WritePiece(std::string_view piece) {
        pending_ += piece;
        if (!pending_.empty() && pending_.back() == '\n') {
            Write(pending_);
            std::string().swap(pending_);
        }
    }

private:
    std::string pending_;
};

struct BatchTotals {
    std::size_t lines = 0;  // jobs read (blank lines do not count)
    std::size_t malformed = 0;
    std::size_t refused = 0;
    std::vector<int> malformedLines;  // the first few
    std::vector<int> refusedLines;    // the first few
};

// Runs every line of `input` and writes each answer as soon as it and all
// before it are done. A malformed line answers {"line", "field", "error"}
// in its place (with --fail-fast it ends the run instead: CliError with its
// one-line report). A job the library refuses while others run is run again
// alone, so that memory taken by its neighbours never changes an answer.
// Throws CliError when the input cannot be read (or not held in memory).
BatchTotals StreamBatch(ByteSource& input, AnswerSink& output, const BatchSettings& settings);

// OpenCV's own worker threads abort the process when they cannot be
// started, which happens under an address-space limit (ulimit -v). Makes
// OpenCV run on the calling thread: always, or only under such a limit.
void KeepOpenCvSerial(bool always);

// The batch subcommand: StreamBatch from settings.input to standard output
// or to settings.output (written whole or not at all), then one line on
// standard error per kind of failure. Returns the exit status: 0 all
// answered, 1 a line was malformed, 3 the library refused a job.
int RunBatchCommand(const BatchSettings& settings);

}  // namespace falvoret_cli
