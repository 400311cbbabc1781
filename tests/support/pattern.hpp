// Known byte patterns for checking that a refused call wrote nothing.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace falvoret_test {

constexpr unsigned char kPatternByte = 0xA5;

template <class T>
void FillPattern(T* data, size_t count = 1) {
    std::memset(static_cast<void*>(data), kPatternByte, sizeof(T) * count);
}

template <class T>
bool HoldsPattern(const T* data, size_t count = 1) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (size_t i = 0; i < sizeof(T) * count; ++i) {
        if (bytes[i] != kPatternByte) return false;
    }
    return true;
}

// A buffer of `count` elements preset to the pattern.
template <class T>
std::vector<T> PatternBuffer(size_t count) {
    std::vector<T> buffer(count);
    FillPattern(buffer.data(), count);
    return buffer;
}

}  // namespace falvoret_test
