// Comparison and printing of Points, for assertions.
#pragma once

#include <ostream>

#include "falvoret.h"

// Compares Points by both coordinates and prints them as "(x, y)", at global scope beside Point so
// argument-dependent lookup finds the operators.
inline bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const Point& a, const Point& b) { return !(a == b); }
inline std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << "(" << p.x << ", " << p.y << ")";
}
