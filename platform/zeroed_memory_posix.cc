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
  void* memory =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  // Hints, each taken where the system knows it: large pages where it keeps
  // them for those who ask, and all pages made at once, as a buffer this
  // large is used all over.
#ifdef MADV_HUGEPAGE
  madvise(memory, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(memory, bytes, MADV_POPULATE_WRITE);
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
