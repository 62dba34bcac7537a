/*
 * Picks the sample that about 99 in 100 do not exceed, then tries 1, 2, 5, 10, 20 and so on until
 * `levels` steps reach it.
 */
#include "preview/picture/density_step.h"

#include <algorithm>
#include <iterator>

namespace strewgen {

int64_t densityStep(int64_t* first, int64_t* last, int levels) {
  int64_t top = 1;
  if (last != first) {
    int64_t* const nth = first + (last - first) * 99 / 100;
    std::nth_element(first, nth, last);
    top = std::max<int64_t>(1, *nth);
  }
  // The smallest round step whose levels steps reach the top.
  for (int64_t power = 1;; power *= 10) {
    const int64_t candidates[] = {power, 2 * power, 5 * power};
    const int64_t* found = std::find_if(std::begin(candidates), std::end(candidates),
                                        [&](int64_t s) { return s * levels >= top; });
    // For a top of 730 and 8 levels, 50 reaches 400 only; 100 reaches 800 and is returned.
    if (found != std::end(candidates)) return *found;
  }
}

}  // namespace strewgen
