#include "boundary/mat_allocator.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <new>

namespace falvoret {
namespace {

// Blocks from this size on are mapped on their own, aligned to 2 MiB and
// marked for transparent huge pages: a fresh canvas is touched in 2 MiB
// faults instead of 4 KiB ones (see vote_bench's HugePages). Below it the
// gain is small and malloc's reuse of freed memory wins.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMappedFrom = size_t(32) << 20;

size_t MappedLength(size_t total) { return (total + kHugePage - 1) / kHugePage * kHugePage; }

void* Take(size_t total) {
    if (total < kMappedFrom) return cv::fastMalloc(total);
    const size_t length = MappedLength(total);
    void* const raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    // Keep the 2 MiB-aligned middle; give back what lies before and after.
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(raw, aligned - start);
    const size_t tail = kHugePage - (aligned - start);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* const block = reinterpret_cast<void*>(aligned);
    // Only a hint: without huge pages the block works the same.
    madvise(block, length, MADV_HUGEPAGE);
    return block;
}

void Give(void* block, size_t total) {
    if (total < kMappedFrom) {
        cv::fastFree(block);
    } else if (block != nullptr) {
        munmap(block, MappedLength(total));
    }
}

class SafeAllocator final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step,
                           cv::AccessFlag, cv::UMatUsageFlags) const override {
        // Only Mat::create comes here, and never with memory of its own.
        if (data0 != nullptr) throw std::bad_alloc();
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step != nullptr) step[i] = total;
            total *= static_cast<size_t>(sizes[i]);
        }
        // The record first: if the buffer then fails, the record goes too.
        auto record = std::make_unique<cv::UMatData>(this);
        record->data = record->origdata = static_cast<uchar*>(Take(total));
        record->size = total;
        return record.release();
    }

    bool allocate(cv::UMatData* record, cv::AccessFlag, cv::UMatUsageFlags) const override {
        return record != nullptr;
    }

    void deallocate(cv::UMatData* record) const override {
        if (record == nullptr) return;
        Give(record->origdata, record->size);
        delete record;
    }
};

}  // namespace

cv::MatAllocator* ExceptionSafeAllocator() noexcept {
    static SafeAllocator allocator;
    return &allocator;
}

cv::Mat NewMat(int rows, int cols, int type) {
    cv::Mat mat;
    mat.allocator = ExceptionSafeAllocator();
    mat.create(rows, cols, type);
    return mat;
}

}  // namespace falvoret
