/*
 * Turns layered rules into flat tables once, then walks the area band by band, row by row, and
 * offers each cell to the rules that list its tile id. A cell has to get through altitude,
 * steepness, near and away tests before its keyed value decides on chance and item. Records go to
 * the sink in scan order, and a failed read or a refusing sink ends the run with false. Filter
 * numbers given out while compiling are the field numbers of the band, so the filter list has to
 * keep its order.
 */
#include "placement/layer_scanner.h"

#include <algorithm>
#include <map>

#include "placement/cell_random.h"
#include "placement/layer_band.h"
#include "placement/two_part_items.h"

namespace strewgen {

// The filters are kept as pointers into `rules`, so `rules` must outlive the scanner.
LayerScanner::LayerScanner(const LayeredRules& rules, uint32_t seed,
                           const MapSize& size, const ScanArea& area)
    : size_(size), area_(area) {
  compile(rules, seed);
}

// Equal filters share one field, so the band works each out once. The margin grows to the largest
// distance, which lets the band see every cell a filter may ask about.
int LayerScanner::fieldOf(const DistanceFilter& filter) {
  for (size_t i = 0; i < filters_.size(); ++i) {
    if (filters_[i]->distance == filter.distance &&
        filters_[i]->tiles == filter.tiles)
      return static_cast<int>(i);
  }
  filters_.push_back(&filter);
  margin_ = std::max(margin_, filter.distance);
  return static_cast<int>(filters_.size() - 1);
}

void LayerScanner::compile(const LayeredRules& rules, uint32_t seed) {
  std::vector<const TileSet*> tiles;
  for (const Layer& layer : rules.layers) {
    for (size_t r = 0; r < layer.rules.size(); ++r) {
      const LayerRule& rule = layer.rules[r];
      Compiled compiled;
      compiled.key = ruleKey(seed, layer.name, static_cast<uint32_t>(r));
      compiled.bound = passBound(rule.chance);
      // Without a range, -128 ... 127 lets every int8_t altitude pass.
      compiled.lowest = rule.altitude ? (*rule.altitude)[0] : -128;
      compiled.highest = rule.altitude ? (*rule.altitude)[1] : 127;
      // 255 stands for no limit: run() then leaves the steepness alone, which the band may not
      // have worked out.
      compiled.slope = rule.slope.value_or(255);
      if (rule.slope) wantSteepness_ = true;
      compiled.near = rule.near ? fieldOf(*rule.near) : -1;
      compiled.away = rule.away ? fieldOf(*rule.away) : -1;
      uint64_t running = 0;
      for (const WeightedItem& item : rule.items) {
        // Weights 3, 1, 4 are stored as 3, 4, 8, with a total of 8.
        running += static_cast<uint64_t>(item.weight);
        compiled.runningWeights.push_back(running);
        compiled.itemIds.push_back(item.itemId);
      }
      compiled.totalWeight = running;
      rules_.push_back(std::move(compiled));
      tiles.push_back(&rule.tiles);
    }
  }
  if (wantSteepness_) margin_ = std::max(margin_, 1);
  tallies_.assign(rules_.size(), RuleTally{});

  // The rules of each tile id, in order; tiles with the same rules share a
  // list.
  listOfTile_.assign(65536, 0);
  // List n spans listStart_[n] up to listStart_[n + 1], so the next free number is the size less
  // one. If the first list found is {0, 2}, it becomes list 1 and the starts become 0, 0, 2.
  listStart_ = {0, 0};  // list 0 is empty
  std::map<std::vector<uint16_t>, uint32_t> lists;
  std::vector<uint16_t> list;
  for (uint32_t id = 0; id < 65536; ++id) {
    list.clear();
    for (size_t r = 0; r < tiles.size(); ++r) {
      if (tiles[r]->contains(static_cast<uint16_t>(id)))
        list.push_back(static_cast<uint16_t>(r));
    }
    if (list.empty()) continue;
    auto [it, added] =
        lists.emplace(list, static_cast<uint32_t>(listStart_.size() - 1));
    if (added) {
      listRules_.insert(listRules_.end(), list.begin(), list.end());
      listStart_.push_back(static_cast<uint32_t>(listRules_.size()));
    }
    listOfTile_[id] = it->second;
  }
}

bool LayerScanner::run(MapReader* map, PlacedItemSink* sink) {
  LayerBand band(size_, area_, margin_, wantSteepness_, filters_);
  for (int index = 0; index < band.bandCount(); ++index) {
    if (!band.read(map, index)) return false;
    for (int32_t y = band.yFirst(); y <= band.yLast(); ++y) {
      for (int32_t x = area_.x_min; x <= area_.x_max; ++x) {
        const uint32_t list = listOfTile_[band.tileId(x, y)];
        if (list == 0) continue;
        const uint64_t cell = cellKey(x, y);
        const int8_t z = band.altitude(x, y);
        const size_t at = band.indexOf(x, y);
        // A placement doesn't end the loop, so several rules may place on one cell.
        for (uint32_t i = listStart_[list]; i < listStart_[list + 1]; ++i) {
          const Compiled& rule = rules_[listRules_[i]];
          RuleTally& tally = tallies_[listRules_[i]];
          // Each tally counts the cells still left after its test, so the order of tests shapes
          // the counts.
          ++tally.cells[RuleTally::kTiles];
          if (z < rule.lowest || z > rule.highest) continue;
          ++tally.cells[RuleTally::kAltitude];
          if (rule.slope < 255 && band.steepness(at) > rule.slope) continue;
          ++tally.cells[RuleTally::kSlope];
          if (rule.near >= 0 && !band.within(rule.near, at)) continue;
          ++tally.cells[RuleTally::kNear];
          if (rule.away >= 0 && band.within(rule.away, at)) continue;
          ++tally.cells[RuleTally::kAway];
          const uint64_t value = cellValue(rule.key, cell);
          if (!passes(value, rule.bound)) continue;
          if (!place(rule, tally, value, x, y, z, sink)) return false;
        }
      }
    }
  }
  return true;
}

bool LayerScanner::place(const Compiled& rule, RuleTally& tally,
                         uint64_t value, int32_t x, int32_t y, int8_t z,
                         PlacedItemSink* sink) {
  const uint64_t draw = cellDraw(value, rule.totalWeight);
  // Picks the first running weight above the draw: with 3, 4, 8, draws 0 ... 2 give item 0, 3
  // gives item 1 and 4 ... 7 give item 2. The draw must stay below the total, or the index would
  // pass the end.
  const size_t pick = static_cast<size_t>(
      std::upper_bound(rule.runningWeights.begin(), rule.runningWeights.end(),
                       draw) -
      rule.runningWeights.begin());
  const uint16_t item_id = rule.itemIds[pick];
  ++tally.items;
  PlacedItem item{static_cast<uint16_t>(x), static_cast<uint16_t>(y), item_id,
                  z};
  ++tally.records;
  if (!sink->take(item)) return false;
  // The second part follows at once on the same cell under the next id; it adds a record but no
  // item.
  if (hasCompanion(item_id)) {
    item.itemId = static_cast<uint16_t>(item_id + 1);
    ++tally.records;
    if (!sink->take(item)) return false;
  }
  return true;
}

}  // namespace strewgen
