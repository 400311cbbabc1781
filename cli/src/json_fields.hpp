// Typed readers for JSON values. Each one throws FieldError naming the path
// of the value that is wrong, with the reason in a few words.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "errors.hpp"
#include "falvoret.h"

namespace falvoret_cli {

using Json = nlohmann::json;
// Keeps members in the order they came, for documents written back out.
using OrderedJson = nlohmann::ordered_json;

// Checks on command-line text, for options such as --center 5,3.
// Errors read "--center: ...".
Point ParsePointText(const std::string& text, const std::string& option);
double ParseFiniteText(const std::string& text, const std::string& option);
std::array<double, 6> ParseMatrixText(const std::string& text, const std::string& option);

// Integer text in int32, as CSV fields and options use it; empty reason on
// success, else why not ("is not an integer", "is outside the int32 range").
// Whole numbers written as decimals ("10.0", "1e3") count, as they do for
// the Python package; fractions do not.
std::string ParseInt32Text(const std::string& text, int32_t* value);

// The one rule for a pixel coordinate, wherever it is read: an integer in
// int32, or a float holding one. Empty reason on success; `raw` is the
// number as written, quoted in the reason.
std::string CoordinateFromInteger(int64_t number, int32_t* value);
std::string CoordinateFromUnsigned(uint64_t number, int32_t* value);
std::string CoordinateFromFloat(double number, const std::string& raw, int32_t* value);

// The wording the Python package uses for a fraction.
extern const char kNonIntegral[];

}  // namespace falvoret_cli
