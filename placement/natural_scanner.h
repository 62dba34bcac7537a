#ifndef STREWGEN_PLACEMENT_NATURAL_SCANNER_H_
#define STREWGEN_PLACEMENT_NATURAL_SCANNER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "map/map_reader.h"
#include "map/map_size.h"
#include "placement/choice_workers.h"
#include "placement/clump_field.h"
#include "placement/existing_items.h"
#include "placement/layer_scanner.h"
#include "placement/occupied_cells.h"
#include "placement/scan_area.h"
#include "placement/tile_candidates.h"
#include "rules/layered_rules.h"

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
// - A spaced layer's masks thin its items once the spacing is settled;
//   a layer that avoids it avoids the items they keep. (An unspaced
//   layer's candidates come thinned from the LayerScanner.)
// - With two workers, the tiles of a phase are shared between this thread
//   and a helper, which changes nothing of what they choose.
//
// The records come out as a LayerScanner's do: row by row, then by column,
// then in rule order, a companion after its item.
class NaturalScanner : private CandidateSink {
 public:
  // The rules and the existing items must outlive the scanner; the area
  // lies inside the map, or is empty.
  NaturalScanner(const LayeredRules& rules, const ExistingItems& existing,
                 uint32_t seed, const MapSize& size, const ScanArea& area,
                 const RuleMasks* masks = nullptr, int workers = 2);
  ~NaturalScanner() override;

  // As LayerScanner::run.
  bool run(MapReader* map, PlacedItemSink* sink, bool tally = false);
  const std::vector<RuleTally>& tallies() const { return tallies_; }

  static constexpr int32_t kTile = 64;

 private:
  struct Tiles {  // a rectangle of tiles, inclusive
    int32_t x0, y0, x1, y1;
  };
  // An item chosen, on its way out: its value is the rule's hash of the
  // cell again.
  struct Chosen {
    uint16_t x;
    uint16_t y;
    uint16_t rule;
    int8_t z;
  };
  struct Avoided {
    const OccupiedCells* cells;
    Disk disk;
  };
  struct LayerState {
    Tiles need;        // where its items must be right
    Tiles candidates;  // where its candidates count
    int32_t candidateLag = 0;  // rows of tiles the choice waits for
    int32_t itemLag = 0;       // and the items
    std::optional<Disk> spacing;
    std::optional<ClumpField> clumps;
    // The same for the reading thread: a field caches what it last worked
    // out.
    std::optional<ClumpField> aheadClumps;
    std::vector<Avoided> avoid;
    std::unique_ptr<OccupiedCells> occupied;  // its items, when avoided
    // A spaced layer's cells closer than the spacing to an item chosen: a
    // candidate on one is passed over.
    std::unique_ptr<OccupiedCells> blocked;
    // A spaced layer's items that its masks keep, where a layer avoids
    // it: the spacing is settled among all it chose.
    std::unique_ptr<OccupiedCells> kept;
    bool masked = false;  // a spaced layer with a mask
    std::vector<std::vector<Candidate>> waiting;  // by row of tiles, in a ring
    // A spaced layer's, in a ring of its own: from the odd row its choice
    // waits for to the row the reading thread fills ahead.
    std::vector<TileCandidates> tileWaiting;
    std::vector<std::vector<Chosen>> placed;
  };

  // The reading thread's rows go straight to their tiles: the rows of
  // tiles it fills lie below those this thread works on, and the rings
  // hold them apart.
  class Ahead : public CandidateSink {
   public:
    explicit Ahead(NaturalScanner* scanner) : scanner_(scanner) {}
    bool takeCandidate(const Candidate& candidate) override {
      scanner_->file(candidate, true);
      return true;
    }

   private:
    NaturalScanner* scanner_;
  };

  bool takeCandidate(const Candidate& candidate) override;
  CandidateSink* aheadSink() override { return &ahead_; }
  bool passed(int32_t y) override;
  void file(const Candidate& candidate, bool ahead);
  bool completeRow(int32_t row);
  void markExisting(int32_t row);
  void dropAvoiding(LayerState& layer, int32_t row);
  void placeAll(LayerState& layer, int32_t row);
  void placeSpaced(LayerState& layer, int32_t row);
  void fillTiles(LayerState& layer, TileCandidates& tiles, int32_t row,
                 int32_t parity, int32_t from, int32_t to, int worker, bool shared);
  void fillTile(LayerState& layer, const std::vector<uint32_t>& entries,
                int32_t column, int32_t row, uint64_t* chosen, int worker,
                bool shared);
  TileCandidates& tilesOf(LayerState& layer, int32_t row) {
    return layer.tileWaiting[static_cast<size_t>(row) & (layer.tileWaiting.size() - 1)];
  }
  bool emit(int32_t row);
  size_t slot(int32_t row) const { return static_cast<size_t>(row & (ring_ - 1)); }
  int32_t rowLow(int32_t tileRow) const;
  int32_t rowHigh(int32_t tileRow) const;
  void clearTileRow(OccupiedCells* cells, int32_t row) const;

  const MapSize size_;
  const ScanArea area_;
  const ExistingItems& existing_;
  ScanArea scanned_;  // the area with the rows and columns the choice needs
  Tiles areaTiles_{};
  std::vector<LayerState> layers_;
  std::vector<uint32_t> layerOfRule_;
  std::unique_ptr<OccupiedCells> existingCells_;
  size_t existingNext_ = 0;  // the first existing cell not yet marked
  int32_t existingFirst_ = 0;  // the columns whose records it marks
  int32_t existingLast_ = -1;
  int32_t ring_ = 1;         // rows of tiles kept, a power of two
  int32_t lastLag_ = 0;      // the largest itemLag
  int32_t current_ = 0;      // the row of tiles the scan is in
  PlacedItemSink* sink_ = nullptr;
  const LayerScanner* scanner_ = nullptr;  // of the candidates, while it runs
  std::vector<RuleTally> tallies_;
  // Each worker's fillTile candidates as keys, by priority, and room to
  // sort them.
  std::vector<uint64_t> keys_[2];
  std::vector<uint64_t> order_[2];
  std::vector<uint32_t> counts_[2];
  // placeSpaced's choice: for each tile of the row, a bit per cell
  std::vector<uint64_t> chosen_;
  std::vector<size_t> cursors_;
  std::vector<size_t> heads_;    // emit's place in each layer's items
  Ahead ahead_{this};
  const LayeredRules& rules_;
  uint32_t seed_;
  const RuleMasks* masks_;
  // The tiles of a phase, in two parts when the phase has this many
  // candidates or more.
  static constexpr size_t kSharedKeys = 16384;
  int workerCount_;
  std::unique_ptr<ChoiceWorkers> workers_;  // while it runs
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_NATURAL_SCANNER_H_
