#ifndef STREWGEN_PLACEMENT_SQUARE_DISTANCES_H_
#define STREWGEN_PLACEMENT_SQUARE_DISTANCES_H_

#include <algorithm>
#include <cstdint>
#include <vector>

#include "placement/cell_random.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// The squared Euclidean distance from each cell of a rectangle to the
// nearest marked cell of a window around it, exact up to a reach: two
// passes, down the window's columns and then along each row as the lower
// envelope of parabolas, in time linear in the window's cells. Distances
// past the reach all read as reach^2 + 1.
class SquareDistances {
 public:
  // The window is `width` x `height` cells; markRow(r, marks) sets
  // marks[c] to 1 for each marked cell of window row r, 0 for the others,
  // and says whether it marked any.
  // The rectangle is columns x0 ... x0 + columns - 1 and rows y0 ... y0 +
  // rows - 1 of the window; reach is 0 ... 64. Row r of the rectangle's
  // distances goes to out + r * stride.
  template <typename MarkRow>
  void compute(int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t columns,
               int32_t rows, int32_t reach, MarkRow markRow, uint16_t* out, size_t stride);

  // Whether no marked cell lay within the reach of any cell, the last time.
  bool none() const { return none_; }
  uint16_t beyond() const { return static_cast<uint16_t>(reach_ * reach_ + 1); }

 private:
  // The reach up to which a row's distances come from a search of the
  // columns within it rather than from the envelope.
  static constexpr int32_t kShortReach = 16;
  void prepare(int32_t width, int32_t height, int32_t rows, int32_t reach);
  void alongRow(const uint8_t* columnDistance, uint16_t* out, int32_t x0, int32_t columns);

  int32_t width_ = 0;
  int32_t reach_ = 0;
  bool none_ = true;
  std::vector<uint8_t> marks_;   // the window's, row by row
  std::vector<uint8_t> rowMarked_;  // by window row: whether it has a mark
  std::vector<uint8_t> down_;    // by column: rows to the nearest mark above
  std::vector<uint8_t> up_;      // and below
  std::vector<uint8_t> column_;  // the rectangle's rows: the nearer of the two
  std::vector<uint8_t> near_;    // by rectangle row: whether a mark lies within the reach
  std::vector<int32_t> sites_;   // the envelope's parabolas
  std::vector<int32_t> squares_;  // a row's column distances, squared
  // The same, and the least so far of each cell of a row, within a short
  // reach.
  std::vector<int16_t> shortSquares_;
  std::vector<int16_t> shortBest_;
};

template <typename MarkRow>
void SquareDistances::compute(int32_t width, int32_t height, int32_t x0, int32_t y0,
                              int32_t columns, int32_t rows, int32_t reach, MarkRow markRow,
                              uint16_t* out, size_t stride) {
  prepare(width, height, rows, reach);
  const auto far = static_cast<uint8_t>(reach + 1);
  const auto w = static_cast<size_t>(width);
  // Down the columns to the rectangle's last row, then up them to its
  // first: each rectangle row keeps the nearer mark of the two. Rows more
  // than the reach past the last mark leave every column far, and are
  // passed over.
  // Each window row is marked once, on the way down, and kept for the way
  // up (with whether it has a mark).
  auto pass = [&](int32_t r, bool down, std::vector<uint8_t>* nearest, int32_t* since) {
    uint8_t* const marks = &marks_[static_cast<size_t>(r) * w];
    if (down) rowMarked_[static_cast<size_t>(r)] = markRow(r, marks) ? 1 : 0;
    const bool any = rowMarked_[static_cast<size_t>(r)] != 0;
    if (!any && *since > reach) return false;
    *since = any ? 0 : *since + 1;
    uint8_t* const near = nearest->data();
    for (size_t c = 0; c < w; ++c) {
      const uint8_t next = near[c] < far ? static_cast<uint8_t>(near[c] + 1) : far;
      near[c] = marks[c] != 0 ? 0 : next;
    }
    return true;
  };
  int32_t since = reach + 1;
  for (int32_t r = 0; r < y0 + rows; ++r) {
    uint8_t* const row = &column_[static_cast<size_t>(std::max(0, r - y0)) * w];
    if (pass(r, true, &down_, &since)) {
      if (r >= y0) {
        std::copy_n(down_.data(), w, row);
        near_[static_cast<size_t>(r - y0)] = 1;
      }
    } else if (r >= y0) {
      std::fill_n(row, w, far);
    }
  }
  since = reach + 1;
  // The rows below the rectangle were not marked on the way down.
  for (int32_t r = y0 + rows; r < height; ++r)
    rowMarked_[static_cast<size_t>(r)] = markRow(r, &marks_[static_cast<size_t>(r) * w]) ? 1 : 0;
  for (int32_t r = height - 1; r >= y0; --r) {
    if (!pass(r, false, &up_, &since) || r >= y0 + rows) continue;
    uint8_t* const nearer = &column_[static_cast<size_t>(r - y0) * w];
    for (size_t c = 0; c < w; ++c) nearer[c] = std::min(nearer[c], up_[c]);
    near_[static_cast<size_t>(r - y0)] = 1;
  }
  for (int32_t r = 0; r < rows; ++r) {
    uint16_t* const row = out + static_cast<size_t>(r) * stride;
    if (near_[static_cast<size_t>(r)] != 0) {
      alongRow(&column_[static_cast<size_t>(r) * w], row, x0, columns);
    } else {
      std::fill_n(row, columns, beyond());
    }
  }
}

// A fade's share at each squared distance, as the bound of a keeping draw
// (fadeKeeps): distances 0 ... reach^2 + 1, the last for any beyond.
class FadeShares {
 public:
  explicit FadeShares(const Fade& fade);
  int32_t reach() const { return reach_; }
  uint64_t boundAt(uint16_t squared) const { return bounds_[squared]; }

 private:
  int32_t reach_ = 0;
  std::vector<uint64_t> bounds_;
};

// A rule's two fades: its layer's and its own.
enum FadeOf { kLayerFade = 0, kRuleFade = 1 };

// Whether a fade keeps the candidate whose rule drew `value` on its cell,
// with the share whose bound is given: a draw of its own, apart from the
// chance's, the item's, the hue's and the masks', and a layer's fade's
// apart from its rule's.
inline uint64_t fadeDraw(uint64_t value, FadeOf which) {
  constexpr uint64_t kSalts[2] = {0, 0xE7037ED1A0B428DBu};
  return mixBits(value ^ 0xA0761D6478BD642Fu ^ kSalts[which]) >> 32;
}
inline bool fadeKeeps(uint64_t value, FadeOf which, uint64_t bound) {
  return fadeDraw(value, which) < bound;
}

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_SQUARE_DISTANCES_H_
