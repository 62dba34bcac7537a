#include "placement/natural_scanner.h"

#include <algorithm>
#include <bit>

#include "placement/cell_random.h"
#include "placement/two_part_items.h"

namespace strewgen {

namespace {

// How far a tile's items reach: a spacing or an avoid distance of at most
// 64 cells reaches the tiles next to it, never farther.
static_assert(kMaxItemDistance < NaturalScanner::kTile + 1);
// The reading thread's rows of a band (aheadSink) are one whole row of
// tiles, and a band two: a row of tiles is filed by one thread alone, and
// at most two rows below the row the scan completes.
static_assert(LayerScanner::kEarlyRows == NaturalScanner::kTile);
static_assert(LayerBand::kRows == 2 * NaturalScanner::kTile);

// Empties a row's candidates. A dense row's room goes back at once: the
// ring holds several rows per layer, and each would otherwise keep room
// for the densest row it ever held.
template <typename Item>
void release(std::vector<Item>* items) {
  constexpr size_t kKeptBytes = size_t{2} << 20;
  if (items->capacity() * sizeof(Item) > kKeptBytes) {
    std::vector<Item>().swap(*items);
  } else {
    items->clear();
  }
}

}  // namespace

NaturalScanner::NaturalScanner(const LayeredRules& rules,
                               const ExistingItems& existing, uint32_t seed,
                               const MapSize& size, const ScanArea& area,
                               const RuleMasks* masks, int workers)
    : size_(size),
      area_(area),
      existing_(existing),
      rules_(rules),
      seed_(seed),
      masks_(masks != nullptr && !masks->empty() ? masks : nullptr),
      workerCount_(workers) {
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
    if (layer.clumps) {
      state.clumps.emplace(seed, layer.name, *layer.clumps);
      state.aheadClumps = state.clumps;
    }
  }
  // A power of two, so that a row's slot is a mask of its number.
  ring_ = static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(lastLag_ + 4)));
  const int32_t width = scanned_.x_max - scanned_.x_min + 1;
  for (size_t l = 0; l < layers_.size(); ++l) {
    LayerState& state = layers_[l];
    state.masked = masks_ != nullptr && state.spacing && rules.layers[l].hasMask();
    if (avoided[l] && !(state.masked)) {
      state.occupied = std::make_unique<OccupiedCells>(scanned_.x_min, width,
                                                       ring_ * kTile);
    }
    if (state.spacing) {
      state.blocked = std::make_unique<OccupiedCells>(scanned_.x_min, width,
                                                      ring_ * kTile);
      // From the oldest row its choice waits for, as the scan completes a
      // row, to the one the reading thread fills ahead (passed()).
      state.tileWaiting.resize(std::bit_ceil(static_cast<size_t>(state.candidateLag + 4)));
      for (TileCandidates& tiles : state.tileWaiting) {
        tiles.resize(state.candidates.x0,
                     state.candidates.x1 - state.candidates.x0 + 1);
      }
    }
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

  bool spaced = false;
  for (const LayerState& layer : layers_) spaced |= layer.spacing.has_value();
  if (spaced && workerCount_ > 1) workers_ = std::make_unique<ChoiceWorkers>(workerCount_);
  LayerScanner scanner(rules_, seed_, size_, scanned_, masks_);
  scanner.countOnly(area_);
  scanner_ = &scanner;
  bool scanned = scanner.run(map, static_cast<CandidateSink*>(this), tally);
  for (; scanned && current_ <= areaTiles_.y1 + lastLag_; ++current_)
    scanned = completeRow(current_);
  scanner_ = nullptr;
  workers_.reset();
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
  if (!passed(candidate.y)) return false;
  file(candidate, false);
  return true;
}

bool NaturalScanner::passed(int32_t y) {
  for (; current_ < y / kTile; ++current_) {
    if (!completeRow(current_)) return false;
  }
  return true;
}

void NaturalScanner::file(const Candidate& candidate, bool ahead) {
  const int32_t row = candidate.y / kTile;
  LayerState& layer = layers_[layerOfRule_[candidate.rule]];
  const int32_t column = candidate.x / kTile;
  if (column < layer.candidates.x0 || column > layer.candidates.x1 ||
      row < layer.candidates.y0 || row > layer.candidates.y1)
    return;
  const std::optional<ClumpField>& clumps = ahead ? layer.aheadClumps : layer.clumps;
  if (clumps && !clumps->passes(candidate.x, candidate.y)) return;
  // Of a spaced layer's candidates on one cell, only the first by priority
  // can be placed: it stands within the spacing of the others, or what
  // keeps it out keeps them out too.
  if (layer.spacing) {
    tilesOf(layer, row).add(candidate);
  } else {
    layer.waiting[slot(row)].push_back(candidate);
  }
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
    clearTileRow(layer.blocked.get(), c);
    clearTileRow(layer.blocked.get(), c + 1);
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
  const int32_t low = rowLow(row), high = rowHigh(row);
  auto avoids = [&](int32_t x, int32_t y) {
    for (const Avoided& avoided : layer.avoid) {
      if (!avoided.disk.empty() &&
          avoided.cells->anyWithin(x, y, avoided.disk, low, high))
        return true;
    }
    return false;
  };
  if (!layer.spacing) {
    std::erase_if(layer.waiting[slot(row)],
                  [&](const Candidate& c) { return avoids(c.x, c.y); });
    return;
  }
  TileCandidates& tiles = tilesOf(layer, row);
  for (int32_t t = 0; t < tiles.columns(); ++t) {
    const int32_t column = tiles.firstColumn() + t;
    std::erase_if(tiles.tile(column), [&](uint32_t entry) {
      return avoids(TileCandidates::xOf(entry, column), TileCandidates::yOf(entry, row));
    });
  }
}

void NaturalScanner::placeAll(LayerState& layer, int32_t row) {
  std::vector<Candidate>& candidates = layer.waiting[slot(row)];
  if (layer.occupied) {
    clearTileRow(layer.occupied.get(), row);
    for (const Candidate& c : candidates) layer.occupied->mark(c.x, c.y);
  }
  std::vector<Chosen>& placed = layer.placed[slot(row)];
  placed.clear();
  for (const Candidate& c : candidates) placed.push_back({c.x, c.y, c.rule, c.z});
  release(&candidates);
}

// The candidates of the even columns of tiles, then of the odd ones, each
// tile's by priority: a candidate is placed unless an item of the layer
// already stands closer than the spacing. The layer's masks then thin what
// was placed, so that its density follows them even where the spacing
// fills every gap.
void NaturalScanner::placeSpaced(LayerState& layer, int32_t row) {
  TileCandidates& tiles = tilesOf(layer, row);
  std::vector<Chosen>& placed = layer.placed[slot(row)];
  placed.clear();
  const size_t columns = static_cast<size_t>(tiles.columns());
  chosen_.assign(columns * kTile, 0);
  for (const int32_t parity : {0, 1}) {
    size_t keys = 0;
    for (int32_t t = 0; t < tiles.columns(); ++t) {
      const int32_t column = tiles.firstColumn() + t;
      if (column % 2 == parity) keys += tiles.tile(column).size();
    }
    if (workers_ == nullptr || keys < kSharedKeys) {
      fillTiles(layer, tiles, row, parity, 0, tiles.columns(), 0, false);
      continue;
    }
    // Two parts of about as many candidates each, the left to this thread.
    int32_t split = 0;
    for (size_t half = 0; split < tiles.columns() && half * 2 < keys; ++split) {
      const int32_t column = tiles.firstColumn() + split;
      if (column % 2 == parity) half += tiles.tile(column).size();
    }
    const bool shared = workers_->parallel();
    workers_->run([&](int worker) {
      if (worker == 0) {
        fillTiles(layer, tiles, row, parity, 0, split, 0, shared);
      } else {
        fillTiles(layer, tiles, row, parity, split, tiles.columns(), 1, shared);
      }
    });
  }
  // What was chosen, in the order of the scan: row by row of cells, and
  // along each across the tiles. A tile's entries are in that order too.
  cursors_.assign(columns, 0);
  for (int32_t ly = 0; ly < kTile; ++ly) {
    const int32_t y = row * kTile + ly;
    for (size_t t = 0; t < columns; ++t) {
      const int32_t column = tiles.firstColumn() + static_cast<int32_t>(t);
      const std::vector<uint32_t>& entries = tiles.tile(column);
      for (uint64_t bits = chosen_[t * kTile + static_cast<size_t>(ly)]; bits != 0;
           bits &= bits - 1) {
        const auto cell = static_cast<uint32_t>(ly * kTile + std::countr_zero(bits));
        size_t& at = cursors_[t];
        while (TileCandidates::cellOf(entries[at]) != cell) ++at;
        const uint32_t key = entries[at];
        const int32_t x = TileCandidates::xOf(key, column);
        const uint16_t rule = TileCandidates::ruleOf(key);
        if (layer.masked) {
          const RuleMasks::OfRule& mask = masks_->ofRule(rule);
          if (mask.any() &&
              !maskKeeps(scanner_->valueOf(rule, x, y), mask.valueAt(x, y)))
            continue;
          if (layer.kept) layer.kept->mark(x, y);
        }
        placed.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y), rule,
                          TileCandidates::zOf(key)});
      }
    }
  }
  tiles.clear();
}

// The tiles of one parity among tiles.columns() from ... to - 1. Tiles of
// one phase lie 65 cells or more apart: their own cells are theirs alone,
// and only the cells that their items block in the tiles between may be
// marked by two workers at once (`shared`).
void NaturalScanner::fillTiles(LayerState& layer, TileCandidates& tiles, int32_t row,
                               int32_t parity, int32_t from, int32_t to, int worker,
                               bool shared) {
  for (int32_t t = from; t < to; ++t) {
    const int32_t column = tiles.firstColumn() + t;
    if (column % 2 != parity) continue;
    fillTile(layer, tiles.tile(column), column, row,
             &chosen_[static_cast<size_t>(t) * kTile], worker, shared);
  }
}

// One tile's candidates by priority.
void NaturalScanner::fillTile(LayerState& layer, const std::vector<uint32_t>& entries,
                              int32_t column, int32_t row, uint64_t* chosen,
                              int worker, bool shared) {
  if (entries.empty()) return;
  std::vector<uint64_t>& keys = keys_[worker];
  keys.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t entry = entries[i];
    const uint64_t value =
        scanner_->valueOf(TileCandidates::ruleOf(entry), TileCandidates::xOf(entry, column),
                          TileCandidates::yOf(entry, row));
    keys[i] = value << 32 | entry;
  }
  std::vector<uint64_t>& order = order_[worker];
  TileCandidates::sort(keys, &order, &counts_[worker]);
  const int32_t last_row = size_.height - 1;
  OccupiedCells& blocked = *layer.blocked;
  for (const uint64_t key : order) {
    const uint32_t cell = TileCandidates::cellOf(key);
    const int32_t x = TileCandidates::xOf(key, column);
    const int32_t y = TileCandidates::yOf(key, row);
    if (blocked.isMarked(x, y)) continue;
    blocked.markDisk(x, y, *layer.spacing, 0, last_row, shared);
    if (layer.occupied) layer.occupied->mark(x, y);
    chosen[cell / kTile] |= uint64_t{1} << (cell % kTile);
  }
}

// The settled items of row `row` of tiles that lie in the area, merged
// from the layers in the scan's order.
bool NaturalScanner::emit(int32_t row) {
  if (row < scanned_.y_min / kTile) return true;
  const size_t at = slot(row);
  const auto key = [](const Chosen& c) {
    return uint64_t{c.y} << 32 | uint64_t{c.x} << 16 | c.rule;
  };
  std::fill(heads_.begin(), heads_.end(), 0);
  const bool inside = row >= areaTiles_.y0 && row <= areaTiles_.y1;
  while (inside) {
    size_t best = layers_.size();
    uint64_t best_key = ~uint64_t{0};
    for (size_t l = 0; l < layers_.size(); ++l) {
      const std::vector<Chosen>& placed = layers_[l].placed[at];
      if (heads_[l] < placed.size() && key(placed[heads_[l]]) < best_key) {
        best = l;
        best_key = key(placed[heads_[l]]);
      }
    }
    if (best == layers_.size()) break;
    const Chosen c = layers_[best].placed[at][heads_[best]++];
    if (!area_.contains(c.x, c.y)) continue;
    RuleTally& tally = tallies_[c.rule];
    const uint16_t item_id = scanner_->itemAt(c.rule, c.x, c.y);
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
