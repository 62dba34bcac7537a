/*
 * Sizes the window of tiles and orders a tile's keys in buffers the caller lends, so that their
 * memory serves again.
 */
#include "placement/natural/tile_candidates.h"

#include <algorithm>
#include <bit>

namespace strewgen {

void TileCandidates::resize(int32_t columns) {
  tiles_.assign(static_cast<size_t>(columns), {});
  // With 8 columns the mask is 7, so column 13 lands in slot 5.
  mask_ = static_cast<size_t>(columns) - 1;
}

void TileCandidates::sort(const std::vector<uint64_t>& keys,
                          std::vector<uint64_t>* sorted,
                          std::vector<uint32_t>* counts) {
  const size_t n = keys.size();
  sorted->resize(n);
  if (n < 32) {
    std::copy(keys.begin(), keys.end(), sorted->begin());
    std::sort(sorted->begin(), sorted->end());
    return;
  }
  // About two keys a bucket.
  const int bits = std::min(12, static_cast<int>(std::bit_width(n)) - 1);
  // For 100 keys, bits is 6: the key's top 6 bits pick one of 64 buckets.
  const int shift = 64 - bits;
  counts->assign((size_t{1} << bits) + 1, 0);
  uint32_t* const count = counts->data();
  // Counted one place up, so that the sums leave count[b] at bucket b's first slot.
  for (const uint64_t key : keys) ++count[(key >> shift) + 1];
  for (size_t b = 1; b < counts->size(); ++b) count[b] += count[b - 1];
  uint64_t* const out = sorted->data();
  for (const uint64_t key : keys) out[count[key >> shift]++] = key;
  // Buckets already stand in order, so a key moves only within its own.
  for (size_t i = 1; i < n; ++i) {
    const uint64_t key = out[i];
    size_t j = i;
    for (; j > 0 && out[j - 1] > key; --j) out[j] = out[j - 1];
    out[j] = key;
  }
}

}  // namespace strewgen
