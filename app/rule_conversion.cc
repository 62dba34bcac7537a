/*
 * Rewrites a classic rule file as the text of a layered one and prints it. runRuleConversion turns
 * away layered files, loads the rules through a RuleChecker and hands table, slot lines and
 * findings to layeredRulesText, which weaves layers and comments together by line. The odds travel
 * as counts of random values rather than as the chance and weights of the file, and exactChance
 * writes such a count as a percentage without rounding.
 */
#include "app/rule_conversion.h"

#include <memory>

#include "platform/file.h"
#include "rules/classic/layered_look.h"
#include "rules/classic/placement_odds.h"
#include "rules/layered/toml_rule_reader.h"

namespace strewgen {

namespace {

// A finding as a comment line.
std::string findingComment(const RuleFinding& finding) {
  return "# line " + decimalText(finding.line) + ", column " +
         decimalText(finding.column) + ": warning: " +
         printableText(finding.message) + "\n";
}

// One rule slot as a layer, or as a comment when it can never place.
std::string layerOf(const PlacementRule& rule, int64_t line) {
  const int32_t passing = passingValues(rule.chance());
  const std::vector<int32_t> drawn = drawingValues(rule);
  std::string items;
  for (int pair = 0; pair < kMaxPairs; ++pair) {
    const int32_t values = drawn[static_cast<size_t>(pair)];
    // A pair that no value draws can never be placed, so it is left out; if all are, `items` stays
    // empty and the rule becomes a comment.
    if (values == 0) continue;
    if (!items.empty()) items += ", ";
    items += '[';
    items += decimalText(rule.itemId(pair));
    items += ", ";
    items += decimalText(values);
    items += ']';
  }
  std::string rule_line = "line ";
  rule_line += decimalText(line);
  if (passing == 0 || items.empty()) {
    std::string comment = "# ";
    comment += rule_line;
    // A rule with neither a chance nor a drawable item is given the first reason only.
    comment += passing == 0
                   ? " never places: its chance is 0, so no roll passes\n\n"
                   : " never places: it has no item with a weight\n\n";
    return comment;
  }
  std::string text = "[[layer]]\nname = \"" + rule_line + "\"\n";
  text += "  [[layer.rule]]\n";
  text += "  tiles = [" + decimalText(rule.tileId()) + "]\n";
  text += "  chance = " + exactChance(passing) + "  # " + decimalText(passing) +
          " of the 32768 rolls pass\n";
  text += "  items = [" + items + "]  # of the 32768 draws\n\n";
  return text;
}

}  // namespace

std::string exactChance(int32_t passing) {
  // passing / 32768 * 100 = passing * 25 / 8192, a fraction with a power
  // of two below it, so its decimals end.
  const int64_t numerator = int64_t{passing} * 25;
  // For 2624 the numerator is 65600, which gives 8 and a rest of 64; the loop then yields 0, 0, 7,
  // 8, 1, 2 and 5, hence 8.0078125.
  std::string text = decimalText(numerator / 8192);
  int64_t rest = numerator % 8192;
  if (rest != 0) text += '.';
  // Long division: the rest is below 8192, so ten times it gives a single digit. As 8192 is 2 to
  // the 13th, the loop ends after at most 13 digits.
  while (rest != 0) {
    rest *= 10;
    text += static_cast<char>('0' + rest / 8192);
    rest %= 8192;
  }
  return text;
}

std::string layeredRulesText(std::string_view fileName, const RuleTable& table,
                             const std::vector<int64_t>& slotLines,
                             const std::vector<RuleFinding>& findings) {
  std::string text =
      "# " + printableText(fileName) +
      " as a layered rule file (strewgen --convert-rules): a layer for each\n"
      "# rule, named after its line. Each chance and weight is the exact odds\n"
      "# of the classic roll and draw, so each item is placed as often as\n"
      "# before, on other cells.\n\n";
  size_t next_finding = 0;
  for (size_t slot = 0; slot < slotLines.size(); ++slot) {
    for (; next_finding < findings.size() &&
           findings[next_finding].line <= slotLines[slot];
         ++next_finding)
      text += findingComment(findings[next_finding]);
    text += layerOf(table.rules[slot], slotLines[slot]);
  }
  for (; next_finding < findings.size(); ++next_finding)
    text += findingComment(findings[next_finding]);
  return text;
}

int runRuleConversion(const RunOptions& options, Console* console) {
  constexpr int kDone = 0, kCannotConvert = 1;
  if (isLayeredRuleFile(options.rulesPath)) {
    console->reportError(options.rulesPath,
                         "a layered rule file already; --convert-rules reads "
                         "a classic one");
    return kCannotConvert;
  }
  auto table = std::make_unique<RuleTable>();
  RuleChecker checker(table.get());
  File file;
  std::string error;
  LayeredLook look;
  if (!file.openForRead(options.rulesPath, &error) ||
      !readChunks(
          &file,
          [&](std::string_view bytes) { return look.feed(bytes) && checker.feed(bytes); },
          &error)) {
    console->reportError(options.rulesPath, error);
    return kCannotConvert;
  }
  look.finish();
  if (look.layered()) {
    console->reportError(options.rulesPath, look.reason());
    return kCannotConvert;
  }
  // Takes in the last line, so the slot lines and findings are asked for only after it.
  checker.finish();
  console->print(layeredRulesText(options.rulesPath, *table,
                                  checker.slotLines(), checker.findings()));
  // Findings do not change the status; they show up only as comments in the printed text.
  return kDone;
}

}  // namespace strewgen
