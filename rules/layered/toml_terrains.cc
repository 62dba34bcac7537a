// [terrains]: names for sets of tiles, which every list of tiles may use.

#include "rules/layered/toml_table_reader.h"

#include <algorithm>
#include <tuple>

#include "platform/console.h"

namespace strewgen {

// Reads named tile sets into rules->terrains and later resolves those names in lists of tiles.
// While the table is being read, readingTerrains_ is set, so a name inside a terrain's own tiles
// is recognised and refused. terrainIndex_ is filled only at the end, so lists that use the names
// have to be read after this table. readIdList asks isTerrainName first and calls readTerrainName
// only on a yes.
bool TomlTableReader::readTerrains(const toml::node& node, LayeredRules* rules) {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    return fail(node, "\"terrains\" must be a table ([terrains]) of names, each "
                      "{ tiles = [...] }, not " + typeName(node));
  }
  readingTerrains_ = true;
  for (auto&& [key, value] : *table) {
    if (static_cast<int64_t>(rules->terrains.size()) == kMaxTerrains) {
      return failAt(placeOf(key.source()),
                    "more than " + decimalText(kMaxTerrains) + " terrains in [terrains]");
    }
    Terrain terrain;
    terrain.name = std::string(key.str());
    terrain.place = placeOf(key.source());
    if (terrain.name.empty()) return failAt(terrain.place, "a terrain's name is empty");
    // readIdList tries ids and ranges before names, so a terrain called "12" or "3-7" could never
    // be reached by its name.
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
  // The index holds positions in the list, so it is built only after the sort has settled them.
  for (size_t t = 0; t < rules->terrains.size(); ++t)
    terrainIndex_.emplace(rules->terrains[t].name, t);
  return true;
}

// Says yes to unknown words too, once terrains exist or are being read, so that a misspelt "gras"
// gets the nearest name from readTerrainName instead of a complaint about ranges. An unknown word
// that starts with a digit is left to readRange.
bool TomlTableReader::isTerrainName(std::string_view text) const {
  if (terrainIndex_.count(std::string(text)) != 0) return true;
  return (readingTerrains_ || !terrains_->empty()) && !text.empty() &&
         !(text[0] >= '0' && text[0] <= '9');
}

bool TomlTableReader::readTerrainName(const toml::node& node, std::string_view name, TileSet* set) {
  if (readingTerrains_) {
    return fail(node, "a terrain's tiles are ids and ranges, not the names of other "
                      "terrains (" + quotedText(name) + ")");
  }
  if (const auto found = terrainIndex_.find(std::string(name)); found != terrainIndex_.end()) {
    set->add((*terrains_)[found->second].tiles);
    return true;
  }
  const Terrain* nearest = nullptr;
  // The list is not empty here: isTerrainName lets an unknown name through only when there are
  // terrains. On a tie the earlier terrain stays.
  for (const Terrain& terrain : *terrains_) {
    if (nearest == nullptr ||
        editDistance(name, terrain.name) < editDistance(name, nearest->name))
      nearest = &terrain;
  }
  return fail(node, "unknown terrain " + quotedText(name) + "; did you mean " +
                        quotedText(nearest->name) + "?");
}

}  // namespace strewgen
