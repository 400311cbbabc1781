/*
 * Turns a trace from a file, standard input or a text in memory into a vector of points. Both
 * public overloads wrap their input in a ByteSource and then share one path: the format is settled
 * first, and the row reader or the JSON event reader goes on from wherever the source then stands.
 * Faults in the content leave as InputError with the source name in front, and running out of
 * memory is turned into the same error type.
 */
#include "input.hpp"

#include <algorithm>
#include <cctype>

#include "json_stream.hpp"

namespace falvoret_cli {

namespace {

// The size test has to come first: text.size() - tail.size() would wrap around for a name shorter
// than the tail. Case counts, so "A.CSV" is not taken for ".csv".
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool Blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Picks the format; for Auto without a telling extension, looks at the first
// byte that is not blank (taking the blanks before it).
PointFormat Resolve(ByteSource& source, PointFormat format) {
    if (format != PointFormat::Auto) return format;
    if (EndsWith(source.Name(), ".csv")) return PointFormat::Csv;
    if (EndsWith(source.Name(), ".json")) return PointFormat::Json;
    while (Blank(source.Peek())) source.Advance();
    // Peek leaves the byte in place, so the JSON parser still meets its opening bracket. A lone
    // scalar such as 5 goes to the row reader.
    const int first = source.Peek();
    return first == '[' || first == '{' ? PointFormat::Json : PointFormat::Csv;
}

// Works on the half-open range [begin, end); a range of blanks gives an empty string.
std::string Trimmed(const std::string& text, std::size_t begin, std::size_t end) {
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

// A row's fields: split at semicolons if it has any (so "1,5;2" keeps its
// comma), else at commas, else at runs of spaces and tabs.
std::vector<std::string> RowFields(const std::string& row) {
    std::vector<std::string> fields;
    char separator = row.find(';') != std::string::npos ? ';' : row.find(',') != std::string::npos ? ',' : 0;
    if (separator != 0) {
        std::size_t begin = 0;
        for (;;) {
            const auto at = row.find(separator, begin);
            // A separator at the end of the row leaves an empty last field: "1,2," gives "1", "2"
            // and "", so the row is refused for its three fields instead of passing as two.
            fields.push_back(Trimmed(row, begin, at == std::string::npos ? row.size() : at));
            if (at == std::string::npos) return fields;
            begin = at + 1;
        }
    }
    std::size_t at = 0;
    while (at < row.size()) {
        const auto begin = row.find_first_not_of(" \t", at);
        if (begin == std::string::npos) break;
        // The last field has no blank after it; find_first_of then gives npos, which min brings
        // back to the row's end.
        const auto end = std::min(row.find_first_of(" \t", begin), row.size());
        fields.push_back(row.substr(begin, end - begin));
        at = end;
    }
    return fields;
}

// "x,y", "X;Y", "lon lat": both fields words, not numbers.
bool IsHeader(const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
        // Only the first character decides, and an empty field fails as '\0'. The cast below
        // matters because isalpha is undefined for negative values, which bytes above 127 are
        // where char is signed.
        const auto c = field.empty() ? '\0' : field[0];
        if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '"' || c == '\'')) return false;
    }
    return true;
}

std::vector<Point> ReadCsv(ByteSource& source) {
    std::vector<Point> points;
    std::string row;
    bool firstRow = true;
    for (;;) {
        // Line and offset are taken before ReadLine moves the source on, so that errors point at
        // this row. With the row at offset 20, a NUL at index 3 is reported at 23.
        const int line = source.Line();
        const uint64_t offset = source.Offset();
        if (!source.ReadLine(&row)) break;
        const std::string where = source.Name() + ":" + std::to_string(line) + ": ";
        const auto nul = row.find('\0');
        if (nul != std::string::npos) {
            throw InputError(where + "NUL byte at byte offset " + std::to_string(offset + nul));
        }
        const auto first = row.find_first_not_of(" \t");
        // Skipping leaves firstRow set, so a header may still follow comments and blank lines.
        if (first == std::string::npos || row[first] == '#') continue;

        const std::vector<std::string> fields = RowFields(row);
        if (fields.size() == 2 && firstRow && IsHeader(fields)) {
            firstRow = false;
            continue;
        }
        firstRow = false;
        if (fields.size() != 2) {
            throw InputError(where + "row: expected 2 fields \"x,y\", got " + std::to_string(fields.size()) +
                             (fields.size() == 1 ? " field" : " fields"));
        }
        Point point{0, 0};
        std::string reason = ParseInt32Text(fields[0], &point.x);
        if (!reason.empty()) throw InputError(where + "x: " + reason);
        reason = ParseInt32Text(fields[1], &point.y);
        if (!reason.empty()) throw InputError(where + "y: " + reason);
        // Tested before the push, so the number of points always fits in an int32.
        if (points.size() == static_cast<std::size_t>(INT32_MAX)) {
            throw InputError(where + "row: more than 2147483647 points");
        }
        points.push_back(point);
    }
    if (points.empty()) throw InputError(source.Name() + ": holds no points");
    return points;
}

// [[x, y], ...] at the top, or the "points" field of a top-level object.
class TraceEvents : public JsonEvents {
public:
    void Scalar(const ValueInfo& value, int line, uint64_t) override {
        if (depth_ == 0 || routing_) {
            points_.Scalar(value, line);
            // Under an object, routing stops with the end of the "points" value, which keeps the
            // fields after it out of the collector.
            if (points_.Done() && !rootIsArray_) routing_ = false;
        }
    }
    void Open(bool isArray, int line) override {
        if (depth_ == 0) {
            rootIsArray_ = isArray;
            routing_ = isArray;
            rootLine_ = line;
            if (isArray) points_.Open(isArray, line);
        } else if (routing_) {
            points_.Open(isArray, line);
        }
        ++depth_;
    }
    void Key(std::string& key, uint64_t) override {
        // depth_ also counts containers that are not routed, so the inner key of {"a": {"points":
        // []}} arrives at depth 2 and is ignored.
        if (depth_ != 1 || rootIsArray_) return;
        routing_ = key == "points";
        if (routing_) {
            sawPoints_ = true;
            // A fresh collector for each "points" key: when the key is repeated, the last one
            // counts.
            points_ = PointsCollector(Child({}, "points"));
        }
    }
    void Close(uint64_t) override {
        --depth_;
        if (!routing_) return;
        points_.Close();
        if (points_.Done() && !rootIsArray_) routing_ = false;
    }

    // The points, or the FieldError and its line.
    std::vector<Point> Take(const std::string& name) {
        if (depth_ == 0 && !rootIsArray_ && !sawPoints_ && !points_.Failed()) {
            points_ = PointsCollector();
            throw InputError(name + ":" + std::to_string(rootLine_) + ": points: missing");
        }
        if (points_.Failed()) {
            throw InputError(name + ":" + std::to_string(points_.ErrorLine()) + ": " +
                             PathText(points_.Error().path) + ": " + points_.Error().what());
        }
        // Moves the points out, so Take is meant to be called once, after the parse.
        return std::move(points_.Points());
    }

private:
    PointsCollector points_;
    std::size_t depth_ = 0;
    bool rootIsArray_ = false;
    bool routing_ = false;
    bool sawPoints_ = false;
    int rootLine_ = 1;
};

std::vector<Point> ReadJsonPoints(ByteSource& source) {
    TraceEvents events;
    try {
        // Take runs only after the whole text has parsed, so a syntax error further on is reported
        // in place of a bad point the collector has noted.
        ParseJsonEvents(source, events);
    } catch (const JsonSyntaxError& error) {
        throw InputError(source.Name() + ":" + std::to_string(error.line) + ": " + error.reason);
    }
    return events.Take(source.Name());
}

std::vector<Point> ReadTrace(ByteSource& source, PointFormat format) {
    return Resolve(source, format) == PointFormat::Json ? ReadJsonPoints(source) : ReadCsv(source);
}

}  // namespace

std::vector<Point> ReadTracePoints(const std::string& path, PointFormat format) {
    try {
        ByteSource source(path);
        return ReadTrace(source, format);
    } catch (const std::bad_alloc&) {
        throw InputError("out of memory reading " + (path == "-" ? std::string("<stdin>") : path));
    }
}

std::vector<Point> ReadTracePoints(const InputText& input, PointFormat format) {
    try {
        ByteSource source(input.text, input.name, 1, 0);
        return ReadTrace(source, format);
    } catch (const std::bad_alloc&) {
        throw InputError("out of memory reading " + input.name);
    }
}

}  // namespace falvoret_cli
