/*
 * Builds JSON trees from a parser's events and writes them back as compact text, keeping each
 * fractional or exponent number in its own digits. ValueBuilder sends such a number through
 * DecimalText and KeptNumber, which store its double and its text together in a binary value.
 * NumberOf reads the double back, and AppendJson copies the text. Plain doubles placed in a tree
 * are written by PythonFloatText instead. Because kept numbers are disguised as binary, trees must
 * be read and written through these functions; the library's own number tests and dump would not
 * see numbers there.
 */
#include "geojson_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace falvoret_cli {

namespace {

// Kept numbers are binary values of this subtype.
constexpr std::uint64_t kNumberSubtype = 0x4e;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Gives the form Python's str(Decimal) gives, trailing zeros included. The digits are gathered
// into one whole number with a power of ten, then laid out again: 1.50e3 becomes digits 150 with
// exponent 3 - 2 = 1, and is written 1.50E+3.
std::string DecimalText(const std::string& raw) {
    // -?int(.frac)?([eE][+-]?digits)?, as the parser has checked. Without
    // an exponent and with a whole part other than 0 it is written as read.
    const std::size_t whole = raw[0] == '-' ? 1 : 0;
    // A leading 0 needs the long way even without an exponent, because small values change form:
    // 0.0000001 comes out as 1E-7.
    if (raw.find_first_of("eE") == std::string::npos && raw[whole] != '0') return raw;
    std::size_t i = 0;
    const bool negative = i < raw.size() && raw[i] == '-';
    if (negative) ++i;
    std::string digits;
    while (i < raw.size() && IsDigit(raw[i])) digits += raw[i++];
    std::size_t fraction = 0;
    if (i < raw.size() && raw[i] == '.') {
        ++i;
        while (i < raw.size() && IsDigit(raw[i])) {
            digits += raw[i++];
            ++fraction;
        }
    }
    long long exponent = 0;
    if (i < raw.size() && (raw[i] == 'e' || raw[i] == 'E')) {
        ++i;
        const bool down = i < raw.size() && raw[i] == '-';
        if (i < raw.size() && (raw[i] == '-' || raw[i] == '+')) ++i;
        long long value = 0;
        for (; i < raw.size() && IsDigit(raw[i]); ++i) {
            // An exponent this long is not a number anyone writes: kept as read.
            if (value > 100000000000000LL) return raw;
            // The limit is tested before each multiplication, so `value` stays near 1e15 at most
            // and the sums below can't overflow.
            value = value * 10 + (raw[i] - '0');
        }
        exponent = down ? -value : value;
    }
    // Leading zeros go, but a zero keeps one digit; its exponent still remembers the places, so
    // 0.00 is written 0.00 again.
    const std::size_t lead = digits.find_first_not_of('0');
    digits = lead == std::string::npos ? "0" : digits.substr(lead);
    exponent -= static_cast<long long>(fraction);
    const long long size = static_cast<long long>(digits.size());
    // The exponent the number has with one digit before the point: 12e5 has digits 12 and exponent
    // 5, so 6, and is written 1.2E+6.
    const long long adjusted = exponent + size - 1;
    std::string text = negative ? "-" : "";
    if (exponent <= 0 && adjusted >= -6) {
        if (exponent == 0) return text + digits;
        // The point falls among the digits: 12.5e-1 has digits 125 and exponent -2, so one digit
        // stays in front and the text is 1.25. Otherwise zeros fill the gap, as in 0.05 with digit
        // 5, exponent -2 and one zero.
        if (size > -exponent) {
            return text + digits.substr(0, static_cast<std::size_t>(size + exponent)) + "." +
                   digits.substr(static_cast<std::size_t>(size + exponent));
        }
        return text + "0." + std::string(static_cast<std::size_t>(-exponent - size), '0') + digits;
    }
    text += digits[0];
    if (size > 1) text += "." + digits.substr(1);
    text += adjusted >= 0 ? "E+" : "E-";
    return text + std::to_string(adjusted >= 0 ? adjusted : -adjusted);
}

// A kept number's bytes: its double, then its text.
OrderedJson KeptNumber(const std::string& text, double value) {
    // The double always takes the first sizeof(double) bytes; NumberOf and AppendJson both rely on
    // this layout, so the three must change together.
    OrderedJson::binary_t::container_type bytes(sizeof value + text.size());
    std::memcpy(bytes.data(), &value, sizeof value);
    std::memcpy(bytes.data() + sizeof value, text.data(), text.size());
    return OrderedJson::binary(std::move(bytes), kNumberSubtype);
}

// Takes plain numbers and kept ones, and gives nothing for other types. A binary value must be one
// that KeptNumber built, since its first bytes are read as a double without looking at the
// subtype.
std::optional<double> NumberOf(const OrderedJson& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_binary()) return std::nullopt;
    double number = 0.0;
    std::memcpy(&number, value.get_binary().data(), sizeof number);
    return number;
}

std::string NumberText(const OrderedJson& value) {
    std::string text;
    AppendJson(value, &text);
    return text;
}

// Writes a double as Python's repr does. `value` must be finite, as AppendJson makes sure: the
// text of an infinity or NaN has no exponent to split at. For 1500 the scientific text 1.5e+03
// gives digits 15 and point 4, hence 1500.0.
std::string PythonFloatText(double value) {
    char buffer[64];
    // The shortest digits that read back as `value`, as d.ddde[+-]x.
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string text(buffer, done.ptr);
    std::string sign;
    if (text[0] == '-') {
        sign = "-";
        text.erase(0, 1);
    }
    const std::size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits = text.substr(0, e);
    if (digits.size() > 1) digits.erase(1, 1);  // the point
    const int size = static_cast<int>(digits.size());
    const int point = exponent + 1;  // digits before the decimal point
    // Python's bounds for plain notation: 0.0001 has point -3 and stays plain, 0.00001 has point
    // -4 and becomes 1e-05; 1e16 has point 17 and becomes 1e+16.
    if (-4 < point && point <= 16) {
        if (point <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        if (point >= size) return sign + digits + std::string(static_cast<std::size_t>(point - size), '0') + ".0";
        return sign + digits.substr(0, static_cast<std::size_t>(point)) + "." +
               digits.substr(static_cast<std::size_t>(point));
    }
    char power[16];
    std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return sign + digits.substr(0, 1) + (size > 1 ? "." + digits.substr(1) : "") + power;
}

namespace {

void AppendString(const std::string& text, std::string* out) {
    static const char kHex[] = "0123456789abcdef";
    out->push_back('"');
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass for
        // control characters below; as unsigned they are 0x80 or more and are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': *out += "\\\""; break;
            case '\\': *out += "\\\\"; break;
            case '\b': *out += "\\b"; break;
            case '\f': *out += "\\f"; break;
            case '\n': *out += "\\n"; break;
            case '\r': *out += "\\r"; break;
            case '\t': *out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    *out += "\\u00";
                    out->push_back(kHex[byte >> 4]);
                    out->push_back(kHex[byte & 15]);
                } else {
                    out->push_back(c);
                }
        }
    }
    out->push_back('"');
}

}  // namespace

// Appends without spaces, members in the tree's order. It calls itself once per level of nesting,
// so the stack it needs grows with the depth, which ValueBuilder limits by maxDepth_.
void AppendJson(const OrderedJson& value, std::string* out) {
    switch (value.type()) {
        case OrderedJson::value_t::null: *out += "null"; return;
        case OrderedJson::value_t::boolean: *out += value.get<bool>() ? "true" : "false"; return;
        case OrderedJson::value_t::number_integer: *out += std::to_string(value.get<std::int64_t>()); return;
        case OrderedJson::value_t::number_unsigned: *out += std::to_string(value.get<std::uint64_t>()); return;
        case OrderedJson::value_t::number_float: {
            const double v = value.get<double>();
            // The jobs write finite numbers only; anything else stands for no number.
            *out += std::isfinite(v) ? PythonFloatText(v) : "null";
            return;
        }
        case OrderedJson::value_t::binary: {
            const auto& bytes = value.get_binary();
            out->append(bytes.begin() + sizeof(double), bytes.end());
            return;
        }
        case OrderedJson::value_t::string: AppendString(value.get_ref<const std::string&>(), out); return;
        case OrderedJson::value_t::array: {
            out->push_back('[');
            bool first = true;
            for (const OrderedJson& element : value) {
                if (!first) out->push_back(',');
                first = false;
                AppendJson(element, out);
            }
            out->push_back(']');
            return;
        }
        case OrderedJson::value_t::object: {
            out->push_back('{');
            bool first = true;
            for (const auto& member : value.items()) {
                if (!first) out->push_back(',');
                first = false;
                AppendString(member.key(), out);
                out->push_back(':');
                AppendJson(member.value(), out);
            }
            out->push_back('}');
            return;
        }
        case OrderedJson::value_t::discarded: *out += "null"; return;
    }
}

// Empties the tree from the leaves up. The library's destructor moves nested children to a
// heap-allocated stack first, which can fail when memory is short; here none are left to move. A
// container ends up empty, a scalar keeps its value.
void ReleaseJson(OrderedJson& value) noexcept {
    if (value.is_array()) {
        for (OrderedJson& element : value) ReleaseJson(element);
    } else if (value.is_object()) {
        for (auto& member : value.items()) ReleaseJson(member.value());
    } else {
        return;
    }
    // Every element is now a scalar or an empty container, whose release
    // allocates nothing.
    value.clear();
}

// Puts a finished value into the innermost open container, or makes it the root when none is open.
// In an object it goes under the last key seen, and a repeated key replaces the earlier value:
// {"a":1,"a":2} holds 2.
void ValueBuilder::Place(OrderedJson&& value) {
    if (open_.empty()) {
        root_ = std::move(value);
        done_ = true;
        return;
    }
    OrderedJson& parent = *open_.back();
    if (parent.is_array()) {
        parent.push_back(std::move(value));
    } else {
        parent[key_] = std::move(value);
    }
}

void ValueBuilder::Scalar(const ValueInfo& value) {
    if (skipped_ > 0) return;
    switch (value.kind) {
        case ValueInfo::Null: return Place(OrderedJson());
        case ValueInfo::Bool: return Place(OrderedJson(value.boolean));
        case ValueInfo::Integer: return Place(OrderedJson(value.integer));
        case ValueInfo::Unsigned: return Place(OrderedJson(value.unsignedInteger));
        // Only this kind needs its text kept: 1.50 would come back from its double as 1.5, while
        // integers print with the same digits.
        case ValueInfo::Float: return Place(KeptNumber(DecimalText(value.text), value.real));
        case ValueInfo::String: return Place(OrderedJson(value.text));
        default: return;
    }
}

void ValueBuilder::Open(bool isArray) {
    // Containers beyond maxDepth_ are only counted, so that their Close calls pair up. With a
    // limit of 2, [[[[1]]]] raises skipped_ to 2, drops the 1, and two Close calls bring it back
    // to 0. overflowed_ stays set to tell that the tree is incomplete.
    if (skipped_ > 0 || open_.size() >= maxDepth_) {
        ++skipped_;
        overflowed_ = true;
        return;
    }
    OrderedJson fresh = isArray ? OrderedJson::array() : OrderedJson::object();
    if (open_.empty()) {
        root_ = std::move(fresh);
        open_.push_back(&root_);
        return;
    }
    OrderedJson& parent = *open_.back();
    if (parent.is_array()) {
        parent.push_back(std::move(fresh));
        // Taken after the push, which may move the elements. The pointer then stays valid because
        // a parent gains nothing while its child is open: all additions go to the innermost
        // container.
        open_.push_back(&parent.back());
    } else {
        OrderedJson& slot = parent[key_];
        slot = std::move(fresh);
        open_.push_back(&slot);
    }
}

// One key is enough for all levels, since the value or container that follows uses it before
// another key arrives. The caller's string is moved from.
void ValueBuilder::Key(std::string& key) {
    if (skipped_ == 0) key_ = std::move(key);
}

void ValueBuilder::Close() {
    if (skipped_ > 0) {
        // Matters when maxDepth_ is 0: the root itself was skipped, so open_ was empty throughout,
        // yet the value has ended and the builder must report it.
        if (--skipped_ == 0 && open_.empty()) done_ = true;
        return;
    }
    open_.pop_back();
    if (open_.empty()) done_ = true;
}

}  // namespace falvoret_cli
