#ifndef STREWGEN_PLACEMENT_LAYERED_LAYER_SCANNER_ROWS_H_
#define STREWGEN_PLACEMENT_LAYERED_LAYER_SCANNER_ROWS_H_

// The scan of a band's rows, for LayerScanner and for those that take its
// candidates through a sink type of their own (scanBandCellsTo), so that
// the call for each candidate is made directly, not through a virtual
// call.

#include <type_traits>

#include "placement/cell_random.h"
#include "placement/layered/layer_scanner.h"

namespace strewgen {

template <typename Sink>
bool LayerScanner::scanBandCellsTo(const LayerBand& band, int32_t yFrom, int32_t yTo,
                                   int32_t xFrom, int32_t xTo, Sink* sink, bool tally,
                                   RowRoom* room) {
  if (yFrom > yTo || xFrom > xTo) return true;
  const auto width = static_cast<size_t>(xTo - xFrom + 1);
  if (room->size() < width) room->resize(width);
  return scanRowsOf(band, yFrom, yTo, xFrom, xTo, sink, tally, room);
}

// A trace is written by a scan of its own: the scans without one stay
// as they are.
template <typename Sink>
bool LayerScanner::scanRowsOf(const LayerBand& band, int32_t yFrom, int32_t yTo,
                              int32_t xFrom, int32_t xTo, Sink* sink, bool tally,
                              std::vector<ListedCell>* listed) {
  if (trace_ != nullptr) return scanRows<false, true>(band, yFrom, yTo, xFrom, xTo, sink, listed);
  return tally ? scanRows<true, false>(band, yFrom, yTo, xFrom, xTo, sink, listed)
               : scanRows<false, false>(band, yFrom, yTo, xFrom, xTo, sink, listed);
}

// The cells of rows yFrom ... yTo and columns xFrom ... xTo of a band,
// `listed` for room. Counting is left out of a run's scan, which it would
// slow.
template <bool kTally, bool kTrace, typename Sink>
bool LayerScanner::scanRows(const LayerBand& band, int32_t yFrom, int32_t yTo,
                            int32_t xFrom, int32_t xTo, Sink* sink,
                            std::vector<ListedCell>* listed) {
  const uint32_t* const list_of_tile = listOfTile_.data();
  const int32_t x_first = xFrom;
  const int32_t width = xTo - x_first + 1;
  ListedCell* const listed_cells = listed->data();
  for (int32_t y = yFrom; y <= yTo; ++y) {
    // The cells of the row that some rule looks at, gathered without a
    // branch: on terrains whose tile ids are mixed cell by cell, a branch
    // per cell would guess wrong half the time.
    const uint16_t* tiles = band.tileRow(y) + (x_first - band.xFirst());
    uint32_t found = 0;
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t list = list_of_tile[tiles[i]];
      listed_cells[found] = {i, list};
      found += list != 0;
    }
    const int8_t* altitudes = band.altitudeRow(y) + (x_first - band.xFirst());
    const size_t row_at = band.indexOf(x_first, y);
    for (uint32_t c = 0; c < found; ++c) {
      const int32_t i = listed_cells[c].column;
      const uint32_t list = listed_cells[c].list;
      const int32_t x = x_first + i;
      const uint64_t cell = cellKey(x, y);
      const int8_t z = altitudes[i];
      const size_t at = row_at + static_cast<size_t>(i);
      const bool counted = kTally && counted_.contains(x, y);
      const bool traced = kTrace && trace_->isAt(x, y);
      // Writes down a step of rule `index` at the traced cell.
      auto note = [&](TraceStep step) {
        if (traced) trace_->add(step);
      };
      if constexpr (kTrace) {
        note({.kind = TraceStep::kCell, .value = tiles[i], .low = z,
              .high = wantSteepness_ ? band.steepness(at) : -1});
      }
      for (uint32_t k = listStart_[list]; k < listStart_[list + 1]; ++k) {
        const uint32_t index = listRules_[k];
        const Compiled& rule = rules_[index];
        RuleTally& tally = tallies_[index];
        if (counted) ++tally.cells[RuleTally::kTiles];
        const bool in_band = z >= rule.lowest && z <= rule.highest;
        if constexpr (kTrace) {
          note({.kind = TraceStep::kAltitude, .rule = index, .passed = in_band, .value = z,
                .low = rule.lowest, .high = rule.highest});
        }
        if (!in_band) continue;
        if (counted) ++tally.cells[RuleTally::kAltitude];
        const bool gentle = rule.slope >= 255 || band.steepness(at) <= rule.slope;
        if constexpr (kTrace) {
          note({.kind = TraceStep::kSlope, .rule = index, .passed = gentle,
                .value = wantSteepness_ ? band.steepness(at) : 0, .high = rule.slope});
        }
        if (!gentle) continue;
        if (counted) ++tally.cells[RuleTally::kSlope];
        const bool near = rule.near < 0 || band.within(rule.near, at);
        if constexpr (kTrace) {
          note({.kind = TraceStep::kNearTiles, .rule = index, .passed = near});
        }
        if (!near) continue;
        if (counted) ++tally.cells[RuleTally::kNear];
        const bool away = rule.away < 0 || !band.within(rule.away, at);
        if constexpr (kTrace) {
          note({.kind = TraceStep::kAwayTiles, .rule = index, .passed = away});
        }
        if (!away) continue;
        if (counted) {
          ++tally.cells[RuleTally::kAway];
          if (rule.mask != nullptr) {
            const uint32_t mask = rule.mask->valueAt(x, y);
            if (mask == 0) ++tally.maskCleared;
            tally.maskSum += mask;
          }
        }
        const uint64_t value = cellValue(rule.key, cell);
        if constexpr (kTrace) {
          note({.kind = TraceStep::kChance, .rule = index, .passed = passes(value, rule.bound),
                .draw = drawShare(value >> 32), .share = drawShare(rule.bound)});
        }
        if (!passes(value, rule.bound)) continue;
        if (counted) ++tally.candidates;
        if constexpr (kTrace) {
          if (rule.maskAtScan) {
            const uint32_t level = rule.mask->valueAt(x, y);
            note({.kind = TraceStep::kMask, .rule = index, .passed = maskKeeps(value, level),
                  .value = level, .draw = drawShare(maskDraw(value)),
                  .share = static_cast<double>(level) / kFullMask});
          }
        }
        if (rule.maskAtScan && !maskKeeps(value, rule.mask->valueAt(x, y))) continue;
        bool faded = false;
        if (rule.fadeField[0] >= 0 || rule.fadeField[1] >= 0) {
          faded = traced ? tracedFadedAt(index, value, band, at) : fadedAt(rule, value, band, at);
          if (faded && rule.fadeAtScan) continue;
        }
        if constexpr (kTrace) {
          note({.kind = TraceStep::kCandidate, .rule = index});
          if (traced && std::is_same_v<Sink, PlacedItemSink>) {
            const PlacedItem item = placed(rule, value, x, y, z);
            note({.kind = TraceStep::kPlaced, .rule = index, .item = item.itemId,
                  .hue = item.hue});
          }
        }
        if (!place(rule, index, value, x, y, z, faded, sink)) return false;
      }
    }
  }
  return true;
}

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_LAYERED_LAYER_SCANNER_ROWS_H_
