#ifndef STREWGEN_PLACEMENT_NATURAL_OCCUPIED_CELLS_H_
#define STREWGEN_PLACEMENT_NATURAL_OCCUPIED_CELLS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/zeroed_array.h"

namespace strewgen {

// The cells closer than `distance` to a cell (Euclidean, between cell
// coordinates): for each row dy = 0, 1, ... the largest dx with
// dx^2 + dy^2 < distance^2. Empty for a distance of 0.
class Disk {
 public:
  // The cells closer than `distance`; with `inclusive`, at most that far.
  explicit Disk(double distance, bool inclusive = false);
  // The cells whose squared distance is below `squared`.
  static Disk belowSquare(int32_t squared);
  int32_t reach() const { return static_cast<int32_t>(halfWidths_.size()) - 1; }
  int32_t halfWidth(int32_t dy) const {
    return halfWidths_[static_cast<size_t>(dy < 0 ? -dy : dy)];
  }
  bool empty() const { return halfWidths_.empty(); }
  // Whether the cell (dx, dy) from its centre lies in the disk.
  bool holds(int32_t dx, int32_t dy) const {
    return !empty() && (dy < 0 ? -dy : dy) <= reach() && (dx < 0 ? -dx : dx) <= halfWidth(dy);
  }

 private:
  Disk() = default;
  // The half widths of the cells whose squared distance is below `squared`.
  void layOut(int32_t squared);
  std::vector<int32_t> halfWidths_;
};

// The least whole square that every cell closer than `distance` lies
// below: the square of the distance, rounded up. It picks the disk.
int32_t squareCloserThan(double distance);

// One bit per cell over a run of map rows that slides down the map: row y
// lives in slot y % slots (slots: `rows` or more), so a row's bits must be
// cleared before the row is used anew. Columns xFirst ... xFirst + width - 1.
class OccupiedCells {
 public:
  OccupiedCells(int32_t xFirst, int32_t width, int32_t rows);

  // Empties rows yFirst ... yFirst + count - 1.
  void clearRows(int32_t yFirst, int32_t count);
  int32_t xFirst() const { return xFirst_; }
  int32_t xLast() const { return xFirst_ + width_ - 1; }
  void mark(int32_t x, int32_t y) {
    const int32_t c = x - xFirst_;
    row(y)[c >> 6] |= uint64_t{1} << (c & 63);
  }
  bool isMarked(int32_t x, int32_t y) const {
    const int32_t c = x - xFirst_;
    return (row(y)[c >> 6] >> (c & 63)) & 1;
  }
  // Sets marks[i] to 1 where cell (x0 + i, y) is marked, to 0 elsewhere,
  // for i = 0 ... count - 1 (columns kept); says whether it set any.
  bool spreadRow(int32_t y, int32_t x0, int32_t count, uint8_t* marks) const;
  // Marks the cells of the disk around (x, y) in rows yLow ... yHigh
  // (inside the map) and the columns kept.
  void markDisk(int32_t x, int32_t y, const Disk& disk, int32_t yLow,
                int32_t yHigh);
  // Whether a marked cell lies within the disk around (x, y), looking at
  // rows yLow ... yHigh only.
  bool anyWithin(int32_t x, int32_t y, const Disk& disk, int32_t yLow,
                 int32_t yHigh) const;

 private:
  template <typename Visit>
  bool forEachWord(int32_t x, int32_t y, const Disk& disk, int32_t yLow,
                   int32_t yHigh, Visit visit) const;
  uint64_t* row(int32_t y) {
    return &bits_[static_cast<size_t>(y & (rows_ - 1)) * words_];
  }
  const uint64_t* row(int32_t y) const {
    return &bits_[static_cast<size_t>(y & (rows_ - 1)) * words_];
  }

  int32_t xFirst_;
  int32_t width_;
  int32_t rows_;
  size_t words_;
  ZeroedArray<uint64_t> bits_;
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_NATURAL_OCCUPIED_CELLS_H_
