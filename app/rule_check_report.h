#ifndef STREWGEN_APP_RULE_CHECK_REPORT_H_
#define STREWGEN_APP_RULE_CHECK_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/tile_census.h"
#include "platform/console.h"
#include "rules/classic/rule_check.h"
#include "rules/classic/rule_table.h"

namespace strewgen {

// What a check found, ready to print.
struct RuleCheckResult {
  const RuleTable* table = nullptr;
  std::vector<RuleFinding> findings;
  std::vector<int64_t> slotLines;  // the line of each filled slot
  // With a map: the area counted, and its cells by tile id.
  const TileCensus* census = nullptr;
  ScanArea area;
};

// The report: each finding as "FILE:LINE:COLUMN: warning: ...", then the
// loaded rules with their odds, and with a map what each rule would place
// on the area, ending in the expected records and output size.
std::string formatRuleCheckReport(const RunOptions& options,
                                  const RuleCheckResult& result);

// Pieces of both checks' reports (this one and the layered rules'
// report): `text` right-aligned in `width` characters after a space, and
// the line "area X_MIN Y_MIN X_MAX Y_MAX of MAP: N cells".
void column(std::string* out, const std::string& text, size_t width);
std::string areaLine(const ScanArea& area, const std::string& mapPath);

// The expected records and bytes of output of a run over the counted area.
struct ExpectedOutput {
  double records = 0;
  double bytes = 0;
};
// What one slot is expected to write over the counted area, its serials
// aside.
ExpectedOutput expectedOfSlot(const PlacementRule& rule,
                              const TileCensus& census);
// What all the filled slots are expected to write, serials from
// `firstSerial` included.
ExpectedOutput expectedOutput(const RuleTable& table, int filledSlots,
                              const TileCensus& census, int32_t firstSerial);

// --check: reads the rule file, and the map when one is given, prints the
// report and returns the exit status: 0 when nothing was found, 1 when
// there are warnings, 2 when a file cannot be read. Writes no file.
int runRuleCheck(const RunOptions& options, Console* console);

}  // namespace strewgen

#endif  // STREWGEN_APP_RULE_CHECK_REPORT_H_
