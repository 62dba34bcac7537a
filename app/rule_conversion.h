#ifndef STREWGEN_APP_RULE_CONVERSION_H_
#define STREWGEN_APP_RULE_CONVERSION_H_

#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "platform/console.h"
#include "rules/classic/rule_check.h"
#include "rules/classic/rule_table.h"

namespace strewgen {

// A classic rule file's rules as a layered rule file: a layer per rule,
// named after the rule's line, with its values as the classic loader read
// them. The chance and the weights are the exact odds of the classic roll
// and draw (rules/classic/placement_odds.h), so the layered file places each
// item as often as the classic one does, on other cells. A rule that can
// never place becomes a comment, and so does each finding of the check, at
// its line.
std::string layeredRulesText(std::string_view fileName, const RuleTable& table,
                             const std::vector<int64_t>& slotLines,
                             const std::vector<RuleFinding>& findings);

// The exact percentage of `passing` values out of the 32768 a roll takes,
// in decimal: 2624 gives "8.0078125".
std::string exactChance(int32_t passing);

// --convert-rules: prints the rule file of options.rulesPath, a classic
// one, as a layered rule file on standard output. Returns 0, or 1 when the
// file cannot be read or is a layered one already.
int runRuleConversion(const RunOptions& options, Console* console);

}  // namespace strewgen

#endif  // STREWGEN_APP_RULE_CONVERSION_H_
