#include "placement/square_distances.h"

#include <algorithm>
#include <cmath>

namespace strewgen {

void SquareDistances::prepare(int32_t width, int32_t rows, int32_t reach) {
  width_ = width;
  reach_ = reach;
  none_ = true;
  const auto w = static_cast<size_t>(width);
  marks_.assign(w, 0);
  down_.assign(w, static_cast<uint8_t>(reach + 1));
  up_.assign(w, static_cast<uint8_t>(reach + 1));
  column_.resize(w * static_cast<size_t>(rows));
  sites_.resize(w);
  starts_.resize(w);
  line_.resize(w);
}

namespace {

// Rounds towards minus infinity, as the envelope needs of a negative
// numerator.
int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

// One row: `columnDistance` is each window column's distance to its
// nearest mark in that column (reach + 1 for none within reach); a cell's
// squared distance is the least of (x - c)^2 + g(c)^2 over the columns c,
// found as the lower envelope of those parabolas.
void SquareDistances::alongRow(const uint8_t* columnDistance, uint16_t* out, int32_t x0,
                               int32_t columns) {
  const uint16_t beyond_reach = beyond();
  const auto g2 = [&](int32_t c) {
    return int64_t{columnDistance[c]} * columnDistance[c];
  };
  const auto f = [&](int64_t x, int32_t c) { return (x - c) * (x - c) + g2(c); };
  int32_t q = -1;
  for (int32_t u = 0; u < width_; ++u) {
    if (columnDistance[u] > reach_) continue;
    while (q >= 0 && f(starts_[q], sites_[q]) > f(starts_[q], u)) --q;
    if (q < 0) {
      q = 0;
      sites_[0] = u;
      starts_[0] = 0;
      continue;
    }
    const int32_t s = sites_[q];
    const int64_t from =
        1 + floorDiv(int64_t{u} * u - int64_t{s} * s + g2(u) - g2(s), 2 * int64_t{u - s});
    if (from < width_) {
      ++q;
      sites_[q] = u;
      starts_[q] = static_cast<int32_t>(from);
    }
  }
  if (q < 0) {
    std::fill_n(out, columns, beyond_reach);
    return;
  }
  for (int32_t u = width_ - 1; u >= 0; --u) {
    const int64_t d = f(u, sites_[q]);
    line_[u] = static_cast<uint16_t>(std::min<int64_t>(d, beyond_reach));
    if (u == starts_[q]) --q;
  }
  for (int32_t x = 0; x < columns; ++x) {
    out[x] = line_[x0 + x];
    if (out[x] != beyond_reach) none_ = false;
  }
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
