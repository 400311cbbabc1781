// A job's answer written straight as one line of compact JSON, without
// building a document (tests hold it to nlohmann's dump of the same
// document), so that a long outline costs only its text and nothing needs
// memory to be released.
#pragma once

#include <string>

#include "jobs.hpp"
#include "output_file.hpp"

namespace falvoret_cli {

// `idText` is the job's id as JSON text, or empty for none.
std::string AnswerText(const Job& job, const JobResult& result, const std::string& idText);

// AnswerText and its '\n' written into `sink` as it is formatted, in pieces
// of about 64 KB.
void WriteAnswerLine(const Job& job, const JobResult& result, const std::string& idText, ByteSink& sink);

// The answer of a one-job subcommand: the same fields, one top-level key a
// line, each value compact; `pngText`, when not empty, is the value of a
// last "png" field, as JSON text. Ends in '\n'.
std::string ReadableAnswerText(const Job& job, const JobResult& result, const std::string& pngText);
// The same text written into `sink` as it is formatted, in pieces of about
// 64 KB: an outline's text is never whole in memory.
void WriteReadableAnswer(const Job& job, const JobResult& result, const std::string& pngText, ByteSink& sink);

// {"file": ..., "width": W, "height": H, "scale": S}: the "png" field's value.
std::string PictureText(const std::string& file, int width, int height, double scale);

// {"id": ..., "line": N, "field": "points[0][0]" | null, "error": "..."}
std::string MalformedAnswerText(const std::string& idText, int line, const std::string* field,
                                const std::string& reason);

}  // namespace falvoret_cli
