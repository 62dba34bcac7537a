#ifndef STREWGEN_PREVIEW_TERRAIN_TERRAIN_SURVEY_H_
#define STREWGEN_PREVIEW_TERRAIN_TERRAIN_SURVEY_H_

#include <cstdint>
#include <vector>

#include "map/map_reader.h"
#include "map/map_size.h"
#include "map/scan_area.h"
#include "preview/picture/image.h"
#include "preview/terrain/terrain_groups.h"

namespace strewgen {

// One pass over a map for its picture: the cells of each tile id inside
// `area`, every one counted, and a sample of the whole map for
// TileNeighbours, so that the groups and their colours are the map's own,
// the same for every area shown. The sample takes every block of a map of
// up to kSampledBlocks blocks, and an even lattice of that many blocks of
// a larger one.
struct TerrainSurvey {
  static constexpr int64_t kSampledBlocks = int64_t{1} << 17;

  TileNeighbours neighbours;
  std::vector<int64_t> areaCells = std::vector<int64_t>(65536, 0);
};

// Where the survey leaves the cells a picture shows at one pixel each: of
// every square of cellsPerPixel x cellsPerPixel cells from the area's top
// left corner, the top left one. Pixel (column, row) of `image` gets that
// cell's tile id (low byte, high byte) and altitude in place of its red,
// green and blue, to be coloured once the terrains are known.
struct TerrainSamples {
  Image* image = nullptr;
  int cellsPerPixel = 1;
};

// Returns false when a read fails; the map reader says why.
bool surveyTerrain(MapReader* map, const MapSize& size, const ScanArea& area,
                   TerrainSurvey* survey, const TerrainSamples& samples = {});

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_TERRAIN_TERRAIN_SURVEY_H_
