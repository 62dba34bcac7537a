#ifndef STREWGEN_PLACEMENT_LAYERED_LAYER_BAND_H_
#define STREWGEN_PLACEMENT_LAYERED_LAYER_BAND_H_

#include <cstdint>
#include <vector>

#include "map/map_reader.h"
#include "map/map_size.h"
#include "map/scan_area.h"
#include "placement/square_distances.h"
#include "platform/zeroed_array.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// A band of rows of the area, as the layered rules look at it: the tile
// id and altitude of each cell, read with a margin of cells around the
// band (as far as the map goes), and what the filters ask of the cells
// around each cell of the band: the steepest step to a neighbour, and
// whether tiles of a set lie within a distance.
//
// Memory follows the band and the area's width, never the map's height:
// a band is read anew from the map with its margin each time.
class LayerBand {
 public:
  // The area (inside the map, not empty) is read in bands of at most
  // kRows rows, with `margin` cells around (0 ... kMaxFilterDistance).
  // `filters` are the distinct distance filters whose fields are wanted;
  // they must outlive the band.
  static constexpr int32_t kRows = 128;
  // The tiles a fade measures to, and how far (at most the margin).
  struct FadeField {
    const TileSet* tiles;
    int32_t reach;
  };
  LayerBand(const MapSize& size, const ScanArea& area, int32_t margin,
            bool wantSteepness, std::vector<const DistanceFilter*> filters,
            std::vector<FadeField> fades = {});

  int bandCount() const { return (area_.y_max - area_.y_min) / kRows + 1; }

  // Reads band `index` (0 is the band at the area's top) from the map and
  // works out its fields. Returns false when a read fails; the map reader
  // then says why.
  bool read(MapReader* map, int index);

  // Reads the cells of `rect` instead, with the margin: at most kRows rows
  // and no more columns than the area given, anywhere inside the map. The
  // band's columns are then the rectangle's.
  bool readRect(MapReader* map, const ScanArea& rect);

  // The band's rows: yFirst() ... yLast(), over the columns xFirst() ...
  // xLast() (the area's).
  int32_t yFirst() const { return yFirst_; }
  int32_t yLast() const { return yLast_; }
  int32_t xFirst() const { return area_.x_min; }
  int32_t xLast() const { return area_.x_max; }

  // Cell (x, y) of the band; the index is the one the fields take.
  size_t indexOf(int32_t x, int32_t y) const {
    return static_cast<size_t>(y - yFirst_) * stride_ + (x - area_.x_min);
  }
  // The tile ids and altitudes of row y of the band, from the area's first
  // column on.
  const uint16_t* tileRow(int32_t y) const {
    return &tiles_[windowIndex(area_.x_min, y)];
  }
  const int8_t* altitudeRow(int32_t y) const {
    return &altitudes_[windowIndex(area_.x_min, y)];
  }
  // The largest difference in altitude to any of the 8 cells around that
  // lie inside the map.
  uint8_t steepness(size_t index) const { return steepness_[index]; }
  // Whether a cell of filter `filter`'s tiles lies within its distance.
  bool within(int filter, size_t index) const {
    return (fields_[static_cast<size_t>(filter)][index >> 6] >> (index & 63)) & 1;
  }
  // The squared distance to the nearest of fade `fade`'s tiles; reach^2 + 1
  // for none within its reach.
  uint16_t squareDistance(int fade, size_t index) const {
    return fadeFields_[static_cast<size_t>(fade)][index];
  }

 private:
  size_t windowIndex(int32_t x, int32_t y) const {
    return static_cast<size_t>(y - windowY_) * windowWidth_ + (x - windowX_);
  }
  bool readRows(MapReader* map);
  bool readWindow(MapReader* map);
  void markSteepness();
  void markWithin(const DistanceFilter& filter, std::vector<uint64_t>* field);
  void measureFade(const FadeField& fade, ZeroedArray<uint16_t>* field);

  const MapSize size_;
  ScanArea area_;  // the band's columns: the area's, or a rectangle's
  const int32_t margin_;
  const bool wantSteepness_;
  const std::vector<const DistanceFilter*> filters_;
  const size_t capacity_;  // the most columns, the area's
  size_t areaWidth_;
  size_t stride_;  // cells from a row's start to the next's: whole words
  // The window: the band's rows and the area's columns, with the margin.
  int32_t windowX_ = 0;
  int32_t windowY_ = 0;
  int32_t windowWidth_ = 0;
  int32_t windowHeight_ = 0;
  int32_t yFirst_ = 0;
  int32_t yLast_ = 0;
  // Sized for the largest window once: a band's buffers are a few MB on a
  // whole world, taken from the system in large pages.
  ZeroedArray<uint16_t> tiles_;
  ZeroedArray<int8_t> altitudes_;
  std::vector<uint8_t> blocks_;  // a few columns' blocks as stored
  ZeroedArray<uint8_t> steepness_;
  ZeroedArray<int8_t> highs_;  // markSteepness's highest and lowest of 3
  ZeroedArray<int8_t> lows_;   // cells along each row
  std::vector<std::vector<uint64_t>> fields_;  // a bit per cell
  const std::vector<FadeField> fades_;
  std::vector<ZeroedArray<uint16_t>> fadeFields_;  // a squared distance per cell
  SquareDistances distances_;
  std::vector<uint64_t> marks_;  // markWithin's bits of a window row
  std::vector<uint64_t> spread_;  // and those spread along the row
  std::vector<uint64_t> rows_;   // markWithin's rows, spread along
  std::vector<uint64_t> spreadRows_;  // and then down the columns
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_LAYERED_LAYER_BAND_H_
