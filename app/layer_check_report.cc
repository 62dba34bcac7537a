#include "app/layer_check_report.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "app/rule_check_report.h"
#include "map/map_reader.h"
#include "masks/picture_warnings.h"
#include "output/two_part_items.h"
#include "output/world_item_format.h"
#include "placement/existing_items.h"
#include "placement/layered_run/layered_scan.h"
#include "rules/layered/toml_rule_reader.h"

namespace strewgen {

namespace {

// The exit statuses of a check, which runStrewgen returns unchanged. The last means that a file or
// the map could not be read, so no report was printed.
constexpr int kClean = 0, kWarnings = 1, kCannotCheck = 2;
// The longest row shareList makes before it starts a new line.
constexpr int kItemsPerRow = 4;

// Counts what a run would write, byte for byte, serials included, and
// stops where the run would: before a serial past the largest.
class CountingSink : public PlacedItemSink {
 public:
  explicit CountingSink(int64_t firstSerial) : serial_(firstSerial) {}
  // False tells the scan to stop. With a first serial of 2147483646 two items are counted, and the
  // third is refused and sets serialsRanOut_.
  bool take(const PlacedItem& item) override {
    if (serial_ > kLargestSerial) {
      serialsRanOut_ = true;
      return false;
    }
    // The length is asked for item by item because it depends on the item's values and its serial,
    // so it cannot be multiplied out from a count. The cast keeps its value, as the test above let
    // only serials in range through.
    bytes_ += static_cast<int64_t>(worldItemBytes(
        item.x, item.y, item.z, item.itemId, item.hue, static_cast<int32_t>(serial_)));
    ++serial_;
    ++records_;
    return true;
  }
  int64_t records() const { return records_; }
  int64_t bytes() const { return bytes_; }
  bool serialsRanOut() const { return serialsRanOut_; }

 private:
  static constexpr int64_t kLargestSerial = 2147483647;  // serials are 32-bit
  // Set only when an item had to be refused: an area whose last item takes the largest serial has
  // not run out.
  bool serialsRanOut_ = false;
  // Wider than a serial on purpose: after the largest one it stands at 2147483648, where a 32-bit
  // integer would overflow.
  int64_t serial_;
  int64_t records_ = 0;
  int64_t bytes_ = 0;
};

// Indexed by the stage of a RuleTally, so the order must match its stages. The first is empty
// because the tile stage has a message of its own in warnOfRule.
const char* const kFilterNames[RuleTally::kStages] = {
    "", "the altitude filter", "the slope filter", "the near filter",
    "the away filter"};

// The warnings of one rule over the area: its tiles do not occur, or a
// filter leaves none of their cells.
void warnOfRule(const std::string& file, const Layer& layer, size_t r,
                const RuleTally& tally, std::string* out, int* warnings) {
  const LayerRule& rule = layer.rules[r];
  const std::string where = file + ":" + decimalText(rule.place.line) + ":" +
                            decimalText(rule.place.column) + ": warning: ";
  // Rules are numbered from 0 within their layer, as in the tables further down, so a warning can
  // be matched to its row.
  const std::string which =
      " (layer " + quotedText(layer.name) + ", rule " + decimalText(static_cast<int64_t>(r)) + ")";
  // Has to be tested first: with no cell on the rule's tiles the later stages are 0 too, and a
  // filter would get the blame.
  if (tally.cells[RuleTally::kTiles] == 0) {
    *out += where + "no cell of the area has a tile of this rule" + which + "\n";
    ++*warnings;
    return;
  }
  // Each stage counts the cells still left after it, so the first 0 names the filter that emptied
  // the rule. With 500 cells on its tiles, 120 after altitude and 0 after slope, the slope filter
  // is named and 120 cells had passed before it. The return leaves the later filters out, as they
  // had nothing to pass.
  for (int stage = RuleTally::kAltitude; stage < RuleTally::kStages; ++stage) {
    if (tally.cells[stage] > 0) continue;
    *out += where + kFilterNames[stage] + " leaves no cell: " +
            decimalText(tally.cells[stage - 1]) + " cells had passed before it" +
            which + "\n";
    ++*warnings;
    return;
  }
}

// A chance in percent with as many decimals as show it: 3, or more for a
// chance below 0.001 % (0.00001%), which would show as 0.
std::string chanceText(double chance) {
  // Adds decimals until a digit other than 0 shows and then stops, so 0.00012 is shown as 0.0001.
  // The limit of 12 ends the search for a chance too small to show at all.
  int decimals = 3;
  while (decimals < 12 && fixedText(chance, decimals).find_first_not_of("0.") ==
                              std::string::npos)
    ++decimals;
  return fixedText(chance, decimals);
}

// A rule's chance that three decimals show as 0: likely a slip.
void warnOfChance(const std::string& file, const Layer& layer, size_t r, std::string* out,
                  int* warnings) {
  const LayerRule& rule = layer.rules[r];
  // Tests the printed form, so the warning comes exactly when three decimals would read 0.000. A
  // chance of 0.0004 is told as one cell in 100 / 0.0004 = 250000; the + 0.5 rounds to the nearest
  // whole number.
  if (fixedText(rule.chance, 3) != "0.000") return;
  *out += file + ":" + decimalText(rule.place.line) + ":" + decimalText(rule.place.column) +
          ": warning: chance " + chanceText(rule.chance) +
          "% is below 0.001%: about one matching cell in " +
          decimalText(static_cast<int64_t>(100 / rule.chance + 0.5)) + " gets an item (layer " +
          quotedText(layer.name) + ", rule " + decimalText(static_cast<int64_t>(r)) + ")\n";
  ++*warnings;
}

// A fade whose every share is 0 keeps nothing anywhere: its layer or rule
// can place nothing, which is likely not what the curve was meant for.
void warnOfFade(const std::string& file, const std::optional<Fade>& fade,
                const std::string& owner, std::string* out, int* warnings) {
  if (!fade) return;
  // One share above 0 at any distance is enough to stay silent. The owner's text is built by the
  // caller, so layers and rules share this function.
  for (const FadePoint& point : fade->curve)
    if (point.share > 0) return;
  *out += file + ":" + decimalText(fade->place.line) + ":" + decimalText(fade->place.column) +
          ": warning: the fade of " + owner +
          " keeps nothing: every share of its curve is 0, at every distance\n";
  ++*warnings;
}

// A layer that places nothing in the area, and why: the first of its
// tiles, its filters, its chance and what it chooses by that leaves none.
void warnOfLayer(const std::string& file, const Layer& layer, const RuleTally* tallies,
                 std::string* out, int* warnings) {
  // Adds up the layer's rules. The tallies pointer has to stand on the layer's first rule, since
  // it is indexed from 0 here and not by the flat index.
  RuleTally sum;
  for (size_t r = 0; r < layer.rules.size(); ++r) {
    for (int stage = 0; stage < RuleTally::kStages; ++stage)
      sum.cells[stage] += tallies[r].cells[stage];
    sum.candidates += tallies[r].candidates;
    sum.items += tallies[r].items;
  }
  // A single item from one rule silences the warning; rules of the layer that stay empty are still
  // told of by warnOfRule.
  if (sum.items > 0) return;
  std::string why;
  // The tests go in the order a cell passes through the rules, so the reason given is the first
  // step that left nothing. kAway is the last filter stage, and its count is the cells that passed
  // them all.
  if (sum.cells[RuleTally::kTiles] == 0) {
    why = "no cell of the area has one of its tiles";
  } else if (sum.cells[RuleTally::kAway] == 0) {
    why = "its filters leave none of the " + decimalText(sum.cells[RuleTally::kTiles]) +
          " cells of its tiles";
  } else if (sum.candidates == 0) {
    why = "no matching cell of the " + decimalText(sum.cells[RuleTally::kAway]) +
          " passes its chance";
  } else {
    std::string takers;
    // The tallies summed here do not tell which step took the candidates, so each one the layer
    // uses is named. A layer with clumps and masks and 40 candidates reads "its clumps and its
    // masks took every one of its 40 candidates".
    auto add = [&](bool has, const char* what) {
      if (!has) return;
      if (!takers.empty()) takers += " and ";
      takers += what;
    };
    add(layer.clumps.has_value(), "its clumps");
    add(!layer.avoid.empty(), "\"avoid\"");
    add(layer.followsLayers(), "\"near\"");
    add(layer.hasMask(), "its masks");
    add(layer.hasFade(), "its fades");
    // Without a known taker the words stay general rather than name a wrong cause.
    why = (takers.empty() ? std::string("its choice") : takers) + " took every one of its " +
          decimalText(sum.candidates) + " candidates";
  }
  *out += file + ":" + decimalText(layer.place.line) + ":" + decimalText(layer.place.column) +
          ": warning: layer " + quotedText(layer.name) + " places nothing in the area: " + why +
          "\n";
  ++*warnings;
}

// The ids for which `in` holds as ids and ranges, "3, 7-9", the first
// few of them.
std::string idRanges(const std::function<bool(uint32_t)>& in) {
  constexpr int kRangesShown = 4;
  std::string text;
  int ranges = 0;
  // The counter is wider than an id, since a 16-bit one would wrap from 65535 to 0 and never end
  // the loop.
  for (uint32_t id = 0; id <= 65535; ++id) {
    if (!in(id)) continue;
    // Stretches the range as far as the ids go on. The bound of 65535 keeps the callers' casts to
    // uint16_t from wrapping round to id 0.
    uint32_t last = id;
    while (last < 65535 && in(last + 1)) ++last;
    // The fifth range is not written but replaced by ", ...", so the dots appear only when
    // something was left out.
    if (++ranges > kRangesShown) {
      text += ", ...";
      break;
    }
    if (!text.empty()) text += ", ";
    text += decimalText(id);
    if (last > id) {
      text += '-';
      text += decimalText(last);
    }
    // Goes on behind the range: after 7-9 the next id looked at is 10.
    id = last;
  }
  return text;
}

// Two terrains that share tile ids: allowed, as a list that names both
// counts each id once, but likely a slip where the terrains are meant as
// the map's kinds of ground. Names the first few shared ids or ranges.
void warnOfTerrains(const std::string& file, const LayeredRules& rules, std::string* out,
                    int* warnings) {
  for (size_t a = 0; a < rules.terrains.size(); ++a) {
    // Starting at a + 1 takes each pair once and no terrain with itself. Three terrains that share
    // one id give three warnings.
    for (size_t b = a + 1; b < rules.terrains.size(); ++b) {
      const Terrain& first = rules.terrains[a];
      const Terrain& second = rules.terrains[b];
      // Only a pair that overlaps is worth the walk through the ids in idRanges.
      if (!first.tiles.overlaps(second.tiles)) continue;
      const std::string shared = idRanges([&](uint32_t id) {
        return first.tiles.contains(static_cast<uint16_t>(id)) &&
               second.tiles.contains(static_cast<uint16_t>(id));
      });
      // Points at the terrain that stands lower in the file, going by its line and not by its
      // place in the list; on the same line the second of the pair is taken.
      const Terrain& later = first.place.line > second.place.line ? first : second;
      *out += file + ":" + decimalText(later.place.line) + ":" +
              decimalText(later.place.column) + ": warning: terrains " +
              quotedText(first.name) + " and " + quotedText(second.name) +
              " share tile ids (" + shared + ")\n";
      ++*warnings;
    }
  }
}

// An existing script whose ids match none of its records keeps nothing
// clear: likely the wrong ids, or the wrong script.
void warnOfExisting(const std::string& file, const LayerCheckResult& result, std::string* out,
                    int* warnings) {
  if (result.existing == nullptr) return;
  const std::vector<ExistingScript>& scripts = result.rules->existing;
  // counted goes by the same index as the scripts; the second bound keeps the loop inside it if it
  // is shorter.
  for (size_t s = 0; s < scripts.size() && s < result.existing->counted.size(); ++s) {
    const ExistingScript& script = scripts[s];
    // A script without a list of ids is passed over even when nothing of it was counted, since the
    // warning is about ids that do not match.
    if (!script.ids || result.existing->counted[s] > 0) continue;
    *out += file + ":" + decimalText(script.place.line) + ":" +
            decimalText(script.place.column) + ": warning: no record of the existing script " +
            quotedText(script.path) + " has one of its ids (" +
            idRanges([&](uint32_t id) { return script.ids->contains(static_cast<uint16_t>(id)); }) +
            ")\n";
    ++*warnings;
  }
}

// Items or hues with their shares of the draws, four to a line; a
// two-part item's id is marked.
template <typename Weighted>
std::string shareList(const std::vector<Weighted>& entries, int64_t total, size_t indent) {
  // total has to be the sum of the entries' weights, as the shares are taken from it: weight 1 of
  // 4 prints 25.00%. It is a divisor, so it may not be 0 when there are entries.
  std::string text;
  int in_row = 0;
  for (const Weighted& entry : entries) {
    // The break comes before the fifth entry and not after the fourth, so a list of exactly four
    // ends without an empty line.
    if (in_row == kItemsPerRow) {
      text += '\n';
      text.append(indent, ' ');
      in_row = 0;
    }
    // One blank opens a row and two part its entries. The callers count on that one blank: they
    // pass an indent one short of the column where the first entry stands.
    text += in_row == 0 ? " " : "  ";
    // Decided at compile time because the two entry types have different fields: a hue entry must
    // not be compiled against itemId.
    if constexpr (std::is_same_v<Weighted, WeightedItem>) {
      text += decimalText(entry.itemId);
      if (hasCompanion(entry.itemId)) text += '+';
    } else {
      text += decimalText(entry.hue);
    }
    text += ' ' +
            fixedText(100.0 * static_cast<double>(entry.weight) / static_cast<double>(total),
                      2) +
            "%";
    ++in_row;
  }
  return text;
}

// The tables' first column: the layer's name, as wide as the widest.
size_t layerColumnWidth(const LayeredRules& rules) {
  // Starts at 5, the length of the heading "layer". Names are measured as printableText shows
  // them, which is also what layerCell prints.
  size_t width = 5;
  for (const Layer& layer : rules.layers)
    width = std::max(width, printableText(layer.name).size());
  return width;
}

std::string layerCell(const std::string& text, size_t width) {
  std::string cell = printableText(text);
  // width must not be below the cell's size, or the unsigned difference would wrap to a huge
  // count. layerColumnWidth sees to that for the names and for the heading.
  cell.append(width - cell.size(), ' ');
  return cell;
}

std::string ruleTable(const LayerCheckResult& result) {
  const size_t name_width = layerColumnWidth(*result.rules);
  // The blanks in the heading are matched to the widths given to column() below: each label with
  // the blanks before it is one longer than its width, as "  rule" has 6 characters for a width of
  // 5. Change the two together.
  std::string header = layerCell("layer", name_width) + "  rule   line    chance";
  if (result.withMap) header += "       cells      items    records";
  // The column where the first item stands, two blanks after the last heading. It is taken before
  // the item heading is added, and continuation rows are indented to it.
  const size_t items_at = header.size() + 2;
  header += "  items: id and share of the draws (+ two-part)\n";
  std::string out = header;
  size_t flat = 0;
  for (const Layer& layer : result.rules->layers) {
    // flat is not reset between layers: it counts the rules of the whole file, as the tallies do,
    // while r starts again in each layer.
    for (size_t r = 0; r < layer.rules.size(); ++r, ++flat) {
      const LayerRule& rule = layer.rules[r];
      std::string row = layerCell(layer.name, name_width);
      column(&row, decimalText(static_cast<int64_t>(r)), 5);
      column(&row, decimalText(rule.place.line), 6);
      column(&row, chanceText(rule.chance) + "%", 9);
      // Without a map there are no tallies to index, so the row is left as short as its heading.
      if (result.withMap) {
        const RuleTally& tally = result.tallies[flat];
        // The cells that passed all filters, not just those on the rule's tiles.
        column(&row, decimalText(tally.cells[RuleTally::kAway]), 11);
        column(&row, decimalText(tally.items), 10);
        column(&row, decimalText(tally.records), 10);
      }
      row += ' ';
      out += row + shareList(rule.items, rule.totalWeight, items_at - 1) + "\n";
    }
  }
  return out;
}

// The hues of the rules that give them, with their shares of the draws.
std::string hueTable(const LayeredRules& rules) {
  const size_t name_width = layerColumnWidth(rules);
  const std::string header = layerCell("layer", name_width) + "  rule   line";
  std::string out = "hues: the colour fields of the records a rule places\n" + header +
                    "  hue and share of the draws\n";
  for (const Layer& layer : rules.layers) {
    for (size_t r = 0; r < layer.rules.size(); ++r) {
      const LayerRule& rule = layer.rules[r];
      // Rules without hues get no row, so the rule numbers in this table can have gaps.
      if (rule.hues.empty()) continue;
      std::string row = layerCell(layer.name, name_width);
      column(&row, decimalText(static_cast<int64_t>(r)), 5);
      column(&row, decimalText(rule.place.line), 6);
      row += ' ';
      // The indent is one less than the column of the first hue, for the blank that shareList puts
      // in front.
      out += row + shareList(rule.hues, rule.totalHueWeight, header.size() + 1) + "\n";
    }
  }
  return out;
}

// Whether a rule stands near earlier layers' items, by its layer's near or
// its own.
bool nearLayers(const Layer& layer, const LayerRule& rule) {
  return !layer.nearLayers.empty() || !rule.nearLayers.empty();
}

// Whether a rule follows earlier layers: it grows like one, or stands
// near their items.
bool follows(const Layer& layer, const LayerRule& rule) {
  // Picks the rows of followTable and, by anyFollowing, whether that table is printed at all, so
  // the two cannot disagree.
  return layer.clumpsLike || nearLayers(layer, rule);
}

// Each rule that follows earlier layers: of its candidates in the area
// that reach the first test of following (like: all after its chance;
// near alone: those its clumps, avoid and spacing let through), how many
// the last kept (near, else like).
std::string followTable(const LayerCheckResult& result) {
  const size_t name_width = layerColumnWidth(*result.rules);
  std::string out =
      "follow: the candidates that the groves (like) and items (near) of earlier layers kept\n" +
      layerCell("layer", name_width) + "  rule   line  kept\n";
  size_t flat = 0;
  for (const Layer& layer : result.rules->layers) {
    for (size_t r = 0; r < layer.rules.size(); ++r, ++flat) {
      const LayerRule& rule = layer.rules[r];
      // ++flat stands in the loop's head, so a rule passed over here still uses up its place in
      // the tallies.
      if (!follows(layer, rule)) continue;
      const RuleTally& tally = result.tallies[flat];
      // The two numbers are chosen one by one. Say 100 candidates pass the chance, like keeps 60
      // and near keeps 25 of the 40 it sees: with like alone the row reads "kept 60 of 100", with
      // both "kept 25 of 100". With near alone and the same 25 and 40 it reads "kept 25 of 40".
      const int64_t kept = nearLayers(layer, rule) ? tally.nearKept : tally.likeKept;
      const int64_t of = layer.clumpsLike ? tally.candidates : tally.nearSeen;
      std::string row = layerCell(layer.name, name_width);
      column(&row, decimalText(static_cast<int64_t>(r)), 5);
      column(&row, decimalText(rule.place.line), 6);
      out += row + "  kept " + decimalText(kept) + " of " + decimalText(of) + "\n";
    }
  }
  return out;
}

// Asked before followTable is added, so that its heading is not printed without a row.
bool anyFollowing(const LayeredRules& rules) {
  for (const Layer& layer : rules.layers)
    for (const LayerRule& rule : layer.rules)
      if (follows(layer, rule)) return true;
  return false;
}

// Does the same for hueTable, with the same test of a rule that the table uses.
bool anyHues(const LayeredRules& rules) {
  for (const Layer& layer : rules.layers)
    for (const LayerRule& rule : layer.rules)
      if (!rule.hues.empty()) return true;
  return false;
}

// Each masked rule's matching cells that its masks clear, and the masks'
// mean value on the rest (1: white).
std::string maskTable(const LayerCheckResult& result) {
  const size_t name_width = layerColumnWidth(*result.rules);
  std::string out = "masks: the matching cells they clear, and their mean value on the rest\n" +
                    layerCell("layer", name_width) + "  rule     cells   cleared   mean\n";
  size_t flat = 0;
  for (const Layer& layer : result.rules->layers) {
    for (size_t r = 0; r < layer.rules.size(); ++r, ++flat) {
      // Asks by the flat index, since the masks are looked up by a rule's place in the whole file.
      if (!result.masks->ofRule(flat).any()) continue;
      const RuleTally& tally = result.tallies[flat];
      // Of 200 matching cells with 50 cleared, the row shows 25.00%, and the mean is taken over
      // the other 150: a maskSum of half of 150 * kFullMask gives 0.500.
      const int64_t cells = tally.cells[RuleTally::kAway];
      const int64_t rest = cells - tally.maskCleared;
      std::string row = layerCell(layer.name, name_width);
      column(&row, decimalText(static_cast<int64_t>(r)), 5);
      column(&row, decimalText(cells), 9);
      // A rule without a matching cell gets "-" here, as there is no share to take and the
      // division would be by 0.
      column(&row,
             cells == 0 ? std::string("-")
                        : fixedText(100.0 * static_cast<double>(tally.maskCleared) /
                                        static_cast<double>(cells), 2) + "%",
             9);
      // The same holds for the mean when the masks clear every matching cell and rest is 0.
      column(&row,
             rest == 0 ? std::string("-")
                       : fixedText(static_cast<double>(tally.maskSum) /
                                       (static_cast<double>(rest) * kFullMask), 3),
             6);
      out += row + "\n";
    }
  }
  return out;
}

}  // namespace

std::string formatLayerCheckReport(const RunOptions& options,
                                   const LayerCheckResult& result,
                                   int* warnings) {
  // The warnings are written first and the summary line after them, because it gives their number
  // and that is known only once all the checks have run.
  const LayeredRules& rules = *result.rules;
  std::string out;
  *warnings = 0;
  int64_t rule_count = 0;
  if (rules.layers.empty()) {
    out += options.rulesPath + ": warning: the file has no [[layer]]: it places nothing, and "
                               "a run of it stops before the output is touched\n";
    ++*warnings;
  }
  // A run that stops early leaves rules unreached: no warning of those
  // over the area.
  const bool over_area = result.withMap && !result.serialsRanOut;
  warnOfTerrains(options.rulesPath, rules, &out, warnings);
  size_t flat = 0;
  for (const Layer& layer : rules.layers) {
    // Told apart from the layers that the area leaves empty: warnOfLayer would sum up no tallies
    // and blame the map's tiles. This warning needs no map.
    if (layer.rules.empty()) {
      out += options.rulesPath + ":" + decimalText(layer.place.line) + ":" +
             decimalText(layer.place.column) + ": warning: layer " + quotedText(layer.name) +
             " has no [[layer.rule]]: it places nothing\n";
      ++*warnings;
    } else if (over_area) {
      // flat still stands on this layer's first rule. The inner loop below moves it on, so this
      // call has to come before it.
      warnOfLayer(options.rulesPath, layer, result.tallies.data() + flat, &out, warnings);
    }
    warnOfFade(options.rulesPath, layer.fade, "layer " + quotedText(layer.name), &out,
               warnings);
    for (size_t r = 0; r < layer.rules.size(); ++r, ++flat) {
      warnOfChance(options.rulesPath, layer, r, &out, warnings);
      warnOfFade(options.rulesPath, layer.rules[r].fade,
                 "layer " + quotedText(layer.name) + ", rule " +
                     decimalText(static_cast<int64_t>(r)),
                 &out, warnings);
      // Guards the tallies too: they are filled only by a scan with a map.
      if (over_area)
        warnOfRule(options.rulesPath, layer, r, result.tallies[flat], &out, warnings);
    }
  }
  warnOfExisting(options.rulesPath, result, &out, warnings);
  // Null when the rule file names no masks. The area goes along only with a map; without one the
  // pictures are judged with no area given.
  if (result.masks != nullptr) {
    for (const std::string& line :
         pictureWarnings(options.rulesPath, *result.masks, result.mapSize,
                         result.withMap ? &result.area : nullptr)) {
      out += line + "\n";
      ++*warnings;
    }
  }
  if (result.withMap && result.serialsRanOut) {
    out += options.rulesPath + ": warning: the serials run out: a run stops with status 1 "
           "before a serial past 2147483647 (see the last line)\n";
    ++*warnings;
  }
  for (const Layer& layer : rules.layers)
    rule_count += static_cast<int64_t>(layer.rules.size());
  // An empty line parts the warnings from the summary; a report without warnings starts with the
  // summary itself.
  if (*warnings > 0) out += "\n";

  const auto layers = static_cast<int64_t>(rules.layers.size());
  out += options.rulesPath + ": " + decimalText(layers) +
         (layers == 1 ? " layer, " : " layers, ") + decimalText(rule_count) +
         (rule_count == 1 ? " rule, " : " rules, ") + decimalText(*warnings) +
         (*warnings == 1 ? " warning\n" : " warnings\n");
  if (result.withMap) out += areaLine(result.area, options.mapPath);
  // This table and the hues need only the rules and are printed without a map as well; ruleTable
  // leaves its counted columns out by itself. The two tables after them read the tallies and wait
  // for a map.
  if (rule_count > 0) out += ruleTable(result);
  if (anyHues(rules)) out += hueTable(rules);
  if (result.withMap && anyFollowing(rules)) out += followTable(result);
  if (result.withMap && result.masks != nullptr) out += maskTable(result);
  if (result.withMap && result.serialsRanOut) {
    // The run stops there with status 1, keeping what it wrote.
    out += "expected: " + decimalText(result.records) + " records, " +
           decimalText(result.bytes) + " bytes of output, then the run stops with "
           "status 1: the next serial would exceed 2147483647\n";
  } else if (result.withMap) {
    out += "expected: " + decimalText(result.records) + " records, " +
           decimalText(result.bytes) + " bytes of output\n";
  }
  return out;
}

int runLayerCheck(const RunOptions& options, Console* console) {
  LayeredRules rules;
  std::string error;
  if (!readLayeredRuleFile(options.rulesPath, &rules, &error)) {
    console->printErrorLine(console->programName() + ": " + error);
    return kCannotCheck;
  }
  ExistingItems existing;
  if (!loadExistingItems(options.rulesPath, rules, options.mapSize, &existing,
                         &error)) {
    console->printErrorLine(console->programName() + ": " + error);
    return kCannotCheck;
  }
  RuleMasks masks;
  const ScanArea area = clampScanArea(options.requestedArea, options.mapSize);
  // Without a map no cell is scanned, and no pixel is decoded but to
  // tell what the pictures hold.
  const ScanArea reach =
      options.hasMap ? cellsScanned(rules, options.mapSize, area) : ScanArea{0, 0, -1, -1};
  if (!loadRuleMasks(options.rulesPath, rules, options.mapSize, &masks, &error, &reach)) {
    console->printErrorLine(console->programName() + ": " + error);
    return kCannotCheck;
  }
  LayerCheckResult result;
  result.rules = &rules;
  result.mapSize = options.mapSize;
  result.existing = &existing;
  if (!masks.empty()) result.masks = &masks;
  if (options.hasMap) {
    MapReader map(options.mapSize);
    if (!map.open(options.mapPath)) {
      console->reportError(options.mapPath, map.error());
      return kCannotCheck;
    }
    result.withMap = true;
    result.area = area;
    CountingSink sink(options.firstSerial);
    if (!scanLayeredRules(rules, existing, options.seed, options.mapSize,
                          result.area, &map, &sink, &result.tallies, result.masks) &&
        !sink.serialsRanOut()) {
      console->reportError(options.mapPath, map.error());
      return kCannotCheck;
    }
    result.serialsRanOut = sink.serialsRanOut();
    if (!map.close()) {
      console->reportError(options.mapPath, map.error());
      return kCannotCheck;
    }
    result.records = sink.records();
    result.bytes = sink.bytes();
  }
  int warnings = 0;
  console->print(formatLayerCheckReport(options, result, &warnings));
  return warnings == 0 ? kClean : kWarnings;
}

}  // namespace strewgen
