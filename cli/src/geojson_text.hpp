// GeoJSON values as the geojson subcommand holds and writes them, byte for
// byte as falvoret.geojson writes them (simplejson with use_decimal, and
// Python's float repr for computed numbers).
//
// A number read with a fraction or an exponent (or an integer beyond 64
// bits) is kept as its decimal text, every digit as read, in the notation of
// Python's Decimal: 10.70 stays 10.70, 1e3 becomes 1E+3, 0.00000015 becomes
// 1.5E-7. It travels inside the document as a binary value, which JSON text
// never produces, so that no digit goes through a double on its way back out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json_fields.hpp"
#include "json_stream.hpp"

namespace falvoret_cli {

// The number as Python's str(Decimal(raw)) writes it; `raw` is a JSON number.
std::string DecimalText(const std::string& raw);

// A kept number (see above): `text` and the double it reads as.
OrderedJson KeptNumber(const std::string& text, double value);
// A value's number: JSON integers, floats and kept numbers; empty for any
// other value. A kept number beyond double's range gives an infinity.
std::optional<double> NumberOf(const OrderedJson& value);
// The number as the reports quote it: as written back (kept text, integer).
std::string NumberText(const OrderedJson& value);

// Python's repr of a finite double: shortest round trip, "1.0", "1e+16", "1e-05".
std::string PythonFloatText(double value);

// Appends the value as compact JSON (no spaces, members in order, UTF-8
// kept, control characters escaped), as json.dumps(..., ensure_ascii=False,
// separators=(",", ":")) writes it.
void AppendJson(const OrderedJson& value, std::string* out);

// Empties `value` from its leaves up, allocating nothing. nlohmann's own
// release of an array or object first moves its elements into a fresh
// vector: when memory has run out, that allocation ends the process from a
// destructor. A value emptied this way leaves its destructor nothing to
// move. Values nest at most kMaxJsonDepth levels, which bounds the recursion.
void ReleaseJson(OrderedJson& value) noexcept;
// The same for each value of a list, or of a list of named members.
inline void ReleaseJson(std::vector<OrderedJson>& values) noexcept {
    for (OrderedJson& value : values) ReleaseJson(value);
}
inline void ReleaseJson(std::vector<std::pair<std::string, OrderedJson>>& members) noexcept {
    for (auto& member : members) ReleaseJson(member.second);
}

// Releases what it names with ReleaseJson when the scope ends, on the way
// out of an exception as on success.
template <class Values>
class ReleaseOnExit {
public:
    explicit ReleaseOnExit(Values& values) noexcept : values_(values) {}
    ~ReleaseOnExit() { ReleaseJson(values_); }
    ReleaseOnExit(const ReleaseOnExit&) = delete;
    ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

private:
    Values& values_;
};

// Builds the value its events describe, numbers with a fraction or an
// exponent kept as text. Values nested deeper than `maxDepth` levels below
// the builder's root are not built: Overflowed() tells.
class ValueBuilder {
public:
    explicit ValueBuilder(std::size_t maxDepth) : maxDepth_(maxDepth) {}
    ~ValueBuilder() { ReleaseJson(root_); }
    ValueBuilder(ValueBuilder&&) = default;
    ValueBuilder& operator=(ValueBuilder&&) = default;
    void Scalar(const ValueInfo& value);
    void Open(bool isArray);
    void Key(std::string& key);
    void Close();
    bool Done() const { return done_; }
    bool Overflowed() const { return overflowed_; }
    OrderedJson& Result() { return root_; }

private:
    void Place(OrderedJson&& value);

    std::size_t maxDepth_;
    OrderedJson root_;
    std::vector<OrderedJson*> open_;
    std::string key_;
    std::size_t skipped_ = 0;  // levels open beyond maxDepth
    bool overflowed_ = false;
    bool done_ = false;
};

}  // namespace falvoret_cli
