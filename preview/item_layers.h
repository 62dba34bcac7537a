#ifndef STREWGEN_PREVIEW_ITEM_LAYERS_H_
#define STREWGEN_PREVIEW_ITEM_LAYERS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "preview/picture/image.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// The layers of a layered rule file as a preview shows them: each item id
// belongs to the first layer whose rules place it, and ids of no layer are
// "other". A layer's colour is its own ("colour" in the file) or one of
// the ranked item colours by its place in the file, so that an item looks
// the same in every picture of the same rules.
class ItemLayers {
 public:
  struct Shown {
    std::string name;
    Rgb colour;
    int64_t items = 0;
    std::map<int32_t, int64_t> hues;  // items per hue, when counted
  };
  static constexpr Rgb kOtherColour{150, 150, 150};
  static constexpr Rgb kExistingColour{250, 250, 250};

  explicit ItemLayers(const LayeredRules& rules);

  // The layers in file order, then "other".
  const std::vector<Shown>& shown() const { return shown_; }
  size_t other() const { return shown_.size() - 1; }
  // Whether a list shows entry l: every layer, "other" only with items.
  bool listed(size_t l) const { return l != other() || shown_[l].items > 0; }
  size_t layerOf(uint16_t itemId) const { return layerOf_[itemId]; }
  Rgb colourOf(uint16_t itemId) const { return shown_[layerOf_[itemId]].colour; }
  // The index of the layer of this name, or other() when none has it.
  size_t find(const std::string& name) const;

  void count(uint16_t itemId, int32_t hue, bool hues) {
    Shown& layer = shown_[layerOf_[itemId]];
    ++layer.items;
    if (hues) ++layer.hues[hue];
  }

  // The records of the existing scripts drawn, a cell each.
  int64_t existing = 0;
  bool hasExisting = false;

 private:
  std::vector<Shown> shown_;
  std::vector<uint32_t> layerOf_;  // per item id
};

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_ITEM_LAYERS_H_
