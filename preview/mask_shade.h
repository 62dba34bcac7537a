#ifndef STREWGEN_PREVIEW_MASK_SHADE_H_
#define STREWGEN_PREVIEW_MASK_SHADE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/map_reader.h"
#include "map/scan_area.h"
#include "masks/rule_masks.h"
#include "preview/picture/image.h"
#include "preview/picture/picture_layout.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// The colour masks darken the ground towards, where they keep no item.
inline constexpr Rgb kMaskShade{28, 18, 46};

// A terrain pixel's colour where the masks keep `keep` of kFullMask of the
// items: unchanged where they keep all, darker the fewer they keep, down
// to seven tenths of the way to kMaskShade where they keep none.
Rgb maskShaded(Rgb colour, uint32_t keep);

// How much of the items the masks of a rule file keep on a cell: the
// least that the masks of the rules of its tile keep there (kFullMask
// where none thins them); with `onlyLayer`, only that layer's rules count.
// Several threads may ask at once.
class MaskKeep {
 public:
  MaskKeep(const LayeredRules& rules, const RuleMasks& masks, size_t onlyLayer);
  bool any() const { return !shown_.empty(); }
  uint32_t at(uint16_t tile, int32_t x, int32_t y) const {
    uint32_t keep = kFullMask;
    for (const Shown& rule : shown_)
      if (rule.tiles->contains(tile)) keep = std::min(keep, rule.mask->valueAt(x, y));
    return keep;
  }

 private:
  struct Shown {
    const RuleMasks::OfRule* mask;
    const TileSet* tiles;
  };
  std::vector<Shown> shown_;
};

// Shades the map's part of the picture of `area` (laid out as `layout`)
// where the masks of the rules thin the items: each cell (or, a pixel
// covering several, the cell at its centre) by the least that the masks
// of the rules of its tile keep there; with `onlyLayer`, only that
// layer's rules count. The map gives the cells' tiles; a failed read
// shows in its ok().
void shadeMasks(const LayeredRules& rules, const RuleMasks& masks, const ScanArea& area,
                const Layout& layout, size_t onlyLayer, MapReader* map, Image* image);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_MASK_SHADE_H_
