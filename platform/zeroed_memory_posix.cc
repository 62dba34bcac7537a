#include "platform/zeroed_memory.h"

#include <sys/mman.h>

namespace strewgen {

void* mapZeroed(size_t bytes) {
  void* memory =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  // Hints, each taken where the system knows it: large pages where it keeps
  // them for those who ask, and all pages made at once, as a large buffer
  // is used all over.
#ifdef MADV_HUGEPAGE
  madvise(memory, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(memory, bytes, MADV_POPULATE_WRITE);
#endif
  return memory;
}

void unmapZeroed(void* memory, size_t bytes) {
  if (memory != nullptr) munmap(memory, bytes);
}

}  // namespace strewgen
