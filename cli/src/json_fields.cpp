/*
 * Turns option text and parsed numbers into coordinates, doubles and matrices, and builds the
 * paths that error messages name. Two reporting styles meet here: the coordinate functions and
 * ParseInt32Text return a reason that is empty on success, so the caller can put its own place in
 * front, while the parsers for points, finite numbers and matrices throw UsageError with the
 * option already named. ParsePointText goes through ParseInt32Text, which falls back to
 * CoordinateFromFloat for whole numbers written as decimals, so text and JSON share one coordinate
 * rule.
 */
#include "json_fields.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "messages.hpp"

namespace falvoret_cli {

// Takes the path by value, so the caller's own path stays as it was and calls can nest:
// Child(Child(root, 4), 1) ends in [4][1].
JsonPath Child(JsonPath path, const std::string& key) {
    path.push_back({true, key, 0});
    return path;
}

JsonPath Child(JsonPath path, std::size_t index) {
    path.push_back({false, {}, index});
    return path;
}

std::string PathText(const JsonPath& path) {
    if (path.empty()) return "(top level)";
    std::string text;
    for (const PathStep& step : path) {
        // Keys are joined with dots, indexes go in brackets with no dot before them: the steps
        // "points", 4, 1 read points[4][1].
        if (step.isKey) {
            if (!text.empty()) text += '.';
            text += Excerpt(step.key);
        } else {
            text += '[' + std::to_string(step.index) + ']';
        }
    }
    return text;
}

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Keeps empty parts, so callers notice a missing value: "5," gives "5" and "", and an empty text
// gives one empty part. For the last part `comma` is npos, which makes a length past the end that
// substr cuts to what is left.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const auto comma = text.find(',', begin);
        parts.push_back(Trim(text.substr(begin, comma - begin)));
        if (comma == std::string::npos) return parts;
        begin = comma + 1;
    }
}

const char kInt32Range[] = "is outside the int32 range [-2147483648, 2147483647]";

// JSON's number grammar, with a leading plus sign allowed as well.
bool LooksLikeNumber(const std::string& text) {
    std::size_t i = 0;
    const auto digits = [&] {
        // A run of digits must hold at least one, which is what turns away "1.", ".5" and "1e".
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == text.size();
}

}  // namespace

const char kNonIntegral[] = "holds non-integral values (pixel coordinates are integers)";

std::string CoordinateFromInteger(int64_t number, int32_t* value) {
    if (number < INT32_MIN || number > INT32_MAX) return std::to_string(number) + " " + kInt32Range;
    *value = static_cast<int32_t>(number);
    return {};
}

std::string CoordinateFromUnsigned(uint64_t number, int32_t* value) {
    // An unsigned number needs no lower check; the limit is cast so that both sides compare as
    // unsigned.
    if (number > static_cast<uint64_t>(INT32_MAX)) return std::to_string(number) + " " + kInt32Range;
    *value = static_cast<int32_t>(number);
    return {};
}

std::string CoordinateFromFloat(double number, const std::string& raw, int32_t* value) {
    // The range comes before the cast, since converting a double outside int32 to int32_t is
    // undefined. It also comes before the fraction test: 2147483647.5 is reported as out of range,
    // 10.5 as non-integral, and 10.0 gives 10.
    if (!std::isfinite(number) || number < INT32_MIN || number > INT32_MAX) {
        return Excerpt(raw) + " " + kInt32Range;
    }
    if (number != std::trunc(number)) return std::string(kNonIntegral) + ", got " + Excerpt(raw);
    *value = static_cast<int32_t>(number);
    return {};
}

std::string ParseInt32Text(const std::string& raw, int32_t* value) {
    const std::string text = Trim(raw);
    if (text.empty()) return "is empty";
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    int32_t parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    // On overflow from_chars still moves `end` past the digits, so end == last tells a whole
    // integer that is too large, such as 3000000000, from a number with a stray tail.
    if (first != last && end == last && error == std::errc::result_out_of_range) {
        return Excerpt(text) + " " + kInt32Range;
    }
    if (first != last && end == last && error == std::errc()) {
        *value = parsed;
        return {};
    }
    // What is left is no number or a decimal spelling. "1e3" passes and becomes 1000; "0x10",
    // "inf" and "nan", which strtod would accept, stop here.
    if (!LooksLikeNumber(text)) return Quoted(text) + " is not an integer";
    // strtod reads the C locale's decimal point, which the tool never changes.
    return CoordinateFromFloat(std::strtod(text.c_str(), nullptr), text, value);
}

Point ParsePointText(const std::string& text, const std::string& option) {
    const auto parts = SplitCommas(text);
    if (parts.size() != 2) throw UsageError(option + ": expected X,Y, got " + Quoted(text));
    int32_t xy[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        // The reason carries no place, so the option and axis are added below: ",3" for --center
        // reads "--center: X is empty".
        const std::string reason = ParseInt32Text(parts[i], &xy[i]);
        if (!reason.empty()) throw UsageError(option + ": " + (i == 0 ? "X " : "Y ") + reason);
    }
    return Point{xy[0], xy[1]};
}

double ParseFiniteText(const std::string& raw, const std::string& option) {
    const std::string text = Trim(raw);
    // Decimal numbers only: from_chars takes no hexadecimal, no "0x" and
    // no plus sign, whatever the locale.
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (first == last || end != last || (error != std::errc() && error != std::errc::result_out_of_range)) {
        throw UsageError(option + ": " + Quoted(raw) + " is not a decimal number");
    }
    // Out of range leaves `value` as it was; strtod (in the "C" locale the
    // tool keeps) tells overflow, which gives infinity, from harmless
    // underflow to a tiny value.
    if (error == std::errc::result_out_of_range) value = std::strtod(text.c_str(), nullptr);
    // Catches the words "inf" and "nan" too, which from_chars accepts, besides an overflow such as
    // 1e400.
    if (!std::isfinite(value)) throw UsageError(option + ": " + Excerpt(text) + " is not a finite number");
    return value;
}

std::array<double, 6> ParseMatrixText(const std::string& text, const std::string& option) {
    const auto parts = SplitCommas(text);
    if (parts.size() != 6) {
        throw UsageError(option + ": expected six numbers m00,m01,m02,m10,m11,m12, got " + Quoted(text));
    }
    std::array<double, 6> matrix{};
    for (std::size_t i = 0; i < 6; ++i) {
        // The position counts from 1 in messages, so a bad third number is named as "value 3" of
        // the option.
        matrix[i] = ParseFiniteText(parts[i], option + " value " + std::to_string(i + 1));
    }
    return matrix;
}

}  // namespace falvoret_cli
