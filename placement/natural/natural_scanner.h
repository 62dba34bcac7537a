#ifndef STREWGEN_PLACEMENT_NATURAL_NATURAL_SCANNER_H_
#define STREWGEN_PLACEMENT_NATURAL_NATURAL_SCANNER_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "map/map_reader.h"
#include "map/map_size.h"
#include "map/scan_area.h"
#include "placement/cell_trace.h"
#include "placement/existing_items.h"
#include "placement/layered/layer_band.h"
#include "placement/layered/layer_scanner.h"
#include "placement/natural/clump_field.h"
#include "placement/natural/item_fades.h"
#include "placement/natural/item_spacing.h"
#include "placement/natural/occupied_cells.h"
#include "placement/natural/tile_candidates.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// Layered rules whose layers keep a spacing, grow in clumps or avoid other
// layers and the existing records. The rules' candidates (cells that
// match, pass their chance and lie in a clump) come from a LayerScanner;
// this class then chooses among them, so that what a cell gets still
// depends only on the map, the rules, the existing records and the seed,
// never on the area asked:
//
// - The map is cut into tiles of 64 x 64 cells from its top-left corner.
// - A layer's candidates closer than `avoid` to an item of an earlier
//   layer, or to an existing record, drop out.
// - Spacing: each candidate has a priority, a hash of the seed, the
//   layer, the rule and the cell. The tiles are taken in four phases by
//   the parity of their column and row, and in each tile the candidates
//   in order of priority: one is placed unless an item of the layer
//   already stands closer than the spacing. Tiles of one phase lie 65
//   cells or more apart and cannot disturb one another, so a tile's items
//   depend only on the candidates of the tiles within 3 columns and 1 row
//   of it: the scan looks that far past the area (and as far again for
//   each layer avoided). Every candidate ends placed or within the
//   spacing of an item: no holes.
// - Where items keep spacings of their own, or a picture paints the
//   spacing, two items p and q stand at least max(r(p), r(q)) apart: a
//   candidate is passed over when it lies within the spacing of an item
//   placed, or an item placed lies within its own.
// - A spaced layer's masks and fades thin its items once the spacing is
//   settled; a layer that avoids it avoids the items they keep. (An
//   unspaced layer's candidates come thinned from the LayerScanner, but
//   for fades by other items, which thin them as they are placed.)
// - The scan goes down the map two rows of tiles at a time, an odd row and
//   the even row below it (a step), and along them in strips of
//   kStripTiles columns of tiles: the map is read one strip of cells at a
//   time, and each tile is chosen as soon as the tiles it looks at are.
//   A layer that avoids others takes its step after theirs, one step
//   behind for each layer in the chain, so memory follows the width of a
//   strip, not of the map, save for a few rows of bits a cell and the
//   items on their way out.
// - With two workers, each reads the next strip, scans a few of a strip's
//   tiles or chooses in the strip scanned, whichever comes first
//   (UnitSchedule), so that neither waits while there is work. Who does
//   what changes nothing of what is chosen.
//
// The records come out as a LayerScanner's do: row by row, then by column,
// then in rule order, a companion after its item.
class NaturalScanner {
 public:
  // The rules and the existing items must outlive the scanner; the area
  // lies inside the map, or is empty.
  NaturalScanner(const LayeredRules& rules, const ExistingItems& existing,
                 uint32_t seed, const MapSize& size, const ScanArea& area,
                 const RuleMasks* masks = nullptr, int workers = 2);
  ~NaturalScanner();

  // As LayerScanner::run.
  bool run(MapReader* map, PlacedItemSink* sink, bool tally = false);
  // Writes down what the rules and the choice decide at the trace's cell,
  // which lies in the area, as they decide it; a run with a trace places
  // what one without does (on one worker, so that the steps come in
  // order). The trace must outlive the runs.
  void trace(CellTrace* trace) { trace_ = trace; }
  const std::vector<RuleTally>& tallies() const { return tallies_; }

  // The cells that a scan of `area` looks at: the area's tiles, and around
  // them those that the choice of its items needs.
  static ScanArea cellsScanned(const LayeredRules& rules, const MapSize& size,
                               const ScanArea& area);

  static constexpr int32_t kTile = 64;
  static constexpr int32_t kStripTiles = 8;
  // How many units may be read ahead of the one chosen in.
  static constexpr int kUnitsAhead = 2;
  // The tiles of a strip's two rows handed to a worker to scan at a time.
  static constexpr int kScanChunk = 4;
  // A layer that avoids others is held when its rules' chances add up to
  // this many percent or less.
  static constexpr double kHeldChance = 10;

 private:
  struct Tiles {  // a rectangle of tiles, inclusive
    int32_t x0, y0, x1, y1;
  };
  struct Avoided {
    const OccupiedCells* cells;
    Disk disk;
  };
  // Candidates near an earlier layer's items: each needs an item of one
  // of `any` within its disk. A layer's apply to all its rules.
  struct Near {
    std::vector<Avoided> any;
  };
  // The four phases of a step, in order: the even row of tiles (its even
  // columns, then its odd ones), then the odd row above.
  static constexpr int kPhases = 4;
  struct LayerState {
    Tiles need;        // where its items must be right
    Tiles candidates;  // where its candidates count
    int32_t lag = 0;   // steps its choice trails the layers that avoid none
    bool held = false;  // scanned with the layers of lag 0
    // Set for a spaced layer: the disk of its fixed spacing, unless its
    // spacing varies (`varied` then gives each candidate's).
    std::optional<Disk> spacing;
    // A field caches what it last worked out: one for each thread.
    std::optional<ClumpField> clumps[2];
    bool invertClumps = false;  // it grows in the clumps' clearings
    bool like = false;          // its clumps are another layer's
    std::vector<Avoided> avoid;
    Near near;                          // the layer's own, if any
    std::vector<Near> nearOfRule;       // by the rule's place; none: near no layer
    uint32_t firstRule = 0;             // the number of its first rule
    std::unique_ptr<OccupiedCells> occupied;  // its items, when avoided
    // A spaced layer's cells closer than the spacing to an item chosen: a
    // candidate on one is passed over.
    std::unique_ptr<OccupiedCells> blocked;
    // A spaced layer's items that its masks keep, where a layer avoids
    // it: the spacing is settled among all it chose.
    std::unique_ptr<OccupiedCells> kept;
    bool masked = false;  // a spaced layer with a mask
    // A spaced layer whose masks or fades thin its items once the spacing
    // is settled.
    bool thins = false;
    // A spacing that differs from item to item or cell to cell, and the
    // layer's items chosen so far in the rows a step looks at.
    std::unique_ptr<ItemSpacing> varied;
    std::unique_ptr<OccupiedCells> placed;
    ItemFades fades;  // by other items
    // The candidates of its strips, by step in a ring (steps ahead may be
    // filed while a strip is chosen in, and a held layer's wait for its
    // lag) and by the row's parity (odd above, even below).
    std::vector<std::array<TileCandidates, 2>> window;
    size_t windowMask = 0;  // window.size() - 1
    std::array<int32_t, kPhases> next{};  // each phase's next tile column
    // Its items inside the area, by row of tiles in a ring, then by column
    // of tiles from the area's first; a tile's in the order of its cells,
    // as TileCandidates entries.
    std::vector<std::vector<std::vector<uint32_t>>> items;
  };
  // The layers of one lag, chosen together, and those scanned together:
  // the same, less the held layers, which go with lag 0.
  struct Group {
    std::vector<size_t> layers;
    std::vector<size_t> scanned;
    Tiles tiles{0, 0, -1, -1};  // where the candidates of either count
    Tiles scanTiles{0, 0, -1, -1};  // where those scanned count
    std::unique_ptr<LayerScanner> scanner;  // when it scans any
    // By the slot a unit is read into (UnitSchedule): the units ahead are
    // read while one is chosen in.
    std::array<std::unique_ptr<LayerBand>, kUnitsAhead + 1> bands;
  };
  // A piece of the work: a strip of a group's step.
  struct Unit {
    int32_t step;
    int32_t group;
    int32_t x0, x1;  // the strip's columns of tiles
    bool first, last;  // of the step
  };

  // Files the candidates of one thread's scans into their tiles; the
  // scans call it directly (LayerScanner::scanBandCellsTo).
  class Filer final : public CandidateSink {
   public:
    Filer(NaturalScanner* scanner, int thread) : scanner_(scanner), thread_(thread) {}
    bool takeCandidate(const Candidate& candidate) override {
      scanner_->file(candidate, thread_);
      return true;
    }

   private:
    NaturalScanner* scanner_;
    int thread_;
  };

  // Under a trace: files each candidate as Filer does, writing down
  // what the clumps make of those on the traced cell.
  class TracingFiler : public CandidateSink {
   public:
    explicit TracingFiler(NaturalScanner* scanner) : scanner_(scanner) {}
    bool takeCandidate(const Candidate& candidate) override;

   private:
    NaturalScanner* scanner_;
  };
  // Under a trace, each item marked on a grid (its cell, or for `blocked`
  // the centre of its spacing), to name the item that decided.
  struct Marked {
    const OccupiedCells* grid;
    int32_t x, y;
    uint32_t entry;
  };

  // The set-up, in this order.
  // The layer of each rule, and a tally for each.
  void numberRules();
  // Where each layer's items and candidates are wanted, and the cells
  // scanned for them; returns the tiles of all.
  Tiles settleReach();
  // The same for any rules and area's tiles: each layer's, and of all.
  static Tiles reachOf(const LayeredRules& rules, const MapSize& size, const Tiles& areaTiles,
                       std::vector<Tiles>* need, std::vector<Tiles>* candidates);
  static Tiles tilesOf(const ScanArea& area);
  static ScanArea cellsOf(const Tiles& tiles, const MapSize& size);
  // Each layer's lag behind the layers it follows, its spacing and its
  // clumps.
  void settleLags();
  // Which layers that trail others are scanned with the first ones.
  void holdSparseLayers();
  // The layers chosen together, and those scanned together.
  void formGroups();
  // The grids of bits a cell and the candidates' and items' rings.
  void makeGrids();
  // The grids each layer avoids or is near.
  void linkFollowed();
  // The steps, and their strips as units of work.
  void planUnits(const Tiles& all);
  static Tiles joined(Tiles a, Tiles b);

  // The group whose scan finds a layer's candidates.
  const Group& scanningGroup(const LayerState& layer) const {
    return groups_[layer.held ? 0 : static_cast<size_t>(layer.lag)];
  }
  void file(const Candidate& candidate, int thread);
  int32_t rowOf(int32_t step, int32_t group) const { return firstRow_ + 2 * (step - group); }
  ScanArea rectOf(const Unit& unit) const;
  bool readUnit(MapReader* map, size_t index, int slot);
  bool scanTiles(size_t index, int slot, int from, int to, int thread, bool tally);
  void chooseUnit(const Unit& unit);
  void startStep(LayerState& layer, int32_t row);
  void chooseTile(LayerState& layer, std::vector<uint64_t>& entries, int32_t column,
                  int32_t row);
  void keepChosen(LayerState& layer, uint32_t entry, int32_t column, int32_t row,
                  int64_t traced);
  void dropAvoiding(LayerState& layer, std::vector<uint64_t>& entries, int32_t column,
                    int32_t row, int64_t tracedCell);
  // The trace's cell in tile (column, row): its place there, or -1.
  int64_t tracedCellIn(int32_t column, int32_t row) const {
    if (trace_ == nullptr || trace_->x / kTile != column || trace_->y / kTile != row) return -1;
    return trace_->y % kTile * kTile + trace_->x % kTile;
  }
  void noteMark(const OccupiedCells* grid, int32_t x, int32_t y, uint32_t entry) {
    if (trace_ != nullptr) marked_.push_back({grid, x, y, entry});
  }
  // The nearest item marked on `grid` (or existing record, for theirs) in
  // rows yLow ... yHigh whose disk, diskOf(its mark) (null for a record),
  // holds (x, y), written into `step`. Returns its mark, if any.
  template <typename DiskOf>
  const Marked* nameNearest(const OccupiedCells* grid, int32_t x, int32_t y, int32_t yLow,
                            int32_t yHigh, DiskOf diskOf, TraceStep* step) const;
  // What dropAvoiding() decides for the traced candidate, written down.
  void traceAvoiding(const LayerState& layer, uint32_t entry, int32_t x, int32_t y,
                     int32_t yLow, int32_t yHigh);
  // What keeps a spaced layer's traced candidate out: an item within its
  // spacing, or within the item's own (by `own`, its disk).
  void traceBlocked(size_t layerIndex, uint32_t entry, int32_t x, int32_t y, const Disk* own);
  double spacingAt(size_t layerIndex, uint32_t entry, int32_t x, int32_t y) const;
  void keep(LayerState& layer, uint32_t entry, int32_t column, int32_t row);
  // Whether a tile's items are kept (it overlaps the area), and where.
  bool keeps(int32_t column, int32_t row) const {
    return column >= areaTiles_.x0 && column <= areaTiles_.x1 && row >= areaTiles_.y0 &&
           row <= areaTiles_.y1;
  }
  // Of a tile whose items are kept.
  std::vector<uint32_t>& itemsOf(LayerState& layer, int32_t column, int32_t row) const {
    return layer.items[static_cast<size_t>(row % itemRing_)]
                      [static_cast<size_t>(column - areaTiles_.x0)];
  }
  void markExisting(int32_t row);
  bool emit(int32_t step);
  bool emitRow(int32_t row);
  int32_t rowLow(int32_t tileRow) const;
  int32_t rowHigh(int32_t tileRow) const;
  void clearTileRow(OccupiedCells* cells, int32_t row) const;

  const MapSize size_;
  const ScanArea area_;
  bool countNear_ = false;  // the candidates near layers kept, for a tally
  const ExistingItems& existing_;
  ScanArea scanned_;  // the area with the rows and columns the choice needs
  Tiles areaTiles_{};
  std::vector<LayerState> layers_;
  std::vector<Group> groups_;  // by lag
  std::vector<Unit> units_;
  int32_t steps_ = 0;
  int32_t firstRow_ = 0;  // the even row of tiles of the first step
  std::vector<uint32_t> layerOfRule_;
  std::unique_ptr<OccupiedCells> existingCells_;
  size_t existingNext_ = 0;  // the first existing cell not yet marked
  int32_t existingRow_ = 0;  // the first row of tiles not yet marked
  int32_t existingFirst_ = 0;  // the columns whose records it marks
  int32_t existingLast_ = -1;
  int32_t itemRing_ = 1;  // rows of tiles of items kept
  PlacedItemSink* sink_ = nullptr;
  const LayerScanner* values_ = nullptr;  // the rules' values, while it runs
  std::vector<RuleTally> tallies_;
  // By thread, each rule's candidates that the groves of the layer it
  // grows like kept, for a tally.
  std::vector<int64_t> likeKept_[2];
  // The entries chooseTile chose, by their cells.
  std::array<uint32_t, kTile * kTile> chosenEntries_{};
  // Each thread's room to put the tiles it scanned in order.
  TileCandidates::SortRoom sortRooms_[2];
  Filer filers_[2] = {{this, 0}, {this, 1}};
  TracingFiler tracingFiler_{this};
  CellTrace* trace_ = nullptr;
  std::vector<Marked> marked_;  // under a trace
  LayerScanner::RowRoom rooms_[2];
  std::vector<size_t> heads_;  // emitRow's place in each tile's items of each layer
  const LayeredRules& rules_;
  uint32_t seed_;
  const RuleMasks* masks_;
  int workerCount_;
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_NATURAL_NATURAL_SCANNER_H_
