#ifndef STREWGEN_PREVIEW_PAGE_SHADES_H_
#define STREWGEN_PREVIEW_PAGE_SHADES_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "map/map_reader.h"
#include "map/map_size.h"
#include "map/scan_area.h"
#include "placement/square_distances.h"
#include "preview/mask_shade.h"
#include "preview/page/page_items.h"
#include "preview/page/page_writer.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// What a world page with --masks shades: the masks of the rule file (as the
// picture shades them), then each fade of its layers and rules, as the
// share of the items the fade keeps on each cell by its distance to its
// tiles or items; a cell of a tile that none of the masked or faded rules
// places on keeps all.
class PageShadeList {
 public:
  struct Entry {
    std::string name;        // "masks", "fade of shore", "fade of shore, rule 2"
    const Fade* fade = nullptr;  // null for the masks
    std::vector<uint8_t> onTile;  // by tile id: whether the fade's rules place there
    int kind = -1;  // a fade by items: the page's kind of those items (-1: none shown)
  };

  // The masks (when `masks` keeps any) and the fades of `rules`; a fade
  // by a layer's items measures to the page's kind of that layer (its
  // index), one by the existing records to `existingKind`.
  PageShadeList(const LayeredRules& rules, const MaskKeep* masks, int existingKind);

  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<std::string> names() const;
  const MaskKeep* masks() const { return masks_; }

 private:
  const MaskKeep* masks_;
  std::vector<Entry> entries_;
};

// One writing thread's work for a page's shadings, with a reader of the
// map of its own.
class PageShades : public PageShading {
 public:
  PageShades(const PageShadeList& list, const MapReader& map, const MapSize& size,
             const ScanArea& area, const PageItems& items, const std::string& mapPath);

  bool keeps(int32_t x, int32_t y, int w, int h, std::span<const uint16_t> tiles,
             std::span<uint8_t> keeps, std::string* file, std::string* error) override;

 private:
  // The window of cells round the rectangle that the fades look at.
  struct Window {
    int32_t x0 = 0, y0 = 0, w = 0, h = 0;
  };
  bool readWindowTiles(std::string* error);
  bool markItems(int kind, std::string* error);

  const PageShadeList& list_;
  const MapSize size_;
  const ScanArea area_;
  const PageItems& items_;
  const std::string mapPath_;
  MapReader reader_;
  int32_t reach_ = 0;  // the farthest of the fades
  Window window_;
  std::vector<uint16_t> windowTiles_;
  std::vector<uint8_t> itemMarks_;  // of the window, for one kind
  std::vector<PageItem> blockItems_;
  std::vector<uint16_t> distances_;
  SquareDistances measure_;
};

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PAGE_SHADES_H_
