#ifndef STREWGEN_PLACEMENT_LAYERED_RUN_LAYER_RUN_H_
#define STREWGEN_PLACEMENT_LAYERED_RUN_LAYER_RUN_H_

#include <cstdint>
#include <string>

#include "map/scan_area.h"
#include "masks/rule_masks.h"
#include "placement/existing_items.h"
#include "placement/run_options.h"
#include "platform/console.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// A run of layered rules, with the console lines of a classic run: opens
// the map and the output with their opening reports, scans the area
// (placement/layered/layer_scanner.h) on a thread of its own while this one
// writes the records, closes both files and prints "finished!". Returns
// false, with the reason on standard error, as runPlacement does.
bool runLayerPlacement(const std::string& mapPath, const ScanArea& area,
                       const LayeredRules& rules,
                       const ExistingItems& existing, const RuleMasks& masks,
                       uint32_t seed,
                       Console* console, const PlacementOptions& options);

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_LAYERED_RUN_LAYER_RUN_H_
