// JSON read as a stream of events straight from the bytes, so that a trace
// costs the memory of its points and nothing in it can nest deeper than a
// fixed limit. Also the byte source every input of the tool is read through:
// it counts lines and offsets for reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors.hpp"
#include "json_fields.hpp"

namespace falvoret_cli {

// Nesting deeper than this is refused where it is read: no job or trace
// needs more than three levels, and a deep value would cost stack to copy.
constexpr std::size_t kMaxJsonDepth = 128;

// Bytes of a file, of standard input or of a piece of memory, read in
// chunks, with the line and byte offset of the next byte.
class ByteSource {
public:
    static constexpr int kEnd = -1;

    // "-" is standard input, named "<stdin>". Throws CliError when the file
    // cannot be opened or is a directory. A leading UTF-8 byte order mark
    // (spreadsheets write one) is skipped.
    explicit ByteSource(const std::string& path);
    // `text` must outlive the source; `line` and `offset` are those of its
    // first byte within the file it came from.
    ByteSource(std::string_view text, std::string name, int line, uint64_t offset);
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    const std::string& Name() const { return name_; }
    int Line() const { return line_; }
    // The line of the last byte taken (1 before any).
    int LastLine() const { return lastLine_; }
    // The line of the last byte taken that was not blank.
    int TokenLine() const { return tokenLine_; }
    uint64_t Offset() const { return offset_; }
    // Total size when the input is a regular file, else 0.
    uint64_t Size() const { return size_; }

    int Peek() {
        if (at_ == end_ && !Refill()) return kEnd;
        return static_cast<unsigned char>(*at_);
    }
    void Advance() {
        const char c = *at_++;
        ++offset_;
        lastLine_ = line_;
        if (c == '\n') {
            ++line_;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            tokenLine_ = line_;
        }
    }
    // The next line without its '\n' (nor a '\r' before it); false at the end.
    bool ReadLine(std::string* line);
    // Appends every byte left to `out` (lines are not counted).
    void ReadAll(std::string* out);
    // True when a byte (or the end) can be had without waiting, or once
    // `waitMs` milliseconds pass with data arriving.
    bool Ready(int waitMs);

private:
    bool Refill();

    std::string name_;
    int fd_ = -1;
    bool ownsFd_ = false;
    std::unique_ptr<char[]> buffer_;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    bool memory_ = false;
    bool regular_ = false;
    bool eof_ = false;
    bool started_ = false;
    int line_ = 1;
    int lastLine_ = 1;
    int tokenLine_ = 1;
    uint64_t offset_ = 0;
    uint64_t size_ = 0;
};

// A JSON text that cannot be read as one value: bad syntax, a NUL byte,
// bytes after the value, nesting too deep. `reason` reads
// "invalid JSON: ...", "NUL byte at byte offset 17", ...
struct JsonSyntaxError {
    int line;
    std::string reason;
};

// A value as far as the checks and reports need it: its kind, a scalar's
// value (a float also as written, a string's text) and an array's length.
struct ValueInfo {
    enum Kind { Null, Bool, Integer, Unsigned, Float, String, Array, Object } kind = Null;
    bool boolean = false;
    int64_t integer = 0;
    uint64_t unsignedInteger = 0;
    double real = 0.0;
    std::string text;        // a float as written; a string's content
    std::size_t count = 0;   // array: its elements
};

// "null", "the string \"ab\"", "an array of 3 values", "1.5", ...
std::string Describe(const ValueInfo& value);

// The value as a pixel coordinate (or another int32 field) by the tool's one
// rule (see CoordinateFromInteger); empty reason on success, else why not.
std::string CoordinateFromValue(const ValueInfo& value, int32_t* number);

// A top-level field of a job line: the value, and the first elements of an
// array (points, matrices and the like are short; longer ones are counted).
struct FieldValue {
    static constexpr std::size_t kKeptItems = 8;
    ValueInfo value;
    std::vector<ValueInfo> items;
};

// What the readers below hear from the parser. `line` is the line of the
// value's first byte; `offset` the source's offset after the event.
class JsonEvents {
public:
    virtual ~JsonEvents() = default;
    virtual void Scalar(const ValueInfo& value, int line, uint64_t offset) = 0;
    virtual void Open(bool isArray, int line) = 0;
    virtual void Key(std::string& key, uint64_t offset) = 0;
    virtual void Close(uint64_t offset) = 0;
};

// Parses one JSON value from `source` into `events`, then checks that only
// white space follows. Throws JsonSyntaxError; throws CliError when the
// source cannot be read. Nesting deeper than `maxDepth` is a syntax error;
// the parser itself keeps one bit a level, so a reader that enforces its own
// limit may pass a larger one.
void ParseJsonEvents(ByteSource& source, JsonEvents& events, std::size_t maxDepth = kMaxJsonDepth);
// The same without the check of what follows: the source is left just after
// the value (a lone scalar is read to the end of the source).
void ParseJsonValue(ByteSource& source, JsonEvents& events, std::size_t maxDepth = kMaxJsonDepth);
// Throws JsonSyntaxError unless only white space is left in `source`.
void ExpectEnd(ByteSource& source);

// Appends the bytes of the one value that starts at `source` (after white
// space, which is skipped) to `text`, finding its end by its brackets and
// strings alone; whether they are JSON is for a parser to say. The value
// ends before the ',', ']' or '}' (or white space) after a scalar. Throws
// JsonSyntaxError at the end of the source inside a value.
void ReadValueText(ByteSource& source, std::string* text);

// Collects an array of points [[x, y], ...] from its events, keeping the
// first wrong value in document order as the error.
class PointsCollector {
public:
    explicit PointsCollector(JsonPath root = {}) : root_(std::move(root)) {}

    void Scalar(const ValueInfo& value, int line);
    void Open(bool isArray, int line);
    void Close();
    bool Done() const { return done_; }

    bool Failed() const { return failed_; }
    const FieldError& Error() const { return error_; }
    int ErrorLine() const { return errorLine_; }
    std::vector<Point>& Points() { return points_; }

private:
    void Fail(JsonPath path, const std::string& message, int line);
    void Element(int line);

    JsonPath root_;
    std::vector<Point> points_;
    bool done_ = false;
    bool failed_ = false;
    FieldError error_{{}, ""};
    int errorLine_ = 1;

    std::size_t depth_ = 0;       // 0 before the root, 1 inside it, 2 inside a point
    std::size_t skip_ = 0;        // levels of a value being skipped
    bool skipIsArray_ = false;
    std::size_t skipCount_ = 0;   // elements of the skipped array (counted at its first level)
    enum SkipFor { kRoot, kSlot, kCoordinate } skipFor_ = kRoot;
    int skipLine_ = 1;
    int rootLine_ = 1;
    std::size_t index_ = 0;       // of the point being read
    std::size_t coordinate_ = 0;  // values seen in the point being read
    int32_t xy_[2] = {0, 0};
    bool pending_ = false;        // a wrong coordinate in the point being read
    FieldError pendingError_{{}, ""};
    int pendingLine_ = 1;
    int pointLine_ = 1;
};

// Reads a value's events into a FieldValue (its nested parts only counted).
class FieldCapture {
public:
    void Scalar(const ValueInfo& value);
    void Open(bool isArray);
    void Close();
    bool Done() const { return done_; }
    FieldValue& Result() { return field_; }

private:
    FieldValue field_;
    std::size_t depth_ = 0;
    std::size_t nested_ = 0;  // the kept item whose elements are being counted, or kKeptItems
    bool done_ = false;
};

}  // namespace falvoret_cli
