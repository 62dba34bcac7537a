// Density that varies: a spacing painted in a picture, and fades with the
// distance to tiles, to an earlier layer's items or to the existing
// records.

#include "rules/layered/toml_table_reader.h"

#include "platform/console.h"

namespace strewgen {

// The caller must have checked that the node is a table, as as_table() is used here without a
// test. On false the picture may be half filled.
bool TomlTableReader::readSpacingPicture(const toml::node& node, SpacingPicture* picture) {
  const toml::table& table = *node.as_table();
  if (!knownKeys(table, {"file", "white", "black", "area"}, "spacing = { ... }")) return false;
  picture->source.place = placeOf(node.source());
  const toml::node* file = required(table, node, "file", "\"spacing\"");
  if (file == nullptr || !readPicturePath(*file, &picture->source.path)) return false;
  // Both keys are required, and the loop pairs each with its field: white = 1, black = 8 sends 1
  // to white and 8 to black.
  for (const auto& [key, value] : {std::pair{"white", &picture->white},
                                   std::pair{"black", &picture->black}}) {
    const toml::node* number = required(table, node, key, "\"spacing\"");
    if (number == nullptr || !readDistanceNumber(*number, key, value)) return false;
  }
  if (const toml::node* area = table.get("area")) {
    if (!readMaskArea(*area, &picture->source.area.emplace())) return false;
  }
  return true;
}

// A missing key counts as success and leaves the fade unset. The result is built in a local and
// moved out at the end, so a failure leaves *fade as it was. A fade to tiles is complete here; one
// to a layer or to the existing records waits for resolveFades.
bool TomlTableReader::readFade(const toml::table& table, std::optional<Fade>* fade) {
  const auto found = table.find("fade");
  if (found == table.end()) return true;
  const toml::node& node = found->second;
  const toml::table* form = node.as_table();
  const std::string shape =
      "\"fade\" must be a table { tiles = [...] (or layer = \"name\", or existing = true), "
      "curve = [[distance, share], ...] }";
  if (form == nullptr) return fail(node, shape + ", not " + typeName(node));
  if (!knownKeys(*form, {"tiles", "layer", "existing", "curve"}, "fade = { ... }"))
    return false;
  Fade read;
  read.place = placeOf(found->first.source());
  const toml::node* tiles = form->get("tiles");
  const toml::node* layer = form->get("layer");
  const toml::node* existing = form->get("existing");
  // The sum counts the targets given: tiles with layer makes 2 and none makes 0, and both are
  // refused. The final else below can therefore rely on existing being set.
  if ((tiles != nullptr) + (layer != nullptr) + (existing != nullptr) != 1) {
    return fail(node, "\"fade\" measures to one thing: tiles = [...], layer = \"name\" or "
                      "existing = true");
  }
  std::string named;
  if (tiles != nullptr) {
    read.byTiles = true;
    if (!readTiles(*tiles, "tiles", &read.tiles)) return false;
  } else if (layer != nullptr) {
    const auto* text = layer->as_string();
    if (text == nullptr) {
      return fail(*layer, "\"layer\" must be the name of an earlier layer in quotes, not " +
                              typeName(*layer));
    }
    named = text->get();
    read.from.place = placeOf(layer->source());
  } else {
    const auto* flag = existing->as_boolean();
    if (flag == nullptr || !flag->get()) {
      return fail(*existing, "\"existing\" of a fade must be true (the distance to the "
                             "existing records)");
    }
    named = "existing";
    read.from.place = placeOf(existing->source());
  }
  const toml::node* curve = required(*form, node, "curve", "\"fade\"");
  if (curve == nullptr || !readCurve(*curve, &read.curve)) return false;
  read.from.distance = read.reach();
  // One name goes in for each fade read, an empty one for a fade to tiles, so that resolveFades
  // can count along the list without gaps.
  fadeNames_.push_back(named);
  *fade = std::move(read);
  return true;
}

// The curve must come in empty, as the first point is then free of the order test. A single point
// is enough.
bool TomlTableReader::readCurve(const toml::node& node, std::vector<FadePoint>* curve) {
  const toml::array* list = node.as_array();
  const std::string form = "a point of \"curve\" must be [distance, share]";
  if (list == nullptr) {
    return fail(node, "\"curve\" must be an array of [distance, share], not " +
                          typeName(node));
  }
  if (list->empty()) return fail(node, "\"curve\" is empty");
  for (const toml::node& entry : *list) {
    const toml::array* pair = entry.as_array();
    if (pair == nullptr || pair->size() != 2) return fail(entry, form);
    FadePoint point;
    if (!readDistanceNumber(*pair->get(0), "distance", &point.distance) ||
        !readDecimal(*pair->get(1), "share", "a number", &point.share))
      return false;
    // Put as a negated range test, so that a NaN fails it too; 0 and 1 themselves pass.
    if (!(point.share >= 0 && point.share <= 1))
      return fail(*pair->get(1), "\"share\" must be from 0 to 1 (the part of the "
                                 "candidates kept)");
    // Equal distances are refused along with falling ones: [[2, 1], [2, 0]] fails at its second
    // point.
    if (!curve->empty() && !(point.distance > curve->back().distance)) {
      return fail(*pair->get(0), "the curve's distances must increase: this point's is not "
                                 "above the one before");
    }
    curve->push_back(point);
  }
  return true;
}

// Walks the fades in the order they were read, a layer's own before those of its rules, since
// fadeNames_ is matched by position alone. A different order here or in readLayer would mix up the
// names.
bool TomlTableReader::resolveFades(LayeredRules* rules) {
  size_t name = 0;
  for (size_t l = 0; l < rules->layers.size(); ++l) {
    Layer& layer = rules->layers[l];
    std::vector<std::optional<Fade>*> fades = {&layer.fade};
    for (LayerRule& rule : layer.rules) fades.push_back(&rule.fade);
    for (std::optional<Fade>* fade : fades) {
      if (!fade->has_value()) continue;
      // The counter moves on before the test for tiles, because their fades hold a slot in the
      // list as well.
      const std::string& named = fadeNames_[name++];
      if ((*fade)->byTiles) continue;
      if (!resolveName(*rules, l, named, "fade", "fade", "a layer cannot fade from itself",
                       &(*fade)->from))
        return false;
    }
  }
  return true;
}

}  // namespace strewgen
