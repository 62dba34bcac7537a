/*
 * Turns layered rules into flat tables once, then walks rows of the map with them and hands on
 * what each matching cell gets. The constructor has compile() number the rules of all layers in
 * one sequence, give each tile id a list of the rules that want it, and gather the distance and
 * fade fields a band must work out. run() then reads bands on a second thread while the calling
 * thread scans them and places items. rectBand() and scanBandCells() use the same tables for
 * callers that bring their own bands and want candidates instead.
 */
#include "placement/layered/layer_scanner.h"
#include "placement/layered/layer_scanner_rows.h"

#include <algorithm>
#include <map>
#include <memory>
#include <system_error>
#include <type_traits>

#include "output/two_part_items.h"
#include "placement/cell_random.h"
#include "placement/handoff_ring.h"

namespace strewgen {

bool handOut(PlacedItem item, PlacedItemSink* sink, RuleTally* tally) {
  if (!sink->take(item)) return false;
  ++tally->items;
  ++tally->records;
  // The second part has the next item id and shares cell, altitude and hue. If the sink refuses
  // it, the first part stays counted as an item and a record.
  if (hasCompanion(item.itemId)) {
    item.itemId = static_cast<uint16_t>(item.itemId + 1);
    if (!sink->take(item)) return false;
    ++tally->records;
  }
  return true;
}

LayerScanner::LayerScanner(const LayeredRules& rules, uint32_t seed,
                           const MapSize& size, const ScanArea& area,
                           const RuleMasks* masks, const std::vector<bool>* layers)
    : size_(size), area_(area), counted_(area) {
  // Has to follow the initializers, since it sizes the row buffer from area_.
  compile(rules, seed, masks, layers);
}

// Rules with the same distance and tiles share one field, whose number is its place in filters_.
// Only the pointer is kept, and margin_ grows to the widest distance so that cells at the area's
// edge see far enough.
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

int LayerScanner::fadeFieldOf(const TileSet& tiles, int32_t reach) {
  for (size_t i = 0; i < fades_.size(); ++i) {
    if (fades_[i].reach == reach && *fades_[i].tiles == tiles) return static_cast<int>(i);
  }
  fades_.push_back({&tiles, reach});
  margin_ = std::max(margin_, reach);
  return static_cast<int>(fades_.size() - 1);
}

// Every rule gets a Compiled entry, even in a layer that is not scanned, because masks, tallies
// and candidates go by its number. A skipped layer's rules get no fields and a null tile set, so
// they end up in no tile's list.
void LayerScanner::compile(const LayeredRules& rules, uint32_t seed,
                           const RuleMasks* masks, const std::vector<bool>* layers) {
  std::vector<const TileSet*> tiles;
  for (size_t l = 0; l < rules.layers.size(); ++l) {
    const Layer& layer = rules.layers[l];
    const bool scanned = layers == nullptr || (*layers)[l];
    for (size_t r = 0; r < layer.rules.size(); ++r) {
      const LayerRule& rule = layer.rules[r];
      Compiled compiled;
      // Keyed by the rule's place within its own layer, so adding rules to another layer leaves
      // this key as it was.
      compiled.key = ruleKey(seed, layer.name, static_cast<uint32_t>(r));
      compiled.bound = passBound(rule.chance);
      compiled.lowest = rule.altitude ? (*rule.altitude)[0] : -128;
      compiled.highest = rule.altitude ? (*rule.altitude)[1] : 127;
      compiled.slope = rule.slope.value_or(255);
      if (rule.slope && scanned) wantSteepness_ = true;
      compiled.near = rule.near && scanned ? fieldOf(*rule.near) : -1;
      compiled.away = rule.away && scanned ? fieldOf(*rule.away) : -1;
      for (const WeightedItem& item : rule.items) compiled.items.add(item.itemId, item.weight);
      for (const WeightedHue& hue : rule.hues) compiled.hues.add(hue.hue, hue.weight);
      compiled.mask = nullptr;
      // rules_.size() is this rule's number until the push_back below, so the mask has to be
      // looked up before it.
      if (masks != nullptr && !masks->empty() && masks->ofRule(rules_.size()).any())
        compiled.mask = &masks->ofRule(rules_.size());
      compiled.maskAtScan = compiled.mask != nullptr && !layer.isSpaced();
      for (const FadeOf which : {kLayerFade, kRuleFade}) {
        const std::optional<Fade>& fade = which == kLayerFade ? layer.fade : rule.fade;
        if (!scanned || !fade || !fade->byTiles) continue;
        // Held through a unique_ptr so that the address put in `compiled` stays valid when
        // fadeShares_ grows.
        const FadeShares& shares =
            *fadeShares_.emplace_back(std::make_unique<FadeShares>(*fade));
        compiled.fadeShares[which] = &shares;
        compiled.fadeField[which] = fadeFieldOf(fade->tiles, shares.reach());
      }
      compiled.fadeAtScan = !layer.isSpaced();
      rules_.push_back(std::move(compiled));
      tiles.push_back(scanned ? &rule.tiles : nullptr);
    }
  }
  if (wantSteepness_) margin_ = std::max(margin_, 1);
  // One entry for each column is enough: a row's scan writes at `found`, which stays below the
  // width while cells are left.
  if (!area_.isEmpty())
    listed_.resize(static_cast<size_t>(area_.x_max - area_.x_min + 1));
  // Set to zero here and not in run(), so a second run adds to the counts of the first.
  tallies_.assign(rules_.size(), RuleTally{});

  // The rules of each tile id, in order; tiles with the same rules share a
  // list.
  listOfTile_.assign(65536, 0);
  listStart_ = {0, 0};  // list 0 is empty
  std::map<std::vector<uint16_t>, uint32_t> lists;
  std::vector<uint16_t> list;
  // The counter is wider than a tile id, as 16 bits could not reach the end value 65536.
  for (uint32_t id = 0; id < 65536; ++id) {
    list.clear();
    for (size_t r = 0; r < tiles.size(); ++r) {
      if (tiles[r] != nullptr && tiles[r]->contains(static_cast<uint16_t>(id)))
        list.push_back(static_cast<uint16_t>(r));
    }
    if (list.empty()) continue;
    // The number is used only if the list is new; otherwise emplace leaves the map alone and `it`
    // gives the earlier number.
    auto [it, added] =
        lists.emplace(list, static_cast<uint32_t>(listStart_.size() - 1));
    if (added) {
      listRules_.insert(listRules_.end(), list.begin(), list.end());
      listStart_.push_back(static_cast<uint32_t>(listRules_.size()));
    }
    listOfTile_[id] = it->second;
  }
}

bool LayerScanner::run(MapReader* map, PlacedItemSink* sink, bool tally) {
  if (area_.isEmpty()) return true;
  // Two bands: one is read and its fields worked out on a thread of its
  // own while this thread scans the other.
  constexpr int kBands = 2;
  std::vector<std::unique_ptr<LayerBand>> bands;
  for (int i = 0; i < kBands; ++i) {
    bands.push_back(std::make_unique<LayerBand>(size_, area_, margin_,
                                                wantSteepness_, filters_, fades_));
  }
  // Called on this thread alone, so the sink, listed_ and the tallies need no lock.
  auto scan = [&](int slot) {
    const LayerBand& band = *bands[static_cast<size_t>(slot)];
    const int32_t x_first = band.xFirst(), x_last = band.xLast();
    return scanRowsOf(band, band.yFirst(), band.yLast(), x_first, x_last, sink, tally,
                      &listed_);
  };
  auto read_band = [&](int slot, int index) {
    return bands[static_cast<size_t>(slot)]->read(map, index);
  };
  HandoffRing ring(kBands);
  bool read = true;
  auto read_bands = [&] {
    int slot = 0;
    for (int index = 0; index < bands[0]->bandCount(); ++index) {
      if (!ring.waitForFree(&slot)) break;
      if (!read_band(slot, index)) {
        read = false;
        break;
      }
      ring.publish();
    }
  };
  RingProducer reading(&ring);
  try {
    reading.start(read_bands);
  } catch (const std::system_error&) {
    // No thread to spare: read and scan in turn.
    for (int index = 0; index < bands[0]->bandCount(); ++index) {
      // Band 0 serves for every index in turn, and a failed read ends the run before its band is
      // scanned.
      if (!read_band(0, index) || !scan(0)) return false;
    }
    return true;
  }
  bool scanned = true;
  int slot = 0;
  // `scanned` is tested first, so a sink that refused a record is not followed by a wait for
  // another band.
  while (scanned && ring.waitForFilled(&slot)) {
    scanned = scan(slot);
    ring.release();
  }
  // `read` is written by the reading thread, so it may be looked at only after this join.
  reading.join();
  return scanned && read;
}

std::unique_ptr<LayerBand> LayerScanner::rectBand(int32_t columns) const {
  // Only the width matters here, capped at the map's: 300 columns on a map 200 wide give x 0 to
  // 199.
  const ScanArea widest{0, 0, std::min(size_.width, columns) - 1, 0};
  return std::make_unique<LayerBand>(size_, widest, margin_, wantSteepness_, filters_, fades_);
}

// The form for sinks behind the virtual interface. The template it calls widens `room` as needed
// and returns true for an empty rectangle.
bool LayerScanner::scanBandCells(const LayerBand& band, int32_t yFrom, int32_t yTo,
                                 int32_t xFrom, int32_t xTo, CandidateSink* sink, bool tally,
                                 RowRoom* room) {
  return scanBandCellsTo(band, yFrom, yTo, xFrom, xTo, sink, tally, room);
}

// Finds the first running sum above the draw. Weights 3, 0, 1 sum to 3, 3, 4: draws 0 to 2 give
// index 0, draw 3 gives index 2, and the zero weight is never picked.
size_t LayerScanner::WeightedDraw::pick(uint64_t value) const {
  const uint64_t drawn = cellDraw(value, total);
  return static_cast<size_t>(std::upper_bound(running.begin(), running.end(), drawn) -
                             running.begin());
}

// The hue comes from a value of its own, which a rule's value on a cell
// gives as it gives the item's draw: mixed with another constant.
PlacedItem LayerScanner::placed(const Compiled& rule, uint64_t value, int32_t x, int32_t y,
                                int8_t z) {
  // With the bare value, an item list and a hue list of equal weights would always be drawn at the
  // same place.
  constexpr uint64_t kHueDraw = 0xD1B54A32D192ED03u;
  return {static_cast<uint16_t>(x), static_cast<uint16_t>(y), rule.items.draw(value), z,
          rule.hues.ids.empty() ? uint16_t{0} : rule.hues.draw(value ^ kHueDraw)};
}

// The layer's fade and the rule's own are weighed separately, and the candidate stays only if both
// keep it.
bool LayerScanner::fadedAt(const Compiled& rule, uint64_t value, const LayerBand& band,
                           size_t at) {
  for (const FadeOf which : {kLayerFade, kRuleFade}) {
    if (rule.fadeField[which] < 0) continue;
    const uint64_t bound =
        rule.fadeShares[which]->boundAt(band.squareDistance(rule.fadeField[which], at));
    if (!fadeKeeps(value, which, bound)) return true;
  }
  return false;
}

// Must decide exactly as fadedAt() does, or a traced scan would place other items. The step is
// added before the return, so the fade that drops the candidate is written down too.
bool LayerScanner::tracedFadedAt(uint32_t index, uint64_t value, const LayerBand& band,
                                 size_t at) {
  const Compiled& rule = rules_[index];
  for (const FadeOf which : {kLayerFade, kRuleFade}) {
    if (rule.fadeField[which] < 0) continue;
    const uint16_t squared = band.squareDistance(rule.fadeField[which], at);
    const FadeShares& shares = *rule.fadeShares[which];
    const uint64_t bound = shares.boundAt(squared);
    const bool kept = fadeKeeps(value, which, bound);
    // Distances are squared, so the reach is squared as well: with reach 5, a value of 26 is
    // beyond and is noted as -1.
    const bool beyond = squared > shares.reach() * shares.reach();
    trace_->add({.kind = TraceStep::kTileFade, .rule = index, .passed = kept,
                 .which = static_cast<uint8_t>(which), .value = beyond ? -1 : squared,
                 .draw = drawShare(fadeDraw(value, which)), .share = drawShare(bound)});
    if (!kept) return true;
  }
  return false;
}

// Overload resolution prefers this to the template for a PlacedItemSink pointer. A pointer to a
// derived sink would match the template better, so run() passes the base type.
bool LayerScanner::place(const Compiled& rule, uint32_t index, uint64_t value,
                         int32_t x, int32_t y, int8_t z, bool /*faded*/, PlacedItemSink* sink) {
  // Counts items and records even in a run without `tally`, which leaves out only the counts made
  // in the row scan.
  return handOut(placed(rule, value, x, y, z), sink, &tallies_[index]);
}


}  // namespace strewgen
