#include "json_fields.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "messages.hpp"

namespace falvoret_cli {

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

// "a string", "an array of 3 values", "1.5": what was found instead.
std::string Describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return value.get<bool>() ? "true" : "false";
        case Json::value_t::string: return "the string " + Quoted(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return value.empty() ? "an empty array"
                                 : "an array of " + std::to_string(value.size()) + (value.size() == 1 ? " value" : " values");
        case Json::value_t::object: return "an object";
        default: return value.dump();
    }
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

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
    if (number > static_cast<uint64_t>(INT32_MAX)) return std::to_string(number) + " " + kInt32Range;
    *value = static_cast<int32_t>(number);
    return {};
}

std::string CoordinateFromFloat(double number, const std::string& raw, int32_t* value) {
    if (!std::isfinite(number) || number < INT32_MIN || number > INT32_MAX) {
        return Excerpt(raw) + " " + kInt32Range;
    }
    if (number != std::trunc(number)) return std::string(kNonIntegral) + ", got " + Excerpt(raw);
    *value = static_cast<int32_t>(number);
    return {};
}

int32_t ReadInt32(const Json& value, const JsonPath& path) {
    if (value.is_number_integer()) {
        // Unsigned values above INT64_MAX are kept apart by the parser.
        if (value.is_number_unsigned()) {
            const auto v = value.get<uint64_t>();
            if (v > static_cast<uint64_t>(INT32_MAX)) {
                throw FieldError(path, value.dump() + " " + kInt32Range);
            }
            return static_cast<int32_t>(v);
        }
        const auto v = value.get<int64_t>();
        if (v < INT32_MIN || v > INT32_MAX) throw FieldError(path, value.dump() + " " + kInt32Range);
        return static_cast<int32_t>(v);
    }
    if (value.is_number_float()) {
        int32_t v = 0;
        const std::string reason = CoordinateFromFloat(value.get<double>(), value.dump(), &v);
        if (!reason.empty()) throw FieldError(path, reason);
        return v;
    }
    throw FieldError(path, "expected an integer, got " + Describe(value));
}

double ReadFinite(const Json& value, const JsonPath& path) {
    if (!value.is_number()) throw FieldError(path, "expected a number, got " + Describe(value));
    const double v = value.get<double>();
    if (!std::isfinite(v)) throw FieldError(path, value.dump() + " is not a finite number");
    return v;
}

bool ReadBool(const Json& value, const JsonPath& path) {
    if (!value.is_boolean()) throw FieldError(path, "expected true or false, got " + Describe(value));
    return value.get<bool>();
}

std::string ReadString(const Json& value, const JsonPath& path) {
    if (!value.is_string()) throw FieldError(path, "expected a string, got " + Describe(value));
    return value.get<std::string>();
}

Point ReadPoint(const Json& value, const JsonPath& path) {
    if (!value.is_array() || value.size() != 2) {
        throw FieldError(path, "expected a point [x, y], got " + Describe(value));
    }
    return Point{ReadInt32(value[0], Child(path, 0)), ReadInt32(value[1], Child(path, 1))};
}

std::vector<Point> ReadPoints(const Json& value, const JsonPath& path) {
    if (!value.is_array()) {
        throw FieldError(path, "expected an array of points [[x, y], ...], got " + Describe(value));
    }
    if (value.empty()) throw FieldError(path, "holds no points");
    if (value.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw FieldError(path, "holds more than 2147483647 points");
    }
    std::vector<Point> points;
    points.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) points.push_back(ReadPoint(value[i], Child(path, i)));
    return points;
}

std::array<double, 6> ReadMatrix(const Json& value, const JsonPath& path) {
    if (!value.is_array() || value.size() != 6) {
        throw FieldError(path, "expected six numbers [m00, m01, m02, m10, m11, m12], got " +
                                   Describe(value));
    }
    std::array<double, 6> matrix{};
    for (std::size_t i = 0; i < 6; ++i) matrix[i] = ReadFinite(value[i], Child(path, i));
    return matrix;
}

std::string ParseInt32Text(const std::string& raw, int32_t* value) {
    const std::string text = Trim(raw);
    if (text.empty()) return "is empty";
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    int32_t parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    if (first != last && end == last && error == std::errc::result_out_of_range) {
        return Excerpt(text) + " " + kInt32Range;
    }
    if (first != last && end == last && error == std::errc()) {
        *value = parsed;
        return {};
    }
    if (!LooksLikeNumber(text)) return Quoted(text) + " is not an integer";
    // strtod reads the C locale's decimal point, which the tool never changes.
    return CoordinateFromFloat(std::strtod(text.c_str(), nullptr), text, value);
}

Point ParsePointText(const std::string& text, const std::string& option) {
    const auto parts = SplitCommas(text);
    if (parts.size() != 2) throw UsageError(option + ": expected X,Y, got " + Quoted(text));
    int32_t xy[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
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
        matrix[i] = ParseFiniteText(parts[i], option + " value " + std::to_string(i + 1));
    }
    return matrix;
}

}  // namespace falvoret_cli
