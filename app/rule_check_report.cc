/*
 * Checks a classic rule file and prints its findings, the odds of its rules and, with a map, the
 * output to expect. runRuleCheck feeds the file to a look for layered rules and to the checker,
 * then gathers findings, slot lines and tile counts into a RuleCheckResult, which
 * formatRuleCheckReport turns into one text. A null census stands for "no map" throughout and
 * drops the map's columns and totals. The result only points at the table and the census, so both
 * must live until the report is formatted.
 */
#include "app/rule_check_report.h"

#include <algorithm>
#include <memory>

#include "map/map_reader.h"
#include "output/two_part_items.h"
#include "output/world_item_format.h"
#include "platform/file.h"
#include "rules/classic/layered_look.h"
#include "rules/classic/placement_odds.h"

namespace strewgen {

namespace {

constexpr int64_t kLargestSerial = 2147483647;
constexpr int kItemsPerRow = 4;

// A count of 0 or more, rounded to the nearest whole. (Plain arithmetic:
// the C library's rounding would link the maths library into every run.)
int64_t roundedCount(double value) { return static_cast<int64_t>(value + 0.5); }

std::string percent(double share) { return fixedText(share * 100, 2) + "%"; }

// The bytes the serials first ... first + count - 1 take, a digit length
// at a time.
double serialBytesOf(int64_t first, int64_t count) {
  double bytes = 0;
  int64_t from = first;
  // One past the last serial, hence the + 1 on the cap: serials beyond the largest add no bytes,
  // and every `from` below still fits the cast to int32_t.
  const int64_t end = std::min(first + count, kLargestSerial + 1);
  while (from < end) {
    // From 8 with a count of 5, the first round takes 8 and 9 (bound 10) and the second 10 to 12
    // (bound 100, end 13). All serials of a round are equally long, so one length is multiplied.
    int64_t bound = 10;  // the first serial with more digits than `from`
    while (bound <= from) bound *= 10;
    const int64_t to = std::min(end, bound);
    bytes += static_cast<double>(to - from) *
             static_cast<double>(serialBytes(static_cast<int32_t>(from)));
    from = to;
  }
  return bytes;
}

// The pairs a table row shows: those with an item or a weight.
bool shown(const PlacementRule& rule, int pair) {
  return rule.itemId(pair) != 0 || rule.weight(pair) != 0;
}

// One row a filled slot: line, tile, chance and its odds, with a map the
// cells and expected records, then the items with their shares.
std::string formatRuleTable(const RuleCheckResult& result) {
  const int filled = static_cast<int>(result.slotLines.size());
  const bool with_map = result.census != nullptr;
  std::string out;
  // The header must stay as wide as the columns below: 5 + 7 + 7 + 7 + 9, less the erased space,
  // is its 34 characters, and the map adds 12 + 13 to both.
  std::string header = "slot   line   tile chance   passes";
  if (with_map) header += "       cells      records";
  const size_t items_at = header.size() + 2;
  header += "  items: id and share of the draws (+ two-part)\n";
  out += header;
  for (int slot = 0; slot < filled; ++slot) {
    const PlacementRule& rule = result.table->rules[static_cast<size_t>(slot)];
    const double passes = passLikelihood(rule.chance());
    std::string row;
    column(&row, decimalText(slot), 4);
    column(&row, decimalText(result.slotLines[static_cast<size_t>(slot)]), 6);
    column(&row, decimalText(rule.tileId()), 6);
    column(&row, decimalText(rule.chance()), 6);
    column(&row, percent(passes), 8);
    if (with_map) {
      column(&row, decimalText(result.census->cells(rule.tileId())), 11);
      column(&row, fixedText(expectedOfSlot(rule, *result.census).records, 1),
             12);
    }
    row.erase(0, 1);  // the space before the first column
    row += ' ';
    const std::vector<int32_t> drawn = drawingValues(rule);
    int in_row = 0;
    bool any = false;
    for (int pair = 0; pair < kMaxPairs; ++pair) {
      if (!shown(rule, pair)) continue;
      if (in_row == kItemsPerRow) {
        row += '\n';
        // One short of the items' column, since the single space put before a line's first item
        // makes up the rest.
        row.append(items_at - 1, ' ');
        in_row = 0;
      }
      row += in_row == 0 ? " " : "  ";
      row += decimalText(rule.itemId(pair));
      if (hasCompanion(rule.itemId(pair))) row += '+';
      row += ' ';
      // The share is of the draws made once a roll has passed; the rule's chance is not in it.
      row += percent(static_cast<double>(drawn[static_cast<size_t>(pair)]) /
                     kRandomValues);
      ++in_row;
      any = true;
    }
    if (!any) row += " none";
    out += row + "\n";
  }
  return out;
}

}  // namespace

// Text wider than `width` is kept whole and pushes the rest of the row to the right; the test also
// keeps the unsigned subtraction from wrapping.
void column(std::string* out, const std::string& text, size_t width) {
  *out += ' ';
  if (text.size() < width) out->append(width - text.size(), ' ');
  *out += text;
}

std::string areaLine(const ScanArea& area, const std::string& mapPath) {
  // Both bounds belong to the area, so X 0 to 9 and Y 0 to 4 make 10 * 5 = 50 cells. The first
  // factor is widened so that the product is taken in 64 bits.
  const int64_t cells =
      area.isEmpty()
          ? 0
          : int64_t{area.x_max - area.x_min + 1} * (area.y_max - area.y_min + 1);
  return "area " + decimalText(area.x_min) + " " + decimalText(area.y_min) + " " +
         decimalText(area.x_max) + " " + decimalText(area.y_max) + " of " +
         mapPath + ": " + decimalText(cells) + " cells\n";
}

ExpectedOutput expectedOfSlot(const PlacementRule& rule,
                              const TileCensus& census) {
  ExpectedOutput expected;
  const double cells = static_cast<double>(census.cells(rule.tileId()));
  const double place_bytes =
      static_cast<double>(census.placeBytes(rule.tileId()));
  const double passes = passLikelihood(rule.chance());
  expected.records = cells * passes * recordsPerPass(rule);
  const std::vector<int32_t> drawn = drawingValues(rule);
  for (int pair = 0; pair < kMaxPairs; ++pair) {
    const int32_t values = drawn[static_cast<size_t>(pair)];
    if (values == 0) continue;
    // With half the rolls passing and a quarter of the values drawing this pair, that is 0.5 *
    // 0.25 = 0.125 draws for each cell.
    const double draws = passes * values / kRandomValues;  // per cell
    const uint16_t item = rule.itemId(pair);
    // A two-part item writes a second record, whose id is the next one up; its length is taken
    // apart because it may have one digit more.
    for (int r = 0; r < (hasCompanion(item) ? 2 : 1); ++r) {
      // Each record: its text, its item id, colour 0, and its cell's X, Y
      // and Z.
      const double text_bytes = static_cast<double>(
          kWorldItemTextBytes + numberBytes(item + r) + numberBytes(0));
      // The text costs the same on each cell and is multiplied by their number; place_bytes is
      // already the sum over all cells of the tile.
      expected.bytes += draws * (cells * text_bytes + place_bytes);
    }
  }
  return expected;
}

ExpectedOutput expectedOutput(const RuleTable& table, int filledSlots,
                              const TileCensus& census, int32_t firstSerial) {
  ExpectedOutput expected;
  for (int slot = 0; slot < filledSlots; ++slot) {
    const ExpectedOutput of_slot =
        expectedOfSlot(table.rules[static_cast<size_t>(slot)], census);
    expected.records += of_slot.records;
    expected.bytes += of_slot.bytes;
  }
  // Serials run on through all the slots and grow longer with their value, so their bytes come
  // from the total of records, not slot by slot.
  expected.bytes +=
      serialBytesOf(firstSerial, roundedCount(expected.records));
  return expected;
}

std::string formatRuleCheckReport(const RunOptions& options,
                                  const RuleCheckResult& result) {
  std::string out;
  for (const RuleFinding& finding : result.findings)
    out += formatFinding(options.rulesPath, finding) + "\n";
  if (!result.findings.empty()) out += "\n";

  const int filled = static_cast<int>(result.slotLines.size());
  const bool with_map = result.census != nullptr;
  out += options.rulesPath + ": " + decimalText(filled) +
         (filled == 1 ? " rule" : " rules") + ", " +
         decimalText(static_cast<int64_t>(result.findings.size())) +
         (result.findings.size() == 1 ? " warning\n" : " warnings\n");
  if (with_map) out += areaLine(result.area, options.mapPath);
  if (filled > 0) out += formatRuleTable(result);
  if (!with_map) return out;

  // The rules whose tile the area lacks, and what a run is expected to write.
  for (int slot = 0; slot < filled; ++slot) {
    const uint16_t tile = result.table->rules[static_cast<size_t>(slot)].tileId();
    // Such a rule adds nothing to the expected output; the line names it so that a zero in the
    // table is not overlooked.
    if (result.census->cells(tile) > 0) continue;
    out += "no cell of the area has tile ";
    out += decimalText(tile) + " (slot " + decimalText(slot) + ", line " +
           decimalText(result.slotLines[static_cast<size_t>(slot)]) + ")\n";
  }
  const ExpectedOutput expected = expectedOutput(
      *result.table, filled, *result.census, options.firstSerial);
  out += "expected: ";
  out += fixedText(expected.records, 1) + " records, " +
         decimalText(roundedCount(expected.bytes)) + " bytes of output\n";
  return out;
}

int runRuleCheck(const RunOptions& options, Console* console) {
  constexpr int kClean = 0, kWarnings = 1, kCannotCheck = 2;
  auto table = std::make_unique<RuleTable>();
  RuleChecker checker(table.get());
  {
    File file;
    std::string error;
    if (!file.openForRead(options.rulesPath, &error)) {
      console->reportError(options.rulesPath, error);
      return kCannotCheck;
    }
    LayeredLook look;
    // The look gets each chunk first, and the checker is not given a chunk that the look turns
    // down.
    if (!readChunks(
            &file,
            [&](std::string_view bytes) { return look.feed(bytes) && checker.feed(bytes); },
            &error)) {
      console->reportError(options.rulesPath, error);
      return kCannotCheck;
    }
    look.finish();
    // Asked before any finding is used, so a layered file gives this one reason instead of a list
    // of warnings about its syntax.
    if (look.layered()) {
      console->reportError(options.rulesPath, look.reason());
      return kCannotCheck;
    }
    checker.finish();  // the last line; nothing once loading has stopped
  }

  RuleCheckResult result;
  result.table = table.get();
  result.findings = checker.findings();
  result.slotLines = checker.slotLines();
  std::vector<uint16_t> tiles;
  for (int slot = 0; slot < static_cast<int>(result.slotLines.size()); ++slot)
    tiles.push_back(table->rules[static_cast<size_t>(slot)].tileId());
  // Rules that share a tile share one count. The census is declared outside the branch because the
  // result points at it until the report is made.
  TileCensus census(tiles);
  if (options.hasMap) {
    MapReader map(options.mapSize);
    if (!map.open(options.mapPath)) {
      console->reportError(options.mapPath, map.error());
      return kCannotCheck;
    }
    result.area = clampScanArea(options.requestedArea, options.mapSize);
    // A failed count or close ends the check before anything is printed, so the findings gathered
    // from the rule file are not shown either.
    if (!census.count(&map, result.area) || !map.close()) {
      console->reportError(options.mapPath, map.error());
      return kCannotCheck;
    }
    result.census = &census;
  }
  console->print(formatRuleCheckReport(options, result));
  // Only findings decide the status: a rule whose tile the area lacks is reported but still leaves
  // it at 0.
  return result.findings.empty() ? kClean : kWarnings;
}

}  // namespace strewgen
