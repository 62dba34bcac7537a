#include "app/driver.h"

#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/rule_check_report.h"
#include "placement/placement_run.h"
#include "placement/random_source.h"
#include "platform/start_up.h"
#include "rules/rule_loader.h"
#include "rules/rule_table.h"

namespace strewgen {

int runStrewgen(int argc, const char* const* argv, Console* console) {
  if (!startUp()) {
    console->printErrorLine("Fatal Error: MFC initialization failed");
    return kExitFailure;
  }
  const CommandLineRequest request = parseCommandLine(argc, argv);
  switch (request.action) {
    case CommandLineRequest::Action::kError:
      console->printErrorLine(console->programName() + ": " + request.error);
      console->printErrorLine("Try 'strewgen --help'.");
      return kExitBadCommandLine;
    case CommandLineRequest::Action::kHelp:
      console->print(kHelpText);
      return kExitSuccess;
    case CommandLineRequest::Action::kVersion:
      console->printLine("strewgen " STREWGEN_VERSION);
      return kExitSuccess;
    case CommandLineRequest::Action::kUsageLine:
      console->printLine(kUsage);
      return kExitFailure;
    case CommandLineRequest::Action::kCheck:
      return runRuleCheck(request.options, console);
    case CommandLineRequest::Action::kRun:
      break;
  }
  const RunOptions& options = request.options;
  const ScanArea area = clampScanArea(options.requestedArea, options.mapSize);

  auto rules = std::make_unique<RuleTable>();
  FileId rules_id;
  if (!loadRuleFile(rules.get(), console, options.rulesPath, &rules_id))
    return kExitFailure;

  RandomSource random(options.seed);
  PlacementOptions placement;
  placement.outputPath = options.outputPath;
  placement.mapSize = options.mapSize;
  placement.firstSerial = options.firstSerial;
  placement.filesRead = {rules_id};
  return runPlacement(options.mapPath, area, *rules, &random, console,
                      placement)
             ? kExitSuccess
             : kExitFailure;
}

}  // namespace strewgen
