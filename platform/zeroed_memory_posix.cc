#include "platform/zeroed_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace strewgen {

namespace {

// Smaller blocks come from the heap, which keeps them from one use to the
// next.
constexpr size_t kMappedBytes = size_t{1} << 18;

}  // namespace

void* allocateZeroed(size_t bytes) {
  if (bytes < kMappedBytes) return std::calloc(bytes == 0 ? 1 : bytes, 1);
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  // A hint: where the system keeps large pages for those who ask, it uses
  // them here.
  madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return memory;
}

void freeZeroed(void* memory, size_t bytes) {
  if (memory == nullptr) return;
  if (bytes < kMappedBytes) {
    std::free(memory);
  } else {
    munmap(memory, bytes);
  }
}

}  // namespace strewgen
