/*
 * Passes filled blocks to the writer through the ring, publishing each before waiting for the
 * next.
 */
#include "placement/placed_item_queue.h"

namespace strewgen {

bool PlacedItemQueue::nextBlock() {
  if (block_ != nullptr) ring_->publish();
  int slot = 0;
  if (!ring_->waitForFree(&slot)) {
    // Keeps finish() from publishing the same block twice.
    block_ = nullptr;
    return false;
  }
  block_ = &(*blocks_)[slot];
  block_->items.resize(PlacedItemBlock::kCapacity);
  block_->count = 0;
  return true;
}

void PlacedItemQueue::finish() {
  if (block_ != nullptr) ring_->publish();
  ring_->finish();
}

}  // namespace strewgen
