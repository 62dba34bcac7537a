#include "placement/layer_band.h"

#include <algorithm>
#include <cstdlib>

namespace strewgen {

LayerBand::LayerBand(const MapSize& size, const ScanArea& area, int32_t margin,
                     bool wantSteepness,
                     std::vector<const DistanceFilter*> filters)
    : size_(size),
      area_(area),
      margin_(margin),
      wantSteepness_(wantSteepness),
      filters_(std::move(filters)),
      areaWidth_(static_cast<size_t>(area.x_max - area.x_min + 1)),
      fields_(filters_.size()) {}

bool LayerBand::read(MapReader* map, int index) {
  yFirst_ = area_.y_min + index * kRows;
  yLast_ = std::min(area_.y_max, yFirst_ + kRows - 1);
  windowX_ = std::max(0, area_.x_min - margin_);
  windowY_ = std::max(0, yFirst_ - margin_);
  windowWidth_ = std::min(size_.width - 1, area_.x_max + margin_) - windowX_ + 1;
  windowHeight_ = std::min(size_.height - 1, yLast_ + margin_) - windowY_ + 1;
  if (!readWindow(map)) return false;
  if (wantSteepness_) markSteepness();
  for (size_t f = 0; f < filters_.size(); ++f) markWithin(*filters_[f], &fields_[f]);
  return true;
}

bool LayerBand::readWindow(MapReader* map) {
  const size_t cells = static_cast<size_t>(windowWidth_) * windowHeight_;
  if (tiles_.size() < cells) {
    tiles_.resize(cells);
    altitudes_.resize(cells);
  }
  const int32_t x_last = windowX_ + windowWidth_ - 1;
  const int32_t y_last = windowY_ + windowHeight_ - 1;
  const int first_block_row = windowY_ / kBlockEdge;
  const int block_rows = y_last / kBlockEdge - first_block_row + 1;
  blocks_.resize(static_cast<size_t>(block_rows) * kBlockBytes);
  for (int column = windowX_ / kBlockEdge; column <= x_last / kBlockEdge;
       ++column) {
    if (!map->readBlocks(column, first_block_row, block_rows, blocks_.data()))
      return false;
    const int32_t x_from = std::max(windowX_, column * kBlockEdge);
    const int32_t x_to = std::min(x_last, column * kBlockEdge + kBlockEdge - 1);
    for (int32_t y = windowY_; y <= y_last; ++y) {
      const uint8_t* cell =
          &blocks_[static_cast<size_t>(y / kBlockEdge - first_block_row) *
                       kBlockBytes +
                   kBlockHeaderBytes +
                   static_cast<size_t>((y % kBlockEdge) * kBlockEdge +
                                       x_from % kBlockEdge) *
                       kCellBytes];
      size_t at = windowIndex(x_from, y);
      for (int32_t x = x_from; x <= x_to; ++x, ++at, cell += kCellBytes) {
        tiles_[at] = MapReader::tileIdOf(cell);
        altitudes_[at] = MapReader::altitudeOf(cell);
      }
    }
  }
  return true;
}

// The steepest step from a cell is the larger of the highest neighbour
// above it and the lowest below it, and the highest and lowest of the 3 x 3
// cells around each cell come from those of 3 cells along each row, then
// of 3 such rows. At the window's edges, which are the map's where a
// neighbour is missing, the edge cell stands in for it, which changes
// neither.
void LayerBand::markSteepness() {
  const size_t band_rows = static_cast<size_t>(yLast_ - yFirst_ + 1);
  steepness_.resize(areaWidth_ * band_rows);
  const int32_t first_row = std::max(windowY_, yFirst_ - 1);
  const int32_t last_row = std::min(windowY_ + windowHeight_ - 1, yLast_ + 1);
  const size_t rows = static_cast<size_t>(last_row - first_row + 1);
  highs_.resize(rows * areaWidth_);
  lows_.resize(rows * areaWidth_);
  const int32_t first_column = area_.x_min - windowX_;
  for (int32_t y = first_row; y <= last_row; ++y) {
    const int8_t* row = &altitudes_[static_cast<size_t>(y - windowY_) * windowWidth_];
    int8_t* high = &highs_[static_cast<size_t>(y - first_row) * areaWidth_];
    int8_t* low = &lows_[static_cast<size_t>(y - first_row) * areaWidth_];
    // The area's first and last columns may lie on the map's edges; the
    // columns between have both neighbours.
    const size_t last = areaWidth_ - 1;
    for (const size_t i : {size_t{0}, last}) {
      const int32_t c = first_column + static_cast<int32_t>(i);
      const int8_t left = row[c > 0 ? c - 1 : c];
      const int8_t right = row[c + 1 < windowWidth_ ? c + 1 : c];
      high[i] = std::max({left, row[c], right});
      low[i] = std::min({left, row[c], right});
    }
    const int8_t* at = row + first_column;
    for (size_t i = 1; i < last; ++i) {
      high[i] = std::max({at[i - 1], at[i], at[i + 1]});
      low[i] = std::min({at[i - 1], at[i], at[i + 1]});
    }
  }
  for (int32_t y = yFirst_; y <= yLast_; ++y) {
    const size_t up = static_cast<size_t>(std::max(y - 1, first_row) - first_row) * areaWidth_;
    const size_t mid = static_cast<size_t>(y - first_row) * areaWidth_;
    const size_t down = static_cast<size_t>(std::min(y + 1, last_row) - first_row) * areaWidth_;
    const int8_t* here = altitudeRow(y);
    uint8_t* out = &steepness_[static_cast<size_t>(y - yFirst_) * areaWidth_];
    for (size_t i = 0; i < areaWidth_; ++i) {
      const int high = std::max({highs_[up + i], highs_[mid + i], highs_[down + i]});
      const int low = std::min({lows_[up + i], lows_[mid + i], lows_[down + i]});
      out[i] = static_cast<uint8_t>(std::max(high - here[i], here[i] - low));
    }
  }
}

// A cell is within `distance` of a marked cell when one lies in the square
// of side 2 * distance + 1 around it: counted along each row of the window
// first, then down the columns of the band.
void LayerBand::markWithin(const DistanceFilter& filter,
                           std::vector<uint8_t>* field) {
  const int32_t d = filter.distance;
  const size_t band_rows = static_cast<size_t>(yLast_ - yFirst_ + 1);
  const int32_t first_column = area_.x_min - windowX_;  // of the area, in the window
  // runs_: for each window row and area column, the marked cells of the row
  // within d columns.
  runs_.assign(static_cast<size_t>(windowHeight_) * areaWidth_, 0);
  marks_.resize(static_cast<size_t>(windowWidth_));
  uint8_t* const marks = marks_.data();
  for (int32_t r = 0; r < windowHeight_; ++r) {
    const uint16_t* tiles = &tiles_[static_cast<size_t>(r) * windowWidth_];
    for (int32_t c = 0; c < windowWidth_; ++c)
      marks[c] = filter.tiles.contains(tiles[c]) ? 1 : 0;
    // The count over columns c - d ... c + d, slid along the row: it starts
    // one column early, as each step adds one column and drops another.
    int count = 0;
    for (int32_t c = std::max(0, first_column - d - 1);
         c <= std::min(windowWidth_ - 1, first_column + d - 1); ++c)
      count += marks[c];
    uint16_t* runs = &runs_[static_cast<size_t>(r) * areaWidth_];
    for (size_t i = 0; i < areaWidth_; ++i) {
      const int32_t c = first_column + static_cast<int32_t>(i);
      if (c + d < windowWidth_) count += marks[c + d];
      if (c - d - 1 >= 0) count -= marks[c - d - 1];
      runs[i] = static_cast<uint16_t>(count);
    }
  }
  // Down the columns: the rows y - d ... y + d of the window.
  field->assign(band_rows * areaWidth_, 0);
  counts_.assign(areaWidth_, 0);
  const int32_t window_last = windowY_ + windowHeight_ - 1;
  auto add_row = [&](int32_t y, int sign) {
    const uint16_t* runs = &runs_[static_cast<size_t>(y - windowY_) * areaWidth_];
    for (size_t i = 0; i < areaWidth_; ++i)
      counts_[i] = static_cast<uint16_t>(counts_[i] + sign * (runs[i] != 0));
  };
  for (int32_t y = std::max(windowY_, yFirst_ - d - 1);
       y <= std::min(window_last, yFirst_ + d - 1); ++y)
    add_row(y, 1);
  for (int32_t y = yFirst_; y <= yLast_; ++y) {
    if (y + d <= window_last) add_row(y + d, 1);
    if (y - d - 1 >= windowY_) add_row(y - d - 1, -1);
    uint8_t* out = &(*field)[static_cast<size_t>(y - yFirst_) * areaWidth_];
    for (size_t i = 0; i < areaWidth_; ++i) out[i] = counts_[i] != 0;
  }
}

}  // namespace strewgen
