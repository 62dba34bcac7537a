#include "preview/legend.h"

#include <string>

#include "preview/mask_shade.h"
#include "preview/picture/text_font.h"

namespace strewgen {

namespace {

constexpr Rgb kDensityBase{128, 128, 128};  // under the legend's density steps

}  // namespace

int Legend::draw(int left, Image* image) const {
  auto text = [&](int x, int y, const std::string& line, int scale) {
    if (image != nullptr)
      drawText(image, left + x, y, fitText(line, scale, kLegendWidth - x - 4), scale,
               kLegendText);
  };
  auto swatch = [&](int y, Rgb colour) {
    if (image == nullptr) return;
    image->fillRect(left + 8, y, 12, 12, outlineOf(colour));
    image->fillRect(left + 9, y + 1, 10, 10, colour);
  };
  // A density step as the map shows it, its dots over grey, three times
  // as large: the whole pattern of 4 x 4 pixels, whose dots can be counted
  // (2 of 16 for the first step, 12 for the last), where a step's dots at
  // their size read much as the next's.
  auto densitySwatch = [&](int y, int level) {
    if (image == nullptr) return;
    image->fillRect(left + 7, y - 1, 14, 14, kLegendText);
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column)
        image->fillRect(left + 8 + 3 * column, y + 3 * row, 3, 3,
                        ItemDensity::shade(kDensityBase, level, column, row));
  };
  if (image != nullptr)
    image->fillRect(left, 0, kLegendWidth, image->height(), kLegendBackground);
  int y = 8;
  text(8, y, "TERRAIN", 2);
  y += 18;
  const size_t shown = std::min<size_t>(terrains.size(), kShownTerrains);
  for (size_t i = 0; i < shown; ++i) {
    swatch(y, terrainColours[i]);
    text(28, y + 1, terrains[i].label, 2);
    // Under the swatch and the name, as large as the name.
    text(8, y + 14,
         std::to_string(terrains[i].cells) + " CELLS, " +
             std::to_string(terrains[i].items) + " ITEMS",
         2);
    y += kTerrainRow;
  }
  if (terrains.size() > shown) {
    std::string more = "+";
    more += std::to_string(terrains.size() - shown);
    more += " MORE";
    text(28, y, more, 2);
    y += 18;
  }
  y += 8;
  // The layers, each with its colour and items; "other" where some item
  // is of no layer, and the existing records.
  auto layerList = [&]() {
    text(8, y, "LAYERS", 2);
    y += 18;
    const std::vector<ItemLayers::Shown>& all = layers->shown();
    size_t listed = 0, unlisted = 0;
    auto entry = [&](const std::string& name, Rgb colour, int64_t count) {
      if (listed == kShownLayers) {
        ++unlisted;
        return;
      }
      ++listed;
      swatch(y, colour);
      text(28, y + 1, name, 2);
      text(150, y + 1, std::to_string(count), 2);
      y += 18;
    };
    for (size_t l = 0; l < all.size(); ++l) {
      if (onlyLayer != SIZE_MAX && l != onlyLayer) continue;
      if (!layers->listed(l)) continue;
      entry(all[l].name, all[l].colour, all[l].items);
    }
    if (layers->hasExisting) entry("existing", ItemLayers::kExistingColour, layers->existing);
    if (unlisted > 0) {
      std::string more = "+";
      more += std::to_string(unlisted);
      more += " MORE";
      text(28, y, more, 2);
      y += 18;
    }
  };
  if (density != nullptr) {
    text(8, y, "ITEMS PER CELL", 2);
    y += 18;
    for (int level = 1; level <= ItemDensity::kLevels; ++level) {
      densitySwatch(y, level);
      text(28, y + 1, density->upperBound(level), 2);
      y += 18;
    }
    if (layers != nullptr) {
      y += 8;
      layerList();
    }
  } else if (layers != nullptr) {
    layerList();
  } else {
    text(8, y, "ITEMS", 2);
    y += 18;
    for (size_t i = 0; i < items.size() && i < kRankedColours; ++i) {
      swatch(y, rankedItemColour(static_cast<int>(i)));
      text(28, y + 1, std::to_string(items[i].first), 2);
      text(80, y + 1, std::to_string(items[i].second), 2);
      y += 18;
    }
  }
  if (masks) {
    // The ground as a mask leaves it: as it is where it keeps every
    // item, darkest where it keeps none.
    y += 8;
    text(8, y, "MASKS", 2);
    y += 18;
    swatch(y, maskShaded(kDensityBase, kFullMask / 2));
    text(28, y + 1, "HALF KEPT", 2);
    y += 18;
    swatch(y, maskShaded(kDensityBase, 0));
    text(28, y + 1, "NONE KEPT", 2);
    y += 18;
  }
  return y + 4;
}

}  // namespace strewgen
