// [[layer]] and [[layer.rule]]: a layer's keys, handed each to its reader,
// and a rule's chance and filters (altitude, slope, near and away tiles).

#include "rules/layered/toml_table_reader.h"

#include "platform/console.h"

namespace strewgen {

// Reads one layer: its own keys first, then its rules. The order counts, because near and fade
// names are just noted here and later matched by position; the layer's own must come before those
// of its rules. Whether the name is unique is for readFile to check.
bool TomlTableReader::readLayer(const toml::table& table, const toml::node& node,
                                Layer* layer) {
  if (!knownKeys(table, {"name", "rule", "spacing", "clumps", "avoid", "mask", "colour", "near",
                         "fade"},
                 kLayer))
    return false;
  const toml::node* name = required(table, node, "name", "a layer");
  if (name == nullptr) return false;
  const auto* text = name->as_string();
  if (text == nullptr)
    return fail(*name, "\"name\" must be a string, not " + typeName(*name));
  if (text->get().empty()) return fail(*name, "\"name\" is empty");
  layer->name = text->get();
  layer->place = placeOf(name->source());
  if (const toml::node* spacing = table.get("spacing")) {
    // A table means a painted spacing, kept in spacingPicture; layer->spacing is then left
    // untouched.
    if (spacing->is_table()) {
      if (!readSpacingPicture(*spacing, &layer->spacingPicture.emplace())) return false;
    } else if (!readDistanceNumber(*spacing, "spacing", &layer->spacing)) {
      return false;
    }
  }
  if (const toml::node* clumps = table.get("clumps")) {
    if (!readClumps(*clumps, layer)) return false;
  }
  if (const toml::node* avoid = table.get("avoid")) {
    if (!readAvoid(*avoid, layer)) return false;
  }
  if (const toml::node* near = table.get("near")) {
    const toml::table* form = near->as_table();
    // Refused here so that readNearLayers can rely on one of the two keys being there.
    if (form == nullptr || (form->get("layer") == nullptr && form->get("layers") == nullptr)) {
      return fail(*near, "a layer's \"near\" names earlier layers: { layer = \"trees\", "
                         "within = 2.5 } or { layers = { trees = 2.5 } }; near tiles is a "
                         "rule's");
    }
    if (!readNearLayers(*form, *near, &layer->nearLayers)) return false;
  }
  // The mask and fade readers take the whole table, as they look up their own key and keep its
  // place; a missing key is a success.
  if (!readMask(table, &layer->mask)) return false;
  if (!readFade(table, &layer->fade)) return false;
  if (const toml::node* colour = table.get("colour")) {
    if (!readColour(*colour, &layer->colour)) return false;
  }
  const toml::node* rules = table.get("rule");
  if (rules == nullptr) return true;  // a layer that places nothing
  const toml::array* list = rules->as_array();
  // The test makes sure that as_table() in the loop below does not give null.
  if (list == nullptr || !list->is_array_of_tables()) {
    return fail(*rules,
                "\"rule\" must be an array of tables ([[layer.rule]])");
  }
  for (const toml::node& rule_node : *list) {
    // rules_ counts through the whole file and does not start anew with each layer, so the layers
    // share one limit.
    if (++rules_ > kMaxLayeredRules) {
      return fail(rule_node, "more than " + decimalText(kMaxLayeredRules) +
                                 " rules in the file");
    }
    LayerRule rule;
    if (!readRule(*rule_node.as_table(), rule_node, &rule)) return false;
    layer->rules.push_back(std::move(rule));
  }
  return true;
}

// Fills a fresh rule key by key; tiles, chance and items are required and the rest are optional. A
// failure leaves the rule half filled, and readLayer then returns without adding it.
bool TomlTableReader::readRule(const toml::table& table, const toml::node& node,
                               LayerRule* rule) {
  rule->place = placeOf(node.source());
  if (!knownKeys(table, {"tiles", "chance", "items", "altitude", "slope",
                         "near", "away", "mask", "hues", "fade"}, kRule))
    return false;
  const toml::node* tiles = required(table, node, "tiles", "a rule");
  if (tiles == nullptr || !readTiles(*tiles, "tiles", &rule->tiles))
    return false;
  const toml::node* chance = required(table, node, "chance", "a rule");
  if (chance == nullptr || !readChance(*chance, &rule->chance)) return false;
  const toml::node* items = required(table, node, "items", "a rule");
  if (items == nullptr || !readItems(*items, rule)) return false;
  if (const toml::node* hues = table.get("hues")) {
    if (!readHues(*hues, rule)) return false;
  }
  if (const toml::node* altitude = table.get("altitude")) {
    if (!readAltitude(*altitude, rule)) return false;
  }
  if (const toml::node* slope = table.get("slope")) {
    int64_t value = 0;
    if (!readInteger(*slope, "slope", 0, 255, &value)) return false;
    rule->slope = static_cast<int32_t>(value);
  }
  if (const toml::node* near = table.get("near")) {
    // Near an earlier layer's items, or near tiles (with layers too).
    const toml::table* form = near->as_table();
    // near has three forms: tiles alone, layers alone, or tiles with a layers table beside them.
    // Without tiles and with layer or layers it is the second; all else goes to readDistance,
    // which reports a missing tiles or a value that is no table.
    if (form != nullptr && form->get("tiles") == nullptr &&
        (form->get("layer") != nullptr || form->get("layers") != nullptr)) {
      if (!readNearLayers(*form, *near, &rule->nearLayers)) return false;
    } else {
      rule->near.emplace();
      if (!readDistance(*near, "near", "within", &*rule->near)) return false;
      // form is not null here, since readDistance has already refused anything but a table.
      if (const toml::node* layers = form->get("layers")) {
        if (!readNearLayerTable(*layers, &rule->nearLayers)) return false;
      }
    }
  }
  if (const toml::node* away = table.get("away")) {
    rule->away.emplace();
    if (!readDistance(*away, "away", "beyond", &*rule->away)) return false;
  }
  return readMask(table, &rule->mask) && readFade(table, &rule->fade);
}

bool TomlTableReader::readChance(const toml::node& node, double* chance) {
  if (!readDecimal(node, "chance", "a number", chance)) return false;
  // 0.5 is valid and means one matching cell in 200; 0 is refused and 100 is allowed. The negated
  // form also turns away a NaN.
  if (!(*chance > 0 && *chance <= 100)) {
    return fail(node, "\"chance\" must be above 0 and at most 100 "
                      "(percent of the matching cells)");
  }
  return true;
}

// Both ends are stored as given, and [5, 5] is accepted because only a lo above hi is refused.
bool TomlTableReader::readAltitude(const toml::node& node, LayerRule* rule) {
  const toml::array* pair = node.as_array();
  if (pair == nullptr || pair->size() != 2) {
    return fail(node, "\"altitude\" must be [lowest, highest], from -128 "
                      "to 127");
  }
  int64_t lo = 0, hi = 0;
  if (!readInteger(*pair->get(0), "altitude", -128, 127, &lo) ||
      !readInteger(*pair->get(1), "altitude", -128, 127, &hi))
    return false;
  if (lo > hi) {
    return fail(node, "\"altitude\" runs backwards: " + decimalText(lo) +
                          " is above " + decimalText(hi));
  }
  rule->altitude = {static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
  return true;
}

// Serves near and away, which differ in the name of the distance key, within or beyond. The
// distance is a whole number from 0 to kMaxFilterDistance, unlike that of a layer named in near,
// which goes through readDistanceNumber.
bool TomlTableReader::readDistance(const toml::node& node, std::string_view key,
                                   std::string_view distanceKey, DistanceFilter* filter) {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    return fail(node, quotedText(key) + " must be a table { tiles = [...], " +
                          std::string(distanceKey) + " = N }, not " +
                          typeName(node));
  }
  // layers is let through for near but not read here; readRule reads it afterwards. For away it
  // stays an unknown key.
  if (key == "near") {
    // Layers may stand beside the tiles, as a table of names.
    if (!knownKeys(*table, {"tiles", distanceKey, "layers"}, std::string(key) + " = { ... }"))
      return false;
  } else if (!knownKeys(*table, {"tiles", distanceKey}, std::string(key) + " = { ... }")) {
    return false;
  }
  const toml::node* tiles =
      required(*table, node, "tiles", quotedText(key));
  if (tiles == nullptr || !readTiles(*tiles, "tiles", &filter->tiles))
    return false;
  const toml::node* distance =
      required(*table, node, distanceKey, quotedText(key));
  int64_t value = 0;
  if (distance == nullptr ||
      !readInteger(*distance, distanceKey, 0, kMaxFilterDistance, &value))
    return false;
  filter->distance = static_cast<int32_t>(value);
  return true;
}

}  // namespace strewgen
