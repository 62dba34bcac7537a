#ifndef STREWGEN_PLATFORM_ZEROED_MEMORY_H_
#define STREWGEN_PLATFORM_ZEROED_MEMORY_H_

#include <cstddef>

namespace strewgen {

// Memory straight from the system, for large buffers: it reads as zeros,
// as the system gives pages that are zero already, so nothing need write
// them first; and where it can, the system makes all the pages in one call
// and in large pages, not one fault a page as first written (a whole
// world's picture is some 5000 pages, and a fault costs microseconds).
// Returns nullptr when there is no memory; give back with the same size.
void* mapZeroed(size_t bytes);
void unmapZeroed(void* memory, size_t bytes);

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_ZEROED_MEMORY_H_
