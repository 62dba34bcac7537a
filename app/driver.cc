/*
 * Turns a parsed command line into one action and its exit status. Control goes from runStrewgen
 * through runRequest, which answers the short requests itself, hands checks, conversion and
 * serving to their own modules, and sends a plain run to runPlacementOf. There the kind of the
 * rule file decides the path: a layered file goes through runLayered, a classic one through two
 * tests of its content and then a scan driven by one random source. Both paths share
 * placementOptions. The tests of the rules come before the placement call, so rules refused here
 * leave the output untouched.
 */
#include "app/driver.h"

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/layer_check_report.h"
#include "app/named_files.h"
#include "app/resource_faults.h"
#include "app/rule_check_report.h"
#include "app/rule_conversion.h"
#include "app/serve_loop.h"
#include "masks/picture_warnings.h"
#include "masks/rule_masks.h"
#include "output/file_kind.h"
#include "placement/classic/placement_run.h"
#include "placement/classic/random_source.h"
#include "placement/existing_items.h"
#include "placement/layered_run/layer_run.h"
#include "placement/layered_run/layered_scan.h"
#include "platform/start_up.h"
#include "rules/classic/rule_loader.h"
#include "rules/classic/rule_table.h"
#include "rules/layered/toml_rule_reader.h"
#include "why/cell_why.h"

namespace strewgen {

namespace {

// Builds what both kinds of run hand to their placement. Null hooks mean a plain run: abandon and
// beforeCommit then keep their defaults.
PlacementOptions placementOptions(const RunOptions& options, FileId rulesId,
                                  const RunHooks* hooks) {
  PlacementOptions placement;
  if (hooks != nullptr) {
    placement.abandon = hooks->abandon;
    placement.beforeCommit = hooks->beforeCommit;
  }
  placement.outputPath = options.outputPath;
  placement.mapSize = options.mapSize;
  placement.firstSerial = options.firstSerial;
  // The rule file comes first among the files the output may not be; runLayered appends its own
  // after it.
  placement.filesRead = {rulesId};
  // True only for a path named by --output without --force, so the default output path is not held
  // to being a script already.
  placement.scriptOutputOnly = options.outputGiven && !options.force;
  return placement;
}

// A run of a layered (TOML) rule file.
int runLayered(const RunOptions& options, const ScanArea& area,
               Console* console, const RunHooks* hooks) {
  // Held in one value that the served loop keeps after the run, for the
  // page's questions.
  auto loaded = std::make_shared<LoadedRules>();
  // A reference into the shared value, not a copy: what is read below is what the hook receives.
  LayeredRules& rules = loaded->rules;
  FileId rules_id;
  if (!loadLayeredRuleFile(options.rulesPath, &rules, console, &rules_id))
    return kExitFailure;
  // A file without a layer can only be a mistake: its run would empty the
  // output.
  if (rules.layers.empty()) {
    console->reportError(options.rulesPath,
                         "has no [[layer]]: it would place nothing, so the output is left as "
                         "it is");
    return kExitFailure;
  }
  NamedFiles& named = loaded->named;
  std::string error;
  if (!loadNamedFiles(options.rulesPath, rules, options.mapSize, area, &named, &error)) {
    console->printErrorLine(console->programName() + ": " + error);
    return kExitFailure;
  }
  // Called only once both the rules and the files they name are loaded, so the receiver gets a
  // complete value. Sharing ownership lets it outlive this run, while this function's own pointer
  // keeps the references below valid during the scan.
  if (hooks != nullptr && hooks->loaded) hooks->loaded(loaded);
  const ExistingItems& existing = named.existing;
  const RuleMasks& masks = named.masks;
  // What --check says of the pictures, said by the run too.
  for (const std::string& line : pictureWarnings(options.rulesPath, masks, options.mapSize, &area))
    console->printErrorLine(console->programName() + ": " + line);
  PlacementOptions placement = placementOptions(options, rules_id, hooks);
  // The output may not be an existing script or a mask either.
  placement.filesRead.insert(placement.filesRead.end(), existing.files.begin(),
                             existing.files.end());
  placement.filesRead.insert(placement.filesRead.end(), masks.files().begin(),
                             masks.files().end());
  // The names follow the order in which the ids were added above: rule file, existing scripts,
  // masks. A new kind of input file has to be added to both lists at the same place.
  placement.filesReadNames = {"the rule file"};
  for (const ExistingScript& script : rules.existing)
    placement.filesReadNames.push_back("the existing script " + quotedText(script.path));
  for (const std::string& name : masks.fileNames()) placement.filesReadNames.push_back(name);
  return runLayerPlacement(options.mapPath, area, rules, existing, masks,
                           options.seed, console, placement)
             ? kExitSuccess
             : kExitFailure;
}

// --why X,Y: the cell traced through the rules, told on standard output.
int runWhy(const RunOptions& options, Console* console) {
  if (!isLayeredRuleFile(options.rulesPath)) {
    console->reportError(options.rulesPath,
                         "--why explains layered rule files (.toml) only: a classic rule "
                         "file's draws run through the whole area in turn, so a cell's "
                         "alone cannot be told; 'strewgen --convert-rules' turns it into "
                         "a layered one");
    return kExitFailure;
  }
  // No opening report: standard output holds the answer alone.
  LayeredRules rules;
  std::string error;
  if (!readLayeredRuleFile(options.rulesPath, &rules, &error)) {
    console->printErrorLine(console->programName() + ": " + error);
    return kExitFailure;
  }
  NamedFiles named;
  // The bounds are inclusive, so equal minimums and maximums make an area of one cell: --why 10,20
  // gives 10, 20, 10, 20.
  const ScanArea cell{options.whyX, options.whyY, options.whyX, options.whyY};
  if (!loadNamedFiles(options.rulesPath, rules, options.mapSize, cell, &named, &error)) {
    console->printErrorLine(console->programName() + ": " + error);
    return kExitFailure;
  }
  MapReader map(options.mapSize);
  if (!map.open(options.mapPath)) {
    console->reportError(options.mapPath, map.error());
    return kExitFailure;
  }
  // Where each item placed stands in the output, when one was written.
  ScriptRecords records;
  // A failed read is not fatal: the explanation then goes on without the records, and the text
  // left in error is not shown.
  const bool written = readRecordsOnCell(options.outputPath, options.mapSize, options.whyX,
                                         options.whyY, &records, &error);
  CellWhy why;
  if (!explainCell(rules, named.existing, named.masks, options.seed, &map, options.whyX,
                   options.whyY, &why, written ? &records : nullptr)) {
    console->reportError(options.mapPath, map.error());
    return kExitFailure;
  }
  // Printed only after the whole explanation has succeeded, so a failure leaves no partial answer
  // on standard output.
  for (const std::string& line : why.lines) console->printLine(line);
  return kExitSuccess;
}

constexpr char kRuleLineForm[] =
    "a rule line reads \"TILE, CHANCE, ITEM, WEIGHT[, ITEM, WEIGHT ...]\", as "
    "\"3, 10, 3277, 1\"";

// A classic rule file named by --rules that holds no rules (a picture, a
// map, a palette or a README given by mistake) would empty the output: it
// is refused by its first bytes, or once loaded, when no line of it can
// place an item.
bool looksLikeRulesByItsBytes(const RunOptions& options, Console* console) {
  // Only a file named by --rules is judged; the default rule file goes straight to the loader.
  if (!options.rulesGiven) return true;
  const FileKind kind = kindOfFile(options.rulesPath);
  // Other kinds pass here even if they hold no rules; canPlaceAnything catches those after
  // loading.
  if (kind != FileKind::kPng && kind != FileKind::kBinary) return true;
  console->reportError(options.rulesPath, "is " + describeKind(kind) +
                                              ", not a rule file; " + kRuleLineForm);
  return false;
}

// One usable rule is enough. Chance 10 with total weight 1 counts; chance 0 with weight 1, or
// chance 10 with weight 0, does not.
bool canPlaceAnything(const RuleTable& rules) {
  for (const PlacementRule& rule : rules.rules)
    if (rule.chance() > 0 && rule.totalWeight > 0) return true;
  return false;
}

// Start-up comes before parsing, so its failure ends even --help with status 1.
int runRequest(int argc, const char* const* argv, Console* console) {
  if (!startUp()) {
    console->printErrorLine("Fatal Error: MFC initialization failed");
    return kExitFailure;
  }
  const CommandLineRequest request = parseCommandLine(argc, argv);
  // Each case returns but kRun, which leaves the switch for the placement below. A command line
  // not understood gives 2, while too few arguments give the usage line and 1.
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
      // Someone who gives options may not know the other forms.
      if (request.optionsGiven) console->printErrorLine("Try 'strewgen --help'.");
      return kExitFailure;
    // The check's own status is passed on unchanged. For a layered file 0 means no warnings, 1
    // warnings and 2 that it could not be checked, so 1 is not a failed run here.
    case CommandLineRequest::Action::kCheck:
      return isLayeredRuleFile(request.options.rulesPath)
                 ? runLayerCheck(request.options, console)
                 : runRuleCheck(request.options, console);
    case CommandLineRequest::Action::kConvertRules:
      return runRuleConversion(request.options, console);
    case CommandLineRequest::Action::kWhy:
      return runWhy(request.options, console);
    case CommandLineRequest::Action::kServe:
      return runServe(request.options, console);
    case CommandLineRequest::Action::kRun:
      break;
  }
  return runPlacementOf(request.options, console);
}

}  // namespace

// Wraps the whole request, parsing included. The second callback ignores its text and turns the
// fault into status 1.
int runStrewgen(int argc, const char* const* argv, Console* console) {
  return tellingResourceFaults(
      console, [&] { return runRequest(argc, argv, console); },
      [](const std::string&) { return kExitFailure; });
}

// The area is clamped here for both kinds of rules, so callers pass it as requested: on a wide
// enough map, x from -5 to 20 becomes 0 to 20. A classic run takes the abandon and beforeCommit
// hooks through its options but never calls loaded.
int runPlacementOf(const RunOptions& options, Console* console, const RunHooks* hooks) {
  const ScanArea area = clampScanArea(options.requestedArea, options.mapSize);
  if (isLayeredRuleFile(options.rulesPath))
    return runLayered(options, area, console, hooks);

  // Tested before the loader, so a picture or other binary file is refused without being parsed as
  // rule lines.
  if (!looksLikeRulesByItsBytes(options, console)) return kExitFailure;
  auto rules = std::make_unique<RuleTable>();
  FileId rules_id;
  if (!loadRuleFile(rules.get(), console, options.rulesPath, &rules_id))
    return kExitFailure;
  // Needs the loaded table, hence after loadRuleFile. Without --rules, a table that can place
  // nothing still goes on to the run.
  if (options.rulesGiven && !canPlaceAnything(*rules)) {
    console->reportError(options.rulesPath,
                         std::string("no line of it can place an item (each reads as chance 0 "
                                     "or without an item), so it is no rule file and the "
                                     "output is left as it is; ") +
                             kRuleLineForm + "; 'strewgen --check --rules " +
                             printableText(options.rulesPath) + "' shows why, line by line");
    return kExitFailure;
  }

  // Made anew from the seed for each call, so a repeated run starts from the same state instead of
  // continuing the previous run's draws.
  RandomSource random(options.seed);
  return runPlacement(options.mapPath, area, *rules, &random, console,
                      placementOptions(options, rules_id, hooks))
             ? kExitSuccess
             : kExitFailure;
}

}  // namespace strewgen
