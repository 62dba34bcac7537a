#ifndef STREWGEN_PREVIEW_PICTURE_DENSITY_STEP_H_
#define STREWGEN_PREVIEW_PICTURE_DENSITY_STEP_H_

#include <cstdint>

namespace strewgen {

// Densities of items are shown in `levels` steps of one round size (1, 2
// or 5 times a power of ten, in millionths of an item per cell), chosen
// so that the highest step holds the densest hundredth of the samples
// [first, last) (densities in millionths, reordered here): the picture
// and the world page share it, so both read alike.
int64_t densityStep(int64_t* first, int64_t* last, int levels);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PICTURE_DENSITY_STEP_H_
