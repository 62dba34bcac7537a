#ifndef STREWGEN_PREVIEW_TERRAIN_PICTURE_H_
#define STREWGEN_PREVIEW_TERRAIN_PICTURE_H_

#include <optional>

#include "map/map_reader.h"
#include "map/map_size.h"
#include "map/scan_area.h"
#include "preview/legend.h"
#include "preview/picture/image.h"
#include "preview/picture/picture_layout.h"
#include "preview/terrain/terrain_groups.h"
#include "preview/terrain/terrain_palette.h"
#include "preview/terrain/terrain_survey.h"

namespace strewgen {

// The terrain of an area: its survey, the map's terrain groups, and the
// picture with the terrain drawn, as high as the map part or the tallest
// legend (keepRows() cuts it to the legend it gets).
struct TerrainPicture {
  Layout layout;
  TerrainSurvey survey;
  std::optional<TerrainGroups> groups;
  Image image = Image(0, 0, kLegendBackground);
};

// Fills `out` for the area: the terrain in its groups' colours, lit from
// the north-west, a sample cell per pixel block. A failed read leaves the
// map reader not ok(). A `plain` picture takes a pixel a cell, however
// large the area, and has no room for a legend: a base to paint a mask on.
void makeTerrainPicture(MapReader* map, const MapSize& size, const TerrainPalette& palette,
                        const ScanArea& area, TerrainPicture* out, bool plain = false);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_TERRAIN_PICTURE_H_
