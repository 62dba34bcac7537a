#ifndef STREWGEN_PLACEMENT_CLASSIC_SCANNER_H_
#define STREWGEN_PLACEMENT_CLASSIC_SCANNER_H_

#include <cstdint>
#include <vector>

#include "placement/classic/cell_band.h"
#include "placement/classic/random_source.h"
#include "placement/classic/slot_index.h"
#include "placement/handoff_ring.h"
#include "placement/placed_item.h"
#include "placement/placed_item_queue.h"

namespace strewgen {

// The rules' work on the cells: takes the area's bands in order, rolls every
// slot that matches each cell, draws the items of the rolls that pass and
// hands them on in blocks, numbered by their order.
class Scanner {
 public:
  // The ring and buffers that bring the bands and take the items away.
  struct Channels {
    HandoffRing* bands;
    std::vector<CellBand>* bandBuffers;
    HandoffRing* items;
    std::vector<PlacedItemBlock>* itemBlocks;
  };

  // Serials count from firstSerial up to maxSerial at most.
  Scanner(const SlotIndex& slots, int32_t xMin, int32_t width,
          int64_t firstSerial, int64_t maxSerial, const Channels& channels)
      : slots_(slots),
        xMin_(xMin),
        width_(width),
        channels_(channels),
        items_(channels.items, channels.itemBlocks, firstSerial, maxSerial) {}

  // Scans until the bands end or it has to stop, then finishes the item
  // ring. It stops when the serials run out (serialsRanOut() tells) and when
  // the item ring's consumer stops; either way it stops the band ring. The
  // random source moves on exactly as the rolls and draws took it.
  void run(RandomSource* random);

  bool serialsRanOut() const { return items_.serialsRanOut(); }

 private:
  bool scanRow(const CellBand& band, int32_t y, RandomSource& random,
               uint32_t& pending);
  bool place(const PlacementRule& rule, int32_t x, int32_t y, int8_t altitude,
             RandomSource& random);
  bool emit(int32_t x, int32_t y, int8_t altitude, uint16_t itemId);

  const SlotIndex& slots_;
  const RandomJumpTable jumps_;
  const int32_t xMin_;
  const int32_t width_;
  const Channels channels_;
  PlacedItemQueue items_;
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_CLASSIC_SCANNER_H_
