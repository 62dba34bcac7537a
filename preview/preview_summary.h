#ifndef STREWGEN_PREVIEW_PREVIEW_SUMMARY_H_
#define STREWGEN_PREVIEW_PREVIEW_SUMMARY_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "map/scan_area.h"
#include "preview/item_layers.h"

namespace strewgen {

// Counts of what a script placed: items per item id and per terrain tile id
// under them. A two-part item and its companion count as one item, of the
// two-part item's id. Memory is fixed: one counter per possible id.
class PreviewSummary {
 public:
  // A terrain of the area: its name or its tile ids, its cells in the area
  // and the items on them.
  struct Terrain {
    std::string label;
    int64_t cells = 0;
    int64_t items = 0;
  };

  PreviewSummary();

  void countRecord() { ++records_; }
  void countItem(uint16_t itemId, uint16_t tileId);

  int64_t records() const { return records_; }
  int64_t items() const { return items_; }
  // (id, count) of the item ids that occur, most frequent first, ties by id.
  std::vector<std::pair<uint16_t, int64_t>> itemCounts() const;
  std::vector<std::pair<uint16_t, int64_t>> tileCounts() const;
  int64_t itemsOnTile(uint16_t tileId) const { return perTile_[tileId]; }

  // The terrains, in the order to show them.
  void setTerrains(std::vector<Terrain> terrains) { terrains_ = std::move(terrains); }
  // The layers of a rule file with their counts, to list after the
  // terrains; with `hues`, each layer's items per hue too.
  void setLayers(const ItemLayers* layers, bool hues) {
    layers_ = layers;
    hues_ = hues;
  }

  // The summary as an aligned table, or as CSV.
  std::string table(const ScanArea& area, const std::string& picture,
                    int pixelsPerCell, int cellsPerPixel) const;
  // The same with a line of its own for what was written.
  std::string table(const ScanArea& area, const std::string& writtenLine) const;
  std::string csv(const ScanArea& area) const;

 private:
  std::string layerTable() const;

  int64_t records_ = 0;
  int64_t items_ = 0;
  std::vector<int64_t> perItem_;
  std::vector<int64_t> perTile_;
  std::vector<Terrain> terrains_;
  const ItemLayers* layers_ = nullptr;
  bool hues_ = false;
};

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PREVIEW_SUMMARY_H_
