#include "map/tile_census.h"

#include <algorithm>

#include "output/world_item_format.h"

namespace strewgen {

namespace {

// Block rows read at once from a column of blocks: 50 KB.
constexpr int kReadBlockRows = 256;

}  // namespace

bool countTiles(MapReader* map, const ScanArea& area, TileCensus* census) {
  if (area.isEmpty()) return true;
  // The length of Z by the stored altitude byte.
  int z_bytes[256];
  for (int byte = 0; byte < 256; ++byte)
    z_bytes[byte] = static_cast<int>(numberBytes(static_cast<int8_t>(byte)));
  int64_t* const cells = census->cells.data();
  int64_t* const place_bytes = census->placeBytes.data();
  std::vector<uint8_t> blocks(static_cast<size_t>(kReadBlockRows) * kBlockBytes);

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
            const uint16_t tile = MapReader::tileIdOf(cell);
            ++cells[tile];
            place_bytes[tile] += x_bytes[x - x0] + y_bytes + z_bytes[cell[2]];
          }
        }
      }
    }
  }
  return true;
}

}  // namespace strewgen
