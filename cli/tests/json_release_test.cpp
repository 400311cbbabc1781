// Releasing a document when memory has run out: nlohmann's destructor of a
// non-empty array or object allocates, which from a destructor ends the
// process. This binary's allocator refuses every allocation while
// `refusing` is set, so a release that allocates fails here as it does
// under an address-space limit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>

#include "geojson_text.hpp"

namespace {
std::atomic<bool> refusing{false};
}  // namespace

void* operator new(std::size_t size) {
    if (refusing.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace falvoret_cli {
namespace {

// A feature as the worker holds it: members, a ring of positions, nested
// properties and a kept number.
OrderedJson Feature(int positions) {
    OrderedJson ring = OrderedJson::array();
    for (int i = 0; i < positions; ++i) ring.push_back(OrderedJson::array({i, KeptNumber("10.70", 10.7)}));
    OrderedJson feature = {{"type", "Feature"}, {"properties", {{"name", "a"}, {"measurements", {1, 2, {3}}}}}};
    feature["geometry"] = {{"type", "Polygon"}, {"coordinates", OrderedJson::array({ring})}};
    return feature;
}

struct Refusing {
    Refusing() { refusing = true; }
    ~Refusing() { refusing = false; }
};

TEST(JsonRelease, ADocumentIsReleasedWithoutAllocating) {
    for (const int positions : {0, 1, 1000}) {
        std::optional<OrderedJson> feature(Feature(positions));
        {
            const Refusing noMemory;
            ReleaseJson(*feature);
            feature.reset();
        }
        SCOPED_TRACE(positions);
        EXPECT_FALSE(feature.has_value());
    }
}

TEST(JsonRelease, AGuardReleasesOnTheWayOutOfAnException) {
    std::optional<OrderedJson> feature(Feature(100));
    bool caught = false;
    try {
        const ReleaseOnExit release(*feature);
        const Refusing noMemory;
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    EXPECT_TRUE(feature->empty());
    {
        const Refusing noMemory;
        feature.reset();
    }
}

TEST(JsonRelease, ABuilderCutShortByTheAllocatorLetsGo) {
    ValueBuilder builder(kMaxJsonDepth);
    builder.Open(false);
    std::string key = "coordinates";
    builder.Key(key);
    builder.Open(true);
    for (int i = 0; i < 100; ++i) {
        builder.Open(true);
        ValueInfo number;
        number.kind = ValueInfo::Integer;
        number.integer = i;
        builder.Scalar(number);
        builder.Close();
    }
    // The builder goes out of scope, as when the next event's allocation
    // throws while it is still open.
    {
        const Refusing noMemory;
        ValueBuilder gone = std::move(builder);
    }
    EXPECT_TRUE(builder.Result().is_null());
}

}  // namespace
}  // namespace falvoret_cli
