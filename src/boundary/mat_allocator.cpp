#include "boundary/mat_allocator.hpp"

#include <memory>
#include <new>

namespace falvoret {
namespace {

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
        record->data = record->origdata = static_cast<uchar*>(cv::fastMalloc(total));
        record->size = total;
        return record.release();
    }

    bool allocate(cv::UMatData* record, cv::AccessFlag, cv::UMatUsageFlags) const override {
        return record != nullptr;
    }

    void deallocate(cv::UMatData* record) const override {
        if (record == nullptr) return;
        cv::fastFree(record->origdata);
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
