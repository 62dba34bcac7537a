#ifndef STREWGEN_APP_NAMED_FILES_H_
#define STREWGEN_APP_NAMED_FILES_H_

#include <string>

#include "map/map_size.h"
#include "map/scan_area.h"
#include "masks/rule_masks.h"
#include "placement/existing_items.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// The files a layered rule file names, as a run takes them: the records
// of its existing scripts, and its mask and spacing pictures.
struct NamedFiles {
  ExistingItems existing;
  RuleMasks masks;
};

// What a layered run loaded: its rules and the files they name, kept
// together (the files refer to the rules) for whoever asks of that run
// afterwards: the served page's "why".
struct LoadedRules {
  LayeredRules rules;
  NamedFiles named;
};

// Reads the files `rules` names (paths from the folder of `rulesPath`)
// for a map of `size`, the pictures keeping only the pixels that a scan of
// `area` reads. The rules must outlive the files. On failure *error holds
// the message after "strewgen: ".
bool loadNamedFiles(const std::string& rulesPath, const LayeredRules& rules, const MapSize& size,
                    const ScanArea& area, NamedFiles* files, std::string* error);

}  // namespace strewgen

#endif  // STREWGEN_APP_NAMED_FILES_H_
