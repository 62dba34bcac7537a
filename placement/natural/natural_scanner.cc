#include "placement/natural/natural_scanner.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "placement/cell_random.h"
#include "placement/layered/layer_scanner_rows.h"
#include "placement/natural/unit_schedule.h"

namespace strewgen {

namespace {



// How far a tile's items reach: a spacing or an avoid distance of at most
// 64 cells reaches the tiles next to it, never farther.
static_assert(kMaxItemDistance < NaturalScanner::kTile + 1);
// A step's two rows of tiles are one rectangle of a scan.
static_assert(LayerBand::kRows == 2 * NaturalScanner::kTile);
// The window of a strip's tiles: those of the strips read ahead, filed or
// being filed, and those of the strip the choice works in and the three
// columns before it.
constexpr int32_t kWindowTiles = static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(
    (NaturalScanner::kUnitsAhead + 1) * NaturalScanner::kStripTiles + 4)));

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
  numberRules();
  scanned_ = area;
  if (area.isEmpty()) return;
  const Tiles all = settleReach();
  settleLags();
  holdSparseLayers();
  formGroups();
  makeGrids();
  linkFollowed();
  planUnits(all);
}

NaturalScanner::Tiles NaturalScanner::joined(Tiles a, Tiles b) {
  return Tiles{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
               std::max(a.y1, b.y1)};
}

void NaturalScanner::numberRules() {
  layers_.resize(rules_.layers.size());
  for (size_t l = 0; l < rules_.layers.size(); ++l) {
    const Layer& layer = rules_.layers[l];
    layers_[l].firstRule = static_cast<uint32_t>(layerOfRule_.size());
    for (size_t r = 0; r < layer.rules.size(); ++r) {
      layerOfRule_.push_back(static_cast<uint32_t>(l));
    }
  }
  tallies_.assign(layerOfRule_.size(), RuleTally{});
  for (std::vector<int64_t>& kept : likeKept_) kept.assign(layerOfRule_.size(), 0);
}

NaturalScanner::Tiles NaturalScanner::reachOf(const LayeredRules& rules, const MapSize& size,
                                               const Tiles& areaTiles, std::vector<Tiles>* need,
                                               std::vector<Tiles>* candidates) {
  // Where each layer's items and candidates are wanted, from the last
  // layer up: a spaced layer's items need the candidates of 3 tiles to
  // each side and 1 above and below; an avoided layer's items are needed
  // a tile around the candidates of the layer that avoids it.
  const int32_t last_x = (size.width - 1) / kTile;
  const int32_t last_y = (size.height - 1) / kTile;
  auto grow = [&](Tiles t, int32_t dx, int32_t dy) {
    return Tiles{std::max(0, t.x0 - dx), std::max(0, t.y0 - dy),
                 std::min(last_x, t.x1 + dx), std::min(last_y, t.y1 + dy)};
  };
  need->assign(rules.layers.size(), areaTiles);
  candidates->assign(rules.layers.size(), areaTiles);
  for (size_t l = rules.layers.size(); l-- > 0;) {
    const Layer& layer = rules.layers[l];
    (*candidates)[l] = layer.isSpaced() ? grow((*need)[l], 3, 1) : (*need)[l];
    forEachFollowed(layer, [&](const Avoidance& avoidance) {
      if (avoidance.layer == Avoidance::kExisting) return;
      Tiles& avoided = (*need)[static_cast<size_t>(avoidance.layer)];
      avoided = joined(avoided, grow((*candidates)[l], 1, 1));
    });
  }
  Tiles all = areaTiles;
  for (const Tiles& tiles : *candidates) all = joined(all, tiles);
  return all;
}

NaturalScanner::Tiles NaturalScanner::tilesOf(const ScanArea& area) {
  return {area.x_min / kTile, area.y_min / kTile, area.x_max / kTile, area.y_max / kTile};
}

ScanArea NaturalScanner::cellsOf(const Tiles& tiles, const MapSize& size) {
  return {tiles.x0 * kTile, tiles.y0 * kTile,
          std::min(size.width - 1, tiles.x1 * kTile + kTile - 1),
          std::min(size.height - 1, tiles.y1 * kTile + kTile - 1)};
}

ScanArea NaturalScanner::cellsScanned(const LayeredRules& rules, const MapSize& size,
                                      const ScanArea& area) {
  if (area.isEmpty()) return area;
  std::vector<Tiles> need, candidates;
  return cellsOf(reachOf(rules, size, tilesOf(area), &need, &candidates), size);
}

NaturalScanner::Tiles NaturalScanner::settleReach() {
  areaTiles_ = tilesOf(area_);
  std::vector<Tiles> need, candidates;
  const Tiles all = reachOf(rules_, size_, areaTiles_, &need, &candidates);
  for (size_t l = 0; l < layers_.size(); ++l) {
    layers_[l].need = need[l];
    layers_[l].candidates = candidates[l];
  }
  scanned_ = cellsOf(all, size_);
  return all;
}

void NaturalScanner::settleLags() {
  // How many steps each layer's choice trails the first layers': one more
  // than each layer it avoids, whose items must then be settled a row of
  // tiles below its own.
  for (size_t l = 0; l < layers_.size(); ++l) {
    const Layer& layer = rules_.layers[l];
    LayerState& state = layers_[l];
    forEachFollowed(layer, [&](const Avoidance& avoidance) {
      if (avoidance.layer == Avoidance::kExisting) return;
      state.lag = std::max(state.lag, layers_[static_cast<size_t>(avoidance.layer)].lag + 1);
    });
    if (layer.isSpaced()) state.spacing.emplace(layer.spacing);
    if (layer.isSpaced() && layer.spacingVaries()) {
      state.varied = std::make_unique<ItemSpacing>(
          layer, state.firstRule, masks_ != nullptr ? masks_->spacingOf(l) : nullptr);
    }
    if (layer.clumps) {
      // A layer that grows like another takes that one's field, as made
      // for it already when the two agree (working out a field's levels
      // takes a while).
      const size_t like = layer.clumpsLike ? static_cast<size_t>(layer.clumpsLike->layer) : l;
      const std::optional<Clumps>& theirs = rules_.layers[like].clumps;
      if (like < l && layers_[like].clumps[0] && theirs->size == layer.clumps->size &&
          theirs->cover == layer.clumps->cover) {
        state.clumps[0] = layers_[like].clumps[0];
      } else {
        state.clumps[0].emplace(seed_, rules_.layers[like].name, *layer.clumps);
      }
      state.invertClumps = layer.clumpsLike && layer.clumpsLike->invert;
      state.like = layer.clumpsLike.has_value();
      state.clumps[1] = state.clumps[0];
    }
  }
}

void NaturalScanner::holdSparseLayers() {
  // A layer that trails others is scanned a step or more after them, and
  // the map read again for it; a sparse one is scanned with the first
  // layers instead, its candidates held until its step (a few a cell, over
  // the steps between, across the map).
  for (size_t l = 0; l < layers_.size(); ++l) {
    double chances = 0;
    for (const LayerRule& rule : rules_.layers[l].rules) chances += rule.chance;
    layers_[l].held = layers_[l].lag > 0 && chances <= kHeldChance;
  }
}

void NaturalScanner::formGroups() {
  int32_t last_lag = 0;
  for (const LayerState& state : layers_) last_lag = std::max(last_lag, state.lag);
  groups_.resize(static_cast<size_t>(last_lag) + 1);
  for (size_t l = 0; l < layers_.size(); ++l) {
    Group& group = groups_[static_cast<size_t>(layers_[l].lag)];
    Group& scanning = layers_[l].held ? groups_[0] : group;
    group.layers.push_back(l);
    scanning.scanned.push_back(l);
  }
  // Every lag up to the last has layers; lag 0 scans all of its own.
  auto span = [&](const std::vector<size_t>& list) {
    Tiles tiles = layers_[list.front()].candidates;
    for (const size_t l : list) tiles = joined(tiles, layers_[l].candidates);
    return tiles;
  };
  for (Group& group : groups_) {
    group.tiles = span(group.layers);
    if (group.scanned.empty()) continue;
    group.scanTiles = span(group.scanned);
    group.tiles = joined(group.tiles, group.scanTiles);
  }
}

void NaturalScanner::makeGrids() {
  std::vector<bool> avoided(layers_.size(), false);
  bool avoids_existing = false;
  for (const Layer& layer : rules_.layers) {
    forEachFollowed(layer, [&](const Avoidance& avoidance) {
      if (avoidance.layer == Avoidance::kExisting) {
        avoids_existing = true;
      } else {
        avoided[static_cast<size_t>(avoidance.layer)] = true;
      }
    });
  }
  // The grids of bits a cell hold the rows of tiles from the oldest that a
  // step of the last lag looks at to the newest that a step of the first
  // clears, 2 * last_lag + 4 in all. A layer's items wait from its step to
  // that of the last lag, and those of a step go out while the next step
  // is chosen: the same 2 * last_lag + 4 rows, and no more, as a row of
  // items of a dense layer across the map takes a good deal of room.
  const auto last_lag = static_cast<int32_t>(groups_.size()) - 1;
  const int32_t ring = static_cast<int32_t>(
      std::bit_ceil(static_cast<uint32_t>(2 * last_lag + 4)));
  itemRing_ = 2 * last_lag + 4;
  const int32_t width = scanned_.x_max - scanned_.x_min + 1;
  const auto area_columns = static_cast<size_t>(areaTiles_.x1 - areaTiles_.x0 + 1);
  for (size_t l = 0; l < layers_.size(); ++l) {
    LayerState& state = layers_[l];
    state.masked = masks_ != nullptr && state.spacing && rules_.layers[l].hasMask();
    state.thins = state.spacing && (state.masked || rules_.layers[l].hasFade());
    if (avoided[l] && !state.thins)
      state.occupied = std::make_unique<OccupiedCells>(scanned_.x_min, width, ring * kTile);
    if (state.spacing) {
      // The rows a step looks at: the one above its odd row, its own two,
      // and the one below, which its even row's items reach.
      state.blocked = std::make_unique<OccupiedCells>(scanned_.x_min, width, 4 * kTile);
      if (state.varied)
        state.placed = std::make_unique<OccupiedCells>(scanned_.x_min, width, 4 * kTile);
    }
    if (state.thins && avoided[l])
      state.kept = std::make_unique<OccupiedCells>(scanned_.x_min, width, ring * kTile);
    // A window for each step from the scan's to the choice's, and for
    // those the workers may fill meanwhile, kUnitsAhead units of its group
    // ahead; a held layer's spans its columns.
    const Tiles& filed = scanningGroup(state).scanTiles;
    const int32_t strips = (filed.x1 - filed.x0) / kStripTiles + 1;
    const int32_t ahead = (kUnitsAhead + strips - 1) / strips;
    state.window.resize(std::bit_ceil(static_cast<size_t>((state.held ? state.lag : 0) + 1 + ahead)));
    state.windowMask = state.window.size() - 1;
    const int32_t columns =
        state.held ? static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(
                         state.candidates.x1 - state.candidates.x0 + 1)))
                   : kWindowTiles;
    for (auto& step : state.window) {
      for (TileCandidates& row : step) row.resize(columns);
    }
    state.items.resize(static_cast<size_t>(itemRing_));
    for (auto& row : state.items) row.resize(area_columns);
  }
  if (avoids_existing) {
    // The records that count lie up to the farthest avoid distance beyond
    // the scanned columns, as they do above and below its rows.
    constexpr auto kReach = static_cast<int32_t>(kMaxItemDistance);
    existingFirst_ = std::max(0, scanned_.x_min - kReach);
    existingLast_ = std::min(size_.width - 1, scanned_.x_max + kReach);
    existingCells_ = std::make_unique<OccupiedCells>(
        existingFirst_, existingLast_ - existingFirst_ + 1, ring * kTile);
  }
}

void NaturalScanner::linkFollowed() {
  // Near a layer, an item at most the distance away counts: the disk
  // takes the cells at the distance too.
  auto followed = [&](const Avoidance& avoidance, bool near) -> Avoided {
    const LayerState* other =
        avoidance.layer == Avoidance::kExisting ? nullptr
                                                : &layers_[static_cast<size_t>(avoidance.layer)];
    const OccupiedCells* cells =
        other == nullptr ? existingCells_.get()
                         : (other->kept ? other->kept.get() : other->occupied.get());
    return {cells, Disk(avoidance.distance, near)};
  };
  for (size_t l = 0; l < layers_.size(); ++l) {
    const Layer& layer = rules_.layers[l];
    LayerState& state = layers_[l];
    if (layer.fadesByItems()) {
      state.fades = ItemFades(layer, state.firstRule, [&](const Avoidance& from) {
        return followed(from, false).cells;
      });
    }
    for (const Avoidance& avoidance : layer.avoid)
      state.avoid.push_back(followed(avoidance, false));
    for (const Avoidance& near : layer.nearLayers) state.near.any.push_back(followed(near, true));
    if (!layer.followsLayers()) continue;
    state.nearOfRule.resize(layer.rules.size());
    for (size_t r = 0; r < layer.rules.size(); ++r) {
      for (const Avoidance& near : layer.rules[r].nearLayers)
        state.nearOfRule[r].any.push_back(followed(near, true));
    }
  }
}

void NaturalScanner::planUnits(const Tiles& all) {
  // The steps: the first takes the even row of tiles at or above the
  // first with candidates, and the odd row above it; a group of lag g
  // takes step k's rows at step k + g. The last step settles the last
  // row of the last lag, and the area's last row.
  const auto last_lag = static_cast<int32_t>(groups_.size()) - 1;
  int32_t top = all.y1;
  for (const LayerState& state : layers_) top = std::min(top, state.candidates.y0);
  firstRow_ = top - top % 2;
  const auto steps_to = [&](int32_t row) { return (row + row % 2 - firstRow_) / 2 + 1; };
  steps_ = last_lag + steps_to(areaTiles_.y1);
  for (size_t g = 0; g < groups_.size(); ++g) {
    if (!groups_[g].layers.empty())
      steps_ = std::max(steps_, static_cast<int32_t>(g) + steps_to(groups_[g].tiles.y1));
  }
  for (int32_t step = 0; step < steps_; ++step) {
    for (size_t g = 0; g < groups_.size(); ++g) {
      const Group& group = groups_[g];
      const int32_t row = rowOf(step, static_cast<int32_t>(g));
      if (group.layers.empty() || row < group.tiles.y0 || row - 1 > group.tiles.y1) continue;
      for (int32_t x0 = group.tiles.x0; x0 <= group.tiles.x1; x0 += kStripTiles) {
        const int32_t x1 = std::min(group.tiles.x1, x0 + kStripTiles - 1);
        units_.push_back({step, static_cast<int32_t>(g), x0, x1, x0 == group.tiles.x0,
                          x1 == group.tiles.x1});
      }
    }
  }
}

NaturalScanner::~NaturalScanner() = default;

bool NaturalScanner::run(MapReader* map, PlacedItemSink* sink, bool tally) {
  if (area_.isEmpty()) return true;
  sink_ = sink;
  countNear_ = tally;
  // The existing records from the row of tiles above the first step's on.
  existingRow_ = std::max(0, firstRow_ - 2);
  existingNext_ = static_cast<size_t>(
      std::lower_bound(existing_.cells.begin(), existing_.cells.end(), existingRow_ * kTile,
                       [](const ExistingItems::Cell& cell, int32_t y) {
                         return cell.y < y;
                       }) -
      existing_.cells.begin());
  for (size_t g = 0; g < groups_.size(); ++g) {
    Group& group = groups_[g];
    if (group.scanned.empty()) continue;
    std::vector<bool> scanned(layers_.size(), false);
    for (const size_t l : group.scanned) scanned[l] = true;
    group.scanner = std::make_unique<LayerScanner>(rules_, seed_, size_, scanned_, masks_,
                                                   &scanned);
    group.scanner->countOnly(area_);
    if (trace_ != nullptr) group.scanner->trace(trace_);
    for (auto& band : group.bands) band = group.scanner->rectBand(kStripTiles * kTile);
    if (values_ == nullptr) values_ = group.scanner.get();
  }

  // The workers: this thread, and one of its own unless the run is traced
  // or has one worker. Each does what the schedule hands it until every
  // unit is chosen; a piece that fails (the map unread, the sink full)
  // stops them both. A tally is counted by this thread's scans alone.
  std::vector<bool> read(units_.size());
  for (size_t i = 0; i < units_.size(); ++i) {
    read[i] = groups_[static_cast<size_t>(units_[i].group)].scanner != nullptr &&
              !rectOf(units_[i]).isEmpty();
  }
  const bool helped = workerCount_ > 1 && trace_ == nullptr;
  std::vector<int32_t> steps(units_.size());
  for (size_t i = 0; i < units_.size(); ++i) steps[i] = units_[i].step;
  UnitSchedule schedule(std::move(read), std::move(steps), steps_, kUnitsAhead + 1,
                        2 * kStripTiles, kScanChunk, tally, helped ? 2 : 1);
  std::atomic<bool> failed{false};
  marked_.clear();
  auto work = [&](int worker) {
    UnitSchedule::Work done;
    for (;;) {
      const UnitSchedule::Work piece = schedule.next(worker, done);
      bool ok = true;
      switch (piece.kind) {
        case UnitSchedule::Work::kNone:
          return;
        case UnitSchedule::Work::kRead:
          ok = readUnit(map, piece.unit, piece.slot);
          break;
        case UnitSchedule::Work::kScan:
          ok = scanTiles(piece.unit, piece.slot, piece.from, piece.to, worker, tally);
          break;
        case UnitSchedule::Work::kChoose:
          chooseUnit(units_[piece.unit]);
          break;
        case UnitSchedule::Work::kSend:
          ok = emit(piece.step);
          break;
      }
      if (!ok) {
        failed = true;
        schedule.stop();
        return;
      }
      done = piece;
    }
  };
  {
    std::exception_ptr thrown;
    std::thread helper;
    // Whatever this thread throws, the helper stops and is joined first.
    struct Joined {
      UnitSchedule* schedule;
      std::thread* thread;
      ~Joined() {
        if (!thread->joinable()) return;
        schedule->stop();
        thread->join();
      }
    } joined{&schedule, &helper};
    if (helped) {
      try {
        helper = std::thread([&] {
          try {
            work(1);
          } catch (...) {
            thrown = std::current_exception();
            schedule.stop();
          }
        });
      } catch (const std::system_error&) {
        // No thread to spare: this one does it all.
        schedule.workAlone();
      }
    }
    work(0);
    if (helper.joinable()) helper.join();
    if (thrown) std::rethrow_exception(thrown);
  }
  const bool ok = !failed;
  values_ = nullptr;

  // What the scan of its layer counted of a rule's cells, also when a sink
  // stopped it; the items and records are those chosen here.
  for (size_t r = 0; r < tallies_.size(); ++r) {
    const Group& scanning = scanningGroup(layers_[layerOfRule_[r]]);
    RuleTally whole = scanning.scanner->tallies()[r];
    whole.items = tallies_[r].items;
    whole.records = tallies_[r].records;
    whole.nearSeen = tallies_[r].nearSeen;
    whole.nearKept = tallies_[r].nearKept;
    whole.likeKept = likeKept_[0][r] + likeKept_[1][r];
    tallies_[r] = whole;
  }
  return ok;
}

// A unit's cells: the strip's of the step's two rows of tiles, where the
// candidates of its group's scan count. Empty where none do.
ScanArea NaturalScanner::rectOf(const Unit& unit) const {
  const Tiles& tiles = groups_[static_cast<size_t>(unit.group)].scanTiles;
  const int32_t row = rowOf(unit.step, unit.group);
  return {std::max(unit.x0, tiles.x0) * kTile, std::max(row - 1, tiles.y0) * kTile,
          std::min(size_.width - 1, std::min(unit.x1, tiles.x1) * kTile + kTile - 1),
          std::min(size_.height - 1, std::min(row, tiles.y1) * kTile + kTile - 1)};
}

// Reads unit `index` from the map into its group's band `slot`.
bool NaturalScanner::readUnit(MapReader* map, size_t index, int slot) {
  const Unit& unit = units_[index];
  Group& group = groups_[static_cast<size_t>(unit.group)];
  const ScanArea rect = rectOf(unit);
  if (!group.scanner || rect.isEmpty()) return true;
  return group.bands[static_cast<size_t>(slot)]->readRect(map, rect);
}

// Scans tiles from ... to - 1 of a unit read: the odd row's from the left
// (0 ... kStripTiles - 1), then the even row's, from band `slot` on thread
// `thread`.
bool NaturalScanner::scanTiles(size_t index, int slot, int from, int to, int thread,
                               bool tally) {
  const Unit& unit = units_[index];
  Group& group = groups_[static_cast<size_t>(unit.group)];
  const ScanArea rect = rectOf(unit);
  if (!group.scanner || rect.isEmpty()) return true;
  const LayerBand& band = *group.bands[static_cast<size_t>(slot)];
  const int32_t even = rowOf(unit.step, unit.group) * kTile;  // its first cell row
  for (const bool odd : {true, false}) {
    const int32_t first = odd ? from : std::max(0, from - kStripTiles);
    const int32_t last = (odd ? std::min(to, kStripTiles) : to - kStripTiles) - 1;
    if (first > last) continue;
    const int32_t y_from = odd ? rect.y_min : std::max(rect.y_min, even);
    const int32_t y_to = odd ? std::min(rect.y_max, even - 1) : rect.y_max;
    const int32_t x_from = std::max(rect.x_min, (unit.x0 + first) * kTile);
    const int32_t x_to = std::min(rect.x_max, (unit.x0 + last) * kTile + kTile - 1);
    if (!(trace_ != nullptr
              ? group.scanner->scanBandCells(band, y_from, y_to, x_from, x_to, &tracingFiler_,
                                             tally, &rooms_[thread])
              : group.scanner->scanBandCellsTo(band, y_from, y_to, x_from, x_to,
                                               &filers_[thread], tally, &rooms_[thread])))
      return false;
    // The spaced layers' tiles scanned, put in order for the choice.
    const int32_t row = even / kTile - (odd ? 1 : 0);
    for (const size_t l : group.scanned) {
      LayerState& layer = layers_[l];
      const Tiles& own = layer.candidates;
      if (!layer.spacing || row < own.y0 || row > own.y1) continue;
      TileCandidates& tiles = layer.window[((row + 1) / 2) & layer.windowMask][row & 1];
      for (int32_t column = std::max(own.x0, unit.x0 + first);
           column <= std::min(own.x1, unit.x0 + last); ++column)
        TileCandidates::sortTile(&tiles.tile(column), &sortRooms_[thread]);
    }
  }
  return true;
}

void NaturalScanner::file(const Candidate& candidate, int thread) {
  const int32_t row = candidate.y / kTile;
  LayerState& layer = layers_[layerOfRule_[candidate.rule]];
  const int32_t column = candidate.x / kTile;
  if (column < layer.candidates.x0 || column > layer.candidates.x1 ||
      row < layer.candidates.y0 || row > layer.candidates.y1)
    return;
  const std::optional<ClumpField>& clumps = layer.clumps[thread];
  if (clumps && clumps->passes(candidate.x, candidate.y) == layer.invertClumps) return;
  if (countNear_ && layer.like && area_.contains(candidate.x, candidate.y))
    ++likeKept_[thread][candidate.rule];
  // A step's rows are 2k - 1 and 2k.
  TileCandidates& tiles = layer.window[((row + 1) / 2) & layer.windowMask][row & 1];
  // Of a spaced layer's candidates on one cell, only the first by priority
  // can be placed: it stands within the spacing of the others, or what
  // keeps it out keeps them out too.
  if (layer.spacing) {
    tiles.add(candidate);
  } else {
    tiles.push(candidate);
  }
}

bool NaturalScanner::TracingFiler::takeCandidate(const Candidate& candidate) {
  NaturalScanner& scanner = *scanner_;
  if (scanner.trace_->isAt(candidate.x, candidate.y)) {
    const LayerState& layer = scanner.layers_[scanner.layerOfRule_[candidate.rule]];
    if (layer.clumps[0]) {
      scanner.trace_->add({.kind = TraceStep::kClumps, .rule = candidate.rule,
                           .passed = layer.clumps[0]->passes(candidate.x, candidate.y) !=
                                     layer.invertClumps});
    }
  }
  scanner.file(candidate, 0);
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

// This thread's part of a unit: each layer of the group chooses in the
// tiles whose neighbours are in. Along a step, the tiles of each phase
// are taken from left to right, each as far as the strips filed allow:
// the even row's even columns to the strip's last, its odd columns one
// short of that (they look at the even ones on both sides), the odd
// row's even columns two short and its odd columns three. A tile then
// sees the items of the tiles next to it of the phases before its own
// and of no phase after it, as when the phases take whole rows in turn.
void NaturalScanner::chooseUnit(const Unit& unit) {
  const int32_t row = rowOf(unit.step, unit.group);
  if (unit.first && existingCells_) {
    // Down to the row below the first lag's step, which it looks at.
    for (; existingRow_ <= rowOf(unit.step, 0) + 1; ++existingRow_) markExisting(existingRow_);
  }
  for (const size_t l : groups_[static_cast<size_t>(unit.group)].layers) {
    LayerState& layer = layers_[l];
    if (unit.first) startStep(layer, row);
    auto& window = layer.window[(row / 2) & layer.windowMask];
    const Tiles& own = layer.candidates;
    if (!layer.spacing) {
      for (int32_t column = std::max(unit.x0, own.x0); column <= std::min(unit.x1, own.x1);
           ++column) {
        for (const int32_t r : {row - 1, row}) {
          if (r >= own.y0 && r <= own.y1) chooseTile(layer, window[r & 1].tile(column), column, r);
        }
      }
      continue;
    }
    for (int phase = 0; phase < kPhases; ++phase) {
      const int32_t r = phase < 2 ? row : row - 1;
      const int32_t limit = unit.last ? own.x1 : std::min(own.x1, unit.x1 - phase);
      TileCandidates& tiles = window[r & 1];
      const bool filed = r >= own.y0 && r <= own.y1;
      for (int32_t& column = layer.next[static_cast<size_t>(phase)]; column <= limit;
           column += 2) {
        if (filed) chooseTile(layer, tiles.tile(column), column, r);
      }
    }
  }
}

// A layer's first unit of a step: the rows its items will mark are
// emptied of what rows a ring ago left, and its phases start at its first
// columns of their parity.
void NaturalScanner::startStep(LayerState& layer, int32_t row) {
  if (!layer.spacing) {
    clearTileRow(layer.occupied.get(), row - 1);
    clearTileRow(layer.occupied.get(), row);
    return;
  }
  for (OccupiedCells* cells :
       {layer.occupied.get(), layer.blocked.get(), layer.kept.get(), layer.placed.get()}) {
    clearTileRow(cells, row);
    clearTileRow(cells, row + 1);
  }
  for (int phase = 0; phase < kPhases; ++phase) {
    const int32_t x0 = layer.candidates.x0;
    layer.next[static_cast<size_t>(phase)] = x0 + ((x0 % 2 != phase % 2) ? 1 : 0);
  }
}

void NaturalScanner::markExisting(int32_t row) {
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

void NaturalScanner::dropAvoiding(LayerState& layer, std::vector<uint64_t>& entries,
                                  int32_t column, int32_t row, int64_t tracedCell) {
  if (layer.avoid.empty() && layer.nearOfRule.empty()) return;
  const int32_t low = rowLow(row), high = rowHigh(row);
  auto isNear = [&](const Near& wanted, int32_t x, int32_t y) {
    if (wanted.any.empty()) return true;
    for (const Avoided& item : wanted.any)
      if (item.cells->anyWithin(x, y, item.disk, low, high)) return true;
    return false;
  };
  std::erase_if(entries, [&](uint64_t key) {
    const auto entry = static_cast<uint32_t>(key);
    const int32_t x = TileCandidates::xOf(entry, column);
    const int32_t y = TileCandidates::yOf(entry, row);
    if (tracedCell == TileCandidates::cellOf(entry)) traceAvoiding(layer, entry, x, y, low, high);
    for (const Avoided& avoided : layer.avoid) {
      if (!avoided.disk.empty() && avoided.cells->anyWithin(x, y, avoided.disk, low, high))
        return true;
    }
    if (layer.nearOfRule.empty()) return false;
    const uint32_t rule = TileCandidates::ruleOf(entry);
    const bool counted = countNear_ && area_.contains(x, y);
    if (counted) ++tallies_[rule].nearSeen;
    if (!isNear(layer.near, x, y) || !isNear(layer.nearOfRule[rule - layer.firstRule], x, y))
      return true;
    if (counted) ++tallies_[rule].nearKept;
    return false;
  });
}

// One tile's candidates, emptied once taken. A layer without spacing
// places them all; a spaced one takes them by priority, and places one
// unless an item of the layer already stands closer than the spacing. The
// layer's masks then thin what was placed, so that its density follows
// them even where the spacing fills every gap.
void NaturalScanner::chooseTile(LayerState& layer, std::vector<uint64_t>& entries,
                                int32_t column, int32_t row) {
  if (entries.empty()) return;
  const int64_t traced = tracedCellIn(column, row);
  const size_t layer_index = static_cast<size_t>(&layer - layers_.data());
  if (traced >= 0 && layer.spacing) {
    // The cell's candidate that the layer kept, and those it kept it over.
    for (const uint64_t entry : entries) {
      if (TileCandidates::cellOf(entry) != traced) continue;
      const uint32_t kept = TileCandidates::ruleOf(entry);
      const size_t steps = trace_->steps.size();
      for (size_t i = 0; i < steps; ++i) {
        const TraceStep step = trace_->steps[i];
        if (step.kind == TraceStep::kCandidate && step.rule != kept &&
            layerOfRule_[step.rule] == layer_index)
          trace_->add({.kind = TraceStep::kSameCell, .rule = step.rule, .otherRuleKept = kept});
      }
    }
  }
  dropAvoiding(layer, entries, column, row, traced);
  if (layer.fades.any()) {
    layer.fades.startTile(column * kTile, row * kTile, size_.width, size_.height, rowLow(row),
                          rowHigh(row));
  }
  if (!layer.spacing) {
    for (const uint64_t key : entries) {
      const auto entry = static_cast<uint32_t>(key);
      const int32_t x = TileCandidates::xOf(entry, column);
      const int32_t y = TileCandidates::yOf(entry, row);
      if (layer.fades.any()) {
        const uint16_t rule = TileCandidates::ruleOf(entry);
        const uint64_t value = values_->valueOf(rule, x, y);
        if (traced == TileCandidates::cellOf(entry)
                ? !layer.fades.tracedKeeps(rule, value, x, y, trace_)
                : !layer.fades.keeps(rule, value, x, y))
          continue;
      }
      if (layer.occupied) {
        layer.occupied->mark(x, y);
        noteMark(layer.occupied.get(), x, y, entry);
      }
      keep(layer, entry, column, row);
    }
    entries.clear();
    return;
  }
  const int32_t last_row = size_.height - 1;
  OccupiedCells& blocked = *layer.blocked;
  std::array<uint64_t, kTile> chosen{};
  for (const uint64_t key : entries) {
    const uint32_t cell = TileCandidates::cellOf(key);
    const int32_t x = TileCandidates::xOf(key, column);
    const int32_t y = TileCandidates::yOf(key, row);
    const bool at = traced == cell;
    if (blocked.isMarked(x, y)) {
      if (at) traceBlocked(layer_index, static_cast<uint32_t>(key), x, y, nullptr);
      continue;
    }
    const Disk* disk = &*layer.spacing;
    if (layer.varied) {
      // Kept out by an item within its own spacing, as by one within theirs.
      const uint16_t rule = TileCandidates::ruleOf(key);
      const size_t item = values_->itemIndexOf(rule, values_->valueOf(rule, x, y));
      disk = &layer.varied->diskOf(rule, item, x, y);
      if (layer.placed->anyWithin(x, y, *disk, 0, last_row)) {
        if (at) traceBlocked(layer_index, static_cast<uint32_t>(key), x, y, disk);
        continue;
      }
      layer.placed->mark(x, y);
      noteMark(layer.placed.get(), x, y, static_cast<uint32_t>(key));
    }
    blocked.markDisk(x, y, *disk, 0, last_row);
    noteMark(&blocked, x, y, static_cast<uint32_t>(key));
    if (layer.occupied) {
      layer.occupied->mark(x, y);
      noteMark(layer.occupied.get(), x, y, static_cast<uint32_t>(key));
    }
    if (at) {
      trace_->add({.kind = TraceStep::kSpacing, .rule = TileCandidates::ruleOf(key),
                   .limit = spacingAt(layer_index, static_cast<uint32_t>(key), x, y)});
    }
    chosen[cell / kTile] |= uint64_t{1} << (cell % kTile);
    chosenEntries_[cell] = static_cast<uint32_t>(key);
  }
  // What was chosen, in the order of the cells. The room for them is
  // asked for at once: a tile's items keep it from row to row, and room
  // grown item by item would be up to twice the need, across the area.
  if (keeps(column, row)) {
    size_t count = 0;
    for (const uint64_t bits : chosen) count += static_cast<size_t>(std::popcount(bits));
    itemsOf(layer, column, row).reserve(count);
  }
  // In the order of the cells: a cell has one candidate.
  for (uint32_t word = 0; word < kTile; ++word) {
    for (uint64_t bits = chosen[word]; bits != 0; bits &= bits - 1) {
      const uint32_t cell = word * kTile + static_cast<uint32_t>(std::countr_zero(bits));
      keepChosen(layer, chosenEntries_[cell], column, row, traced);
    }
  }
  entries.clear();
}

// A spaced layer's item chosen: its masks and fades may thin it yet.
void NaturalScanner::keepChosen(LayerState& layer, uint32_t entry, int32_t column, int32_t row,
                                int64_t traced) {
  if (layer.thins) {
    if (TileCandidates::isFaded(entry)) return;
    const int32_t x = TileCandidates::xOf(entry, column);
    const int32_t y = TileCandidates::yOf(entry, row);
    const uint16_t rule = TileCandidates::ruleOf(entry);
    const uint64_t value = values_->valueOf(rule, x, y);
    const bool at = traced == TileCandidates::cellOf(entry);
    if (layer.masked) {
      const RuleMasks::OfRule& mask = masks_->ofRule(rule);
      if (at && mask.any()) {
        const uint32_t level = mask.valueAt(x, y);
        trace_->add({.kind = TraceStep::kMask, .rule = rule,
                     .passed = maskKeeps(value, level), .value = level,
                     .draw = drawShare(maskDraw(value)),
                     .share = static_cast<double>(level) / kFullMask});
      }
      if (mask.any() && !maskKeeps(value, mask.valueAt(x, y))) return;
    }
    if (layer.fades.any() && !(at ? layer.fades.tracedKeeps(rule, value, x, y, trace_)
                                  : layer.fades.keeps(rule, value, x, y)))
      return;
    if (layer.kept) {
      layer.kept->mark(x, y);
      noteMark(layer.kept.get(), x, y, entry);
    }
  }
  keep(layer, entry, column, row);
}

// An item placed: kept for the output when it lies in the area.
void NaturalScanner::keep(LayerState& layer, uint32_t entry, int32_t column, int32_t row) {
  const int32_t x = TileCandidates::xOf(entry, column);
  const int32_t y = TileCandidates::yOf(entry, row);
  if (keeps(column, row) && area_.contains(x, y)) itemsOf(layer, column, row).push_back(entry);
  if (trace_ != nullptr && trace_->isAt(x, y)) {
    const uint16_t rule = TileCandidates::ruleOf(entry);
    const PlacedItem item = values_->placedAt(rule, x, y, TileCandidates::zOf(entry));
    trace_->add({.kind = TraceStep::kPlaced, .rule = rule, .item = item.itemId, .hue = item.hue});
  }
}

template <typename DiskOf>
const NaturalScanner::Marked* NaturalScanner::nameNearest(const OccupiedCells* grid, int32_t x,
                                                          int32_t y, int32_t yLow, int32_t yHigh,
                                                          DiskOf diskOf,
                                                          TraceStep* step) const {
  int64_t best = -1;
  const Marked* nearest = nullptr;
  auto consider = [&](int32_t ox, int32_t oy, int32_t rule, uint16_t id, const Disk& disk) {
    const int32_t dx = ox - x, dy = oy - y;
    if (oy < yLow || oy > yHigh || !disk.holds(dx, dy)) return false;
    const int64_t squared = int64_t{dx} * dx + int64_t{dy} * dy;
    if (best >= 0 && squared >= best) return false;
    best = squared;
    step->hasOther = true;
    step->otherX = ox;
    step->otherY = oy;
    step->otherRule = rule;
    step->otherItem = id;
    return true;
  };
  if (grid == existingCells_.get()) {
    const Disk& disk = *diskOf(nullptr);
    for (const ExistingItems::Cell& cell : existing_.cells)
      if (cell.x >= existingFirst_ && cell.x <= existingLast_)
        consider(cell.x, cell.y, -1, cell.id, disk);
    return nullptr;
  }
  for (const Marked& marked : marked_) {
    if (marked.grid != grid) continue;
    const uint16_t rule = TileCandidates::ruleOf(marked.entry);
    const uint16_t id =
        values_->placedAt(rule, marked.x, marked.y, TileCandidates::zOf(marked.entry)).itemId;
    if (consider(marked.x, marked.y, rule, id, *diskOf(&marked))) nearest = &marked;
  }
  return nearest;
}

void NaturalScanner::traceAvoiding(const LayerState& layer, uint32_t entry, int32_t x,
                                   int32_t y, int32_t yLow, int32_t yHigh) {
  const uint32_t rule = TileCandidates::ruleOf(entry);
  for (size_t i = 0; i < layer.avoid.size(); ++i) {
    const Avoided& avoided = layer.avoid[i];
    TraceStep step{.kind = TraceStep::kAvoid, .rule = rule, .which = static_cast<uint8_t>(i)};
    step.passed =
        avoided.disk.empty() || !avoided.cells->anyWithin(x, y, avoided.disk, yLow, yHigh);
    if (!step.passed) {
      nameNearest(avoided.cells, x, y, yLow, yHigh, [&](const Marked*) { return &avoided.disk; },
                  &step);
    }
    trace_->add(step);
    if (!step.passed) return;
  }
  if (layer.nearOfRule.empty()) return;
  const Near* lists[2] = {&layer.near, &layer.nearOfRule[rule - layer.firstRule]};
  for (uint8_t which = 0; which < 2; ++which) {
    if (lists[which]->any.empty()) continue;
    TraceStep step{.kind = TraceStep::kNearLayer, .rule = rule, .passed = false, .which = which};
    for (const Avoided& item : lists[which]->any) {
      if (item.cells->anyWithin(x, y, item.disk, yLow, yHigh)) step.passed = true;
      nameNearest(item.cells, x, y, yLow, yHigh, [&](const Marked*) { return &item.disk; },
                  &step);
    }
    trace_->add(step);
    if (!step.passed) return;
  }
}

double NaturalScanner::spacingAt(size_t layerIndex, uint32_t entry, int32_t x, int32_t y) const {
  const LayerState& layer = layers_[layerIndex];
  if (!layer.varied) return rules_.layers[layerIndex].spacing;
  const uint16_t rule = TileCandidates::ruleOf(entry);
  return layer.varied->spacingOf(rule, values_->itemIndexOf(rule, values_->valueOf(rule, x, y)),
                                 x, y);
}

void NaturalScanner::traceBlocked(size_t layerIndex, uint32_t entry, int32_t x, int32_t y,
                                  const Disk* own) {
  const LayerState& layer = layers_[layerIndex];
  TraceStep step{.kind = TraceStep::kSpacing, .rule = TileCandidates::ruleOf(entry),
                 .passed = false};
  const int32_t last_row = size_.height - 1;
  if (own != nullptr) {
    // An item placed lies within the candidate's own spacing.
    nameNearest(layer.placed.get(), x, y, 0, last_row, [&](const Marked*) { return own; },
                &step);
    step.limit = spacingAt(layerIndex, entry, x, y);
  } else {
    // The candidate lies within the spacing of an item chosen: the nearest
    // such item, by its own spacing (a disk holds the cells as far either
    // way).
    const Marked* blocker = nameNearest(
        layer.blocked.get(), x, y, 0, last_row,
        [&](const Marked* marked) -> const Disk* {
          if (!layer.varied) return &*layer.spacing;
          const uint16_t rule = TileCandidates::ruleOf(marked->entry);
          const size_t item =
              values_->itemIndexOf(rule, values_->valueOf(rule, marked->x, marked->y));
          return &layer.varied->diskOf(rule, item, marked->x, marked->y);
        },
        &step);
    if (blocker != nullptr) step.limit = spacingAt(layerIndex, blocker->entry, blocker->x, blocker->y);
  }
  trace_->add(step);
}

// The two rows of tiles whose items the step settled for every layer.
bool NaturalScanner::emit(int32_t step) {
  const int32_t row = rowOf(step, static_cast<int32_t>(groups_.size()) - 1);
  return emitRow(row - 1) && emitRow(row);
}

// A row of tiles' items, merged from the layers in the scan's order: row
// by row of cells, then by column, then by rule, which an entry's bits
// compare as.
bool NaturalScanner::emitRow(int32_t row) {
  if (row < areaTiles_.y0 || row > areaTiles_.y1) return true;
  const size_t at = static_cast<size_t>(row % itemRing_);
  const size_t columns = static_cast<size_t>(areaTiles_.x1 - areaTiles_.x0 + 1);
  const int32_t rows = std::min(kTile, area_.y_max - row * kTile + 1);
  heads_.assign(columns * layers_.size(), 0);
  for (int32_t ly = 0; ly < rows; ++ly) {
    // Past the entries of row ly's cells (2^32 for the tile's last row).
    const uint64_t end = static_cast<uint64_t>(ly + 1) * kTile << 20;
    for (size_t t = 0; t < columns; ++t) {
      const int32_t column = areaTiles_.x0 + static_cast<int32_t>(t);
      size_t* const heads = &heads_[t * layers_.size()];
      for (;;) {
        size_t best = layers_.size();
        uint32_t best_entry = std::numeric_limits<uint32_t>::max();
        for (size_t l = 0; l < layers_.size(); ++l) {
          const std::vector<uint32_t>& items = layers_[l].items[at][t];
          if (heads[l] < items.size() && items[heads[l]] < end &&
              items[heads[l]] < best_entry) {
            best = l;
            best_entry = items[heads[l]];
          }
        }
        if (best == layers_.size()) break;
        ++heads[best];
        const uint16_t rule = TileCandidates::ruleOf(best_entry);
        const int32_t x = TileCandidates::xOf(best_entry, column);
        const int32_t y = TileCandidates::yOf(best_entry, row);
        if (!handOut(values_->placedAt(rule, x, y, TileCandidates::zOf(best_entry)), sink_,
                     &tallies_[rule]))
          return false;
      }
    }
  }
  for (LayerState& layer : layers_) {
    // Let go of the room too: a row of a dense layer's items across a wide
    // map takes megabytes, and only the rows that hold items need it.
    for (std::vector<uint32_t>& items : layer.items[at]) std::vector<uint32_t>().swap(items);
  }
  return true;
}

}  // namespace strewgen
