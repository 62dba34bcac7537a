/*
 * Reads the existing records first and the pictures second, the latter limited to the cells
 * cellsScanned returns for the area; the first failure ends the load.
 */
#include "app/named_files.h"

#include "placement/layered_run/layered_scan.h"

namespace strewgen {

bool loadNamedFiles(const std::string& rulesPath, const LayeredRules& rules, const MapSize& size,
                    const ScanArea& area, NamedFiles* files, std::string* error) {
  if (!loadExistingItems(rulesPath, rules, size, &files->existing, error)) return false;
  const ScanArea reach = cellsScanned(rules, size, area);
  return loadRuleMasks(rulesPath, rules, size, &files->masks, error, &reach);
}

}  // namespace strewgen
