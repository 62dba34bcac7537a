#ifndef STREWGEN_PLATFORM_ZEROED_MEMORY_H_
#define STREWGEN_PLATFORM_ZEROED_MEMORY_H_

#include <cstddef>

namespace strewgen {

// Memory that reads as zeros, for large buffers: the system gives it as
// pages that are zero already, so nothing need write them first, and where
// it can, makes all the pages in one call and in large pages, not one
// fault a page as first written (a whole world's picture is some 5000
// pages, and a fault costs microseconds). Returns nullptr when there is no
// memory; give back with the same size.
void* allocateZeroed(size_t bytes);
void freeZeroed(void* memory, size_t bytes);

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_ZEROED_MEMORY_H_
