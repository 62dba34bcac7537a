#ifndef STREWGEN_PLACEMENT_PLACED_ITEM_QUEUE_H_
#define STREWGEN_PLACEMENT_PLACED_ITEM_QUEUE_H_

#include <cstdint>
#include <vector>

#include "placement/handoff_ring.h"
#include "placement/placed_item.h"

namespace strewgen {

// Blocks of placed items in flight between a scan and the writer, 1.5 MB
// at most. Emptying an old output takes the file system a while, and the
// scan goes on filling these meanwhile.
inline constexpr int kPlacedItemBlocks = 24;

// The scan's side of a ring of placed item blocks: fills the blocks in
// order and hands each on when it is full, numbering the items from
// firstSerial up to maxSerial at most. The writer's side is
// writePlacedItems() (placement/run_output.h).
class PlacedItemQueue {
 public:
  PlacedItemQueue(HandoffRing* ring, std::vector<PlacedItemBlock>* blocks,
                  int64_t firstSerial, int64_t maxSerial)
      : ring_(ring), blocks_(blocks), serial_(firstSerial),
        maxSerial_(maxSerial) {}

  // Adds one item. Returns false when the serials have run out
  // (serialsRanOut() tells) or the writer has stopped.
  bool add(const PlacedItem& item) {
    if (serial_ > maxSerial_) {
      serialsRanOut_ = true;
      return false;
    }
    if ((block_ == nullptr || block_->count == PlacedItemBlock::kCapacity) &&
        !nextBlock())
      return false;
    block_->items[block_->count++] = item;
    ++serial_;
    return true;
  }

  // Hands on the block being filled, if any, and takes a free one. Returns
  // false when the writer has stopped.
  bool nextBlock();

  // Hands on the block being filled, if any, and ends the ring.
  void finish();

  bool serialsRanOut() const { return serialsRanOut_; }

 private:
  HandoffRing* ring_;
  std::vector<PlacedItemBlock>* blocks_;
  PlacedItemBlock* block_ = nullptr;  // being filled
  int64_t serial_;
  const int64_t maxSerial_;
  bool serialsRanOut_ = false;
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_PLACED_ITEM_QUEUE_H_
