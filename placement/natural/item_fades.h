#ifndef STREWGEN_PLACEMENT_NATURAL_ITEM_FADES_H_
#define STREWGEN_PLACEMENT_NATURAL_ITEM_FADES_H_

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "placement/cell_trace.h"
#include "placement/natural/occupied_cells.h"
#include "placement/square_distances.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// A layer's fades by items: the distance from a candidate to the nearest
// item of an earlier layer, or existing record, thins it by its curve.
// The distances are worked out a tile at a time, when a candidate of the
// tile first asks, over the tile and the curve's reach around it.
class ItemFades {
 public:
  ItemFades() = default;
  // Of the layer whose rules are numbered from firstRule on; gridOf gives
  // the grid of each layer it fades by.
  template <typename GridOfFade>
  ItemFades(const Layer& layer, uint32_t firstRule, GridOfFade gridOf);

  bool any() const { return !fields_.empty(); }
  // A tile of 64 x 64 cells from (x0, y0), inside a map of `width` x
  // `height`, whose items' grids hold rows yLow ... yHigh.
  void startTile(int32_t x0, int32_t y0, int32_t width, int32_t height, int32_t yLow,
                 int32_t yHigh);
  // Whether the fades of rule `rule` keep its candidate on (x, y), whose
  // value it drew.
  bool keeps(uint32_t rule, uint64_t value, int32_t x, int32_t y);
  // keeps(), each fade it weighs written down as a step of the trace.
  bool tracedKeeps(uint32_t rule, uint64_t value, int32_t x, int32_t y, CellTrace* trace);

 private:
  struct Field {
    const OccupiedCells* cells;
    FadeShares shares;
    bool measured = false;  // for the tile
    std::vector<uint16_t> distances;  // the tile's, 64 a row
  };
  void measure(Field* field);
  template <typename Weighed>
  bool keepsWith(uint32_t rule, uint64_t value, int32_t x, int32_t y, Weighed weighed);

  uint32_t firstRule_ = 0;
  std::vector<Field> fields_;
  std::vector<std::array<int32_t, 2>> ofRule_;  // the layer's fade and the rule's, or -1
  SquareDistances distances_;
  int32_t x0_ = 0, y0_ = 0, columns_ = 0, rows_ = 0;  // the tile's cells
  int32_t width_ = 0, height_ = 0, yLow_ = 0, yHigh_ = 0;
};

template <typename GridOfFade>
ItemFades::ItemFades(const Layer& layer, uint32_t firstRule, GridOfFade gridOf)
    : firstRule_(firstRule) {
  auto fieldOf = [&](const std::optional<Fade>& fade) -> int32_t {
    if (!fade || fade->byTiles) return -1;
    fields_.push_back({gridOf(fade->from), FadeShares(*fade), false, {}});
    return static_cast<int32_t>(fields_.size()) - 1;
  };
  const int32_t of_layer = fieldOf(layer.fade);
  for (const LayerRule& rule : layer.rules) ofRule_.push_back({of_layer, fieldOf(rule.fade)});
}

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_NATURAL_ITEM_FADES_H_
