// What one call of an export gave, for comparing calls byte for byte: its
// result byte and every byte of the outputs it could write (preset to a
// pattern, so that refusals and untouched outputs compare too).
#pragma once

#include <cstddef>
#include <vector>

#include "falvoret.h"

namespace falvoret_test {

struct CallRecord {
    FvBool result = 0;
    std::vector<unsigned char> bytes;
    bool operator==(const CallRecord& other) const {
        return result == other.result && bytes == other.bytes;
    }
};

template <class T>
void AppendBytes(std::vector<unsigned char>& bytes, const T* data, size_t count) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + sizeof(T) * count);
}

}  // namespace falvoret_test
