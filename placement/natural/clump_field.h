#ifndef STREWGEN_PLACEMENT_NATURAL_CLUMP_FIELD_H_
#define STREWGEN_PLACEMENT_NATURAL_CLUMP_FIELD_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "rules/layered/layered_rules.h"

namespace strewgen {

// Where a layer with clumps places: the cells where a smooth noise field
// lies above the level that about `cover` of all cells reach. The field is
// value noise of three octaves (lattices `size`, size / 2 and size / 4
// cells apart, weights 4, 2 and 1), each lattice point's value a hash of
// the seed, the layer's name and the point, so a cell's value depends on
// nothing else. Integer arithmetic throughout: every build gives the same
// field. Near the rim (the lowest quarter of the clumps' cells, or less
// when cover is above one half) a cell passes with a chance that rises
// from 0 at the rim to 1, so clumps thin out at their edges.
class ClumpField {
 public:
  ClumpField(uint32_t seed, std::string_view layerName, const Clumps& clumps);

  // The field at a cell: 0 ... 7 * 65535.
  int32_t value(int32_t x, int32_t y) const;
  // Whether the cell lies in a clump.
  bool inClump(int32_t x, int32_t y) const {
    return everywhere_ || value(x, y) >= level_;
  }
  // Whether an item may stand on the cell, the rim's thinning included.
  bool passes(int32_t x, int32_t y) const;

 private:
  struct Octave {
    uint64_t key;
    int32_t spacing;   // of the lattice, in cells
    int32_t offsetX;   // where the lattice lies, 0 ... spacing - 1
    int32_t offsetY;
    int32_t weight;
    std::vector<int32_t> smooth;  // the blend at each cell between points
    // The four lattice values last looked up: neighbouring cells mostly
    // share them. A field is used by one thread at a time.
    mutable uint32_t cachedX = 1u << 31, cachedY = 1u << 31;  // their first cell
    mutable int64_t corners[4] = {};
  };
  int64_t octaveValue(const Octave& octave, int32_t x, int32_t y) const;

  std::vector<Octave> octaves_;
  int64_t restMost_ = 0;  // the most the octaves after the first add
  uint64_t rimKey_ = 0;
  bool everywhere_ = false;  // cover 1
  int32_t level_ = 0;        // of the rim
  int32_t rim_ = 0;          // how far above level_ the thinning ends
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_NATURAL_CLUMP_FIELD_H_
