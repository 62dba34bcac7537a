#include "map/tile_census.h"

#include <algorithm>

#include "output/world_item_format.h"

namespace strewgen {

namespace {

// Block rows read at once from a column of blocks: 50 KB.
constexpr int kReadBlockRows = 256;

}  // namespace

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
  std::vector<uint8_t> blocks(static_cast<size_t>(kReadBlockRows) * kBlockBytes);

  // Neighbouring cells mostly hold the same tile: a run of them is added
  // up here and handed to the counts when the tile changes, so that cells
  // do not wait on each other's increments of the same count.
  uint8_t run_index = 0;
  int64_t run_cells = 0;
  int64_t run_bytes = 0;
  auto endRun = [&] {
    cells_[run_index] += run_cells;
    placeBytes_[run_index] += run_bytes;
    run_cells = 0;
    run_bytes = 0;
  };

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
    for (int first = first_block_row; first <= last_block_row;
         first += kReadBlockRows) {
      const int count = std::min(kReadBlockRows, last_block_row - first + 1);
      if (!map->readBlocks(column, first, count, blocks.data())) return false;
      for (int j = 0; j < count; ++j) {
        const uint8_t* block = &blocks[static_cast<size_t>(j) * kBlockBytes];
        const int32_t y_block = (first + j) * kBlockEdge;
        const int32_t y0 = std::max(area.y_min, y_block);
        const int32_t y1 = std::min(area.y_max, y_block + kBlockEdge - 1);
        for (int32_t y = y0; y <= y1; ++y) {
          const int y_bytes = static_cast<int>(numberBytes(y));
          const uint8_t* cell = block + kBlockHeaderBytes +
                                ((y - y_block) * kBlockEdge +
                                 (x0 - column * kBlockEdge)) * kCellBytes;
          for (int32_t x = x0; x <= x1; ++x, cell += kCellBytes) {
            const uint8_t index = index_of[MapReader::tileIdOf(cell)];
            if (index != run_index) {
              endRun();
              run_index = index;
            }
            ++run_cells;
            run_bytes += x_bytes[x - x0] + y_bytes + z_bytes[cell[2]];
          }
        }
      }
    }
  }
  endRun();
  return true;
}

}  // namespace strewgen
