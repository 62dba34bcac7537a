#ifndef STREWGEN_WHY_CELL_WHY_H_
#define STREWGEN_WHY_CELL_WHY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "map/map_reader.h"
#include "masks/rule_masks.h"
#include "placement/cell_trace.h"
#include "placement/existing_items.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// What layered rules gave one cell of a map, and why: the cell's tile and
// altitude, an existing record on it, and for each layer either that no
// rule of it covers the tile or, rule by rule, each decision the run took
// there with its values, down to the item placed or the step that left
// the cell bare. One line a step; a rule's steps are indented under it.
struct CellWhy {
  int32_t x = 0;
  int32_t y = 0;
  std::vector<std::string> lines;
};

// Traces cell (x, y), inside the map that `map` has open. Returns false
// when a read of the map fails (the reader says why).
bool explainCell(const LayeredRules& rules, const ExistingItems& existing,
                 const RuleMasks& masks, uint32_t seed, MapReader* map, int32_t x, int32_t y,
                 CellWhy* why);

// The lines of a trace of cell (trace.x, trace.y), whose tile and altitude
// are given.
std::vector<std::string> describeTrace(const LayeredRules& rules, const ExistingItems& existing,
                                       uint16_t tile, int8_t altitude, const CellTrace& trace);

}  // namespace strewgen

#endif  // STREWGEN_WHY_CELL_WHY_H_
