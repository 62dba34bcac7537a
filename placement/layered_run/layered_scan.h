#ifndef STREWGEN_PLACEMENT_LAYERED_RUN_LAYERED_SCAN_H_
#define STREWGEN_PLACEMENT_LAYERED_RUN_LAYERED_SCAN_H_

#include <cstdint>
#include <vector>

#include "map/map_reader.h"
#include "map/map_size.h"
#include "map/scan_area.h"
#include "masks/rule_masks.h"
#include "placement/existing_items.h"
#include "placement/layered/layer_scanner.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// Scans an area with layered rules, handing each record to the sink: rules
// whose layers keep a spacing, grow in clumps or avoid others go through a
// NaturalScanner, all others straight through a LayerScanner, which is
// faster and gives the same records for them. With `tallies`, it counts
// what each rule found there. The masks, if any, thin the rules' items.
// Returns false as LayerScanner::run does.
bool scanLayeredRules(const LayeredRules& rules, const ExistingItems& existing,
                      uint32_t seed, const MapSize& size, const ScanArea& area,
                      MapReader* map, PlacedItemSink* sink,
                      std::vector<RuleTally>* tallies = nullptr,
                      const RuleMasks* masks = nullptr);

// Traces what the rules give cell (trace->x, trace->y), which lies in the
// map: the engine a run takes scans the cell as an area of its own (what
// a cell gets does not depend on the area), writing down each decision.
// The records it placed there go to the sink. Returns false as
// scanLayeredRules does.
bool traceLayeredCell(const LayeredRules& rules, const ExistingItems& existing, uint32_t seed,
                      const MapSize& size, MapReader* map, const RuleMasks* masks,
                      CellTrace* trace, PlacedItemSink* sink);

// The cells where a scan of `area` reads the rules' masks: the area, and
// for natural placement the tiles around it that the choice looks at.
ScanArea cellsScanned(const LayeredRules& rules, const MapSize& size, const ScanArea& area);

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_LAYERED_RUN_LAYERED_SCAN_H_
