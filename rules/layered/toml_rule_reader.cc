#include "rules/layered/toml_rule_reader.h"

#include <algorithm>
#include <initializer_list>
#include <tuple>

#include "platform/scan_number.h"
#include "rules/classic/rule_loader.h"

// The rule reader takes the library's results, not its exceptions: a fault
// of the file is an answer, not a failure of the program.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace strewgen {

namespace {

constexpr int64_t kMaxTotalWeight = 2147483647;

// "FIRST-LAST" or a single "ID", each decimal or 0x hexadecimal, from 0
// to 65535, in either order.
bool parseRange(std::string_view text, uint64_t* first, uint64_t* last) {
  const size_t dash = text.find('-');
  const std::string_view from = text.substr(0, dash);
  const std::string_view to = dash == std::string_view::npos ? from : text.substr(dash + 1);
  return parsePlainNumber(from, 65535, first) && parsePlainNumber(to, 65535, last);
}

// Whether text reads as a tile id or a range of ids ("196", "0xC4-0xC7").
bool readsAsTiles(std::string_view text) {
  uint64_t first = 0, last = 0;
  return parseRange(text, &first, &last);
}

SourcePlace placeOf(const toml::source_region& region) {
  return {static_cast<int64_t>(region.begin.line),
          static_cast<int64_t>(region.begin.column)};
}

// How many single-character edits turn one text into the other.
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string typeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "a whole number";
    case toml::node_type::floating_point: return "a decimal number";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return "a date or time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

// The tables of the format and their keys, for telling where a key that
// stands in the wrong one belongs. A key of several (tiles) belongs to the
// first.
struct TableKeys {
  std::string_view name;
  std::vector<std::string_view> keys;
};
constexpr std::string_view kTopLevel = "the file's top level";
constexpr std::string_view kLayer = "[[layer]]";
constexpr std::string_view kRule = "[[layer.rule]]";
const TableKeys kTables[] = {
    {kLayer, {"name", "rule", "spacing", "clumps", "avoid", "colour"}},
    {kRule, {"tiles", "chance", "items", "altitude", "slope", "near", "away", "hues"}},
    {kTopLevel, {"layer", "existing", "terrains"}},
    {"clumps = { ... }", {"size", "cover", "like", "invert"}},
    {"near = { ... }", {"within"}},
    {"away = { ... }", {"beyond"}},
    {"mask = { ... }", {"file", "invert"}},
    {"existing = [{ ... }]", {"ids"}},
};

// Reads the tables of a parsed file into rules, stopping at the first
// fault.
class Reader {
 public:
  explicit Reader(RuleFileError* error) : error_(error) {}

  bool readFile(const toml::table& root, LayeredRules* rules) {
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
      Layer layer;
      if (!readLayer(*node.as_table(), node, &layer)) return false;
      for (const Layer& earlier : rules->layers) {
        if (earlier.name == layer.name) {
          return failAt(layer.place, "layer name " + quotedText(layer.name) +
                                         " is used already, at line " +
                                         decimalText(earlier.place.line));
        }
      }
      rules->layers.push_back(std::move(layer));
    }
    return resolveAvoidance(rules) && resolveNear(rules) && resolveClumps(rules);
  }

 private:
  bool fail(const toml::node& node, std::string reason) {
    return failAt(placeOf(node.source()), std::move(reason));
  }
  bool failAt(SourcePlace place, std::string reason) {
    error_->place = place;
    error_->reason = std::move(reason);
    return false;
  }

  // Every key of the table must be one of `known`. A key of another table
  // of the format is named with the table it belongs to; any other with
  // the known key nearest to it (of two as near, the first listed).
  bool knownKeys(const toml::table& table,
                 std::initializer_list<std::string_view> known,
                 std::string_view where) {
    for (auto&& [key, value] : table) {
      const std::string_view name = key.str();
      if (std::find(known.begin(), known.end(), name) != known.end()) continue;
      for (const TableKeys& other : kTables) {
        if (other.name == where ||
            std::find(other.keys.begin(), other.keys.end(), name) == other.keys.end())
          continue;
        return failAt(placeOf(key.source()), quotedText(name) + " is a key of " +
                                                 std::string(other.name) + ", not of " +
                                                 std::string(where));
      }
      std::string_view nearest = *known.begin();
      for (const std::string_view candidate : known) {
        if (editDistance(name, candidate) < editDistance(name, nearest))
          nearest = candidate;
      }
      return failAt(placeOf(key.source()),
                    "unknown key " + quotedText(name) + "; did you mean " +
                        quotedText(nearest) + "?");
    }
    return true;
  }

  // The node of a key that must be there.
  const toml::node* required(const toml::table& table, const toml::node& owner,
                             std::string_view key, std::string_view what) {
    const toml::node* node = table.get(key);
    if (node == nullptr)
      fail(owner, std::string(what) + " has no " + quotedText(key));
    return node;
  }

  bool readInteger(const toml::node& node, std::string_view key, int64_t lo,
                   int64_t hi, int64_t* value) {
    const auto* number = node.as_integer();
    if (number == nullptr) {
      return fail(node, quotedText(key) + " must be a whole number, not " +
                            typeName(node));
    }
    *value = number->get();
    if (*value < lo || *value > hi) {
      return fail(node, quotedText(key) + " is " + decimalText(*value) +
                            ", not from " + decimalText(lo) + " to " + decimalText(hi));
    }
    return true;
  }

  bool readLayer(const toml::table& table, const toml::node& node,
                 Layer* layer) {
    if (!knownKeys(table, {"name", "rule", "spacing", "clumps", "avoid", "mask", "colour", "near"},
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
      if (!readDistanceNumber(*spacing, "spacing", &layer->spacing))
        return false;
    }
    if (const toml::node* clumps = table.get("clumps")) {
      if (!readClumps(*clumps, layer)) return false;
    }
    if (const toml::node* avoid = table.get("avoid")) {
      if (!readAvoid(*avoid, layer)) return false;
    }
    if (const toml::node* near = table.get("near")) {
      const toml::table* form = near->as_table();
      if (form == nullptr || (form->get("layer") == nullptr && form->get("layers") == nullptr)) {
        return fail(*near, "a layer's \"near\" names earlier layers: { layer = \"trees\", "
                           "within = 2.5 } or { layers = { trees = 2.5 } }; near tiles is a "
                           "rule's");
      }
      if (!readNearLayers(*form, *near, &layer->nearLayers)) return false;
    }
    if (!readMask(table, &layer->mask)) return false;
    if (const toml::node* colour = table.get("colour")) {
      if (!readColour(*colour, &layer->colour)) return false;
    }
    const toml::node* rules = table.get("rule");
    if (rules == nullptr) return true;  // a layer that places nothing
    const toml::array* list = rules->as_array();
    if (list == nullptr || !list->is_array_of_tables()) {
      return fail(*rules,
                  "\"rule\" must be an array of tables ([[layer.rule]])");
    }
    for (const toml::node& rule_node : *list) {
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

  bool readRule(const toml::table& table, const toml::node& node,
                LayerRule* rule) {
    rule->place = placeOf(node.source());
    if (!knownKeys(table, {"tiles", "chance", "items", "altitude", "slope",
                           "near", "away", "mask", "hues"}, kRule))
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
      if (form != nullptr && form->get("tiles") == nullptr &&
          (form->get("layer") != nullptr || form->get("layers") != nullptr)) {
        if (!readNearLayers(*form, *near, &rule->nearLayers)) return false;
      } else {
        rule->near.emplace();
        if (!readDistance(*near, "near", "within", &*rule->near)) return false;
        if (const toml::node* layers = form->get("layers")) {
          if (!readNearLayerTable(*layers, &rule->nearLayers)) return false;
        }
      }
    }
    if (const toml::node* away = table.get("away")) {
      rule->away.emplace();
      if (!readDistance(*away, "away", "beyond", &*rule->away)) return false;
    }
    return readMask(table, &rule->mask);
  }

  // `mask = "masks/forest.png"` or `mask = { file = "...", invert = true }`,
  // where the table has one. The picture itself is read later, with the
  // key's place for its faults.
  bool readMask(const toml::table& table, std::optional<MaskSource>* mask) {
    const auto found = table.find("mask");
    if (found == table.end()) return true;
    const toml::node& node = found->second;
    MaskSource source;
    source.place = placeOf(found->first.source());
    const toml::node* file = &node;
    if (const toml::table* form = node.as_table()) {
      if (!knownKeys(*form, {"file", "invert"}, "mask = { ... }")) return false;
      file = required(*form, node, "file", "\"mask\"");
      if (file == nullptr) return false;
      if (const toml::node* invert = form->get("invert")) {
        const auto* flag = invert->as_boolean();
        if (flag == nullptr) {
          return fail(*invert, "\"invert\" must be true or false, not " +
                                   typeName(*invert));
        }
        source.invert = flag->get();
      }
    } else if (!node.is_string()) {
      return fail(node, "\"mask\" must be the path of a PNG picture in quotes, "
                        "or a table { file = \"...\", invert = true }, not " +
                            typeName(node));
    }
    const auto* path = file->as_string();
    if (path == nullptr) {
      return fail(*file, "\"file\" must be the path of a PNG picture in "
                         "quotes, not " + typeName(*file));
    }
    if (path->get().empty()) return fail(*file, "the path is empty");
    source.path = path->get();
    *mask = std::move(source);
    return true;
  }

  // A list of tile ids and ranges: 196, 0xC4, "197-203", "0x470-0x47F",
  // and names of terrains but in [terrains] itself.
  bool readTiles(const toml::node& node, std::string_view key, TileSet* set) {
    return readIdList(node, key, {"tile", "a"}, true, set);
  }

  // Item ids and ranges of them: 1, 0x1F, "4-6".
  bool readIds(const toml::node& node, TileSet* set) {
    return readIdList(node, "ids", {"item", "an"}, false, set);
  }

  // What a list's ids are, for its messages: "tile", "item".
  struct IdKind {
    std::string_view noun;
    std::string_view article;
  };

  // A list of ids and ranges (and, with `names`, terrains) as the value of
  // `key`.
  bool readIdList(const toml::node& node, std::string_view key, IdKind kind, bool names,
                  TileSet* set) {
    const std::string noun(kind.noun);
    const std::string an(kind.article);
    const toml::array* list = node.as_array();
    if (list == nullptr) {
      return fail(node, quotedText(key) + " must be an array of " + noun + " ids and "
                                          "ranges, not " + typeName(node));
    }
    if (list->empty()) return fail(node, quotedText(key) + " is empty");
    for (const toml::node& entry : *list) {
      if (entry.is_integer()) {
        int64_t id = 0;
        if (!readInteger(entry, noun + " id", 0, 65535, &id)) return false;
        set->add(static_cast<uint16_t>(id), static_cast<uint16_t>(id));
      } else if (const auto* text = entry.as_string()) {
        uint64_t first = 0, last = 0;
        if (names && !readsAsTiles(text->get()) && isTerrainName(text->get())) {
          if (!readTerrainName(entry, text->get(), set)) return false;
          continue;
        }
        if (!readRange(entry, text->get(), &first, &last, an + " " + noun + " id")) return false;
        set->add(static_cast<uint16_t>(first), static_cast<uint16_t>(last));
      } else {
        return fail(entry, an + " " + noun + " must be a number or a range \"FIRST-LAST\", "
                                             "not " + typeName(entry));
      }
    }
    return true;
  }

  // Whether text in a list of tiles stands for a terrain: a known name, or
  // where the file names terrains, text that does not begin as a number.
  bool isTerrainName(std::string_view text) const {
    for (const Terrain& terrain : *terrains_)
      if (terrain.name == text) return true;
    return (readingTerrains_ || !terrains_->empty()) && !text.empty() &&
           !(text[0] >= '0' && text[0] <= '9');
  }

  // A terrain's name in a list of tiles: its ids join the list.
  bool readTerrainName(const toml::node& node, std::string_view name, TileSet* set) {
    if (readingTerrains_) {
      return fail(node, "a terrain's tiles are ids and ranges, not the names of other "
                        "terrains (" + quotedText(name) + ")");
    }
    const Terrain* nearest = nullptr;
    for (const Terrain& terrain : *terrains_) {
      if (terrain.name == name) {
        set->add(terrain.tiles);
        return true;
      }
      if (nearest == nullptr ||
          editDistance(name, terrain.name) < editDistance(name, nearest->name))
        nearest = &terrain;
    }
    return fail(node, "unknown terrain " + quotedText(name) + "; did you mean " +
                          quotedText(nearest->name) + "?");
  }

  // `[terrains]` with `forest = { tiles = [...], colour = "#2F6E35" }`:
  // names for sets of tiles, which the layers' lists of tiles may use.
  bool readTerrains(const toml::node& node, LayeredRules* rules) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
      return fail(node, "\"terrains\" must be a table ([terrains]) of names, each "
                        "{ tiles = [...] }, not " + typeName(node));
    }
    readingTerrains_ = true;
    for (auto&& [key, value] : *table) {
      Terrain terrain;
      terrain.name = std::string(key.str());
      terrain.place = placeOf(key.source());
      if (terrain.name.empty()) return failAt(terrain.place, "a terrain's name is empty");
      if (readsAsTiles(terrain.name)) {
        return failAt(terrain.place, "the terrain name " + quotedText(terrain.name) +
                                         " reads as tile ids; a terrain's name must not "
                                         "be a number or a range");
      }
      const toml::table* form = value.as_table();
      if (form == nullptr) {
        return fail(value, "terrain " + quotedText(terrain.name) +
                               " must be a table { tiles = [...], colour = \"#RRGGBB\" }, "
                               "not " + typeName(value));
      }
      if (!knownKeys(*form, {"tiles", "colour"}, "[terrains]")) return false;
      const toml::node* tiles = required(*form, value, "tiles", "a terrain");
      if (tiles == nullptr || !readTiles(*tiles, "tiles", &terrain.tiles)) return false;
      if (const toml::node* colour = form->get("colour")) {
        if (!readColour(*colour, &terrain.colour)) return false;
      }
      rules->terrains.push_back(std::move(terrain));
    }
    readingTerrains_ = false;
    // The table holds them by name; they are kept as the file gives them.
    std::sort(rules->terrains.begin(), rules->terrains.end(), [](const Terrain& a, const Terrain& b) {
      return std::tie(a.place.line, a.place.column) < std::tie(b.place.line, b.place.column);
    });
    return true;
  }

  // `colour = "#2F6E35"`: red, green and blue in hexadecimal.
  bool readColour(const toml::node& node, std::optional<RgbColour>* colour) {
    const auto* text = node.as_string();
    const std::string_view value = text == nullptr ? std::string_view() : text->get();
    uint64_t rgb = 0;
    if (value.size() != 7 || value[0] != '#' ||
        value.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string_view::npos ||
        !parsePlainNumber("0x" + std::string(value.substr(1)), 0xFFFFFF, &rgb)) {
      return fail(node, "\"colour\" must be \"#RRGGBB\" (red, green and blue in "
                        "hexadecimal), not " +
                            (text == nullptr ? typeName(node) : quotedText(value)));
    }
    *colour = static_cast<RgbColour>(rgb);
    return true;
  }

  // `hues = [[HUE, WEIGHT], ...]`: the colour field of the records a rule
  // places, drawn by weight.
  bool readHues(const toml::node& node, LayerRule* rule) {
    const toml::array* list = node.as_array();
    const std::string form = "a hue must be [hue, weight]";
    if (list == nullptr) {
      return fail(node, "\"hues\" must be an array of [hue, weight], not " +
                            typeName(node));
    }
    if (list->empty()) return fail(node, "\"hues\" is empty");
    for (const toml::node& entry : *list) {
      const toml::array* pair = entry.as_array();
      if (pair == nullptr || pair->size() != 2) return fail(entry, form);
      int64_t hue = 0, weight = 0;
      if (!readInteger(*pair->get(0), "hue", 0, 65535, &hue) ||
          !readInteger(*pair->get(1), "weight", 1, kMaxTotalWeight, &weight))
        return false;
      rule->totalHueWeight += weight;
      if (rule->totalHueWeight > kMaxTotalWeight) {
        return fail(*pair->get(1), "the weights add up to more than " +
                                       decimalText(kMaxTotalWeight));
      }
      rule->hues.push_back({static_cast<uint16_t>(hue), weight});
    }
    return true;
  }

  // "FIRST-LAST" or a single "ID", each decimal or 0x hexadecimal; `what`
  // names an id in the message.
  bool readRange(const toml::node& node, std::string_view text,
                 uint64_t* first, uint64_t* last, std::string_view what) {
    if (!parseRange(text, first, last)) {
      return fail(node, quotedText(text) + " is not " + std::string(what) +
                            " or a range \"FIRST-LAST\" of ids from 0 to 65535");
    }
    if (*first > *last) {
      return fail(node, "the range " + quotedText(text) +
                            " runs backwards: its first id is above its last");
    }
    return true;
  }

  // A whole or decimal number as the value of `key`; anything else is a
  // fault: `key` must be `kind`.
  bool readDecimal(const toml::node& node, std::string_view key, std::string_view kind,
                   double* value) {
    if (const auto* whole = node.as_integer()) {
      *value = static_cast<double>(whole->get());
    } else if (const auto* decimal = node.as_floating_point()) {
      *value = decimal->get();
    } else {
      return fail(node, quotedText(key) + " must be " + std::string(kind) + ", not " +
                            typeName(node));
    }
    return true;
  }

  bool readChance(const toml::node& node, double* chance) {
    if (!readDecimal(node, "chance", "a number", chance)) return false;
    if (!(*chance > 0 && *chance <= 100)) {
      return fail(node, "\"chance\" must be above 0 and at most 100 "
                        "(percent of the matching cells)");
    }
    return true;
  }

  bool readItems(const toml::node& node, LayerRule* rule) {
    const toml::array* list = node.as_array();
    const std::string form = "an item must be [item id, weight]";
    if (list == nullptr) {
      return fail(node, "\"items\" must be an array of [item id, weight], "
                        "not " + typeName(node));
    }
    if (list->empty()) return fail(node, "\"items\" is empty");
    for (const toml::node& entry : *list) {
      const toml::array* pair = entry.as_array();
      if (pair == nullptr || pair->size() != 2) return fail(entry, form);
      int64_t id = 0, weight = 0;
      if (!readInteger(*pair->get(0), "item id", 0, 65535, &id) ||
          !readInteger(*pair->get(1), "weight", 1, kMaxTotalWeight, &weight))
        return false;
      rule->totalWeight += weight;
      if (rule->totalWeight > kMaxTotalWeight) {
        return fail(*pair->get(1), "the weights add up to more than " +
                                       decimalText(kMaxTotalWeight));
      }
      rule->items.push_back({static_cast<uint16_t>(id), weight});
    }
    return true;
  }

  bool readAltitude(const toml::node& node, LayerRule* rule) {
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

  bool readDistance(const toml::node& node, std::string_view key,
                    std::string_view distanceKey, DistanceFilter* filter) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
      return fail(node, quotedText(key) + " must be a table { tiles = [...], " +
                            std::string(distanceKey) + " = N }, not " +
                            typeName(node));
    }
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

  // `existing = ["town.wsc", { file = "walls.wsc", ids = [1, "4-6"] }]`:
  // paths of world item scripts, all of whose records count, or only
  // those of the ids listed.
  bool readExisting(const toml::node& node, LayeredRules* rules) {
    const toml::array* list = node.as_array();
    if (list == nullptr) {
      return fail(node, "\"existing\" must be an array of paths of world "
                        "item scripts, not " + typeName(node));
    }
    for (const toml::node& entry : *list) {
      ExistingScript script;
      script.place = placeOf(entry.source());
      const toml::node* file = &entry;
      if (const toml::table* form = entry.as_table()) {
        if (!knownKeys(*form, {"file", "ids"}, "existing = [{ ... }]")) return false;
        file = required(*form, entry, "file", "a script of \"existing\"");
        if (file == nullptr) return false;
        script.place = placeOf(file->source());
        if (const toml::node* ids = form->get("ids")) {
          script.ids.emplace();
          if (!readIds(*ids, &*script.ids)) return false;
        }
      }
      const auto* path = file->as_string();
      if (path == nullptr) {
        return fail(*file, "a script of \"existing\" must be a path in quotes, not " +
                               typeName(*file));
      }
      if (path->get().empty()) return fail(*file, "the path is empty");
      script.path = path->get();
      rules->existing.push_back(std::move(script));
    }
    return true;
  }

  // A distance in cells: a whole or decimal number from 0 to 64.
  bool readDistanceNumber(const toml::node& node, std::string_view key,
                          double* value) {
    if (!readDecimal(node, key, "a number of cells", value)) return false;
    if (!(*value >= 0 && *value <= kMaxItemDistance)) {
      return fail(node, quotedText(key) + " must be from 0 to " +
                            decimalText(static_cast<int64_t>(kMaxItemDistance)) +
                            " cells");
    }
    return true;
  }

  // `clumps = { size = 48, cover = 0.4 }`, or `clumps = { like = "trees",
  // invert = true }`, resolved to the layer once all layers are read.
  bool readClumps(const toml::node& node, Layer* layer) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
      return fail(node, "\"clumps\" must be a table { size = N, cover = F }, "
                        "not " + typeName(node));
    }
    if (table->get("like") != nullptr || table->get("invert") != nullptr)
      return readClumpsLike(*table, node, layer);
    if (!knownKeys(*table, {"size", "cover"}, "clumps = { ... }")) return false;
    Clumps clumps;
    const toml::node* size = required(*table, node, "size", "\"clumps\"");
    int64_t cells = 0;
    if (size == nullptr ||
        !readInteger(*size, "size", kMinClumpSize, kMaxClumpSize, &cells))
      return false;
    clumps.size = static_cast<int32_t>(cells);
    const toml::node* cover = required(*table, node, "cover", "\"clumps\"");
    if (cover == nullptr || !readDecimal(*cover, "cover", "a number", &clumps.cover))
      return false;
    if (!(clumps.cover > 0 && clumps.cover <= 1)) {
      return fail(*cover, "\"cover\" must be above 0 and at most 1 (the "
                          "share of the map in clumps)");
    }
    layer->clumps = clumps;
    return true;
  }

  // `near = { layer = "trees", within = 2.5 }` or `near = { layers = {
  // trees = 2.5, rocks = 1 } }`: an item of any of them at most that far.
  bool readNearLayers(const toml::table& table, const toml::node& node,
                      std::vector<Avoidance>* near) {
    if (const toml::node* layers = table.get("layers")) {
      if (!knownKeys(table, {"layers"}, "near = { layers = ... }")) return false;
      return readNearLayerTable(*layers, near);
    }
    if (!knownKeys(table, {"layer", "within"}, "near = { layer = ... }")) return false;
    const toml::node* name = table.get("layer");
    const auto* text = name->as_string();
    if (text == nullptr) {
      return fail(*name, "\"layer\" must be the name of an earlier layer in quotes, not " +
                             typeName(*name));
    }
    const toml::node* within = required(table, node, "within", "\"near\"");
    Avoidance entry;
    entry.place = placeOf(name->source());
    if (within == nullptr || !readDistanceNumber(*within, "within", &entry.distance))
      return false;
    nearNames_.push_back(text->get());
    near->push_back(entry);
    return true;
  }

  // `layers = { trees = 2.5, existing = 3 }`: names and distances.
  bool readNearLayerTable(const toml::node& node, std::vector<Avoidance>* near) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
      return fail(node, "\"layers\" must be a table { layer = distance, ... }, not " +
                            typeName(node));
    }
    if (table->empty()) return fail(node, "\"layers\" is empty");
    for (auto&& [key, value] : *table) {
      Avoidance entry;
      entry.place = placeOf(key.source());
      if (!readDistanceNumber(value, key.str(), &entry.distance)) return false;
      nearNames_.push_back(std::string(key.str()));
      near->push_back(entry);
    }
    return true;
  }

  // Each name of a "near" is "existing" or an earlier layer.
  bool resolveNear(LayeredRules* rules) {
    size_t name = 0;
    for (size_t l = 0; l < rules->layers.size(); ++l) {
      Layer& layer = rules->layers[l];
      std::vector<std::vector<Avoidance>*> lists = {&layer.nearLayers};
      for (LayerRule& rule : layer.rules) lists.push_back(&rule.nearLayers);
      for (std::vector<Avoidance>* list : lists) {
        for (Avoidance& entry : *list) {
          if (!resolveName(*rules, l, nearNames_[name++], "near", "follow",
                           "a layer cannot follow itself", &entry))
            return false;
        }
      }
    }
    return true;
  }

  // The name nearest to `named` that a reference of layer l may take: an
  // earlier layer's, or with `existing` "existing"; empty when none.
  static std::string nearestName(const LayeredRules& rules, size_t l, std::string_view named,
                                 bool existing) {
    std::string nearest;
    auto consider = [&](const std::string& candidate) {
      if (nearest.empty() || editDistance(named, candidate) < editDistance(named, nearest))
        nearest = candidate;
    };
    for (size_t k = 0; k < l; ++k) consider(rules.layers[k].name);
    if (existing) consider("existing");
    return nearest;
  }

  static int32_t layerNamed(const LayeredRules& rules, std::string_view named) {
    for (size_t k = 0; k < rules.layers.size(); ++k)
      if (rules.layers[k].name == named) return static_cast<int32_t>(k);
    return -1;
  }

  // An entry of "avoid" or "near" names "existing" or an earlier layer
  // (`key` says which, `verb` what the layer does to the other, `self` why
  // it may not name its own).
  bool resolveName(const LayeredRules& rules, size_t l, const std::string& named,
                   std::string_view key, std::string_view verb, std::string_view self,
                   Avoidance* entry) {
    const int32_t found = layerNamed(rules, named);
    if (named == "existing") {
      if (found >= 0) {
        return failAt(entry->place, "\"existing\" names both a layer and the existing "
                                    "scripts; rename the layer");
      }
      if (rules.existing.empty()) {
        return failAt(entry->place, quotedText(key) + " names \"existing\", but the file "
                                                      "lists no existing scripts (existing = "
                                                      "[...])");
      }
      entry->layer = Avoidance::kExisting;
      return true;
    }
    if (found < 0) {
      const std::string nearest = nearestName(rules, l, named, !rules.existing.empty());
      return failAt(entry->place,
                    quotedText(key) + " names " + quotedText(named) +
                        ", which is no layer of the file" +
                        (nearest.empty() ? std::string()
                                         : "; did you mean " + quotedText(nearest) + "?"));
    }
    if (static_cast<size_t>(found) == l) return failAt(entry->place, std::string(self));
    if (static_cast<size_t>(found) > l) {
      return failAt(entry->place,
                    quotedText(key) + " names layer " + quotedText(named) +
                        ", which comes later (line " +
                        decimalText(rules.layers[static_cast<size_t>(found)].place.line) +
                        "); a layer " + std::string(verb) + "s only the layers before it");
    }
    entry->layer = found;
    return true;
  }

  // `clumps = { like = "trees", invert = true }`: the groves of an earlier
  // layer, or its clearings.
  bool readClumpsLike(const toml::table& table, const toml::node& node, Layer* layer) {
    if (!knownKeys(table, {"like", "invert"}, "clumps = { like = ... }")) return false;
    const toml::node* like = required(table, node, "like", "\"clumps\" with \"invert\"");
    if (like == nullptr) return false;
    const auto* name = like->as_string();
    if (name == nullptr) {
      return fail(*like, "\"like\" must be the name of an earlier layer in quotes, not " +
                             typeName(*like));
    }
    ClumpsLike clumps;
    clumps.place = placeOf(like->source());
    if (const toml::node* invert = table.get("invert")) {
      const auto* flag = invert->as_boolean();
      if (flag == nullptr)
        return fail(*invert, "\"invert\" must be true or false, not " + typeName(*invert));
      clumps.invert = flag->get();
    }
    likeNames_.push_back(name->get());
    layer->clumpsLike = clumps;
    return true;
  }

  // Each "like" of clumps is an earlier layer that has clumps: the field
  // is that layer's, or the one it is like.
  bool resolveClumps(LayeredRules* rules) {
    size_t next = 0;
    for (size_t index = 0; index < rules->layers.size(); ++index) {
      Layer& layer = rules->layers[index];
      if (!layer.clumpsLike) continue;
      ClumpsLike& clumps = *layer.clumpsLike;
      const std::string& name = likeNames_[next++];
      const auto l = static_cast<int32_t>(index);
      const int32_t found = layerNamed(*rules, name);
      if (found < 0 || found >= l) {
        const std::string nearest = nearestName(*rules, index, name, false);
        std::string reason = found == l ? "a layer cannot grow like itself"
                             : found > l
                                 ? "\"like\" names layer " + quotedText(name) +
                                       ", which comes later; a layer grows like the layers "
                                       "before it"
                                 : "\"like\" names " + quotedText(name) +
                                       ", which is no earlier layer of the file";
        if (found < 0 && !nearest.empty()) reason += "; did you mean " + quotedText(nearest) + "?";
        return failAt(clumps.place, reason);
      }
      const Layer& leader = rules->layers[static_cast<size_t>(found)];
      if (!leader.clumps) {
        return failAt(clumps.place, "\"like\" names layer " + quotedText(name) +
                                        ", which has no clumps");
      }
      layer.clumps = leader.clumps;
      clumps.layer = leader.clumpsLike ? leader.clumpsLike->layer : found;
    }
    return true;
  }

  // `avoid = { trees = 2, existing = 3 }`: names and distances, resolved
  // to layers once all layers are read.
  bool readAvoid(const toml::node& node, Layer* layer) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
      return fail(node, "\"avoid\" must be a table { layer = distance, ... }, "
                        "not " + typeName(node));
    }
    for (auto&& [key, value] : *table) {
      Avoidance avoidance;
      avoidance.place = placeOf(key.source());
      if (!readDistanceNumber(value, key.str(), &avoidance.distance))
        return false;
      avoidedNames_.push_back(std::string(key.str()));
      layer->avoid.push_back(avoidance);
    }
    return true;
  }

  // Each name of an "avoid" is "existing" or an earlier layer.
  bool resolveAvoidance(LayeredRules* rules) {
    size_t name = 0;
    for (size_t l = 0; l < rules->layers.size(); ++l) {
      for (Avoidance& avoidance : rules->layers[l].avoid) {
        if (!resolveName(*rules, l, avoidedNames_[name++], "avoid", "avoid",
                         "a layer cannot avoid itself; \"spacing\" keeps its items apart",
                         &avoidance))
          return false;
      }
    }
    return true;
  }

  RuleFileError* error_;
  const std::vector<Terrain>* terrains_ = nullptr;  // the file's, as read so far
  bool readingTerrains_ = false;
  int64_t rules_ = 0;  // in all layers so far
  std::vector<std::string> avoidedNames_;  // of every "avoid", in file order
  // Of every "near" a layer, a layer's first and then its rules'.
  std::vector<std::string> nearNames_;
  std::vector<std::string> likeNames_;  // of every "like" of clumps, in file order
};

}  // namespace

bool isLayeredRuleFile(std::string_view path) {
  constexpr std::string_view kSuffix = ".toml";
  if (path.size() < kSuffix.size()) return false;
  const std::string_view end = path.substr(path.size() - kSuffix.size());
  return std::equal(end.begin(), end.end(), kSuffix.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

namespace {

// What a TOML parser's message for a common slip likely means.
std::string hintFor(std::string_view description) {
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
  Reader reader(error);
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
