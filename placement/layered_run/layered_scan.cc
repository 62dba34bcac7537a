/*
 * Picks the engine for a set of layered rules and runs it over an area or a single cell. Each call
 * builds its own scanner and drops it on return, so no scanner state carries over to the next
 * call.
 */
#include "placement/layered_run/layered_scan.h"

#include "placement/natural/natural_scanner.h"

namespace strewgen {

// A scan that stops early still leaves the tallies of what it saw.
bool scanLayeredRules(const LayeredRules& rules, const ExistingItems& existing,
                      uint32_t seed, const MapSize& size, const ScanArea& area,
                      MapReader* map, PlacedItemSink* sink,
                      std::vector<RuleTally>* tallies, const RuleMasks* masks) {
  const bool tally = tallies != nullptr;
  if (rules.isNatural()) {
    NaturalScanner scanner(rules, existing, seed, size, area, masks);
    const bool scanned = scanner.run(map, sink, tally);
    // Replaces what the caller's vector held; it does not add to it.
    if (tally) *tallies = scanner.tallies();
    return scanned;
  }
  LayerScanner scanner(rules, seed, size, area, masks);
  const bool scanned = scanner.run(map, sink, tally);
  if (tally) *tallies = scanner.tallies();
  return scanned;
}

bool traceLayeredCell(const LayeredRules& rules, const ExistingItems& existing, uint32_t seed,
                      const MapSize& size, MapReader* map, const RuleMasks* masks,
                      CellTrace* trace, PlacedItemSink* sink) {
  // Both corners are inclusive, so the same point twice is an area of one cell.
  const ScanArea cell{trace->x, trace->y, trace->x, trace->y};
  if (rules.isNatural()) {
    NaturalScanner scanner(rules, existing, seed, size, cell, masks, 1);
    // Set before run(), which hands the trace on to the scanners it makes for its groups.
    scanner.trace(trace);
    return scanner.run(map, sink);
  }
  LayerScanner scanner(rules, seed, size, cell, masks);
  scanner.trace(trace);
  return scanner.run(map, sink);
}

ScanArea cellsScanned(const LayeredRules& rules, const MapSize& size, const ScanArea& area) {
  return rules.isNatural() ? NaturalScanner::cellsScanned(rules, size, area) : area;
}

}  // namespace strewgen
