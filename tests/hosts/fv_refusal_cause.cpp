// falvoret.hpp's RefusalCause as a program, for the Python package's tests
// to hold its own copy of the rule to. Standard input: a line "rebuild
// MARGIN" or "area", then the points as raw native int32 x, y pairs.
// Prints the cause.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "falvoret.hpp"

int main() {
    std::string line, call;
    int32_t margin = 0;
    if (!std::getline(std::cin, line)) return 2;
    std::istringstream header(line);
    header >> call;
    if (call == "rebuild" && !(header >> margin)) return 2;
    if (call != "rebuild" && call != "area") return 2;
    std::vector<Point> points;
    for (Point p{}; std::cin.read(reinterpret_cast<char*>(&p), sizeof p);) points.push_back(p);
    const auto which = call == "rebuild" ? falvoret::RefusedCall::Rebuild : falvoret::RefusedCall::ContourArea;
    std::cout << falvoret::RefusalCause(points, margin, which) << "\n";
    return 0;
}
