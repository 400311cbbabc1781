// Reading the tool's trace inputs: points as CSV or JSON.
#pragma once

#include <string>
#include <vector>

#include "errors.hpp"
#include "json_fields.hpp"

namespace falvoret_cli {

struct InputText {
    std::string name;  // the file name as given, or "<stdin>"
    std::string text;
};

enum class PointFormat { Auto, Json, Csv };

// Trace points from CSV (one point a line: "x,y", "x;y", "x y" or "x<tab>y";
// blank lines, '#' comments and an "x,y" header line skipped) or JSON
// ([[x, y], ...] or {"points": [[x, y], ...], other fields ignored}, so an
// answer can be fed back in). Coordinates are integers or floats holding
// one. Auto picks by file extension, then by the first character. Throws
// CliError with "name:line: field: reason"; a NUL byte, bytes after the
// JSON value or nesting deeper than kMaxJsonDepth are errors too.
//
// From a file ("-" for standard input) the bytes are read in chunks, so the
// memory needed is that of the points.
std::vector<Point> ReadTracePoints(const std::string& path, PointFormat format);
std::vector<Point> ReadTracePoints(const InputText& input, PointFormat format);

}  // namespace falvoret_cli
