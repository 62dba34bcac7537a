#ifndef STREWGEN_PREVIEW_PAGE_PAGE_WRITER_H_
#define STREWGEN_PREVIEW_PAGE_PAGE_WRITER_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "map/map_reader.h"
#include "map/map_size.h"
#include "map/scan_area.h"
#include "platform/file.h"
#include "preview/image.h"
#include "preview/page/page_blocks.h"

namespace strewgen {

// What the world page shows besides the map's cells: its terrains and
// the kinds of items, each with its box, colour and count.
struct PageContent {
  std::string title;  // the map's file name
  ScanArea area;
  // Every terrain, by index: what the map's cells are shown as.
  struct Terrain {
    std::string label;
    Rgb colour;
    int64_t cells = 0;  // in the area
    int64_t items = 0;  // on those cells
  };
  std::vector<Terrain> terrains;
  std::vector<int32_t> terrainOfTile = std::vector<int32_t>(65536, -1);
  std::vector<size_t> legend;  // the terrains the legend lists, in its order
  struct Kind {
    std::string name;
    Rgb colour;
    int64_t items = 0;
  };
  std::vector<Kind> kinds;
  int existingKind = -1;  // the kind of the existing records, when shown
  int64_t records = 0;
  int64_t items = 0;
};

// The items of a page, filed by the level 0 block they lie in: eight
// bytes an item.
class PageItems {
 public:
  explicit PageItems(const ScanArea& area);

  // An item at (x, y) of the map, inside the area.
  void add(int32_t x, int32_t y, uint16_t id, uint8_t kind, int8_t z);

  // Gives every item the kind of its id.
  void setKinds(const std::vector<uint8_t>& kindOfId);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // The items of a block, with cells relative to the area.
  const std::vector<PageItem>& of(int column, int row) const {
    return blocks_[static_cast<size_t>(row) * columns_ + column];
  }

 private:
  ScanArea area_;
  int columns_;
  int rows_;
  std::vector<std::vector<PageItem>> blocks_;
};

// The levels of a page of the area: level k shows 2^k x 2^k cells a pixel,
// up to the first at which the whole area fits in one block.
int pageLevels(const ScanArea& area);

// Writes the page into `folder` (which exists and is empty but for its
// marker): index.html, its scripts and styles, Leaflet, and the data of
// every block of every level, read from the open map of that size through
// readers of its own. No file is written over one of `inputs`. On failure,
// *file is the path at fault and *error why.
bool writePage(const MapReader& map, const MapSize& size, const PageContent& content, const PageItems& items,
               const std::string& folder, std::span<const FileId> inputs, std::string* file,
               std::string* error);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PAGE_PAGE_WRITER_H_
