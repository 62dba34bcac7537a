#ifndef STREWGEN_WHY_CELL_WHY_H_
#define STREWGEN_WHY_CELL_WHY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "map/map_reader.h"
#include "masks/rule_masks.h"
#include "output/world_item_script_parser.h"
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

// The records of a run's script on one cell, to tell where each item
// placed there stands in it.
struct ScriptRecords {
  std::string name;  // the script's path, as the run named it
  std::vector<WorldItem> onCell;
};

// Reads the records of the script at `path` that stand on (x, y). Returns
// false when it cannot be read whole; *error says why.
bool readRecordsOnCell(const std::string& path, const MapSize& size, int32_t x, int32_t y,
                       ScriptRecords* records, std::string* error);

// Traces cell (x, y), inside the map that `map` has open. With `records`,
// each item placed is found among them. Returns false when a read of the
// map fails (the reader says why).
bool explainCell(const LayeredRules& rules, const ExistingItems& existing,
                 const RuleMasks& masks, uint32_t seed, MapReader* map, int32_t x, int32_t y,
                 CellWhy* why, const ScriptRecords* records = nullptr);

// The lines of a trace of cell (trace.x, trace.y), whose tile and altitude
// are given.
std::vector<std::string> describeTrace(const LayeredRules& rules, const ExistingItems& existing,
                                       uint16_t tile, int8_t altitude, const CellTrace& trace,
                                       const ScriptRecords* records = nullptr);

}  // namespace strewgen

#endif  // STREWGEN_WHY_CELL_WHY_H_
