#ifndef STREWGEN_PLACEMENT_EXISTING_ITEMS_H_
#define STREWGEN_PLACEMENT_EXISTING_ITEMS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "map/map_size.h"
#include "platform/file.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// The cells of the records that stand in the world already, from the
// existing scripts of a layered rule file: what `avoid = { existing = N }`
// keeps clear of, and what the world page tells of them. Eight bytes a
// record.
struct ExistingItems {
  struct Cell {
    uint16_t x;
    uint16_t y;
    uint16_t id = 0;  // of the first record on the cell, in the scripts' order
    int8_t z = 0;
  };
  std::vector<Cell> cells;  // by row, then column; a cell once
  std::vector<FileId> files;  // the scripts read
  std::vector<int64_t> counted;  // of each script, the records that count
};

// Reads the existing scripts of `rules` (paths from the folder of
// `rulesPath`), whose records must lie inside a map of `size`. Returns
// false at the first script that cannot be read or is malformed, with
// *error holding the message after "strewgen: ": "RULES:LINE:COLUMN:
// reason" for a script that cannot be opened, "SCRIPT:LINE: reason" for a
// malformed one.
bool loadExistingItems(const std::string& rulesPath, const LayeredRules& rules,
                       const MapSize& size, ExistingItems* items,
                       std::string* error);

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_EXISTING_ITEMS_H_
