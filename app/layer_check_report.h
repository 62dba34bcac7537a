#ifndef STREWGEN_APP_LAYER_CHECK_REPORT_H_
#define STREWGEN_APP_LAYER_CHECK_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "masks/rule_masks.h"
#include "placement/existing_items.h"
#include "placement/layered/layer_scanner.h"
#include "platform/console.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// What a check of layered rules found. With a map, the scan is the very
// one a run makes, so the counts are exact, not expected values.
struct LayerCheckResult {
  const LayeredRules* rules = nullptr;
  const RuleMasks* masks = nullptr;  // read, when the file has any
  const ExistingItems* existing = nullptr;  // the existing records read
  MapSize mapSize;
  bool withMap = false;
  ScanArea area;
  std::vector<RuleTally> tallies;  // with a map: each rule's, in file order
  int64_t records = 0;             // with a map: what a run writes
  int64_t bytes = 0;
  bool serialsRanOut = false;      // the run stops before the next serial
};

// The report: each warning as "FILE:LINE:COLUMN: warning: ...", then the
// layers' rules with their chances and items, and with a map the cells each
// rule matched and what it placed, ending in the records and bytes a run
// writes.
std::string formatLayerCheckReport(const RunOptions& options,
                                   const LayerCheckResult& result,
                                   int* warnings);

// --check of a layered rule file: reads it, and the map when one is given,
// and prints the report. Returns 0 when nothing was found, 1 when there are
// warnings, 2 when a file cannot be read or the rule file has a fault.
// Writes no file.
int runLayerCheck(const RunOptions& options, Console* console);

}  // namespace strewgen

#endif  // STREWGEN_APP_LAYER_CHECK_REPORT_H_
