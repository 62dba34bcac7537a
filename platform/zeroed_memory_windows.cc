#include "platform/zeroed_memory.h"

#include <windows.h>

#include <cstdlib>

namespace strewgen {

namespace {

// Smaller blocks come from the heap, which keeps them from one use to the
// next.
constexpr size_t kMappedBytes = size_t{1} << 18;

}  // namespace

void* allocateZeroed(size_t bytes) {
  if (bytes < kMappedBytes) return std::calloc(bytes == 0 ? 1 : bytes, 1);
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freeZeroed(void* memory, size_t bytes) {
  if (memory == nullptr) return;
  if (bytes < kMappedBytes) {
    std::free(memory);
  } else {
    VirtualFree(memory, 0, MEM_RELEASE);
  }
}

}  // namespace strewgen
