#ifndef STREWGEN_RULES_LAYERED_TOML_RULE_READER_H_
#define STREWGEN_RULES_LAYERED_TOML_RULE_READER_H_

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/file.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// A layered rule file is TOML:
//
//   existing = ["town.wsc"]                     # optional
//   [terrains]                                  # optional: names of tiles
//   forest = { tiles = ["196-199"], colour = "#2F6E35" }
//   [[layer]]
//   name = "forest"
//   colour = "#1E5A28"                          # optional, for a preview
//   spacing = 3                                 # optional
//   clumps = { size = 48, cover = 0.4 }         # optional
//   avoid = { rocks = 2, existing = 3 }         # optional, earlier layers
//   mask = "masks/forest.png"                   # optional, a PNG picture
//     [[layer.rule]]
//     tiles = [196, "197-203", "forest"]
//     chance = 12.5
//     items = [[3277, 6], [3320, 3]]
//     altitude = [5, 25]                        # optional
//     slope = 1                                 # optional
//     near = { tiles = ["0xA8-0xAB"], within = 2 }  # optional
//     away = { tiles = [0x3D], beyond = 3 }     # optional
//     mask = { file = "m.png", invert = true }  # optional; area = [X0, Y0,
//                                               #   X1, Y1] lays it over those cells
//     hues = [[120, 3], [4000, 1]]              # optional: colour fields
//
// A rule file whose name ends in ".toml" (in any case) is read so; any
// other is a classic rule file.
bool isLayeredRuleFile(std::string_view path);

// The most rules a layered rule file holds, in all its layers.
inline constexpr int64_t kMaxLayeredRules = 1000;
// The most layers it holds: as many as rules.
inline constexpr int64_t kMaxLayers = 1000;
// The longest chain of layers that each follow the one before (by avoid,
// near or a fade by items): what a run holds of each layer grows with it.
inline constexpr int32_t kMaxFollowingChain = 16;
// The most scripts its "existing" names.
inline constexpr int64_t kMaxExistingScripts = 256;
// The most terrains its [terrains] names.
inline constexpr int64_t kMaxTerrains = 4096;

// What is wrong with a layered rule file, and where.
struct RuleFileError {
  SourcePlace place;
  std::string reason;
};

// Reads a layered rule file from text. Returns false at the first fault of
// its syntax or its values, with *error saying where and why; *rules is
// then left in an unspecified state.
bool readLayeredRules(std::string_view text, LayeredRules* rules,
                      RuleFileError* error);

// The largest rule file read: rule files are small, and one that is not
// is no rule file.
inline constexpr size_t kMaxLayeredRuleFileBytes = 16 * 1024 * 1024;

// Loads a layered rule file with its opening report, as loadRuleFile does
// a classic one. A fault of the file is reported on standard error as
// "strewgen: FILE:LINE:COLUMN: reason"; the result is then false. With
// `id`, it receives the file's id.
bool loadLayeredRuleFile(const std::string& path, LayeredRules* rules,
                         Console* console, FileId* id = nullptr);

// Reads a rule file opened already to its end and takes its layers. On a
// fault *error holds "FILE: reason" or "FILE:LINE:COLUMN: reason".
bool readOpenRuleFile(File* file, const std::string& path, LayeredRules* rules,
                      std::string* error);

// Reads the file without an opening report; on a fault *error holds the
// whole message after "strewgen: ".
bool readLayeredRuleFile(const std::string& path, LayeredRules* rules,
                         std::string* error, FileId* id = nullptr);

}  // namespace strewgen

#endif  // STREWGEN_RULES_LAYERED_TOML_RULE_READER_H_
