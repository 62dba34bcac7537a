#ifndef STREWGEN_PREVIEW_PAGE_PAGE_WRITER_H_
#define STREWGEN_PREVIEW_PAGE_PAGE_WRITER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "map/map_reader.h"
#include "map/map_size.h"
#include "map/scan_area.h"
#include "platform/file.h"
#include "preview/page/block_leads.h"
#include "preview/page/page_blocks.h"
#include "preview/page/page_items.h"
#include "preview/picture/image.h"

namespace strewgen {

// What thins the items of a world page's cells, each thing (a box of the
// page) by how much of them it keeps.
class PageShading {
 public:
  virtual ~PageShading() = default;
  // Writes, for each of the page's shadings in turn, how much of the items
  // it keeps on each of the w x h cells of the map from (x, y), whose tile
  // ids are `tiles` (row by row), from 0 (none) to 255 (all): shading s at
  // keeps[s * w * h ...]. On failure, *file is the path at fault and
  // *error why.
  virtual bool keeps(int32_t x, int32_t y, int w, int h, std::span<const uint16_t> tiles,
                     std::span<uint8_t> keeps, std::string* file, std::string* error) = 0;
};

// What the world page shows besides the map's cells: its terrains and
// the kinds of items, each with its box, colour and count.
struct PageContent {
  std::string title;  // the map's file name
  // The command line that asks strewgen why a cell got what it got, in
  // two parts to go either side of the cell's "X,Y"; none without a
  // layered rule file.
  std::string whyBefore;
  std::string whyAfter;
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
  // The boxes that shade the ground by how much of the items something
  // keeps (the masks, a fade), each by its name, and what works out their
  // shares: one a writing thread.
  std::vector<std::string> shadings;
  std::function<std::unique_ptr<PageShading>()> shading;
  // Writing a page over one before it: whether a file (its path inside
  // the folder, with "/") is made from the same bytes as before (a block's
  // bytes, before they become its script; another file's text), and need
  // not be made again. Called on several threads at once.
  std::function<bool(std::string_view path, std::string_view bytes)> unchanged;
  // Writing page after page of one area: the blocks' deflated leads, kept
  // from the last page for the next.
  BlockLeads* leads = nullptr;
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
