#ifndef STREWGEN_PLACEMENT_LAYERED_LAYER_SCANNER_H_
#define STREWGEN_PLACEMENT_LAYERED_LAYER_SCANNER_H_

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "map/map_reader.h"
#include "map/map_size.h"
#include "map/scan_area.h"
#include "masks/rule_masks.h"
#include "placement/cell_random.h"
#include "placement/cell_trace.h"
#include "placement/layered/layer_band.h"
#include "placement/placed_item.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// Takes the records of a scan in their order.
class PlacedItemSink {
 public:
  virtual ~PlacedItemSink() = default;
  // Returns false to stop the scan.
  virtual bool take(const PlacedItem& item) = 0;
};

// A cell where a rule matched and passed its chance: the stuff a layer's
// spacing, clumps and avoidance then choose from. Its item is drawn only
// if it is placed (LayerScanner::placedAt()).
struct Candidate {
  uint64_t value;  // the rule's random value on the cell
  uint16_t x;
  uint16_t y;
  uint16_t rule;   // counting the rules of all layers in file order
  int8_t z;
  // A fade by tiles drops it: a spaced layer's candidate still takes part
  // in the spacing, and is dropped once that is settled.
  bool faded = false;
};

// Takes the candidates of a scan in its order.
class CandidateSink {
 public:
  virtual ~CandidateSink() = default;
  // Returns false to stop the scan.
  virtual bool takeCandidate(const Candidate& candidate) = 0;
};

// What one rule found over the area: the cells of its tiles, how many of
// them each filter in turn left (altitude, slope, near, away; a filter the
// rule lacks leaves all), and what it placed.
struct RuleTally {
  enum Stage { kTiles, kAltitude, kSlope, kNear, kAway, kStages };
  std::array<int64_t, kStages> cells{};  // cells[kAway]: the matching cells
  int64_t candidates = 0;  // matching cells that passed the chance
  int64_t items = 0;    // placed, a two-part item once
  int64_t records = 0;  // written, companions included
  // Of the matching cells, with a mask: those it clears (value 0), and the
  // sum of its values on the rest, out of kFullMask each.
  int64_t maskCleared = 0;
  int64_t maskSum = 0;
  // Of the candidates of a rule near earlier layers, those that reach the
  // test and those near enough; of the candidates of a rule that grows
  // like another layer, those in its groves (or clearings).
  int64_t nearSeen = 0;
  int64_t nearKept = 0;
  int64_t likeKept = 0;
};

// Hands a placed item to the sink, its companion after it, and counts
// them once taken: a sink that stops the scan refused the record. Returns
// false when it did.
bool handOut(PlacedItem item, PlacedItemSink* sink, RuleTally* tally);

// Layered rules at work on an area: row by row from the area's top-left,
// and on each cell every layer's rules in file order. A rule matches a
// cell whose tile is one of its tiles and which passes each filter it has;
// it then places an item with its chance, drawn by weight. Every value
// comes from the seed, the layer's name, the rule and the cell
// (placement/cell_random.h), and the filters look at the whole map around
// the cell, so what a cell gets does not depend on the area asked.
class LayerScanner {
 public:
  // The rules (and masks) must outlive the scanner; the area lies inside
  // the map of `size`, or is empty. The masks thin the candidates of the
  // layers without spacing; a spaced layer's are thinned once chosen
  // among (NaturalScanner), and pass here whole. With `layers`, only the
  // rules of the layers it marks look at the cells; the rules keep their
  // numbers.
  LayerScanner(const LayeredRules& rules, uint32_t seed, const MapSize& size,
               const ScanArea& area, const RuleMasks* masks = nullptr,
               const std::vector<bool>* layers = nullptr);

  // Scans the area, handing each record to the sink, while a thread of its
  // own reads the map ahead. Returns false when a read of the map fails
  // (the map reader says why) or the sink stopped it. With `tally`, it
  // counts what each rule found (a little slower).
  bool run(MapReader* map, PlacedItemSink* sink, bool tally = false);
  // A row's cells that some rule looks at: their column in the band, and
  // the list of their rules.
  struct ListedCell {
    int32_t column;
    uint32_t list;
  };
  // Room for scanning rows, one for each thread that scans.
  using RowRoom = std::vector<ListedCell>;

  // Rectangles of the map in any order, on the calling threads: a band for
  // rectangles of at most `columns` columns; the map's cells of one
  // rectangle (inside the map, at most LayerBand::kRows rows) read into it
  // (LayerBand::readRect); and the candidates of its cells in rows yFrom
  // ... yTo and columns xFrom ... xTo, in the order of a scan, each to the
  // sink instead of being placed. Two threads may scan cells of bands at
  // once, each with room of its own, but not with `tally`: that counts the
  // cells scanned that lie in countOnly()'s area.
  std::unique_ptr<LayerBand> rectBand(int32_t columns) const;
  bool scanBandCells(const LayerBand& band, int32_t yFrom, int32_t yTo, int32_t xFrom,
                     int32_t xTo, CandidateSink* sink, bool tally, RowRoom* room);
  // The same, to a sink of any type with CandidateSink's takeCandidate(),
  // called directly (layer_scanner_rows.h).
  template <typename Sink>
  bool scanBandCellsTo(const LayerBand& band, int32_t yFrom, int32_t yTo, int32_t xFrom,
                       int32_t xTo, Sink* sink, bool tally, RowRoom* room);

  // The value of a rule on a cell, as a candidate there carries it.
  uint64_t valueOf(uint32_t rule, int32_t x, int32_t y) const {
    return cellValue(rules_[rule].key, cellKey(x, y));
  }
  // The item a rule's candidate on a cell places.
  PlacedItem placedAt(uint32_t rule, int32_t x, int32_t y, int8_t z) const {
    return placed(rules_[rule], valueOf(rule, x, y), x, y, z);
  }

  // Which of its rule's items (their place in the list) a candidate
  // carrying `value` places.
  size_t itemIndexOf(uint32_t rule, uint64_t value) const {
    return rules_[rule].items.pick(value);
  }

  // Counts only the cells of `area` (inside the scanned area), not all
  // the scan looks at.
  void countOnly(const ScanArea& area) { counted_ = area; }

  // Writes down what the rules decide at the trace's cell, rule by rule,
  // as they decide it; a scan with a trace places what one without does.
  // The trace must outlive the scans.
  void trace(CellTrace* trace) { trace_ = trace; }

  // The tallies of the rules, layer by layer in file order, after a run
  // with `tally`.
  const std::vector<RuleTally>& tallies() const { return tallies_; }

 private:
  // Ids drawn by weight: items, or hues.
  struct WeightedDraw {
    std::vector<uint64_t> running;  // the weights summed, in order
    std::vector<uint16_t> ids;
    uint64_t total = 0;
    void add(uint16_t id, int64_t weight) {
      total += static_cast<uint64_t>(weight);
      running.push_back(total);
      ids.push_back(id);
    }
    uint16_t draw(uint64_t value) const { return ids[pick(value)]; }
    size_t pick(uint64_t value) const;
  };
  // A rule in the form the scan takes it.
  struct Compiled {
    uint64_t key;
    uint64_t bound;      // of passes()
    int32_t lowest;      // altitude band; -128 ... 127 without one
    int32_t highest;
    int32_t slope;       // 255 without one
    int near;            // distance field, or -1
    int away;
    WeightedDraw items;
    WeightedDraw hues;  // none: every hue is 0
    const RuleMasks::OfRule* mask;  // or null
    bool maskAtScan;                // thinned here
    // The fades by tiles of its layer and its own (by FadeOf): a field of
    // the band (-1 for none) and its shares.
    std::array<int, 2> fadeField{-1, -1};
    std::array<const FadeShares*, 2> fadeShares{};
    bool fadeAtScan = false;  // dropped here, not marked for after the spacing
  };

  void compile(const LayeredRules& rules, uint32_t seed, const RuleMasks* masks,
               const std::vector<bool>* layers);
  template <bool kTally, bool kTrace, typename Sink>
  bool scanRows(const LayerBand& band, int32_t yFrom, int32_t yTo, int32_t xFrom,
                int32_t xTo, Sink* sink,
                std::vector<ListedCell>* listed);
  int fieldOf(const DistanceFilter& filter);
  // The band's field of distances to `tiles` within `reach`, shared by
  // the fades that measure the same.
  int fadeFieldOf(const TileSet& tiles, int32_t reach);
  // Whether a fade by tiles of the rule drops its candidate.
  static bool fadedAt(const Compiled& rule, uint64_t value, const LayerBand& band, size_t at);
  // fadedAt(), each fade it weighs written down.
  bool tracedFadedAt(uint32_t index, uint64_t value, const LayerBand& band, size_t at);
  // The scan's dispatch on tally and trace.
  template <typename Sink>
  bool scanRowsOf(const LayerBand& band, int32_t yFrom, int32_t yTo, int32_t xFrom,
                  int32_t xTo, Sink* sink, bool tally, std::vector<ListedCell>* listed);
  bool place(const Compiled& rule, uint32_t index, uint64_t value, int32_t x,
             int32_t y, int8_t z, bool faded, PlacedItemSink* sink);
  // A candidate, to a sink of candidates.
  template <typename Sink>
  static bool place(const Compiled& /*rule*/, uint32_t index, uint64_t value, int32_t x,
                    int32_t y, int8_t z, bool faded, Sink* sink) {
    return sink->takeCandidate(Candidate{value, static_cast<uint16_t>(x),
                                         static_cast<uint16_t>(y),
                                         static_cast<uint16_t>(index), z, faded});
  }
  static PlacedItem placed(const Compiled& rule, uint64_t value, int32_t x, int32_t y,
                           int8_t z);

  const MapSize size_;
  const ScanArea area_;
  ScanArea counted_;
  std::vector<Compiled> rules_;
  std::vector<RuleTally> tallies_;
  std::vector<const DistanceFilter*> filters_;  // distinct, for the fields
  std::vector<LayerBand::FadeField> fades_;     // distinct, for the fields
  std::vector<std::unique_ptr<FadeShares>> fadeShares_;
  int32_t margin_ = 0;
  bool wantSteepness_ = false;
  // For each tile id, the number of its list of rules; 0 for none.
  std::vector<uint32_t> listOfTile_;
  std::vector<uint32_t> listStart_;  // into listRules_, one past the last too
  std::vector<uint16_t> listRules_;
  std::vector<ListedCell> listed_;  // run()'s
  CellTrace* trace_ = nullptr;
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_LAYERED_LAYER_SCANNER_H_
