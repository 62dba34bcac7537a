#include "placement/natural/occupied_cells.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace strewgen {

int32_t squareCloserThan(double distance) {
  return static_cast<int32_t>(std::ceil(distance * distance));
}

// A whole number of squared steps lies below distance^2 exactly when it
// lies below its ceiling, and at most distance^2 when below its floor + 1.
Disk::Disk(double distance, bool inclusive) {
  layOut(inclusive ? static_cast<int32_t>(std::floor(distance * distance)) + 1
                   : squareCloserThan(distance));
}

Disk Disk::belowSquare(int32_t squared) {
  Disk disk;
  disk.layOut(squared);
  return disk;
}

void Disk::layOut(int32_t squared) {
  for (int32_t dy = 0; dy * dy < squared; ++dy) {
    int32_t dx = 0;
    while ((dx + 1) * (dx + 1) + dy * dy < squared) ++dx;
    halfWidths_.push_back(dx);
  }
}

// The rows kept: at least those asked, and a power of two, so that a row's
// slot is a mask of its number rather than a division.
static int32_t slotsFor(int32_t rows) {
  int32_t slots = 1;
  while (slots < rows) slots *= 2;
  return slots;
}

OccupiedCells::OccupiedCells(int32_t xFirst, int32_t width, int32_t rows)
    : xFirst_(xFirst),
      width_(width),
      rows_(slotsFor(rows)),
      words_(static_cast<size_t>(width + 63) / 64),
      bits_(words_ * static_cast<size_t>(rows_)) {}

void OccupiedCells::clearRows(int32_t yFirst, int32_t count) {
  for (int32_t y = yFirst; y < yFirst + std::min(count, rows_); ++y)
    std::fill_n(row(y), words_, 0);
}

bool OccupiedCells::spreadRow(int32_t y, int32_t x0, int32_t count, uint8_t* marks) const {
  std::fill_n(marks, count, 0);
  bool any = false;
  const uint64_t* words = row(y);
  const int32_t first = x0 - xFirst_;
  // Word by word, skipping the empty ones: items are sparse.
  for (int32_t w = first >> 6; w <= (first + count - 1) >> 6; ++w) {
    uint64_t bits = words[w];
    while (bits != 0) {
      const int32_t c = w * 64 + std::countr_zero(bits) - first;
      bits &= bits - 1;
      if (c >= 0 && c < count) {
        marks[c] = 1;
        any = true;
      }
    }
  }
  return any;
}

// Calls visit(row, word, mask) for each word of the rows yLow ... yHigh
// that holds cells of the disk around (x, y) in the columns kept, the mask
// picking those cells; stops at the first visit that returns true, and
// says whether one did.
template <typename Visit>
bool OccupiedCells::forEachWord(int32_t x, int32_t y, const Disk& disk, int32_t yLow,
                                int32_t yHigh, Visit visit) const {
  const int32_t reach = disk.reach();
  const int32_t c = x - xFirst_;
  for (int32_t dy = std::max(-reach, yLow - y); dy <= std::min(reach, yHigh - y);
       ++dy) {
    const int32_t w = disk.halfWidth(dy);
    const int32_t from = std::max(0, c - w);
    const int32_t to = std::min(width_ - 1, c + w);
    if (from > to) continue;
    for (int32_t word = from >> 6; word <= to >> 6; ++word) {
      uint64_t mask = ~uint64_t{0};
      if (word == from >> 6) mask &= ~uint64_t{0} << (from & 63);
      if (word == to >> 6) mask &= ~uint64_t{0} >> (63 - (to & 63));
      if (visit(y + dy, word, mask)) return true;
    }
  }
  return false;
}

void OccupiedCells::markDisk(int32_t x, int32_t y, const Disk& disk,
                             int32_t yLow, int32_t yHigh) {
  forEachWord(x, y, disk, yLow, yHigh, [&](int32_t at, int32_t word, uint64_t mask) {
    row(at)[word] |= mask;
    return false;
  });
}

bool OccupiedCells::anyWithin(int32_t x, int32_t y, const Disk& disk,
                              int32_t yLow, int32_t yHigh) const {
  return forEachWord(x, y, disk, yLow, yHigh, [&](int32_t at, int32_t word, uint64_t mask) {
    return (row(at)[word] & mask) != 0;
  });
}

}  // namespace strewgen
