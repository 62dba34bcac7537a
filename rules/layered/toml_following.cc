// What a layer follows: earlier layers it is near, the layer whose
// clumps it grows like, and the existing records; the names of layers
// are resolved once all are read.

#include "rules/layered/toml_table_reader.h"

#include "platform/console.h"

namespace strewgen {

// Accepts two forms: a "layers" table of names and distances, or one "layer" with "within". Each
// layer accepted adds one Avoidance to near and its name to nearNames_ in the same step. The
// entry's layer index stays at its default, kExisting, until resolveNear() looks the name up, so
// near isn't usable before then.
bool TomlTableReader::readNearLayers(const toml::table& table, const toml::node& node,
                                     std::vector<Avoidance>* near) {
  // "layers" decides the form, so a table that has both "layers" and "within" is refused by
  // knownKeys() rather than read in part.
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
  // The name is stored only once the distance has been read, so nearNames_ and the entries grow
  // together. resolveNear() pairs them by order alone.
  nearNames_.push_back(text->get());
  near->push_back(entry);
  return true;
}

bool TomlTableReader::readNearLayerTable(const toml::node& node, std::vector<Avoidance>* near) {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    return fail(node, "\"layers\" must be a table { layer = distance, ... }, not " +
                          typeName(node));
  }
  if (table->empty()) return fail(node, "\"layers\" is empty");
  // toml++ keeps a table's keys sorted, so { trees = 2.5, rocks = 1 } gives rocks first and then
  // trees. The pairing holds all the same, as name and entry are added in one pass.
  for (auto&& [key, value] : *table) {
    Avoidance entry;
    // The place is the key's, since a fault found on resolving concerns the name and not its
    // distance.
    entry.place = placeOf(key.source());
    if (!readDistanceNumber(value, key.str(), &entry.distance)) return false;
    nearNames_.push_back(std::string(key.str()));
    near->push_back(entry);
  }
  return true;
}

// Gives each "near" entry its layer index by walking the entries in the order they were read: for
// each layer its own list, then those of its rules. No entry holds its name, so a change to the
// reading order must be made here too, or entries would get each other's layers.
bool TomlTableReader::resolveNear(LayeredRules* rules) {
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

// Considers only what layer l could rightly name, so a suggestion never points to a later layer or
// to l itself. Of two names equally near, the first considered stays, because only a smaller
// distance replaces it.
std::string TomlTableReader::nearestName(const LayeredRules& rules, size_t l, std::string_view named,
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

int32_t TomlTableReader::layerNamed(std::string_view named) const {
  // Asked once every layer is read and in the index.
  const auto found = layerIndex_.find(std::string(named));
  return found == layerIndex_.end() ? -1 : static_cast<int32_t>(found->second);
}

// Sets entry->layer or reports at the entry's place why the name can't be used. "existing" has to
// be settled first: kExisting and the "not found" index are both -1, and the tests below take a
// negative index for an unknown name.
bool TomlTableReader::resolveName(const LayeredRules& rules, size_t l, const std::string& named,
                                  std::string_view key, std::string_view verb, std::string_view self,
                                  Avoidance* entry) {
  const int32_t found = layerNamed(named);
  if (named == "existing") {
    // With a layer of that name the reference could mean either one, so it's refused rather than
    // one being preferred.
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
  // An index below l is all that remains after these two tests. checkChains() relies on it, as it
  // takes the chain lengths of earlier layers as final.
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

bool TomlTableReader::readClumpsLike(const toml::table& table, const toml::node& node, Layer* layer) {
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
  // resolveClumps() takes one name for each layer that has clumpsLike, so the two are set
  // together, after the last check that can fail.
  likeNames_.push_back(name->get());
  layer->clumpsLike = clumps;
  return true;
}

// Goes through the layers in file order, so that an earlier layer which itself grows like another
// has its clumps filled in before a later one copies them.
bool TomlTableReader::resolveClumps(LayeredRules* rules) {
  size_t next = 0;
  for (size_t index = 0; index < rules->layers.size(); ++index) {
    Layer& layer = rules->layers[index];
    // Skipped layers use up no name, as none was stored for them.
    if (!layer.clumpsLike) continue;
    ClumpsLike& clumps = *layer.clumpsLike;
    const std::string& name = likeNames_[next++];
    const auto l = static_cast<int32_t>(index);
    const int32_t found = layerNamed(name);
    // "existing" has no special meaning here: the existing records have no clumps, so
    // nearestName() isn't to offer it either.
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
    // Points to the layer whose name keys the field, not to the one in between. If layer 0 has
    // clumps of its own, 1 is like 0 and 2 is like 1, then layer 2 copies the 0 that layer 1
    // already holds.
    clumps.layer = leader.clumpsLike ? leader.clumpsLike->layer : found;
  }
  return true;
}

bool TomlTableReader::readExisting(const toml::node& node, LayeredRules* rules) {
  const toml::array* list = node.as_array();
  if (list == nullptr) {
    return fail(node, "\"existing\" must be an array of paths of world "
                      "item scripts, not " + typeName(node));
  }
  for (const toml::node& entry : *list) {
    // Tested before the entry is read: with 256 scripts held, the 257th is the one reported.
    if (static_cast<int64_t>(rules->existing.size()) == kMaxExistingScripts) {
      return fail(entry, "more than " + decimalText(kMaxExistingScripts) +
                             " scripts in \"existing\"");
    }
    ExistingScript script;
    script.place = placeOf(entry.source());
    // A plain string is its own path. The table form redirects this pointer to its "file" value,
    // so both forms share the checks of the path below.
    const toml::node* file = &entry;
    if (const toml::table* form = entry.as_table()) {
      if (!knownKeys(*form, {"file", "ids"}, "existing = [{ ... }]")) return false;
      file = required(*form, entry, "file", "a script of \"existing\"");
      if (file == nullptr) return false;
      script.place = placeOf(file->source());
      if (const toml::node* ids = form->get("ids")) {
        // An empty optional means that every record counts, so the set has to exist before the ids
        // are read into it.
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

}  // namespace strewgen
