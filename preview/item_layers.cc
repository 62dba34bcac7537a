/*
 * Resolves the rules once into a table from item id to layer, so that counting or colouring an
 * item later is a plain lookup.
 */
#include "preview/item_layers.h"

#include "preview/terrain/palette.h"

namespace strewgen {

ItemLayers::ItemLayers(const LayeredRules& rules) {
  for (size_t l = 0; l < rules.layers.size(); ++l) {
    const Layer& layer = rules.layers[l];
    const Rgb colour = layer.colour ? rgbOf(*layer.colour)
                                    : rankedItemColour(static_cast<int>(l % kRankedColours));
    shown_.push_back({layer.name, colour, 0, {}});
  }
  // Must come last, as other() is the index of the last entry, and the next line fills the table
  // with it.
  shown_.push_back({"other", kOtherColour, 0, {}});
  layerOf_.assign(65536, static_cast<uint32_t>(other()));
  // Later layers first, so that the first layer to place an id keeps it.
  for (size_t l = rules.layers.size(); l-- > 0;) {
    for (const LayerRule& rule : rules.layers[l].rules)
      for (const WeightedItem& item : rule.items) layerOf_[item.itemId] = static_cast<uint32_t>(l);
  }
}

// Of several layers with the same name, the first is found.
size_t ItemLayers::find(const std::string& name) const {
  for (size_t l = 0; l < other(); ++l)
    if (shown_[l].name == name) return l;
  return other();
}

}  // namespace strewgen
