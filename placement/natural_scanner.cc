#include "placement/natural_scanner.h"

#include <algorithm>

#include "placement/cell_random.h"
#include "placement/two_part_items.h"

namespace strewgen {

namespace {

// How far a tile's items reach: a spacing or an avoid distance of at most
// 64 cells reaches the tiles next to it, never farther.
static_assert(kMaxItemDistance < NaturalScanner::kTile + 1);

// Sorts keys by their high 32 bits, keeping the order of equal ones: three
// passes of 11 bits, low bits first.
void sortByHighHalf(std::vector<uint64_t>* keys, std::vector<uint64_t>* scratch) {
  if (keys->size() < 256) {
    std::stable_sort(keys->begin(), keys->end(),
                     [](uint64_t a, uint64_t b) { return (a >> 32) < (b >> 32); });
    return;
  }
  scratch->resize(keys->size());
  for (const int shift : {32, 43, 54}) {
    size_t counts[2049] = {};
    for (const uint64_t key : *keys) ++counts[((key >> shift) & 2047) + 1];
    for (size_t b = 1; b < 2049; ++b) counts[b] += counts[b - 1];
    for (const uint64_t key : *keys) (*scratch)[counts[(key >> shift) & 2047]++] = key;
    keys->swap(*scratch);
  }
}

// Empties a row's candidates. A dense row's room goes back at once: the
// ring holds several rows per layer, and each would otherwise keep room
// for the densest row it ever held.
void release(std::vector<Candidate>* candidates) {
  constexpr size_t kKept = 16384;
  if (candidates->capacity() > kKept) {
    std::vector<Candidate>().swap(*candidates);
  } else {
    candidates->clear();
  }
}

}  // namespace

NaturalScanner::NaturalScanner(const LayeredRules& rules,
                               const ExistingItems& existing, uint32_t seed,
                               const MapSize& size, const ScanArea& area,
                               const RuleMasks* masks)
    : size_(size),
      area_(area),
      existing_(existing),
      rules_(rules),
      seed_(seed),
      masks_(masks != nullptr && !masks->empty() ? masks : nullptr) {
  layers_.resize(rules.layers.size());
  for (size_t l = 0; l < rules.layers.size(); ++l) {
    const Layer& layer = rules.layers[l];
    for (size_t r = 0; r < layer.rules.size(); ++r) {
      layerOfRule_.push_back(static_cast<uint32_t>(l));
    }
  }
  tallies_.assign(layerOfRule_.size(), RuleTally{});
  scanned_ = area;
  if (area.isEmpty()) return;

  // Where each layer's items and candidates are wanted, from the last
  // layer up: a spaced layer's items need the candidates of 3 tiles to
  // each side and 1 above and below; an avoided layer's items are needed
  // a tile around the candidates of the layer that avoids it.
  const int32_t last_x = (size.width - 1) / kTile;
  const int32_t last_y = (size.height - 1) / kTile;
  areaTiles_ = {area.x_min / kTile, area.y_min / kTile, area.x_max / kTile,
                area.y_max / kTile};
  auto grow = [&](Tiles t, int32_t dx, int32_t dy) {
    return Tiles{std::max(0, t.x0 - dx), std::max(0, t.y0 - dy),
                 std::min(last_x, t.x1 + dx), std::min(last_y, t.y1 + dy)};
  };
  auto join = [](Tiles a, Tiles b) {
    return Tiles{std::min(a.x0, b.x0), std::min(a.y0, b.y0),
                 std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
  };
  for (LayerState& state : layers_) state.need = areaTiles_;
  for (size_t l = layers_.size(); l-- > 0;) {
    const Layer& layer = rules.layers[l];
    LayerState& state = layers_[l];
    state.candidates =
        layer.spacing > 0 ? grow(state.need, 3, 1) : state.need;
    for (const Avoidance& avoidance : layer.avoid) {
      if (avoidance.layer == Avoidance::kExisting) continue;
      LayerState& avoided = layers_[static_cast<size_t>(avoidance.layer)];
      avoided.need = join(avoided.need, grow(state.candidates, 1, 1));
    }
  }
  Tiles all = areaTiles_;
  for (const LayerState& state : layers_) all = join(all, state.candidates);
  scanned_ = {all.x0 * kTile, all.y0 * kTile,
              std::min(size.width - 1, all.x1 * kTile + kTile - 1),
              std::min(size.height - 1, all.y1 * kTile + kTile - 1)};

  // How many rows of tiles each layer's choice trails the scan: until the
  // items it avoids are settled a row of tiles beyond its own.
  std::vector<bool> avoided(layers_.size(), false);
  bool avoids_existing = false;
  for (size_t l = 0; l < layers_.size(); ++l) {
    const Layer& layer = rules.layers[l];
    LayerState& state = layers_[l];
    for (const Avoidance& avoidance : layer.avoid) {
      if (avoidance.layer == Avoidance::kExisting) {
        avoids_existing = true;
        continue;
      }
      avoided[static_cast<size_t>(avoidance.layer)] = true;
      state.candidateLag =
          std::max(state.candidateLag,
                   layers_[static_cast<size_t>(avoidance.layer)].itemLag + 1);
    }
    state.itemLag = state.candidateLag + (layer.spacing > 0 ? 1 : 0);
    lastLag_ = std::max(lastLag_, state.itemLag);
    if (layer.spacing > 0) state.spacing.emplace(layer.spacing);
    if (layer.clumps) state.clumps.emplace(seed, layer.name, *layer.clumps);
  }
  ring_ = lastLag_ + 4;
  const int32_t width = scanned_.x_max - scanned_.x_min + 1;
  for (size_t l = 0; l < layers_.size(); ++l) {
    LayerState& state = layers_[l];
    if (state.spacing || avoided[l]) {
      state.occupied = std::make_unique<OccupiedCells>(scanned_.x_min, width,
                                                       ring_ * kTile);
    }
    state.masked = masks_ != nullptr && state.spacing && rules.layers[l].hasMask();
    if (state.masked && avoided[l]) {
      state.kept = std::make_unique<OccupiedCells>(scanned_.x_min, width,
                                                   ring_ * kTile);
    }
    state.waiting.resize(static_cast<size_t>(ring_));
    state.placed.resize(static_cast<size_t>(ring_));
  }
  if (avoids_existing) {
    // The records that count lie up to the farthest avoid distance beyond
    // the scanned columns, as they do above and below its rows.
    constexpr auto kReach = static_cast<int32_t>(kMaxItemDistance);
    existingFirst_ = std::max(0, scanned_.x_min - kReach);
    existingLast_ = std::min(size.width - 1, scanned_.x_max + kReach);
    existingCells_ = std::make_unique<OccupiedCells>(
        existingFirst_, existingLast_ - existingFirst_ + 1, ring_ * kTile);
  }
  for (size_t l = 0; l < layers_.size(); ++l) {
    for (const Avoidance& avoidance : rules.layers[l].avoid) {
      const LayerState* other =
          avoidance.layer == Avoidance::kExisting
              ? nullptr
              : &layers_[static_cast<size_t>(avoidance.layer)];
      const OccupiedCells* cells =
          other == nullptr ? existingCells_.get()
                           : (other->kept ? other->kept.get() : other->occupied.get());
      layers_[l].avoid.push_back({cells, Disk(avoidance.distance)});
    }
  }
  heads_.resize(layers_.size());
}

NaturalScanner::~NaturalScanner() = default;

bool NaturalScanner::run(MapReader* map, PlacedItemSink* sink, bool tally) {
  if (area_.isEmpty()) return true;
  sink_ = sink;
  current_ = scanned_.y_min / kTile;
  // The first existing record at or below the scan's first row, less the
  // row of tiles above, which the choice of the first row looks at.
  const int32_t from = std::max(0, current_ - 1) * kTile;
  existingNext_ = static_cast<size_t>(
      std::lower_bound(existing_.cells.begin(), existing_.cells.end(), from,
                       [](const ExistingItems::Cell& cell, int32_t y) {
                         return cell.y < y;
                       }) -
      existing_.cells.begin());
  if (existingCells_) markExisting(current_ - 1);
  if (existingCells_) markExisting(current_);

  LayerScanner scanner(rules_, seed_, size_, scanned_, masks_);
  scanner.countOnly(area_);
  scanner_ = &scanner;
  bool scanned = scanner.run(map, static_cast<CandidateSink*>(this), tally);
  for (; scanned && current_ <= areaTiles_.y1 + lastLag_; ++current_)
    scanned = completeRow(current_);
  scanner_ = nullptr;
  // What the scan counted of the cells, also when a sink stopped it; the
  // items and records are those chosen here.
  const std::vector<RuleTally>& counted = scanner.tallies();
  for (size_t r = 0; r < tallies_.size(); ++r) {
    RuleTally whole = counted[r];
    whole.items = tallies_[r].items;
    whole.records = tallies_[r].records;
    tallies_[r] = whole;
  }
  return scanned;
}

bool NaturalScanner::takeCandidate(const Candidate& candidate) {
  const int32_t row = candidate.y / kTile;
  for (; current_ < row; ++current_) {
    if (!completeRow(current_)) return false;
  }
  LayerState& layer = layers_[layerOfRule_[candidate.rule]];
  const int32_t column = candidate.x / kTile;
  if (column < layer.candidates.x0 || column > layer.candidates.x1 ||
      row < layer.candidates.y0 || row > layer.candidates.y1)
    return true;
  if (layer.clumps && !layer.clumps->passes(candidate.x, candidate.y))
    return true;
  std::vector<Candidate>& waiting = layer.waiting[slot(row)];
  // Of a spaced layer's candidates on one cell, only the first by priority
  // can be placed: it stands within the spacing of the others, or what
  // keeps it out keeps them out too. A cell's candidates come one after
  // another.
  if (layer.spacing && !waiting.empty() && waiting.back().x == candidate.x &&
      waiting.back().y == candidate.y) {
    if (static_cast<uint32_t>(candidate.value) <
        static_cast<uint32_t>(waiting.back().value))
      waiting.back() = candidate;
    return true;
  }
  waiting.push_back(candidate);
  return true;
}

int32_t NaturalScanner::rowLow(int32_t tileRow) const {
  return std::max(0, (tileRow - 1) * kTile);
}

int32_t NaturalScanner::rowHigh(int32_t tileRow) const {
  return std::min(size_.height - 1, (tileRow + 1) * kTile + kTile - 1);
}

void NaturalScanner::clearTileRow(OccupiedCells* cells, int32_t row) const {
  if (cells != nullptr && row >= 0) cells->clearRows(row * kTile, kTile);
}

// The candidates of row `row` of tiles are all in: each layer takes its
// turn at the row its lag allows, and the row whose items are all settled
// goes out.
bool NaturalScanner::completeRow(int32_t row) {
  if (existingCells_) markExisting(row + 1);
  const int32_t first = scanned_.y_min / kTile;
  for (LayerState& layer : layers_) {
    const int32_t c = row - layer.candidateLag;
    if (c < first) continue;
    dropAvoiding(layer, c);
    if (!layer.spacing) {
      placeAll(layer, c);
      continue;
    }
    // The rows of tiles of even index come first (their tiles look at no
    // other row), then the odd row above, which looks at both.
    if (c % 2 != 0) continue;
    clearTileRow(layer.occupied.get(), c);
    clearTileRow(layer.occupied.get(), c + 1);
    clearTileRow(layer.kept.get(), c);
    clearTileRow(layer.kept.get(), c + 1);
    placeSpaced(layer, c);
    if (c - 1 >= first) placeSpaced(layer, c - 1);
  }
  return emit(row - lastLag_);
}

void NaturalScanner::markExisting(int32_t row) {
  if (row < 0) return;
  existingCells_->clearRows(row * kTile, kTile);
  const auto& cells = existing_.cells;
  const int32_t end = row * kTile + kTile;
  for (; existingNext_ < cells.size() && cells[existingNext_].y < end;
       ++existingNext_) {
    const ExistingItems::Cell cell = cells[existingNext_];
    if (cell.y >= row * kTile && cell.x >= existingFirst_ && cell.x <= existingLast_)
      existingCells_->mark(cell.x, cell.y);
  }
}

void NaturalScanner::dropAvoiding(LayerState& layer, int32_t row) {
  if (layer.avoid.empty()) return;
  std::vector<Candidate>& candidates = layer.waiting[slot(row)];
  const int32_t low = rowLow(row), high = rowHigh(row);
  std::erase_if(candidates, [&](const Candidate& c) {
    for (const Avoided& avoided : layer.avoid) {
      if (!avoided.disk.empty() &&
          avoided.cells->anyWithin(c.x, c.y, avoided.disk, low, high))
        return true;
    }
    return false;
  });
}

void NaturalScanner::placeAll(LayerState& layer, int32_t row) {
  std::vector<Candidate>& candidates = layer.waiting[slot(row)];
  if (layer.occupied) {
    clearTileRow(layer.occupied.get(), row);
    for (const Candidate& c : candidates) layer.occupied->mark(c.x, c.y);
  }
  std::swap(layer.placed[slot(row)], candidates);
  release(&candidates);
}

// The candidates of the even columns of tiles, then of the odd ones, each
// by priority: a candidate is placed unless an item of the layer already
// stands closer than the spacing. The layer's masks then thin what was
// placed, so that its density follows them even where the spacing fills
// every gap.
void NaturalScanner::placeSpaced(LayerState& layer, int32_t row) {
  std::vector<Candidate>& candidates = layer.waiting[slot(row)];
  std::vector<Candidate>& placed = layer.placed[slot(row)];
  placed.clear();
  chosen_.assign(candidates.size(), 0);
  const int32_t low = rowLow(row), high = rowHigh(row);
  for (const int32_t parity : {0, 1}) {
    order_.clear();
    for (size_t i = 0; i < candidates.size(); ++i) {
      const Candidate& c = candidates[i];
      if ((c.x / kTile) % 2 != parity) continue;
      // The value's low half: its high half decided the chance, and the
      // item comes from a hash of it all.
      order_.push_back(c.value << 32 | i);
    }
    sortByHighHalf(&order_, &sorting_);
    for (const uint64_t key : order_) {
      const size_t i = static_cast<size_t>(key & 0xFFFFFFFFu);
      const Candidate& c = candidates[i];
      if (layer.occupied->anyWithin(c.x, c.y, *layer.spacing, low, high))
        continue;
      layer.occupied->mark(c.x, c.y);
      chosen_[i] = 1;
    }
  }
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (!chosen_[i]) continue;
    const Candidate& c = candidates[i];
    if (layer.masked) {
      const RuleMasks::OfRule& mask = masks_->ofRule(c.rule);
      if (mask.any() && !maskKeeps(c.value, mask.valueAt(c.x, c.y))) continue;
      if (layer.kept) layer.kept->mark(c.x, c.y);
    }
    placed.push_back(c);
  }
  release(&candidates);
}

// The settled items of row `row` of tiles that lie in the area, merged
// from the layers in the scan's order.
bool NaturalScanner::emit(int32_t row) {
  if (row < scanned_.y_min / kTile) return true;
  const size_t at = slot(row);
  const auto key = [](const Candidate& c) {
    return uint64_t{c.y} << 32 | uint64_t{c.x} << 16 | c.rule;
  };
  std::fill(heads_.begin(), heads_.end(), 0);
  const bool inside = row >= areaTiles_.y0 && row <= areaTiles_.y1;
  while (inside) {
    size_t best = layers_.size();
    uint64_t best_key = ~uint64_t{0};
    for (size_t l = 0; l < layers_.size(); ++l) {
      const std::vector<Candidate>& placed = layers_[l].placed[at];
      if (heads_[l] < placed.size() && key(placed[heads_[l]]) < best_key) {
        best = l;
        best_key = key(placed[heads_[l]]);
      }
    }
    if (best == layers_.size()) break;
    const Candidate c = layers_[best].placed[at][heads_[best]++];
    if (!area_.contains(c.x, c.y)) continue;
    RuleTally& tally = tallies_[c.rule];
    const uint16_t item_id = scanner_->itemOf(c);
    PlacedItem item{c.x, c.y, item_id, c.z};
    if (!sink_->take(item)) return false;
    ++tally.items;
    ++tally.records;
    if (hasCompanion(item_id)) {
      item.itemId = static_cast<uint16_t>(item_id + 1);
      if (!sink_->take(item)) return false;
      ++tally.records;
    }
  }
  for (LayerState& layer : layers_) release(&layer.placed[at]);
  return true;
}

}  // namespace strewgen
