// How a layer's items stand among themselves and others: clumps and
// avoid (spacing itself is a plain distance).

#include "rules/layered/toml_table_reader.h"

namespace strewgen {

// The result is built in a local Clumps and copied to the layer only after both keys have passed,
// so a fault leaves the layer's clumps as they were.
bool TomlTableReader::readClumps(const toml::node& node, Layer* layer) {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    return fail(node, "\"clumps\" must be a table { size = N, cover = F }, "
                      "not " + typeName(node));
  }
  // Either key alone selects the form that follows another layer, so a table with "invert" and
  // "size" also goes to readClumpsLike() and never reaches the key check below.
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
  // The negated test also refuses TOML's nan, for which both comparisons are false. A cover of 0
  // is refused, 1 is taken.
  if (!(clumps.cover > 0 && clumps.cover <= 1)) {
    return fail(*cover, "\"cover\" must be above 0 and at most 1 (the "
                        "share of the map in clumps)");
  }
  layer->clumps = clumps;
  return true;
}

bool TomlTableReader::readAvoid(const toml::node& node, Layer* layer) {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    return fail(node, "\"avoid\" must be a table { layer = distance, ... }, "
                      "not " + typeName(node));
  }
  for (auto&& [key, value] : *table) {
    Avoidance avoidance;
    // The place is that of the name, not of its distance, because the name is judged only after
    // the layers are read.
    avoidance.place = placeOf(key.source());
    if (!readDistanceNumber(value, key.str(), &avoidance.distance))
      return false;
    // One name is pushed for each Avoidance, in the same step; resolveAvoidance() pairs the two
    // lists by position alone.
    avoidedNames_.push_back(std::string(key.str()));
    layer->avoid.push_back(avoidance);
  }
  return true;
}

// The counter runs on across layers: if layer 0 avoids two others, the first entry of layer 1
// takes avoidedNames_[2]. Layers and their entries must therefore stand in the order in which
// readAvoid() filled them.
bool TomlTableReader::resolveAvoidance(LayeredRules* rules) {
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

}  // namespace strewgen
