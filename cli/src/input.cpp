#include "input.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace falvoret_cli {

InputText ReadInput(const std::string& path) {
    InputText input;
    std::ostringstream buffer;
    if (path == "-") {
        input.name = "<stdin>";
        buffer << std::cin.rdbuf();
        if (std::cin.bad()) throw InputError("<stdin>: cannot read standard input");
    } else {
        input.name = path;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw InputError(path + ": is a directory");
        std::ifstream file(path, std::ios::binary);
        if (!file) throw InputError(path + ": cannot open: " + std::strerror(errno));
        buffer << file.rdbuf();
        if (file.bad()) throw InputError(path + ": cannot read: " + std::strerror(errno));
    }
    input.text = std::move(buffer).str();
    // Spreadsheets start their CSV with a byte order mark; it is no data.
    if (input.text.compare(0, 3, "\xEF\xBB\xBF") == 0) input.text.erase(0, 3);
    return input;
}

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

PointFormat Resolve(const InputText& input, PointFormat format) {
    if (format != PointFormat::Auto) return format;
    if (EndsWith(input.name, ".csv")) return PointFormat::Csv;
    if (EndsWith(input.name, ".json")) return PointFormat::Json;
    const auto first = input.text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && (input.text[first] == '[' || input.text[first] == '{')) {
        return PointFormat::Json;
    }
    return PointFormat::Csv;
}

std::vector<Point> ReadCsv(const InputText& input) {
    std::vector<Point> points;
    ForEachLine(input.text, [&](int line, std::string row) {
        if (!row.empty() && row.back() == '\r') row.pop_back();
        const auto first = row.find_first_not_of(" \t");
        if (first == std::string::npos || row[first] == '#') return;

        const std::string where = input.name + ":" + std::to_string(line) + ": ";
        const auto comma = row.find(',');
        const std::size_t fields = 1 + static_cast<std::size_t>(std::count(row.begin(), row.end(), ','));
        if (fields != 2) {
            throw InputError(where + "row: expected 2 fields \"x,y\", got " + std::to_string(fields) +
                             (fields == 1 ? " field" : " fields"));
        }
        Point point{0, 0};
        std::string reason = ParseInt32Text(row.substr(0, comma), &point.x);
        if (!reason.empty()) throw InputError(where + "x: " + reason);
        reason = ParseInt32Text(row.substr(comma + 1), &point.y);
        if (!reason.empty()) throw InputError(where + "y: " + reason);
        if (points.size() == static_cast<std::size_t>(INT32_MAX)) {
            throw InputError(where + "row: more than 2147483647 points");
        }
        points.push_back(point);
    });
    if (points.empty()) throw InputError(input.name + ": holds no points");
    return points;
}

std::vector<Point> ReadJsonPoints(const InputText& input) {
    const Json document = ParseJsonText(input.text, input.name, 1);
    try {
        if (document.is_object()) {
            // Other fields are left alone, so that an answer of the tool
            // (which carries its points the same way) can be read back in.
            if (!document.contains("points")) throw FieldError(Child({}, "points"), "missing");
            return ReadPoints(document["points"], Child({}, "points"));
        }
        return ReadPoints(document, {});
    } catch (const FieldError& error) {
        throw InputError(input.name + ":" + std::to_string(LocateJsonPath(input.text, error.path)) +
                         ": " + PathText(error.path) + ": " + error.what());
    }
}

// Reads characters for the JSON parser and counts lines on the way, so that
// the parser's events can be placed on a line.
struct LineTracker {
    int line = 1;
    int lastTokenLine = 1;  // line of the last character that was not blank
    void Consume(char c) {
        if (c == '\n') {
            ++line;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            lastTokenLine = line;
        }
    }
};

class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, LineTracker* tracker) : at_(at), tracker_(tracker) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        tracker_->Consume(*at_);
        ++at_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

private:
    const char* at_;
    LineTracker* tracker_;
};

// Walks the document's events keeping the current path; stops at the target.
class PathLocator : public nlohmann::json_sax<Json> {
public:
    PathLocator(const JsonPath& target, const LineTracker& tracker) : target_(target), tracker_(tracker) {}
    int Line() const { return line_; }

    bool null() override { return Scalar(); }
    bool boolean(bool) override { return Scalar(); }
    bool number_integer(number_integer_t) override { return Scalar(); }
    bool number_unsigned(number_unsigned_t) override { return Scalar(); }
    bool number_float(number_float_t, const string_t&) override { return Scalar(); }
    bool string(string_t&) override { return Scalar(); }
    bool binary(binary_t&) override { return Scalar(); }
    bool start_object(std::size_t) override { return Open(true); }
    bool key(string_t& key) override {
        frames_.back().key = key;
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        line_ = tracker_.line;
        return false;
    }

private:
    struct Frame {
        bool isObject;
        std::string key;
        std::size_t index;
    };

    // Records the line when the value starting here lies on the target's
    // path; false (stop) once the target itself is reached.
    bool ValueStarts() {
        const std::size_t depth = frames_.size();
        if (depth > target_.size()) return true;
        for (std::size_t i = 0; i < depth; ++i) {
            const PathStep& step = target_[i];
            const Frame& frame = frames_[i];
            if (step.isKey != frame.isObject) return true;
            if (step.isKey ? step.key != frame.key : step.index != frame.index) return true;
        }
        line_ = tracker_.lastTokenLine;
        return depth < target_.size();
    }
    void ValueEnds() {
        if (!frames_.empty() && !frames_.back().isObject) ++frames_.back().index;
    }
    bool Scalar() {
        if (!ValueStarts()) return false;
        ValueEnds();
        return true;
    }
    bool Open(bool isObject) {
        if (!ValueStarts()) return false;
        frames_.push_back({isObject, {}, 0});
        return true;
    }
    bool Close() {
        frames_.pop_back();
        ValueEnds();
        return true;
    }

    const JsonPath& target_;
    const LineTracker& tracker_;
    std::vector<Frame> frames_;
    int line_ = 1;
};

}  // namespace

Json ParseJsonText(const std::string& text, const std::string& name, int firstLine) {
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& error) {
        // Place the error by the byte where the parser stopped.
        const std::size_t stop = std::min<std::size_t>(error.byte == 0 ? 0 : error.byte - 1, text.size());
        const int line =
            firstLine + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(stop), '\n'));
        // Drop the library's "[json.exception.parse_error.101] parse error at
        // line 1, column 5: " prefix; the place is given in our own terms.
        std::string reason = error.what();
        const auto colon = reason.find(": ");
        if (colon != std::string::npos) reason = reason.substr(colon + 2);
        throw InputError(name + ":" + std::to_string(line) + ": invalid JSON: " + reason);
    } catch (const Json::exception& error) {
        // A number too large for a double: no byte is given, but the
        // parser's events still lead to the place (an empty path is
        // never reached, so the walk stops at the error).
        std::string reason = error.what();
        const auto bracket = reason.find("] ");
        if (bracket != std::string::npos) reason = reason.substr(bracket + 2);
        const int line = firstLine - 1 + LocateJsonPath(text, JsonPath(1, PathStep{true, "\x01", 0}));
        throw InputError(name + ":" + std::to_string(line) + ": invalid JSON: " + reason);
    }
}

int LocateJsonPath(const std::string& text, const JsonPath& path) {
    LineTracker tracker;
    PathLocator locator(path, tracker);
    CountingIterator first(text.data(), &tracker);
    CountingIterator last(text.data() + text.size(), &tracker);
    Json::sax_parse(first, last, &locator);
    return locator.Line();
}

std::vector<Point> ReadTracePoints(const InputText& input, PointFormat format) {
    return Resolve(input, format) == PointFormat::Json ? ReadJsonPoints(input) : ReadCsv(input);
}

}  // namespace falvoret_cli
