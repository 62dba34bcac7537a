#ifndef STREWGEN_APP_TILE_CENSUS_H_
#define STREWGEN_APP_TILE_CENSUS_H_

#include <cstdint>
#include <span>
#include <vector>

#include "map/map_reader.h"
#include "map/scan_area.h"

namespace strewgen {

// How many cells of an area hold each of some tile ids, and how many
// characters the X, Y and Z of a record on those cells take, added up.
class TileCensus {
 public:
  // The tile ids to count; at most 255 different ones (a rule table has
  // 100 slots). Other tile ids count as none.
  explicit TileCensus(std::span<const uint16_t> tiles);

  // Counts the cells of `area` (inside the map, possibly empty). The map
  // is read a column of blocks at a time, in long reads: the count costs
  // about one pass over the area's part of the file. Returns false when a
  // read fails; the map reader says why.
  bool count(MapReader* map, const ScanArea& area);

  int64_t cells(uint16_t tile) const {
    return indexOf_[tile] == 0 ? 0 : cells_[indexOf_[tile]];
  }
  int64_t placeBytes(uint16_t tile) const {
    return indexOf_[tile] == 0 ? 0 : placeBytes_[indexOf_[tile]];
  }

 private:
  // 0 for tile ids not counted: their cells all go to entry 0, which is
  // never read, so that such a cell costs no branch of its own.
  std::vector<uint8_t> indexOf_ = std::vector<uint8_t>(65536, 0);
  std::vector<int64_t> cells_;
  std::vector<int64_t> placeBytes_;
};

}  // namespace strewgen

#endif  // STREWGEN_APP_TILE_CENSUS_H_
