/*
 * Turns a layered rule file into LayeredRules, from opening the file to the last check across
 * layers. The functions that take a path open the file and pass it to readOpenRuleFile(), which
 * reads it whole and has readLayeredRules() parse the text with toml++. A TomlTableReader then
 * reads the tables, resolves the names by which layers refer to each other, and limits how long
 * their chains grow. The first fault stops the work and travels back as a place and a reason, to
 * which the path is added on the way out.
 */
#include "rules/layered/toml_rule_reader.h"

#include <algorithm>

#include "platform/scan_number.h"
#include "rules/classic/rule_loader.h"
#include "rules/layered/toml_table_reader.h"

namespace strewgen {

// Reads by need, not by the order in the file: terrains come before layers, because a layer's
// lists of tiles may use their names even where [terrains] is written last.
bool TomlTableReader::readFile(const toml::table& root, LayeredRules* rules) {
  // Points to the vector itself, so it stays valid while terrains are added to it.
  terrains_ = &rules->terrains;
  if (!knownKeys(root, {"layer", "existing", "terrains"}, kTopLevel)) return false;
  if (const toml::node* terrains = root.get("terrains")) {
    if (!readTerrains(*terrains, rules)) return false;
  }
  if (const toml::node* existing = root.get("existing")) {
    if (!readExisting(*existing, rules)) return false;
  }
  const toml::node* layers = root.get("layer");
  if (layers == nullptr) return true;  // no layer: nothing is placed
  const toml::array* list = layers->as_array();
  if (list == nullptr || !list->is_array_of_tables())
    return fail(*layers, "\"layer\" must be an array of tables ([[layer]])");
  for (const toml::node& node : *list) {
    if (static_cast<int64_t>(rules->layers.size()) == kMaxLayers)
      return fail(node, "more than " + decimalText(kMaxLayers) + " layers in the file");
    Layer layer;
    // The dereference relies on the test above that the array holds tables alone.
    if (!readLayer(*node.as_table(), node, &layer)) return false;
    // The index is the place the layer is about to take in the list. For a name used twice,
    // try_emplace keeps the first entry, which gives the message its line.
    const auto [earlier, added] = layerIndex_.try_emplace(layer.name, rules->layers.size());
    if (!added) {
      return failAt(layer.place, "layer name " + quotedText(layer.name) +
                                     " is used already, at line " +
                                     decimalText(rules->layers[earlier->second].place.line));
    }
    rules->layers.push_back(std::move(layer));
  }
  // checkChains() comes last because it needs the final indices: an unresolved reference still
  // reads as kExisting and would not be counted.
  return resolveAvoidance(rules) && resolveNear(rules) && resolveClumps(rules) &&
         resolveFades(rules) && checkChains(*rules);
}

bool TomlTableReader::checkChains(const LayeredRules& rules) {
  // A layer's place in its longest chain: one past the longest of those it
  // follows, which come before it in the file.
  std::vector<int32_t> chain(rules.layers.size(), 1);
  for (size_t l = 0; l < rules.layers.size(); ++l) {
    const Avoidance* longest = nullptr;
    forEachFollowed(rules.layers[l], [&](const Avoidance& followed) {
      // The existing records are no layer and add nothing to a chain; their index, -1, must not
      // reach the vector.
      if (followed.layer == Avoidance::kExisting) return;
      // A layer that follows two others, with chains of 2 and 3, gets 4. Clumps that are like
      // another layer's don't count, since forEachFollowed() doesn't visit them.
      const int32_t through = chain[static_cast<size_t>(followed.layer)] + 1;
      if (through > chain[l]) chain[l] = through, longest = &followed;
    });
    // A length above 1 comes only from a reference, so longest is set here. A row of 17 layers,
    // each following the one before, fails at the 17th.
    if (chain[l] > kMaxFollowingChain) {
      return failAt(longest->place,
                    "layer " + quotedText(rules.layers[l].name) + " ends a chain of " +
                        decimalText(chain[l]) + " layers that each follow the one before (by " +
                        "avoid, near or a fade), more than the " +
                        decimalText(kMaxFollowingChain) + " a chain may have");
    }
  }
  return true;
}

bool isLayeredRuleFile(std::string_view path) {
  constexpr std::string_view kSuffix = ".toml";
  // Keeps the subtraction below from wrapping round for a path shorter than the suffix.
  if (path.size() < kSuffix.size()) return false;
  const std::string_view end = path.substr(path.size() - kSuffix.size());
  return std::equal(end.begin(), end.end(), kSuffix.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

namespace {

// What a TOML parser's message for a common slip likely means.
std::string hintFor(std::string_view description) {
  // The hints hang on the wording of toml++'s messages; one that matches neither text is passed on
  // without a hint.
  if (description.find("unescaped control characters") != std::string_view::npos)
    return " (is the string's closing quote missing?)";
  if (description.starts_with("Error while parsing key-value pair: expected '='")) {
    return " (a key with spaces, or with letters other than A-Z, a-z, 0-9, - and _, is "
           "quoted: \"big trees\" = 1.5)";
  }
  return "";
}

}  // namespace

bool readLayeredRules(std::string_view text, LayeredRules* rules,
                      RuleFileError* error) {
  *rules = LayeredRules{};
  toml::parse_result parsed = toml::parse(text, std::string_view());
  if (!parsed) {
    const toml::parse_error& fault = parsed.error();
    error->place = placeOf(fault.source());
    error->reason = std::string(fault.description()) + hintFor(fault.description());
    return false;
  }
  // A new reader for each file, as its lists of names and its indexes must start empty.
  TomlTableReader reader(error);
  return reader.readFile(parsed.table(), rules);
}

bool readOpenRuleFile(File* file, const std::string& path,
                      LayeredRules* rules, std::string* error) {
  std::string text;
  std::string reason;
  bool too_large = false;
  if (!readToEnd(file, kMaxLayeredRuleFileBytes, &text, &too_large, &reason)) {
    *error = path + ": " +
             (too_large ? "larger than " +
                              decimalText(kMaxLayeredRuleFileBytes / (1024 * 1024)) +
                              " MiB, too large for a rule file"
                        : reason);
    return false;
  }
  RuleFileError fault;
  if (!readLayeredRules(text, rules, &fault)) {
    *error = path + ":" + decimalText(fault.place.line) + ":" +
             decimalText(fault.place.column) + ": " + visibleText(fault.reason);
    return false;
  }
  return true;
}

bool readLayeredRuleFile(const std::string& path, LayeredRules* rules,
                         std::string* error, FileId* id) {
  File file;
  std::string reason;
  if (!file.openForRead(path, &reason)) {
    *error = path + ": " + reason;
    return false;
  }
  // Set as soon as the file is open, so the caller has the id even when the contents turn out to
  // be faulty.
  if (id != nullptr) *id = file.id();
  return readOpenRuleFile(&file, path, rules, error);
}

bool loadLayeredRuleFile(const std::string& path, LayeredRules* rules,
                         Console* console, FileId* id) {
  // The opening report tells of the open alone, as a classic file's does;
  // what is wrong inside the file follows on standard error.
  File file;
  if (!openRuleFile(&file, path, console, id)) return false;
  std::string error;
  if (!readOpenRuleFile(&file, path, rules, &error)) {
    console->printErrorLine(console->programName() + ": " + error);
    return false;
  }
  return true;
}

}  // namespace strewgen
