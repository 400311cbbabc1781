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

int32_t ReadInt32(const Json& value, const JsonPath& path);
double ReadFinite(const Json& value, const JsonPath& path);
bool ReadBool(const Json& value, const JsonPath& path);
std::string ReadString(const Json& value, const JsonPath& path);
Point ReadPoint(const Json& value, const JsonPath& path);                  // [x, y]
std::vector<Point> ReadPoints(const Json& value, const JsonPath& path);    // [[x, y], ...]
std::array<double, 6> ReadMatrix(const Json& value, const JsonPath& path);  // six numbers

// The same checks on command-line text, for options such as --center 5,3.
// Errors read "--center: ...".
Point ParsePointText(const std::string& text, const std::string& option);
double ParseFiniteText(const std::string& text, const std::string& option);
std::array<double, 6> ParseMatrixText(const std::string& text, const std::string& option);

// Integer text in int32, as CSV fields and options use it; empty reason on
// success, else why not ("is not an integer", "is outside the int32 range").
std::string ParseInt32Text(const std::string& text, int32_t* value);

}  // namespace falvoret_cli
