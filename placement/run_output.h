#ifndef STREWGEN_PLACEMENT_RUN_OUTPUT_H_
#define STREWGEN_PLACEMENT_RUN_OUTPUT_H_

#include <functional>
#include <string>
#include <vector>

#include "map/map_reader.h"
#include "output/world_item_writer.h"
#include "placement/handoff_ring.h"
#include "placement/placed_item.h"
#include "placement/run_options.h"
#include "platform/console.h"

namespace strewgen {

// Opens the map of a run with its opening report; when it cannot, standard
// error says why.
bool openMapOfRun(MapReader* map, const std::string& mapPath, Console* console);

// The writer's side of a ring of placed item blocks: formats the items in
// order and writes them, numbered from firstSerial, until the producer
// finishes or a write fails; then stops the ring.
void writePlacedItems(HandoffRing* ring,
                      const std::vector<PlacedItemBlock>& blocks,
                      int64_t firstSerial, WorldItemWriter* writer);

// The writing half of a run, once the map is open and a scan on threads of
// its own fills `items`: opens the output with its opening report, writes
// the items as they come, waits for the scan (`join`), closes both files
// and reports the first failure on standard error, or prints "finished!".
// The records replace the output only when the scan read the whole map and
// every write succeeded; a run stopped at the largest serial keeps the
// records up to it.
// `serialsRanOut` tells, after `join`, whether the scan stopped at the
// largest serial. Returns whether the run finished.
bool writeRunOutput(MapReader* map, const std::string& mapPath,
                    HandoffRing* items,
                    const std::vector<PlacedItemBlock>& blocks,
                    const std::function<void()>& join,
                    const std::function<bool()>& serialsRanOut,
                    Console* console, const PlacementOptions& options);

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_RUN_OUTPUT_H_
