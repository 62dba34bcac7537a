// A rule's items and hues: ids drawn by weight.

#include "rules/layered/toml_table_reader.h"

#include "platform/console.h"

namespace strewgen {

namespace {

// The most that a rule's weights, of items or of hues, add up to.
constexpr int64_t kMaxTotalWeight = 2147483647;

}  // namespace

// Appends each item to the rule and adds up the weights as it goes. An id listed twice stays as
// two entries, and both weights count.
bool TomlTableReader::readItems(const toml::node& node, LayerRule* rule) {
  const toml::array* list = node.as_array();
  const std::string form = "an item must be [item id, weight]";
  if (list == nullptr) {
    return fail(node, "\"items\" must be an array of [item id, weight], "
                      "not " + typeName(node));
  }
  if (list->empty()) return fail(node, "\"items\" is empty");
  for (const toml::node& entry : *list) {
    WeightedItem item;
    const toml::node* id_node = nullptr;
    const toml::node* weight_node = nullptr;
    // An array of some other length falls through to the last branch, since as_table() gives null
    // for it.
    if (const toml::array* pair = entry.as_array(); pair != nullptr && pair->size() == 2) {
      id_node = pair->get(0);
      weight_node = pair->get(1);
    } else if (const toml::table* table = entry.as_table()) {
      // An item of its own spacing among the layer's others.
      if (!knownKeys(*table, {"id", "weight", "spacing"}, "items = [{ ... }]")) return false;
      id_node = required(*table, entry, "id", "an item");
      if (id_node == nullptr) return false;
      // May be null: the weight is optional in the table form and then stays at the 1 set below.
      weight_node = table->get("weight");
      if (const toml::node* spacing = table->get("spacing")) {
        if (!readDistanceNumber(*spacing, "spacing", &item.spacing.emplace())) return false;
      }
    } else {
      return fail(entry, form);
    }
    int64_t id = 0, weight = 1;
    if (!readInteger(*id_node, "item id", 0, 65535, &id) ||
        (weight_node != nullptr &&
         !readInteger(*weight_node, "weight", 1, kMaxTotalWeight, &weight)))
      return false;
    // Checked after every addition, so the sum cannot overflow 64 bits. A first weight of
    // 2147483647 passes; any item after it is refused, as even a weight of 1 goes over.
    rule->totalWeight += weight;
    if (rule->totalWeight > kMaxTotalWeight) {
      return fail(weight_node != nullptr ? *weight_node : entry,
                  "the weights add up to more than " + decimalText(kMaxTotalWeight));
    }
    // The range check above, 0 to 65535, makes the narrowing lossless.
    item.itemId = static_cast<uint16_t>(id);
    item.weight = weight;
    rule->items.push_back(item);
  }
  return true;
}

// Works like readItems, but a weight is required and there is no table form. The sum goes to
// totalHueWeight, apart from the items' own, so each of the two may reach the limit.
bool TomlTableReader::readHues(const toml::node& node, LayerRule* rule) {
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

}  // namespace strewgen
