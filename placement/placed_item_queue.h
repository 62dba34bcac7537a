#ifndef STREWGEN_PLACEMENT_PLACED_ITEM_QUEUE_H_
#define STREWGEN_PLACEMENT_PLACED_ITEM_QUEUE_H_

#include <cstdint>
#include <vector>

#include "output/world_item_writer.h"
#include "placement/handoff_ring.h"
#include "placement/placed_item.h"

namespace strewgen {

// The writer's side of a ring of placed item blocks: formats the items in
// order and writes them, numbered from firstSerial, until the producer
// finishes or a write fails; then stops the ring.
void writePlacedItems(HandoffRing* ring,
                      const std::vector<PlacedItemBlock>& blocks,
                      int64_t firstSerial, WorldItemWriter* writer);

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_PLACED_ITEM_QUEUE_H_
