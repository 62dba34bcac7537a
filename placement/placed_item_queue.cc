#include "placement/placed_item_queue.h"

namespace strewgen {

void writePlacedItems(HandoffRing* ring,
                      const std::vector<PlacedItemBlock>& blocks,
                      int64_t firstSerial, WorldItemWriter* writer) {
  int64_t serial = firstSerial;
  int slot = 0;
  while (ring->waitForFilled(&slot)) {
    const PlacedItemBlock& block = blocks[slot];
    for (int i = 0; i < block.count; ++i) {
      const PlacedItem& item = block.items[i];
      writer->writeWorldItem(item.x, item.y, item.z, item.itemId, 0,
                             static_cast<int32_t>(serial++));
    }
    ring->release();
    if (!writer->ok()) break;
  }
  ring->stop();
}

}  // namespace strewgen
