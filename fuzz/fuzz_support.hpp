// Shared by the fuzz harnesses: turning the fuzzer's bytes into arguments,
// and failing loudly when an invariant breaks.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "falvoret.h"

namespace falvoret_fuzz {

// An invariant broke: say which and where, then abort so that libFuzzer keeps
// the input (and a replay fails).
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond)                                                      \
    do {                                                                      \
        if (!(cond)) ::falvoret_fuzz::Fail(#cond, __FILE__, __LINE__);       \
    } while (0)

// Reads the fuzzer's bytes front to back; once they run out every read
// answers zero, so any input decodes to some call.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Remaining() const { return size_; }

    template <class T>
    T Raw() {
        T value{};
        const size_t n = size_ < sizeof(T) ? size_ : sizeof(T);
        std::memcpy(&value, data_, n);
        data_ += n;
        size_ -= n;
        return value;
    }

    uint8_t Byte() { return Raw<uint8_t>(); }

    // A 32-bit value leaning towards the places where arithmetic breaks.
    int32_t Int32() {
        static const int32_t kEdges[] = {0,
                                         1,
                                         -1,
                                         2,
                                         INT32_MIN,
                                         INT32_MAX,
                                         INT32_MIN + 1,
                                         INT32_MAX - 1,
                                         INT32_MIN + 7,
                                         INT32_MAX - 7,
                                         INT32_MIN + 11,
                                         INT32_MAX - 11,
                                         INT32_MIN + 12,
                                         INT32_MAX - 12,
                                         1 << 24,
                                         -(1 << 24),
                                         (1 << 24) + 1,
                                         1 << 30,
                                         -(1 << 30),
                                         INT32_MAX / 2,
                                         INT32_MIN / 2,
                                         46341,
                                         -46341,
                                         65536};
        const uint8_t how = Byte();
        if (how < 96) return static_cast<int8_t>(Byte());
        if (how < 160) return static_cast<int16_t>(Raw<uint16_t>());
        if (how < 208) return kEdges[Byte() % (sizeof kEdges / sizeof kEdges[0])];
        return Raw<int32_t>();
    }

    // A double leaning towards non-finite, huge and awkward values.
    double Double() {
        static const double kEdges[] = {0.0,
                                        -0.0,
                                        1.0,
                                        -1.0,
                                        0.5,
                                        90.0,
                                        180.0,
                                        -90.0,
                                        360.0,
                                        1e-300,
                                        4.9e-324,
                                        1e300,
                                        -1e300,
                                        3.4028234663852886e38,
                                        3.4028235677973366e38,
                                        2147483648.0,
                                        -2147483648.0,
                                        2147483520.0,
                                        std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::lowest(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN(),
                                        -std::numeric_limits<double>::quiet_NaN()};
        const uint8_t how = Byte();
        if (how < 64) return static_cast<int8_t>(Byte()) / 4.0;
        if (how < 128) return static_cast<int16_t>(Raw<uint16_t>()) / 64.0;
        if (how < 192) return kEdges[Byte() % (sizeof kEdges / sizeof kEdges[0])];
        return Raw<double>();  // any bit pattern, signalling NaNs included
    }

    Point AnyPoint() { return Point{Int32(), Int32()}; }

private:
    const uint8_t* data_;
    size_t size_;
};

// The `count` handed to an export for `available` decoded points: mostly the
// true number, sometimes fewer, zero or negative.
inline int32_t ChooseCount(ByteReader& in, int32_t available) {
    const uint8_t how = in.Byte();
    if (how < 200) return available;
    switch (how % 6) {
        case 0: return 0;
        case 1: return -1;
        case 2: return -available - 1;
        case 3: return INT32_MIN;
        case 4: return available / 2;
        default: return available > 0 ? 1 : 0;
    }
}

inline int32_t ClampToInt32(int64_t v) {
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// The difference of two coordinates as the library takes it: exactly, in
// 64 bits, so that far-apart points do not wrap around.
inline int64_t Difference(int32_t a, int32_t b) { return int64_t{a} - int64_t{b}; }

// double -> float as the hardware rounds it (to nearest, overflowing to
// infinity), without the undefined behaviour of a cast out of range.
inline float ToFloat(double v) {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    // Halfway between FLT_MAX and 2^128: from here on the value rounds to infinity.
    const double overflow = 0x1.ffffffp127;
    if (v >= overflow) return std::numeric_limits<float>::infinity();
    if (v <= -overflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

}  // namespace falvoret_fuzz
