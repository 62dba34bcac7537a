#ifndef STREWGEN_PLATFORM_ZEROED_MEMORY_H_
#define STREWGEN_PLATFORM_ZEROED_MEMORY_H_

#include <cstddef>

namespace strewgen {

// Memory that reads as zeros until written, for large buffers: the system
// gives it as pages that are zero already, and makes each page only when
// it is first written, in large pages where the system has them (a whole
// world's picture is some 5000 small pages, each a fault to make). Returns
// nullptr when there is no memory; give back with the same size.
void* allocateZeroed(size_t bytes);
void freeZeroed(void* memory, size_t bytes);

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_ZEROED_MEMORY_H_
