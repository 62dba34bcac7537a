#include "preview/item_density.h"

#include <algorithm>
#include <thread>

#include "preview/picture/density_step.h"

namespace strewgen {

namespace {

constexpr int64_t kMillion = 1000000;

// A number of millionths as a decimal: 20000 is "0.02", 3000000 is "3".
std::string millionthsText(int64_t value) {
  std::string text = std::to_string(value / kMillion);
  int64_t fraction = value % kMillion;
  if (fraction == 0) return text;
  std::string digits = std::to_string(fraction);
  digits.insert(0, 6 - digits.size(), '0');
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

// Sums of values[i - radius ... i + radius], cut at the ends of the n
// values, into out[i]: a running sum, one entry in and one out a step.
template <typename T, typename Sum>
void windowSums(const T* values, int n, int radius, Sum* out) {
  Sum sum = 0;
  for (int i = 0; i < std::min(radius, n); ++i) sum += values[i];
  for (int i = 0; i < n; ++i) {
    if (i + radius < n) sum += values[i + radius];
    if (i - radius - 1 >= 0) sum -= values[i - radius - 1];
    out[i] = sum;
  }
}

}  // namespace

ItemDensity::ItemDensity(int columns, int rows, int cellsPerPixel, int width,
                         int height)
    : columns_(columns), rows_(rows),
      cellsAcross_(static_cast<size_t>(columns)),
      cellsDown_(static_cast<size_t>(rows)),
      counts_(static_cast<size_t>(columns) * rows) {
  // The smallest window of an odd number of pixels that spans the cells.
  radius_ = 0;
  while ((2 * radius_ + 1) * cellsPerPixel < kWindowCells) ++radius_;
  for (int c = 0; c < columns; ++c)
    cellsAcross_[c] = std::min(cellsPerPixel, width - c * cellsPerPixel);
  for (int r = 0; r < rows; ++r)
    cellsDown_[r] = std::min(cellsPerPixel, height - r * cellsPerPixel);
}

template <typename OnWindow>
void ItemDensity::forEachWindow(int firstRow, int endRow, OnWindow onWindow) const {
  // The window sums along each row are kept for the rows inside the window,
  // in a ring; the sums down the columns run, adding the row that enters
  // and taking away the one that leaves.
  const int span = 2 * radius_ + 1;
  std::vector<uint32_t> ring(static_cast<size_t>(span) * columns_, 0);
  std::vector<uint32_t> running(static_cast<size_t>(columns_), 0);
  auto slot = [&](int r) { return &ring[static_cast<size_t>(r % span) * columns_]; };
  auto enter = [&](int r) {
    uint32_t* sums = slot(r);
    windowSums(&counts_[static_cast<size_t>(r) * columns_], columns_, radius_, sums);
    for (int c = 0; c < columns_; ++c) running[c] += sums[c];
  };
  auto leave = [&](int r) {
    const uint32_t* sums = slot(r);
    for (int c = 0; c < columns_; ++c) running[c] -= sums[c];
  };
  const int top = std::max(0, firstRow - radius_);
  for (int r = top; r < std::min(firstRow + radius_, rows_); ++r) enter(r);
  for (int r = firstRow; r < endRow; ++r) {
    if (r - radius_ - 1 >= top) leave(r - radius_ - 1);
    if (r + radius_ < rows_) enter(r + radius_);
    for (int c = 0; c < columns_; ++c)
      onWindow(r, c, int64_t{running[c]}, windowAcross_[c] * windowDown_[r]);
  }
}

void ItemDensity::finish() {
  windowAcross_.resize(cellsAcross_.size());
  windowDown_.resize(cellsDown_.size());
  windowSums(cellsAcross_.data(), columns_, radius_, windowAcross_.data());
  windowSums(cellsDown_.data(), rows_, radius_, windowDown_.data());
  // Densities in millionths of an item per cell, of every seventh pixel
  // with items near it: enough to find the densest hundredth.
  // The two halves of the rows side by side.
  // Each half's samples in room of its own, as many as it can have.
  const int half = rows_ / 2;
  const size_t upperRoom = static_cast<size_t>(half) * columns_ / 7 + 1;
  const size_t lowerRoom = static_cast<size_t>(rows_ - half) * columns_ / 7 + 1;
  ZeroedArray<int64_t> sample(upperRoom + lowerRoom);
  size_t upperCount = 0, lowerCount = 0;
  auto sampleRows = [&](int first, int end, int64_t* out, size_t* count) {
    int64_t seen = 0;
    forEachWindow(first, end, [&](int, int, int64_t items, int64_t cells) {
      if (items > 0 && seen++ % 7 == 0) out[(*count)++] = items * kMillion / cells;
    });
  };
  {
    std::jthread lower(sampleRows, half, rows_, sample.data() + upperRoom, &lowerCount);
    sampleRows(0, half, sample.data(), &upperCount);
  }
  int64_t* const first = sample.data();
  int64_t* const last =
      std::copy(first + upperRoom, first + upperRoom + lowerCount, first + upperCount);
  step_ = densityStep(first, last, kLevels);
}

void ItemDensity::drawOver(Image* image) const {
  auto drawRows = [&](int first, int end) {
    forEachWindow(first, end, [&](int r, int c, int64_t items, int64_t cells) {
      if (items == 0) return;
      // The step whose range ((k - 1) * step, k * step] holds the density,
      // exactly, found without a division.
      const int64_t scaled = items * kMillion, unit = cells * step_;
      int level = 1;
      while (level < kLevels && scaled > level * unit) ++level;
      image->set(c, r, shade(image->at(c, r), level, c, r));
    });
  };
  // The two halves of the rows side by side.
  std::jthread lower(drawRows, rows_ / 2, rows_);
  drawRows(0, rows_ / 2);
}

Rgb ItemDensity::shade(Rgb terrain, int level, int x, int y) {
  static constexpr uint8_t kOrder[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  static constexpr uint8_t kPainted[kLevels + 1] = {0, 2, 3, 5, 6, 8, 9, 11, 12};
  return kOrder[y & 3][x & 3] < kPainted[level] ? kDensityColour : terrain;
}

std::string ItemDensity::upperBound(int level) const {
  if (level >= kLevels) return "> " + millionthsText(step_ * (kLevels - 1));
  return "<= " + millionthsText(step_ * level);
}

}  // namespace strewgen
