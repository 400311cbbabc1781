// Reading the tool's inputs: whole files or standard input, trace points as
// CSV or JSON, and the locating of a wrong JSON value's line.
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

// Calls fn(lineNumber, lineText) for every line of `text`, numbered from 1,
// without its '\n'; a last line without one counts too.
template <class Fn>
void ForEachLine(const std::string& text, Fn&& fn) {
    std::size_t begin = 0;
    int line = 0;
    while (begin < text.size()) {
        auto end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        fn(++line, text.substr(begin, end - begin));
        begin = end + 1;
    }
}

// Reads all of `path` ("-" for standard input). Throws CliError when the
// file cannot be read, is a directory, or does not fit in memory.
InputText ReadInput(const std::string& path);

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

// Parses one JSON text, members in their order; a syntax error becomes
// "name:line: invalid JSON: ...", as do a NUL byte, bytes after the value and
// too deep a nesting (checked before the document is built).
// `firstLine` is the line number of the text's first line in its file.
OrderedJson ParseJsonText(const std::string& text, const std::string& name, int firstLine);

// The line (1-based) within `text` where the value at `path` starts, or
// where its deepest existing parent starts when it is missing.
int LocateJsonPath(const std::string& text, const JsonPath& path);

}  // namespace falvoret_cli
