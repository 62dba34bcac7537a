#ifndef STREWGEN_PLATFORM_ZEROED_ARRAY_H_
#define STREWGEN_PLATFORM_ZEROED_ARRAY_H_

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "platform/zeroed_memory.h"

namespace strewgen {

// A fixed number of values, all zero at first, for large buffers (the
// preview's pictures, a layered run's bands): a vector would write every
// byte once more. From kMappedBytes on, the memory comes from mapZeroed();
// smaller arrays from the heap, which keeps their room from one use to the
// next.
template <typename T>
class ZeroedArray {
 public:
  static constexpr size_t kMappedBytes = size_t{1} << 18;

  ZeroedArray() = default;
  explicit ZeroedArray(size_t size)
      : values_(static_cast<T*>(size * sizeof(T) >= kMappedBytes
                                    ? mapZeroed(size * sizeof(T))
                                    : std::calloc(size == 0 ? 1 : size, sizeof(T))),
                Free{size * sizeof(T)}),
        size_(size) {
    if (!values_) throw std::bad_alloc();
  }
  ZeroedArray(const ZeroedArray& other) : ZeroedArray(other.size_) {
    std::copy(other.data(), other.data() + size_, data());
  }
  ZeroedArray& operator=(const ZeroedArray& other) {
    if (this != &other) *this = ZeroedArray(other);
    return *this;
  }
  ZeroedArray(ZeroedArray&& other) noexcept
      : values_(std::move(other.values_)), size_(std::exchange(other.size_, 0)) {}
  ZeroedArray& operator=(ZeroedArray&& other) noexcept {
    values_ = std::move(other.values_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  size_t size() const { return size_; }
  T* data() { return values_.get(); }
  const T* data() const { return values_.get(); }
  T& operator[](size_t i) { return values_[i]; }
  const T& operator[](size_t i) const { return values_[i]; }

 private:
  struct Free {
    size_t bytes = 0;
    void operator()(T* values) const {
      if (bytes >= kMappedBytes) {
        unmapZeroed(values, bytes);
      } else {
        std::free(values);
      }
    }
  };
  std::unique_ptr<T[], Free> values_;
  size_t size_ = 0;
};

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_ZEROED_ARRAY_H_
