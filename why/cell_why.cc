/*
 * Turns the recorded decisions about one map cell into readable lines that say what layered rules
 * put there or why they left it bare. explainCell first has the scan fill a CellTrace, then reads
 * the cell's tile and altitude, and passes all three to describeTrace. That builds a Describer,
 * which walks the layers in order and, for each rule covering the tile, picks that rule's steps
 * out of the trace and words them. Records from readRecordsOnCell are optional and only add where
 * each placed item stands in a script.
 */
#include "why/cell_why.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "placement/layered_run/layered_scan.h"
#include "platform/console.h"

namespace strewgen {

namespace {

// Gathers the records a traced scan placed; the trace says what they are.
class NoSink : public PlacedItemSink {
 public:
  bool take(const PlacedItem& /*item*/) override { return true; }
};

// A distance in cells: whole when it is, else to two places.
std::string distanceText(double distance) {
  // An offset of 3 and 4 cells gives 5 and prints as "5"; an offset of 1 and 2 is not whole and
  // keeps its decimals.
  if (distance == std::floor(distance)) return decimalText(static_cast<int64_t>(distance));
  return fixedText(distance, 2);
}

// A number as the rule file would give it: its shortest exact form.
std::string numberText(double value) {
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, so
  // 0.1 stays "0.1". Any double fits in 64 characters, and since no terminator is written the
  // string is built from the end pointer.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string cellText(int64_t x, int64_t y) { return decimalText(x) + "," + decimalText(y); }

std::string verdict(bool passed) { return passed ? "passes" : "fails"; }

// Which layer a rule (counting all layers' rules) belongs to, and its
// place in the layer.
struct RulePlace {
  // Both indices count from 0; the text shown to the user adds 1 to the rule.
  size_t layer = 0;
  size_t rule = 0;
};

// Keeps references to the rules, existing items and trace, so these must outlive it. One object
// serves one call of lines(), which moves the collected text out.
class Describer {
 public:
  Describer(const LayeredRules& rules, const ExistingItems& existing, const CellTrace& trace,
            const ScriptRecords* records)
      : rules_(rules), existing_(existing), trace_(trace), records_(records) {
    // Trace steps name a rule by one number running through all layers, and places_ turns it back
    // into layer and rule. With layers of 2 and 3 rules, number 3 becomes layer 1, rule 1, both
    // counted from 0.
    for (size_t l = 0; l < rules.layers.size(); ++l) {
      for (size_t r = 0; r < rules.layers[l].rules.size(); ++r) places_.push_back({l, r});
    }
  }

  std::vector<std::string> lines(uint16_t tile, int8_t altitude) {
    // recordText indexes these flags by position in onCell, so they must be sized before any step
    // is described.
    if (records_ != nullptr) recordTold_.assign(records_->onCell.size(), false);
    std::string head = "cell " + cellText(trace_.x, trace_.y) + ": tile " + tileText(tile) +
                       ", altitude " + decimalText(altitude);
    // The steepness comes from the first kCell step whose high is not negative; without one the
    // heading leaves it out.
    for (const TraceStep& step : trace_.steps) {
      if (step.kind == TraceStep::kCell && step.high >= 0) {
        head += ", steepness " + decimalText(step.high);
        break;
      }
    }
    out_.push_back(head);
    // The binary search needs the existing cells sorted by y, then x: (9,2) comes before (1,3).
    const auto found = std::lower_bound(
        existing_.cells.begin(), existing_.cells.end(), trace_,
        [](const ExistingItems::Cell& cell, const CellTrace& at) {
          return cell.y != at.y ? cell.y < at.y : cell.x < at.x;
        });
    // lower_bound may stop at a later cell or at the end, so the position is checked. If several
    // records share the cell, just the first is told.
    if (found != existing_.cells.end() && found->x == trace_.x && found->y == trace_.y)
      out_.push_back("an existing record stands on it: item " + decimalText(found->id));
    uint32_t first = 0;
    for (size_t l = 0; l < rules_.layers.size(); ++l) {
      const Layer& layer = rules_.layers[l];
      bool covered = false;
      for (size_t r = 0; r < layer.rules.size(); ++r) {
        if (!layer.rules[r].tiles.contains(tile)) continue;
        covered = true;
        describeRule(first + static_cast<uint32_t>(r), tile);
      }
      if (!covered)
        out_.push_back("layer " + quotedText(layer.name) + ": no rule covers tile " +
                       tileText(tile));
      // Advances for layers that don't cover the tile too, or the rule numbers of later layers
      // would no longer match those in the trace.
      first += static_cast<uint32_t>(layer.rules.size());
    }
    // out_ is a member, so a plain return would copy it.
    return std::move(out_);
  }

 private:
  std::string tileText(uint16_t tile) const {
    std::string text = decimalText(tile);
    for (const Terrain& terrain : rules_.terrains) {
      // A tile listed in several terrains gets the name of the first.
      if (terrain.tiles.contains(tile)) return text + " (" + terrain.name + ")";
    }
    return text;
  }
  std::string ruleName(uint32_t rule) const {
    const RulePlace place = places_[rule];
    const Layer& layer = rules_.layers[place.layer];
    return "layer " + quotedText(layer.name) + ", rule " + decimalText(static_cast<int64_t>(place.rule + 1)) +
           " (line " + decimalText(layer.rules[place.rule].place.line) + ")";
  }
  std::string followedText(const Avoidance& avoidance) const {
    // kExisting is a marker, not a layer index, so it is tested before the layer is looked up.
    if (avoidance.layer == Avoidance::kExisting) return "the existing records";
    return quotedText(rules_.layers[static_cast<size_t>(avoidance.layer)].name);
  }
  // The item that decided a step, and how far it stands.
  std::string otherText(const TraceStep& step, std::string_view how = "") const {
    const double distance =
        std::hypot(static_cast<double>(step.otherX - trace_.x), static_cast<double>(step.otherY - trace_.y));
    std::string text;
    // A negative rule number marks an existing record, which has no layer or rule to name.
    if (step.otherRule < 0) {
      text = "the existing record of item " + decimalText(step.otherItem);
    } else {
      const RulePlace place = places_[static_cast<size_t>(step.otherRule)];
      text = "item " + decimalText(step.otherItem) + " of " +
             quotedText(rules_.layers[place.layer].name) + " (rule " +
             decimalText(static_cast<int64_t>(place.rule + 1)) + ")";
    }
    if (!how.empty()) {
      text += ' ';
      text.append(how);
    }
    return text + " at " + cellText(step.otherX, step.otherY) + ", " + distanceText(distance) +
           " away";
  }
  // Where the record of an item placed stands in the run's script: the
  // first on the cell with its id not named yet, as a two-part item's
  // companion follows it.
  std::string recordText(const TraceStep& step) const {
    // No script at all adds nothing to the line, whereas a script without a matching record is
    // reported below.
    if (records_ == nullptr) return "";
    for (size_t i = 0; i < records_->onCell.size(); ++i) {
      const WorldItem& record = records_->onCell[i];
      if (record.itemId != step.item || recordTold_[i]) continue;
      recordTold_[i] = true;
      return "; in " + records_->name + " at line " + decimalText(record.line) + ", serial " +
             decimalText(record.serial);
    }
    return "; not in " + records_->name + ", which an earlier run wrote";
  }
  std::string drawText(const TraceStep& step) const {
    // The wording follows the recorded outcome, not the printed figures: a draw of 0.50001 and a
    // share of 0.50004 can look equal at four places.
    return "draw " + fixedText(step.draw, 4) + (step.passed ? " below " : " not below ") +
           fixedText(step.share, 4);
  }
  const Fade& fadeOf(uint32_t rule, uint8_t which) const {
    const RulePlace place = places_[rule];
    const Layer& layer = rules_.layers[place.layer];
    // Dereferences the fade unchecked, so call it only for a fade step, with the rule and which
    // that step recorded.
    return which == kLayerFade ? *layer.fade : *layer.rules[place.rule].fade;
  }

  void describeRule(uint32_t rule, uint16_t tile) {
    const RulePlace place = places_[rule];
    const Layer& layer = rules_.layers[place.layer];
    const LayerRule& of = layer.rules[place.rule];
    out_.push_back(ruleName(rule) + ": covers tile " + tileText(tile));
    bool placed = false;
    bool failed = false;
    for (const TraceStep& step : trace_.steps) {
      if (step.rule != rule || step.kind == TraceStep::kCell) continue;
      std::string line = describe(step, layer, of);
      // A step without text is skipped before it can count as a failure, so a rule stopped by such
      // a step still ends with "not placed" instead of showing no outcome.
      if (line.empty()) continue;
      out_.push_back("  " + line);
      placed = placed || step.kind == TraceStep::kPlaced;
      failed = failed || !step.passed;
    }
    if (!placed && !failed) out_.push_back("  not placed");
  }

  std::string describe(const TraceStep& step, const Layer& layer, const LayerRule& of) const {
    switch (step.kind) {
      case TraceStep::kCell:
      case TraceStep::kCandidate:
        return "";
      case TraceStep::kAltitude:
        // The trace may hold this step for a rule that sets no altitude range; it then says
        // nothing. Slope, near and away do the same.
        if (!of.altitude) return "";
        return "altitude " + decimalText(step.value) + ", from " + decimalText(step.low) +
               " to " + decimalText(step.high) + ": " + verdict(step.passed);
      case TraceStep::kSlope:
        if (!of.slope) return "";
        return "slope " + decimalText(step.value) + ", at most " + decimalText(step.high) + ": " +
               verdict(step.passed);
      case TraceStep::kNearTiles:
        if (!of.near) return "";
        return std::string("near its tiles: ") +
               (step.passed ? "one" : "none") + " within " + decimalText(of.near->distance) +
               ": " + verdict(step.passed);
      case TraceStep::kAwayTiles:
        if (!of.away) return "";
        // Passing means the opposite of the near step: no such tile was found.
        return std::string("away from its tiles: ") + (step.passed ? "none" : "one") +
               " within " + decimalText(of.away->distance) + ": " + verdict(step.passed);
      case TraceStep::kChance:
        return "chance " + numberText(of.chance) + " %: " + drawText(step) + ": " +
               verdict(step.passed);
      case TraceStep::kMask:
        // The share is a fraction, so 0.25 shows as 25.0 %, while the draw beside it stays a
        // fraction.
        return "mask keeps " + fixedText(step.share * 100, 1) + " % here (level " +
               decimalText(step.value) + " of 65535): " + drawText(step) + ": " +
               (step.passed ? "kept" : "cleared");
      case TraceStep::kTileFade:
      case TraceStep::kItemFade: {
        const Fade& fade = fadeOf(step.rule, step.which);
        std::string text = step.which == kLayerFade ? "the layer's fade" : "the rule's fade";
        text += step.kind == TraceStep::kTileFade ? " by its tiles"
                                                  : " by " + followedText(fade.from);
        // The value is a squared distance, 25 showing as 5; a negative one means that nothing lies
        // within the fade's reach.
        text += step.value < 0 ? ": none within " + distanceText(fade.reach())
                               : ": distance " + distanceText(std::sqrt(static_cast<double>(step.value)));
        text += ", share " + fixedText(step.share, 4) + ", " + drawText(step) + ": ";
        text += step.passed ? "kept" : "dropped";
        // In a spaced layer a tile fade acts after the spacing, so an item may read as chosen and
        // still be dropped here.
        if (!step.passed && step.kind == TraceStep::kTileFade && layer.isSpaced())
          text += " once the spacing is settled";
        return text;
      }
      case TraceStep::kClumps: {
        // With an inverted clumpsLike the step passes in the clearings; without clumpsLike the
        // layer's own clumps are meant.
        const bool clearing = layer.clumpsLike && layer.clumpsLike->invert;
        std::string text = layer.clumpsLike ? "clumps like " + quotedText(rules_.layers[static_cast<size_t>(layer.clumpsLike->layer)].name) : "clumps";
        if (clearing) return text + ": " + (step.passed ? "in a clearing" : "not in a clearing") + ": " + verdict(step.passed);
        return text + ": " + (step.passed ? "in a clump" : "not in a clump") + ": " + verdict(step.passed);
      }
      case TraceStep::kSameCell:
        return "another candidate on the cell comes first (rule " +
               decimalText(static_cast<int64_t>(places_[step.otherRuleKept].rule + 1)) +
               "): a spaced layer keeps one a cell: fails";
      case TraceStep::kAvoid: {
        // Here which is an index into the layer's avoid list, unlike in the fade steps, where it
        // tells the layer's fade from the rule's.
        const Avoidance& avoided = layer.avoid[step.which];
        std::string text = "avoid " + followedText(avoided) + " within " + distanceText(avoided.distance) + ": ";
        if (step.passed) return text + "none: passes";
        return text + (step.hasOther ? otherText(step) : "an item") + ": fails";
      }
      case TraceStep::kNearLayer: {
        // A which of 0 means the layer's own list, any other value the rule's. The entries are
        // joined by "or" because one item near enough to any of them passes the step.
        const std::vector<Avoidance>& list =
            step.which == 0 ? layer.nearLayers : of.nearLayers;
        std::string text = "near ";
        for (size_t i = 0; i < list.size(); ++i) {
          if (i > 0) text += " or ";
          text += followedText(list[i]) + " within " + distanceText(list[i].distance);
        }
        text += ": ";
        if (!step.passed) return text + "none: fails";
        return text + (step.hasOther ? otherText(step) : "an item") + ": passes";
      }
      case TraceStep::kSpacing:
        if (step.passed) return "spacing " + distanceText(step.limit) + ": no item closer: chosen";
        // Without a known neighbour neither its distance nor the spacing limit is given.
        if (!step.hasOther) return "spacing: an item of the layer stands closer: not chosen";
        return "spacing " + distanceText(step.limit) + ": " + otherText(step, "chosen") +
               ": not chosen";
      case TraceStep::kPlaced: {
        std::string text = "placed: item " + decimalText(step.item);
        if (!of.hues.empty()) text += ", hue " + decimalText(step.hue);
        return text + recordText(step);
      }
    }
    // Reached only by a kind with no case above; the empty text makes describeRule skip the step.
    return "";
  }

  const LayeredRules& rules_;
  const ExistingItems& existing_;
  const CellTrace& trace_;
  const ScriptRecords* records_;
  mutable std::vector<bool> recordTold_;  // of records_->onCell, those named already
  // Indexed by the rule number running through all layers.
  std::vector<RulePlace> places_;
  std::vector<std::string> out_;
};

}  // namespace

std::vector<std::string> describeTrace(const LayeredRules& rules, const ExistingItems& existing,
                                       uint16_t tile, int8_t altitude, const CellTrace& trace,
                                       const ScriptRecords* records) {
  return Describer(rules, existing, trace, records).lines(tile, altitude);
}

bool readRecordsOnCell(const std::string& path, const MapSize& size, int32_t x, int32_t y,
                       ScriptRecords* records, std::string* error) {
  records->name = path;
  // Clears what an earlier call left, so the object can be reused. The name is already set even if
  // opening the file fails.
  records->onCell.clear();
  File file;
  if (!file.openForRead(path, error)) return false;
  return readWorldItemScript(
      &file, size,
      [&](const WorldItem& record) {
        // The whole script is parsed and only this cell's records are kept, in the order they are
        // handed over, which recordText relies on to name the first match.
        if (record.x == x && record.y == y) records->onCell.push_back(record);
      },
      error);
}

bool explainCell(const LayeredRules& rules, const ExistingItems& existing,
                 const RuleMasks& masks, uint32_t seed, MapReader* map, int32_t x, int32_t y,
                 CellWhy* why, const ScriptRecords* records) {
  CellTrace trace;
  // The trace's coordinates tell the scan which cell to follow, so they are set before the call.
  trace.x = x;
  trace.y = y;
  NoSink sink;
  if (!traceLayeredCell(rules, existing, seed, map->size(), map, &masks, &trace, &sink))
    return false;
  const uint16_t tile = map->readTileId(x, y);
  const int8_t altitude = map->readAltitude(x, y);
  // Checked once after both reads, since neither value is tested for failure by itself. *why is
  // filled only from here on, so a failed call leaves it unchanged.
  if (!map->ok()) return false;
  why->x = x;
  why->y = y;
  why->lines = describeTrace(rules, existing, tile, altitude, trace, records);
  return true;
}

}  // namespace strewgen
