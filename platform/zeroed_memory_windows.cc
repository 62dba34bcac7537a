/*
 * Reserves and commits zeroed pages in one call, and gives them back whole.
 */
#include "platform/zeroed_memory.h"

#include <windows.h>

namespace strewgen {

void* mapZeroed(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmapZeroed(void* memory, size_t /*bytes*/) {
  // MEM_RELEASE demands size 0, so `bytes` goes unused.
  if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace strewgen
