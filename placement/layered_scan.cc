/*
 * Runs natural rules through a NaturalScanner and all others through a LayerScanner, and copies
 * the tallies out only after a scan that succeeded.
 */
#include "placement/layered_scan.h"

#include "placement/natural_scanner.h"

namespace strewgen {

bool scanLayeredRules(const LayeredRules& rules, const ExistingItems& existing,
                      uint32_t seed, const MapSize& size, const ScanArea& area,
                      MapReader* map, PlacedItemSink* sink,
                      std::vector<RuleTally>* tallies, const RuleMasks* masks) {
  const bool tally = tallies != nullptr;
  if (rules.isNatural()) {
    NaturalScanner scanner(rules, existing, seed, size, area, masks);
    // Returns before the copy, so after a failure the caller's vector still holds what it held
    // before.
    if (!scanner.run(map, sink, tally)) return false;
    if (tally) *tallies = scanner.tallies();
    return true;
  }
  LayerScanner scanner(rules, seed, size, area, masks);
  if (!scanner.run(map, sink, tally)) return false;
  if (tally) *tallies = scanner.tallies();
  return true;
}

}  // namespace strewgen
