#ifndef STREWGEN_PREVIEW_LEGEND_H_
#define STREWGEN_PREVIEW_LEGEND_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "preview/item_density.h"
#include "preview/item_layers.h"
#include "preview/picture/image.h"
#include "preview/preview_summary.h"
#include "preview/terrain/palette.h"

namespace strewgen {

inline constexpr int kLegendWidth = 240;
inline constexpr Rgb kLegendBackground{32, 32, 36};
inline constexpr Rgb kLegendText{230, 230, 230};

// The legend beside the map: the terrains of the area with their colours,
// then either the most frequent items in their colours or the scale of the
// density marks. With the layers of a rule file, the layers with their
// colours and counts take the items' place, or follow the density's scale;
// with masks shown, a last section tells how they shade the ground.
// Drawing with `image` null only measures its height.
struct Legend {
  std::vector<PreviewSummary::Terrain> terrains;  // the largest first
  std::vector<Rgb> terrainColours;
  std::vector<std::pair<uint16_t, int64_t>> items;  // when marks are drawn
  const ItemDensity* density = nullptr;             // when density is
  const ItemLayers* layers = nullptr;               // with a rule file
  size_t onlyLayer = SIZE_MAX;  // the one layer drawn, if one alone is
  bool masks = false;  // the ground is shaded where masks thin the items

  static constexpr int kShownTerrains = 12;
  static constexpr int kTerrainRow = 30;  // a terrain's name, then its counts
  static constexpr int kShownLayers = 12;
  // The height of the fullest legend.
  static constexpr int kMostHeight =
      8 + 18 + kShownTerrains * kTerrainRow + 18 + 8 + 18 +
      std::max(kRankedColours, ItemDensity::kLevels) * 18 + 8 + 18 + (kShownLayers + 3) * 18 +
      8 + 18 + 2 * 18 + 4;

  // Draws the legend with its left edge at `left`; returns its height.
  int draw(int left, Image* image) const;
};

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_LEGEND_H_
