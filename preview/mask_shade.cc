/*
 * Darkens a picture's ground where rule masks thin the items: shadeMasks gathers the masks into a
 * MaskKeep, asks it about one cell at a time, and blends the pixels already in the image towards
 * kMaskShade.
 */
#include "preview/mask_shade.h"

#include <algorithm>
#include <vector>

namespace strewgen {

Rgb maskShaded(Rgb colour, uint32_t keep) {
  if (keep >= kFullMask) return colour;
  const uint32_t weight = (kFullMask - keep) * 7 / 10;
  auto mix = [&](uint8_t from, uint8_t to) {
    return static_cast<uint8_t>((uint32_t{from} * (kFullMask - weight) + uint32_t{to} * weight +
                                 kFullMask / 2) /
                                kFullMask);
  };
  return {mix(colour.r, kMaskShade.r), mix(colour.g, kMaskShade.g), mix(colour.b, kMaskShade.b)};
}

MaskKeep::MaskKeep(const LayeredRules& rules, const RuleMasks& masks, size_t onlyLayer) {
  // Masks are numbered by rule across all layers, so this advances through skipped layers too:
  // after a first layer of 2 rules, the second starts at 2.
  size_t flat = 0;
  for (size_t l = 0; l < rules.layers.size(); ++l) {
    for (size_t r = 0; r < rules.layers[l].rules.size(); ++r, ++flat) {
      if (onlyLayer != SIZE_MAX && l != onlyLayer) continue;
      // Keeps pointers into masks and rules, so both must outlive this object.
      if (masks.ofRule(flat).any())
        shown_.push_back({&masks.ofRule(flat), &rules.layers[l].rules[r].tiles});
    }
  }
}

void shadeMasks(const LayeredRules& rules, const RuleMasks& masks, const ScanArea& area,
                const Layout& layout, size_t onlyLayer, MapReader* map, Image* image) {
  const MaskKeep keeps(rules, masks, onlyLayer);
  if (!keeps.any()) return;
  const int p = layout.pixelsPerCell;
  const int c = layout.cellsPerPixel;
  for (int row = 0; row < layout.rows; ++row) {
    // The centre cell, held inside the area because the last row may reach past its edge: with c 4
    // and y_min 100, row 2 reads y 110.
    const int32_t y = std::min(area.y_max, area.y_min + row * c + c / 2);
    for (int column = 0; column < layout.columns; ++column) {
      const int32_t x = std::min(area.x_max, area.x_min + column * c + c / 2);
      const uint32_t keep = keeps.at(map->readTileId(x, y), x, y);
      if (keep == kFullMask) continue;
      for (int dy = 0; dy < p; ++dy)
        for (int dx = 0; dx < p; ++dx) {
          const int px = column * p + dx, py = row * p + dy;
          image->set(px, py, maskShaded(image->at(px, py), keep));
        }
    }
  }
}

}  // namespace strewgen
