#include "placement/layered/layer_band.h"

#include <algorithm>
#include <cstddef>

namespace strewgen {

LayerBand::LayerBand(const MapSize& size, const ScanArea& area, int32_t margin,
                     bool wantSteepness,
                     std::vector<const DistanceFilter*> filters,
                     std::vector<FadeField> fades)
    : size_(size),
      area_(area),
      margin_(margin),
      wantSteepness_(wantSteepness),
      filters_(std::move(filters)),
      capacity_(static_cast<size_t>(area.x_max - area.x_min + 1)),
      areaWidth_(capacity_),
      stride_((areaWidth_ + 63) / 64 * 64),
      fields_(filters_.size()),
      fades_(std::move(fades)) {
  // As wide as the area's window, or as the margins on both sides of a
  // rectangle as wide anywhere.
  const size_t window_width = std::min(static_cast<size_t>(size.width),
                                       capacity_ + 2 * static_cast<size_t>(margin));
  const size_t window_cells = window_width * static_cast<size_t>(kRows + 2 * margin);
  tiles_ = ZeroedArray<uint16_t>(window_cells);
  altitudes_ = ZeroedArray<int8_t>(window_cells);
  for (size_t f = 0; f < fades_.size(); ++f)
    fadeFields_.emplace_back(stride_ * kRows);
  if (wantSteepness) {
    steepness_ = ZeroedArray<uint8_t>(stride_ * kRows);
    highs_ = ZeroedArray<int8_t>(static_cast<size_t>(kRows + 2) * areaWidth_);
    lows_ = ZeroedArray<int8_t>(static_cast<size_t>(kRows + 2) * areaWidth_);
  }
}

bool LayerBand::read(MapReader* map, int index) {
  yFirst_ = area_.y_min + index * kRows;
  yLast_ = std::min(area_.y_max, yFirst_ + kRows - 1);
  return readRows(map);
}

bool LayerBand::readRect(MapReader* map, const ScanArea& rect) {
  area_ = rect;
  areaWidth_ = static_cast<size_t>(rect.x_max - rect.x_min + 1);
  stride_ = (areaWidth_ + 63) / 64 * 64;
  yFirst_ = rect.y_min;
  yLast_ = rect.y_max;
  return readRows(map);
}

bool LayerBand::readRows(MapReader* map) {
  windowX_ = std::max(0, area_.x_min - margin_);
  windowY_ = std::max(0, yFirst_ - margin_);
  windowWidth_ = std::min(size_.width - 1, area_.x_max + margin_) - windowX_ + 1;
  windowHeight_ = std::min(size_.height - 1, yLast_ + margin_) - windowY_ + 1;
  if (!readWindow(map)) return false;
  if (wantSteepness_) markSteepness();
  for (size_t f = 0; f < filters_.size(); ++f) markWithin(*filters_[f], &fields_[f]);
  for (size_t f = 0; f < fades_.size(); ++f) measureFade(fades_[f], &fadeFields_[f]);
  return true;
}

// The window reaches the margin past the band, at least the fade's reach,
// as far as the map goes: every tile within its reach of a band cell.
void LayerBand::measureFade(const FadeField& fade, ZeroedArray<uint16_t>* field) {
  const TileSet& tiles = *fade.tiles;
  const uint16_t* const window = tiles_.data();
  const auto width = static_cast<size_t>(windowWidth_);
  distances_.compute(
      windowWidth_, windowHeight_, area_.x_min - windowX_, yFirst_ - windowY_,
      static_cast<int32_t>(areaWidth_), yLast_ - yFirst_ + 1, fade.reach,
      [&](int32_t r, uint8_t* marks) {
        const uint16_t* row = window + static_cast<size_t>(r) * width;
        uint8_t any = 0;
        for (size_t c = 0; c < width; ++c) {
          marks[c] = tiles.contains(row[c]) ? 1 : 0;
          any |= marks[c];
        }
        return any != 0;
      },
      field->data(), stride_);
}

// The map stores columns of blocks one after the other; the window keeps
// rows. A few columns are read at a time and their cells then copied row
// by row, so that the window's rows are written a whole cache line at a
// time rather than one block's row after another down each column.
bool LayerBand::readWindow(MapReader* map) {
  constexpr int kColumnsTogether = 4;  // 32 cells: 64 bytes of tile ids
  const int32_t x_last = windowX_ + windowWidth_ - 1;
  const int32_t y_last = windowY_ + windowHeight_ - 1;
  const int first_block_row = windowY_ / kBlockEdge;
  const int block_rows = y_last / kBlockEdge - first_block_row + 1;
  const size_t column_bytes = static_cast<size_t>(block_rows) * kBlockBytes;
  blocks_.resize(kColumnsTogether * column_bytes);
  const int last_column = x_last / kBlockEdge;
  for (int first = windowX_ / kBlockEdge; first <= last_column; first += kColumnsTogether) {
    const int columns = std::min(kColumnsTogether, last_column - first + 1);
    for (int k = 0; k < columns; ++k) {
      if (!map->readBlocks(first + k, first_block_row, block_rows,
                           blocks_.data() + static_cast<size_t>(k) * column_bytes))
        return false;
    }
    for (int32_t y = windowY_; y <= y_last; ++y) {
      const size_t in_column = static_cast<size_t>(y / kBlockEdge - first_block_row) *
                                   kBlockBytes +
                               kBlockHeaderBytes +
                               static_cast<size_t>(y % kBlockEdge) * kBlockEdge * kCellBytes;
      for (int k = 0; k < columns; ++k) {
        const int column = first + k;
        const int32_t x_from = std::max(windowX_, column * kBlockEdge);
        const int32_t x_to = std::min(x_last, column * kBlockEdge + kBlockEdge - 1);
        const uint8_t* cell = blocks_.data() + static_cast<size_t>(k) * column_bytes +
                              in_column + static_cast<size_t>(x_from % kBlockEdge) * kCellBytes;
        // Through pointers of its own: a store through the int8_t pointer
        // could otherwise change the vectors, which the loop would then
        // read anew each time.
        const size_t at = windowIndex(x_from, y);
        uint16_t* tiles = tiles_.data() + at;
        int8_t* altitudes = altitudes_.data() + at;
        const int32_t count = x_to - x_from + 1;
        if (count == kBlockEdge) {  // the common case, unrolled
          for (int32_t i = 0; i < kBlockEdge; ++i, cell += kCellBytes) {
            tiles[i] = MapReader::tileIdOf(cell);
            altitudes[i] = MapReader::altitudeOf(cell);
          }
          continue;
        }
        for (int32_t i = 0; i < count; ++i, cell += kCellBytes) {
          tiles[i] = MapReader::tileIdOf(cell);
          altitudes[i] = MapReader::altitudeOf(cell);
        }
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
  const int32_t first_row = std::max(windowY_, yFirst_ - 1);
  const int32_t last_row = std::min(windowY_ + windowHeight_ - 1, yLast_ + 1);
  const int32_t first_column = area_.x_min - windowX_;
  // In locals: the loops store int8_t values, which could otherwise change
  // any member, so that the loops would read them anew each time.
  const size_t width = areaWidth_;
  const int32_t window_width = windowWidth_;
  for (int32_t y = first_row; y <= last_row; ++y) {
    const int8_t* row = &altitudes_[static_cast<size_t>(y - windowY_) * window_width];
    int8_t* high = &highs_[static_cast<size_t>(y - first_row) * width];
    int8_t* low = &lows_[static_cast<size_t>(y - first_row) * width];
    // The area's first and last columns may lie on the map's edges; the
    // columns between have both neighbours.
    const size_t last = width - 1;
    for (const size_t i : {size_t{0}, last}) {
      const int32_t c = first_column + static_cast<int32_t>(i);
      const int8_t left = row[c > 0 ? c - 1 : c];
      const int8_t right = row[c + 1 < window_width ? c + 1 : c];
      high[i] = std::max({left, row[c], right});
      low[i] = std::min({left, row[c], right});
    }
    const int8_t* at = row + first_column;
    for (size_t i = 1; i < last; ++i) {
      high[i] = std::max({at[i - 1], at[i], at[i + 1]});
      low[i] = std::min({at[i - 1], at[i], at[i + 1]});
    }
  }
  const int8_t* const highs = highs_.data();
  const int8_t* const lows = lows_.data();
  for (int32_t y = yFirst_; y <= yLast_; ++y) {
    const size_t up = static_cast<size_t>(std::max(y - 1, first_row) - first_row) * width;
    const size_t mid = static_cast<size_t>(y - first_row) * width;
    const size_t down = static_cast<size_t>(std::min(y + 1, last_row) - first_row) * width;
    const int8_t* here = altitudeRow(y);
    uint8_t* out = &steepness_[static_cast<size_t>(y - yFirst_) * stride_];
    for (size_t i = 0; i < width; ++i) {
      const int high = std::max({highs[up + i], highs[mid + i], highs[down + i]});
      const int low = std::min({lows[up + i], lows[mid + i], lows[down + i]});
      out[i] = static_cast<uint8_t>(std::max(high - here[i], here[i] - low));
    }
  }
}

namespace {

// out |= in moved `r` bits up (toward higher columns or rows of bits) or
// down, over `words` words.
void orMovedUp(const uint64_t* in, uint64_t* out, size_t words, size_t r) {
  const size_t q = r / 64, s = r % 64;
  for (size_t i = q; i < words; ++i) {
    out[i] |= in[i - q] << s;
    if (s != 0 && i > q) out[i] |= in[i - q - 1] >> (64 - s);
  }
}
void orMovedDown(const uint64_t* in, uint64_t* out, size_t words, size_t r) {
  const size_t q = r / 64, s = r % 64;
  for (size_t i = 0; i + q < words; ++i) {
    out[i] |= in[i + q] >> s;
    if (s != 0 && i + q + 1 < words) out[i] |= in[i + q + 1] << (64 - s);
  }
}

}  // namespace

// A cell is within `distance` of a marked cell when one lies in the square
// of side 2 * distance + 1 around it. The marks, a bit per cell, are
// spread along each row of the window and then down the columns. A spread
// by d is spreads by 1, 2, 4, ... and what remains, each taking the bits
// so far that many cells to each side: bits that reach r cells each way
// and move by r + 1 or less reach on without a gap.
void LayerBand::markWithin(const DistanceFilter& filter,
                           std::vector<uint64_t>* field) {
  const int32_t d = filter.distance;
  const size_t words = stride_ / 64;
  const size_t window_words = (static_cast<size_t>(windowWidth_) + 63) / 64;
  const int32_t first_column = area_.x_min - windowX_;  // of the area, in the window
  const int32_t y_from = std::max(windowY_, yFirst_ - d);
  const int32_t y_to = std::min(windowY_ + windowHeight_ - 1, yLast_ + d);
  const size_t rows = static_cast<size_t>(y_to - y_from + 1);
  rows_.assign(rows * words, 0);
  marks_.resize(window_words);
  spread_.resize(window_words);
  for (int32_t y = y_from; y <= y_to; ++y) {
    const uint16_t* tiles = &tiles_[static_cast<size_t>(y - windowY_) * windowWidth_];
    for (size_t word = 0; word < window_words; ++word) {
      const int32_t first = static_cast<int32_t>(word * 64);
      const int32_t count = std::min(64, windowWidth_ - first);
      uint64_t bits = 0;
      for (int32_t k = 0; k < count; ++k)
        bits |= uint64_t{filter.tiles.contains(tiles[first + k])} << k;
      marks_[word] = bits;
    }
    for (int32_t reach = 0, step = 1; reach < d;
         reach += step, step = std::min(reach + 1, d - reach)) {
      spread_ = marks_;
      orMovedUp(marks_.data(), spread_.data(), window_words, static_cast<size_t>(step));
      orMovedDown(marks_.data(), spread_.data(), window_words, static_cast<size_t>(step));
      std::swap(marks_, spread_);
    }
    // The area's columns, from bit first_column of the window's row on.
    uint64_t* out = &rows_[static_cast<size_t>(y - y_from) * words];
    const size_t q = static_cast<size_t>(first_column) / 64;
    const size_t s = static_cast<size_t>(first_column) % 64;
    for (size_t i = 0; i < words && i + q < window_words; ++i) {
      out[i] = marks_[i + q] >> s;
      if (s != 0 && i + q + 1 < window_words) out[i] |= marks_[i + q + 1] << (64 - s);
    }
    // Bits past the area's last column stay clear.
    const size_t tail = areaWidth_ % 64;
    if (tail != 0) out[words - 1] &= (uint64_t{1} << tail) - 1;
  }
  // Down the columns: the same spreads, a row of words for a bit.
  for (int32_t reach = 0, step = 1; reach < d;
       reach += step, step = std::min(reach + 1, d - reach)) {
    spreadRows_ = rows_;
    for (size_t r = 0; r < rows; ++r) {
      uint64_t* out = &spreadRows_[r * words];
      const size_t offset = static_cast<size_t>(step);
      if (r >= offset) {
        const uint64_t* above = &rows_[(r - offset) * words];
        for (size_t i = 0; i < words; ++i) out[i] |= above[i];
      }
      if (r + offset < rows) {
        const uint64_t* below = &rows_[(r + offset) * words];
        for (size_t i = 0; i < words; ++i) out[i] |= below[i];
      }
    }
    std::swap(rows_, spreadRows_);
  }
  const size_t band_rows = static_cast<size_t>(yLast_ - yFirst_ + 1);
  const auto first = rows_.begin() + static_cast<ptrdiff_t>(
                                         static_cast<size_t>(yFirst_ - y_from) * words);
  field->assign(first, first + static_cast<ptrdiff_t>(band_rows * words));
}

}  // namespace strewgen
