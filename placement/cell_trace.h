#ifndef STREWGEN_PLACEMENT_CELL_TRACE_H_
#define STREWGEN_PLACEMENT_CELL_TRACE_H_

#include <cstdint>
#include <vector>

namespace strewgen {

// One decision an engine took at the traced cell, with the values it
// compared. Which fields count depends on the kind.
struct TraceStep {
  enum Kind : uint8_t {
    kCell,       // the scan met the cell: value = tile id, low = altitude,
                 // high = steepness (when a rule asks for it, else -1)
    kAltitude,   // value = altitude, low ... high = the rule's bounds
    kSlope,      // value = steepness, high = the most the rule allows
    kNearTiles,  // passed = a tile of the rule's near filter within its distance
    kAwayTiles,  // passed = none of its away filter's tiles within its distance
    kChance,     // draw, share: the cell's draw and the rule's chance, out of 1
    kMask,       // value = the mask's level (0 ... 65535), draw; share = level / 65535
    kTileFade,   // which = 0 (the layer's) or 1 (the rule's); value = squared
                 // distance to its tiles (-1: beyond its reach), share, draw
    kCandidate,  // a candidate of the rule stands on the cell
    kSameCell,   // a spaced layer keeps one candidate a cell: other = the rule kept
    kClumps,     // passed = the cell lies where the layer's clumps let it
    kAvoid,      // which = the place in the layer's avoid list; other* = the
                 // nearest item within the distance, if any
    kNearLayer,  // which = 0: the layer's list, 1: the rule's; other* as kAvoid
    kSpacing,    // passed = chosen; else other* = an item of the layer within
                 // the spacing, limit = the spacing that applied
    kItemFade,   // which as kTileFade; value = squared distance to the nearest
                 // item it fades by (-1: beyond its reach), share, draw
    kPlaced,     // item = the item placed, hue its hue
  };
  Kind kind = kCell;
  uint32_t rule = 0;  // counting the rules of all layers in file order
  bool passed = true;
  uint8_t which = 0;
  int64_t value = 0;
  int64_t low = 0;
  int64_t high = 0;
  double draw = 0;
  double share = 0;
  double limit = 0;
  uint16_t item = 0;
  uint16_t hue = 0;
  // Another item that decided: where it stands and the rule that placed
  // it (-1: an existing record, whose id is otherItem).
  bool hasOther = false;
  int32_t otherX = 0;
  int32_t otherY = 0;
  int32_t otherRule = -1;
  uint16_t otherItem = 0;
  uint32_t otherRuleKept = 0;  // kSameCell
};

// The cell an engine is told to trace, and what it tells. An engine with
// no trace (a null pointer) decides exactly as one with: the steps are
// only written down.
struct CellTrace {
  int32_t x = 0;
  int32_t y = 0;
  std::vector<TraceStep> steps;

  bool isAt(int32_t cellX, int32_t cellY) const { return cellX == x && cellY == y; }
  void add(const TraceStep& step) { steps.push_back(step); }
};

// A draw of a value's high 32 bits as a share of 1.
inline double drawShare(uint64_t high32) { return static_cast<double>(high32) / 4294967296.0; }

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_CELL_TRACE_H_
