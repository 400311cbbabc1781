// A small host: measures and rebuilds a traced square through falvoret.hpp.
// Built against an installed Falvoret, once with find_package and once with
// pkg-config; both builds must print the same lines.
#include <falvoret.hpp>

#include <cstdio>
#include <vector>

int main() {
    const std::vector<Point> square{{10, 10}, {49, 10}, {49, 49}, {10, 49}};

    const std::optional<int32_t> area = falvoret::ContourArea(square);
    if (!area) {
        std::fprintf(stderr, "ContourArea refused the square\n");
        return 1;
    }
    std::printf("library %s\n", FALVORET_VERSION_STRING);
    std::printf("area %d\n", *area);

    const std::optional<uint64_t> bound =
        falvoret::RebuildBound(square, falvoret::kPointByPointMargin);
    std::printf("outline bound %llu\n", static_cast<unsigned long long>(bound.value_or(0)));
    if (const auto outline = falvoret::GetContourPointByPoint(square)) {
        std::printf("outline %zu points\n", outline->size());
    } else {
        std::printf("outline refused\n");
    }
    return 0;
}
