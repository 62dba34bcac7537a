#include "preview/terrain/terrain_survey.h"

#include <algorithm>

#include "map/map_layout.h"

namespace strewgen {

namespace {

// Adds the cells of one block that lie inside the area, and leaves its
// sample cells in the picture.
void countBlock(const uint8_t* block, int column, int blockRow,
                const ScanArea& area, std::vector<int64_t>* cells,
                const TerrainSamples& samples) {
  const int left = column * kBlockEdge, top = blockRow * kBlockEdge;
  const int x0 = std::max(area.x_min, left), x1 = std::min(area.x_max, left + kBlockEdge - 1);
  const int y0 = std::max(area.y_min, top), y1 = std::min(area.y_max, top + kBlockEdge - 1);
  const uint8_t* first = block + kBlockHeaderBytes;
  for (int y = y0; y <= y1; ++y) {
    const uint8_t* cell = first + ((y - top) * kBlockEdge + (x0 - left)) * kCellBytes;
    for (int x = x0; x <= x1; ++x, cell += kCellBytes)
      ++(*cells)[MapReader::tileIdOf(cell)];
  }
  if (samples.image == nullptr) return;
  const int step = samples.cellsPerPixel;
  // The first sample cells at or after the block's corner, and their pixel.
  const int sx0 = x0 + (step - (x0 - area.x_min) % step) % step;
  const int sy0 = y0 + (step - (y0 - area.y_min) % step) % step;
  const int pixelX0 = (sx0 - area.x_min) / step;
  for (int y = sy0, pixelY = (sy0 - area.y_min) / step; y <= y1; y += step, ++pixelY) {
    const uint8_t* cell = first + ((y - top) * kBlockEdge + (sx0 - left)) * kCellBytes;
    for (int x = sx0, pixelX = pixelX0; x <= x1; x += step, ++pixelX, cell += step * kCellBytes)
      samples.image->set(pixelX, pixelY, Rgb{cell[0], cell[1], cell[2]});
  }
}

}  // namespace

bool surveyTerrain(MapReader* map, const MapSize& size, const ScanArea& area,
                   TerrainSurvey* survey, const TerrainSamples& samples) {
  const int64_t blocks = int64_t{size.blockColumns()} * size.blocksPerColumn();
  // Block (i, j) is sampled when (i + j) is a multiple of the step: a
  // diagonal lattice, so no column or row of blocks is left out.
  const int64_t step = (blocks + TerrainSurvey::kSampledBlocks - 1) /
                       TerrainSurvey::kSampledBlocks;
  const int areaFirstColumn = area.x_min / kBlockEdge;
  const int areaLastColumn = area.x_max / kBlockEdge;
  const int areaFirstRow = area.y_min / kBlockEdge;
  const int areaLastRow = area.y_max / kBlockEdge;
  uint8_t lone[kBlockBytes];

  // Reads block rows [first, last] of a column in long reads.
  auto readRows = [&](int column, int first, int last) {
    return map->forEachBlock(column, first, last, [&](const uint8_t* block, int row) {
      if ((column + row) % step == 0) survey->neighbours.addBlock(block);
      if (column >= areaFirstColumn && column <= areaLastColumn &&
          row >= areaFirstRow && row <= areaLastRow) {
        countBlock(block, column, row, area, &survey->areaCells, samples);
      }
    });
  };

  for (int column = 0; column < size.blockColumns(); ++column) {
    // A sample this dense is read with the column; a sparser one block by
    // block, around the area's part.
    if (step <= 8) {
      if (!readRows(column, 0, size.blocksPerColumn() - 1)) return false;
      continue;
    }
    const bool inArea = column >= areaFirstColumn && column <= areaLastColumn;
    if (inArea && !readRows(column, areaFirstRow, areaLastRow)) return false;
    for (int row = static_cast<int>((step - column % step) % step);
         row < size.blocksPerColumn(); row += static_cast<int>(step)) {
      if (inArea && row >= areaFirstRow && row <= areaLastRow) continue;
      if (!map->readBlocks(column, row, 1, lone)) return false;
      survey->neighbours.addBlock(lone);
    }
  }
  return true;
}

}  // namespace strewgen
