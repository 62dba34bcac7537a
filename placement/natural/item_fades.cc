/*
 * Thins a tile's candidates by their distance to the items of other layers. startTile() marks the
 * old distances stale, and the first candidate to ask a field has measure() fill them for the
 * whole tile; later ones just look theirs up. Items marked in a grid after that first look count
 * only from the next startTile().
 */
#include "placement/natural/item_fades.h"

#include <algorithm>

namespace strewgen {

void ItemFades::startTile(int32_t x0, int32_t y0, int32_t width, int32_t height, int32_t yLow,
                          int32_t yHigh) {
  x0_ = x0;
  y0_ = y0;
  // Cut short at the map's edge: on a map 100 cells wide, the tile from x0 = 64 has 36 columns.
  columns_ = std::min(64, width - x0);
  rows_ = std::min(64, height - y0);
  width_ = width;
  height_ = height;
  yLow_ = yLow;
  yHigh_ = yHigh;
  for (Field& field : fields_) field.measured = false;
}

// Each fade of the rule in turn, until one drops the candidate; `weighed`
// hears of each.
template <typename Weighed>
bool ItemFades::keepsWith(uint32_t rule, uint64_t value, int32_t x, int32_t y,
                          Weighed weighed) {
  // Rules are numbered across all layers: with firstRule_ 5, rule 7 reads entry 2.
  const std::array<int32_t, 2>& fades = ofRule_[rule - firstRule_];
  for (const FadeOf which : {kLayerFade, kRuleFade}) {
    if (fades[which] < 0) continue;
    Field& field = fields_[static_cast<size_t>(fades[which])];
    if (!field.measured) measure(&field);
    // The stride is 64 even for a cut tile: cell (70, 130) of the tile from (64, 128) is at 2 * 64
    // + 6 = 134.
    const uint16_t squared = field.distances[static_cast<size_t>((y - y0_) * 64 + (x - x0_))];
    const uint64_t bound = field.shares.boundAt(squared);
    const bool kept = fadeKeeps(value, which, bound);
    weighed(which, field, squared, bound, kept);
    if (!kept) return false;
  }
  return true;
}

bool ItemFades::keeps(uint32_t rule, uint64_t value, int32_t x, int32_t y) {
  return keepsWith(rule, value, x, y, [](FadeOf, const Field&, uint16_t, uint64_t, bool) {});
}

bool ItemFades::tracedKeeps(uint32_t rule, uint64_t value, int32_t x, int32_t y,
                            CellTrace* trace) {
  return keepsWith(rule, value, x, y,
                   [&](FadeOf which, const Field& field, uint16_t squared, uint64_t bound,
                       bool kept) {
                     const int32_t reach = field.shares.reach();
                     // A value of -1 means no item within reach: with a reach of 10, that is any
                     // square above 100.
                     trace->add({.kind = TraceStep::kItemFade, .rule = rule, .passed = kept,
                                 .which = static_cast<uint8_t>(which),
                                 .value = squared > reach * reach ? -1 : squared,
                                 .draw = drawShare(fadeDraw(value, which)),
                                 .share = drawShare(bound)});
                   });
}

// The window: the tile and the reach around it, inside the map, the rows
// the grid holds and its columns (items beyond those lie farther than any
// reach from the tile).
void ItemFades::measure(Field* field) {
  const int32_t reach = field->shares.reach();
  const OccupiedCells& cells = *field->cells;
  // For a tile from x0 = 64 and a reach of 10, columns 54 ... 137, unless the map or the grid ends
  // sooner.
  const int32_t wx0 = std::max({0, x0_ - reach, cells.xFirst()});
  const int32_t wx1 = std::min({width_ - 1, x0_ + columns_ - 1 + reach, cells.xLast()});
  const int32_t wy0 = std::max({0, y0_ - reach, yLow_});
  const int32_t wy1 = std::min({height_ - 1, y0_ + rows_ - 1 + reach, yHigh_});
  field->distances.resize(64 * 64);
  distances_.compute(
      wx1 - wx0 + 1, wy1 - wy0 + 1, x0_ - wx0, y0_ - wy0, columns_, rows_, reach,
      [&](int32_t r, uint8_t* marks) {
        return cells.spreadRow(wy0 + r, wx0, wx1 - wx0 + 1, marks);
      },
      field->distances.data(), 64);
  field->measured = true;
}

}  // namespace strewgen
