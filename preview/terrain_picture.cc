#include "preview/terrain_picture.h"

#include <algorithm>
#include <array>
#include <vector>

#include "preview/terrain/palette.h"

namespace strewgen {

namespace {

// Colours the terrain at one cell's height, lit from the north-west.
class TerrainShading {
 public:
  TerrainShading(const Layout& layout, TerrainGroups* groups)
      : groups_(groups), above_(static_cast<size_t>(layout.columns), 0) {}

  // The colour of the cell at (column, row), visited row by row.
  Rgb colour(int column, int row, uint16_t tile, int altitude) {
    if (!known_[tile]) {
      // Each tile's shades, made the first time it is met.
      const Rgb base = groups_->colourOf(tile);
      for (int shade = 0; shade < kShades; ++shade) shades_[tile][shade] = shadedColour(base, shade);
      known_[tile] = 1;
    }
    const int west = column == 0 ? altitude : left_;
    const int north = row == 0 ? altitude : above_[column];
    left_ = altitude;
    above_[column] = altitude;
    return shades_[tile][shadeOf(altitude, (altitude - west) + (altitude - north))];
  }

 private:
  TerrainGroups* groups_;
  std::vector<std::array<Rgb, kShades>> shades_ =
      std::vector<std::array<Rgb, kShades>>(65536);
  std::vector<uint8_t> known_ = std::vector<uint8_t>(65536, 0);
  std::vector<int> above_;
  int left_ = 0;
};

// Terrain of the area, a sample cell per pixel block.
void drawTerrain(MapReader* map, const ScanArea& area, const Layout& layout,
                 TerrainGroups* groups, Image* image) {
  TerrainShading shading(layout, groups);
  const int p = layout.pixelsPerCell;
  for (int row = 0; row < layout.rows; ++row) {
    const int y = area.y_min + row * layout.cellsPerPixel;
    for (int column = 0; column < layout.columns; ++column) {
      const uint8_t* cell = map->cellBytes(area.x_min + column * layout.cellsPerPixel, y);
      image->fillRect(column * p, row * p, p, p,
                      shading.colour(column, row, MapReader::tileIdOf(cell),
                                     MapReader::altitudeOf(cell)));
    }
  }
}

// The same from the cells the survey left in the picture, one a pixel.
void colourSamples(const Layout& layout, TerrainGroups* groups, Image* image) {
  TerrainShading shading(layout, groups);
  for (int row = 0; row < layout.rows; ++row) {
    for (int column = 0; column < layout.columns; ++column) {
      const Rgb cell = image->at(column, row);
      image->set(column, row,
                 shading.colour(column, row, static_cast<uint16_t>(cell.r | cell.g << 8),
                                static_cast<int8_t>(cell.b)));
    }
  }
}

}  // namespace

void makeTerrainPicture(MapReader* map, const MapSize& size, const TerrainPalette& palette,
                        const ScanArea& area, TerrainPicture* out, bool plain) {
  const Layout& layout = out->layout =
      plain ? Layout{1, 1, area.x_max - area.x_min + 1, area.y_max - area.y_min + 1}
            : layoutFor(area);
  // The map part is painted below, every pixel of it: only the legend's
  // part takes the background.
  const int legend_width = plain ? 0 : kLegendWidth;
  const int height = plain ? layout.mapHeight() : std::max(layout.mapHeight(), Legend::kMostHeight);
  out->image = Image(layout.mapWidth() + legend_width, height, Rgb{});
  out->image.fillRect(layout.mapWidth(), 0, legend_width, height, kLegendBackground);
  out->image.fillRect(0, layout.mapHeight(), layout.mapWidth(), height - layout.mapHeight(),
                      kLegendBackground);
  // At one pixel a cell or less, the survey leaves the cells to draw in the
  // picture, and the map need not be read again.
  const bool sampled = layout.pixelsPerCell == 1;
  TerrainSamples samples;
  if (sampled) samples = {&out->image, layout.cellsPerPixel};
  if (!surveyTerrain(map, size, area, &out->survey, samples)) return;
  out->groups.emplace(out->survey.neighbours, palette);
  if (sampled) {
    colourSamples(layout, &*out->groups, &out->image);
  } else {
    drawTerrain(map, area, layout, &*out->groups, &out->image);
  }
}

}  // namespace strewgen
