// JSON Lines of jobs in, JSON Lines of answers out, in input order, the jobs
// spread over a pool of threads.
#pragma once

#include <string>
#include <vector>

#include "input.hpp"
#include "jobs.hpp"

namespace falvoret_cli {

struct BatchJob {
    int line;  // in the input, for reports
    Job job;
};

// Every non-blank line as a job. The whole input is checked before anything
// runs: the first wrong line throws CliError "name:line: field: reason".
std::vector<BatchJob> ReadBatch(const InputText& input);

struct BatchOutcome {
    std::string text;               // one answer per line, input order
    std::vector<int> refusedLines;  // input lines whose job was refused
};

// Runs the jobs on `threads` threads (at least one). With `progress`, a bar
// on standard error follows the work.
BatchOutcome RunBatch(const std::vector<BatchJob>& jobs, unsigned threads, bool progress);

}  // namespace falvoret_cli
