#ifndef STREWGEN_MAP_TILE_CENSUS_H_
#define STREWGEN_MAP_TILE_CENSUS_H_

#include <cstdint>
#include <vector>

#include "map/map_reader.h"
#include "placement/scan_area.h"

namespace strewgen {

// How many cells of an area hold each tile id, and how many characters
// the X, Y and Z of a record on each of those cells take, added up.
struct TileCensus {
  std::vector<int64_t> cells = std::vector<int64_t>(65536, 0);
  std::vector<int64_t> placeBytes = std::vector<int64_t>(65536, 0);
};

// Counts the cells of `area` (inside the map, possibly empty) into
// `census`. The map is read a column of blocks at a time, in long reads:
// the count costs about one pass over the area's part of the file.
// Returns false when a read fails; the map reader says why.
bool countTiles(MapReader* map, const ScanArea& area, TileCensus* census);

}  // namespace strewgen

#endif  // STREWGEN_MAP_TILE_CENSUS_H_
