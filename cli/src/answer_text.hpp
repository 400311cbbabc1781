// A job's answer written straight as one line of compact JSON, without
// building a document (tests hold it to nlohmann's dump of the same
// document), so that a long outline costs only its text and nothing needs
// memory to be released.
#pragma once

#include <string>

#include "jobs.hpp"

namespace falvoret_cli {

// `idText` is the job's id as JSON text, or empty for none.
std::string AnswerText(const Job& job, const JobResult& result, const std::string& idText);

// The answer of a one-job subcommand: the same fields, one top-level key a
// line, each value compact; `pngText`, when not empty, is the value of a
// last "png" field, as JSON text. Ends in '\n'.
std::string ReadableAnswerText(const Job& job, const JobResult& result, const std::string& pngText);

// {"id": ..., "line": N, "field": "points[0][0]" | null, "error": "..."}
std::string MalformedAnswerText(const std::string& idText, int line, const std::string* field,
                                const std::string& reason);

}  // namespace falvoret_cli
