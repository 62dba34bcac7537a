/*
 * Gathers the records of the existing scripts into one list of occupied cells. Each script is
 * opened, noted in files and counted, and its parser hands every record to a callback that filters
 * by item id. Once all are read, the cells are sorted and reduced to one entry each. files and
 * counted grow together, so one index serves both.
 */
#include "placement/existing_items.h"

#include <algorithm>

#include "output/world_item_script_parser.h"
#include "platform/console.h"

namespace strewgen {

namespace {

// "line N: reason" from the script reader as "SCRIPT:N: reason".
std::string scriptError(const std::string& path, const std::string& reason) {
  constexpr std::string_view kLine = "line ";
  if (reason.compare(0, kLine.size(), kLine) == 0) {
    const size_t colon = reason.find(':');
    if (colon != std::string::npos) {
      return path + ":" + reason.substr(kLine.size(), colon - kLine.size()) +
             reason.substr(colon);
    }
  }
  return path + ": " + reason;
}

}  // namespace

bool loadExistingItems(const std::string& rulesPath, const LayeredRules& rules,
                       const MapSize& size, ExistingItems* items,
                       std::string* error) {
  // Starts afresh on every call; after a failure the lists hold what was read until then,
  // unsorted.
  items->cells.clear();
  items->files.clear();
  items->counted.clear();
  for (const ExistingScript& script : rules.existing) {
    const std::string path = pathBeside(rulesPath, script.path);
    File file;
    std::string reason;
    if (!file.openForRead(path, &reason)) {
      *error = rulesPath + ":" + decimalText(script.place.line) + ":" +
               decimalText(script.place.column) + ": cannot read the existing "
               "script " + quotedText(path) + ": " + reason;
      return false;
    }
    items->files.push_back(file.id());
    int64_t& counted = items->counted.emplace_back(0);
    if (!readWorldItemScript(
            &file, size,
            [&](const WorldItem& record) {
              // The range is tested before the cast, as 65537 would turn into 1 and could match a
              // listed id.
              if (script.ids && (record.itemId < 0 || record.itemId > 65535 ||
                                 !script.ids->contains(static_cast<uint16_t>(record.itemId))))
                return;
              items->cells.push_back({static_cast<uint16_t>(record.x),
                                      static_cast<uint16_t>(record.y),
                                      static_cast<uint16_t>(record.itemId),
                                      static_cast<int8_t>(record.z)});
              // Counts records, not cells: two on one cell count twice though one entry remains.
              ++counted;
            },
            &reason)) {
      *error = scriptError(path, printableText(reason));
      return false;
    }
  }
  auto& cells = items->cells;
  // Stable, so records on the same cell stay in the scripts' order and unique() keeps the first.
  std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  cells.erase(std::unique(cells.begin(), cells.end(),
                          [](const auto& a, const auto& b) {
                            return a.x == b.x && a.y == b.y;
                          }),
              cells.end());
  return true;
}

}  // namespace strewgen
