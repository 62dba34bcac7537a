#include "placement/square_distances.h"

#include <algorithm>
#include <cmath>

namespace strewgen {

void SquareDistances::prepare(int32_t width, int32_t height, int32_t rows, int32_t reach) {
  width_ = width;
  reach_ = reach;
  none_ = true;
  const auto w = static_cast<size_t>(width);
  marks_.resize(w * static_cast<size_t>(height));
  rowMarked_.resize(static_cast<size_t>(height));
  down_.assign(w, static_cast<uint8_t>(reach + 1));
  up_.assign(w, static_cast<uint8_t>(reach + 1));
  column_.resize(w * static_cast<size_t>(rows));
  near_.assign(static_cast<size_t>(rows), 0);
  sites_.resize(w);
  squares_.resize(w);
  shortSquares_.resize(w + 2 * static_cast<size_t>(reach));
  shortBest_.resize(w);
}

// One row: `columnDistance` is each window column's distance to its
// nearest mark in that column (reach + 1 for none within reach); a cell's
// squared distance is the least of (x - c)^2 + g(c)^2 over the columns c,
// found as the lower envelope of those parabolas. Two parabolas of columns
// i < j meet at x = (j^2 - i^2 + g(j)^2 - g(i)^2) / (2 (j - i)); the
// meeting points are compared by cross-multiplying, without a division.
void SquareDistances::alongRow(const uint8_t* columnDistance, uint16_t* out, int32_t x0,
                               int32_t columns) {
  // In locals: the stores below could otherwise change any member, which
  // the loops would then read anew each time. Windows are at most a few
  // hundred cells wide and distances at most 65: every value fits 32 bits,
  // and a product of two 64.
  const int32_t width = width_;
  const int32_t reach = reach_;
  const int32_t beyond_reach = beyond();
  int32_t* const sites = sites_.data();
  int32_t* const g2 = squares_.data();
  if (reach <= kShortReach) {
    // Near cells only: a cell's nearest mark lies in a column within the
    // reach, or none does, so the least over those 2 * reach + 1 columns
    // is exact, and without a branch it beats the envelope's bookkeeping.
    // The row's squares with `reach` columns beyond either end that hold
    // no mark, so that every cell looks at the same 2 * reach + 1 columns;
    // column by column over the row's cells, a loop the compiler turns
    // into vector instructions.
    // In 16 bits, twice as many to a vector instruction: sums stay below
    // 2 * 16^2 + 1.
    int16_t* const padded = shortSquares_.data();
    const auto beyond16 = static_cast<int16_t>(beyond_reach);
    for (int32_t i = 0; i < reach; ++i) padded[i] = padded[reach + width + i] = beyond16;
    int32_t nearest_column = reach + 1;
    for (int32_t u = 0; u < width; ++u) {
      const int32_t g = columnDistance[u];
      padded[reach + u] = g > reach ? beyond16 : static_cast<int16_t>(g * g);
      nearest_column = std::min(nearest_column, g);
    }
    if (nearest_column > reach) {
      std::fill_n(out, columns, static_cast<uint16_t>(beyond_reach));
      return;
    }
    int16_t* const best = shortBest_.data();
    std::fill_n(best, columns, beyond16);
    for (int32_t k = -reach; k <= reach; ++k) {
      const int16_t* from = padded + reach + x0 + k;
      const auto step = static_cast<int16_t>(k * k);
      for (int32_t i = 0; i < columns; ++i)
        best[i] = std::min(best[i], static_cast<int16_t>(step + from[i]));
    }
    int16_t nearest = beyond16;
    for (int32_t i = 0; i < columns; ++i) {
      const int16_t d = std::min(best[i], beyond16);
      out[i] = static_cast<uint16_t>(d);
      nearest = std::min(nearest, d);
    }
    none_ = none_ && nearest == beyond16;
    return;
  }
  int32_t top = -1;  // the envelope's parabolas, left to right: sites[0 ... top]
  for (int32_t u = 0; u < width; ++u) {
    const int32_t g = columnDistance[u];
    if (g > reach) continue;
    g2[u] = g * g;
    // The last parabola is hidden where u's meets it no later than it
    // meets the one before.
    while (top >= 1) {
      const int32_t a = sites[top - 1], b = sites[top];
      const int64_t bu = u * u - b * b + g2[u] - g2[b];
      const int64_t ab = b * b - a * a + g2[b] - g2[a];
      if (bu * (b - a) > ab * (u - b)) break;
      --top;
    }
    sites[++top] = u;
  }
  if (top < 0) {
    std::fill_n(out, columns, static_cast<uint16_t>(beyond_reach));
    return;
  }
  // From the right: the parabola to the left takes over where it is as low.
  bool none = true;
  for (int32_t u = x0 + columns - 1; u >= x0; --u) {
    int32_t c = sites[top];
    int32_t d = (u - c) * (u - c) + g2[c];
    while (top > 0) {
      const int32_t left = sites[top - 1];
      const int32_t e = (u - left) * (u - left) + g2[left];
      if (e > d) break;
      --top;
      d = e;
    }
    d = std::min(d, beyond_reach);
    out[u - x0] = static_cast<uint16_t>(d);
    none = none && d == beyond_reach;
  }
  none_ = none_ && none;
}

FadeShares::FadeShares(const Fade& fade)
    : reach_(static_cast<int32_t>(std::ceil(fade.reach()))) {
  const int32_t beyond = reach_ * reach_ + 1;
  bounds_.resize(static_cast<size_t>(beyond) + 1);
  for (int32_t d2 = 0; d2 <= beyond; ++d2) {
    const double share = d2 == beyond ? fade.curve.back().share : fade.shareAt(std::sqrt(d2));
    bounds_[static_cast<size_t>(d2)] = static_cast<uint64_t>(share * 4294967296.0 + 0.5);
  }
}

}  // namespace strewgen
