#include "app/tile_census.h"

#include <algorithm>

#include "output/world_item_format.h"

namespace strewgen {

TileCensus::TileCensus(std::span<const uint16_t> tiles) {
  int next = 1;
  for (const uint16_t tile : tiles) {
    if (indexOf_[tile] == 0 && next < 256)
      indexOf_[tile] = static_cast<uint8_t>(next++);
  }
  cells_.assign(static_cast<size_t>(next), 0);
  placeBytes_.assign(static_cast<size_t>(next), 0);
}

bool TileCensus::count(MapReader* map, const ScanArea& area) {
  if (area.isEmpty()) return true;
  // The length of Z by the stored altitude byte.
  int z_bytes[256];
  for (int byte = 0; byte < 256; ++byte)
    z_bytes[byte] = static_cast<int>(numberBytes(static_cast<int8_t>(byte)));
  const uint8_t* const index_of = indexOf_.data();

  // Each of four lanes, taken by the cells in turn, has counts of its own:
  // a cell need not wait on its neighbour's increment of the same count,
  // and no branch depends on whether neighbouring tiles are alike (on real
  // maps a terrain mixes several tile ids cell by cell).
  constexpr int kLanes = 4;
  const size_t counted = cells_.size();
  std::vector<int64_t> lane_cells(kLanes * counted, 0), lane_bytes(kLanes * counted, 0);
  const int first_block_row = area.y_min / kBlockEdge;
  const int last_block_row = area.y_max / kBlockEdge;
  for (int column = area.x_min / kBlockEdge; column <= area.x_max / kBlockEdge;
       ++column) {
    // The column's cells inside the area, and the length of their X.
    const int32_t x0 = std::max(area.x_min, column * kBlockEdge);
    const int32_t x1 = std::min(area.x_max, column * kBlockEdge + kBlockEdge - 1);
    int x_bytes[kBlockEdge];
    for (int32_t x = x0; x <= x1; ++x)
      x_bytes[x - x0] = static_cast<int>(numberBytes(x));
    const bool read = map->forEachBlock(
        column, first_block_row, last_block_row, [&](const uint8_t* block, int block_row) {
          const int32_t y_block = block_row * kBlockEdge;
          const int32_t y0 = std::max(area.y_min, y_block);
          const int32_t y1 = std::min(area.y_max, y_block + kBlockEdge - 1);
          for (int32_t y = y0; y <= y1; ++y) {
            const int y_bytes = static_cast<int>(numberBytes(y));
            const uint8_t* cell = block + kBlockHeaderBytes +
                                  ((y - y_block) * kBlockEdge +
                                   (x0 - column * kBlockEdge)) * kCellBytes;
            for (int32_t x = x0; x <= x1; ++x, cell += kCellBytes) {
              const size_t slot = static_cast<size_t>(x & (kLanes - 1)) * counted +
                                  index_of[MapReader::tileIdOf(cell)];
              ++lane_cells[slot];
              lane_bytes[slot] += x_bytes[x - x0] + y_bytes + z_bytes[cell[2]];
            }
          }
        });
    if (!read) return false;
  }
  for (size_t slot = 0; slot < lane_cells.size(); ++slot) {
    cells_[slot % counted] += lane_cells[slot];
    placeBytes_[slot % counted] += lane_bytes[slot];
  }
  return true;
}

}  // namespace strewgen
