#include "placement/natural/clump_field.h"

#include <algorithm>

#include "placement/cell_random.h"

namespace strewgen {

namespace {

// How many points of the field its levels are taken from: the share of
// cells in clumps then lies within about 0.4 % of `cover`.
constexpr int kSamples = 16384;

// 3f^2 - 2f^3 for f in 0 ... 65535 (of 65536), in 0 ... 65536.
int64_t smoothStep(int64_t f) {
  return ((f * f) >> 16) * (3 * 65536 - 2 * f) >> 16;
}

}  // namespace

ClumpField::ClumpField(uint32_t seed, std::string_view layerName,
                       const Clumps& clumps) {
  const uint64_t key = ruleKey(seed, layerName, 0xC1u << 24);
  int32_t weight = 4;
  for (int32_t spacing = clumps.size; octaves_.size() < 3 && spacing >= 2;
       spacing /= 2, weight /= 2) {
    const uint64_t octave_key = mixBits(key + octaves_.size() + 1);
    Octave octave{
        octave_key, spacing,
        static_cast<int32_t>(mixBits(octave_key ^ 1) % static_cast<uint64_t>(spacing)),
        static_cast<int32_t>(mixBits(octave_key ^ 2) % static_cast<uint64_t>(spacing)),
        weight, std::vector<int32_t>(static_cast<size_t>(spacing))};
    for (int32_t k = 0; k < spacing; ++k) {
      octave.smooth[static_cast<size_t>(k)] =
          static_cast<int32_t>(smoothStep(int64_t{k} * 65536 / spacing));
    }
    octaves_.push_back(std::move(octave));
  }
  for (size_t o = 1; o < octaves_.size(); ++o) restMost_ += octaves_[o].weight * int64_t{65535};
  rimKey_ = mixBits(key ^ 0x5EED);
  if (clumps.cover >= 1) {
    everywhere_ = true;
    return;
  }
  // The levels: the value below which 1 - cover of the field lies, from
  // points spread far and wide.
  std::vector<int32_t> samples(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    const uint64_t point = mixBits(key ^ (0xA11u << 20) ^ static_cast<uint64_t>(i));
    samples[static_cast<size_t>(i)] =
        value(static_cast<int32_t>(point & 0xFFFFF),
              static_cast<int32_t>((point >> 20) & 0xFFFFF));
  }
  // The two samples that would stand at these places in order: each put
  // there alone, the second among those after the first.
  const auto place = [&](double share) {
    const auto index = static_cast<int64_t>(share * kSamples);
    return static_cast<size_t>(std::clamp<int64_t>(index, 0, kSamples - 1));
  };
  const double below = 1 - clumps.cover;
  const size_t level_at = place(below);
  const size_t rim_at = place(below + std::min(clumps.cover, below) / 4);
  const auto at = [&](size_t index) { return samples.begin() + static_cast<ptrdiff_t>(index); };
  std::nth_element(samples.begin(), at(level_at), samples.end());
  level_ = samples[level_at];
  if (rim_at > level_at) std::nth_element(at(level_at + 1), at(rim_at), samples.end());
  rim_ = samples[rim_at] - level_;
}

int64_t ClumpField::octaveValue(const Octave& octave, int32_t x,
                                int32_t y) const {
  const auto spacing = static_cast<uint32_t>(octave.spacing);
  const auto px = static_cast<uint32_t>(x + octave.offsetX);
  const auto py = static_cast<uint32_t>(y + octave.offsetY);
  if (px - octave.cachedX >= spacing || py - octave.cachedY >= spacing) {
    const uint32_t i = px / spacing;
    const uint32_t j = py / spacing;
    const auto corner = [&](uint32_t ci, uint32_t cj) {
      return static_cast<int64_t>(
          mixBits(octave.key ^ cellKey(static_cast<int32_t>(ci),
                                       static_cast<int32_t>(cj))) >> 48);
    };
    // A step to the next lattice cell along the row keeps two corners.
    if (py - octave.cachedY < spacing && px - octave.cachedX < 2 * spacing) {
      octave.corners[0] = octave.corners[1];
      octave.corners[2] = octave.corners[3];
    } else {
      octave.corners[0] = corner(i, j);
      octave.corners[2] = corner(i, j + 1);
    }
    octave.corners[1] = corner(i + 1, j);
    octave.corners[3] = corner(i + 1, j + 1);
    octave.cachedX = i * spacing;
    octave.cachedY = j * spacing;
  }
  const int64_t fx = octave.smooth[px - octave.cachedX];
  const int64_t fy = octave.smooth[py - octave.cachedY];
  const int64_t a = octave.corners[0], b = octave.corners[1];
  const int64_t c = octave.corners[2], d = octave.corners[3];
  const int64_t top = a + (((b - a) * fx) >> 16);
  const int64_t bottom = c + (((d - c) * fx) >> 16);
  return octave.weight * (top + (((bottom - top) * fy) >> 16));
}

int32_t ClumpField::value(int32_t x, int32_t y) const {
  int64_t sum = 0;
  for (const Octave& octave : octaves_) sum += octaveValue(octave, x, y);
  return static_cast<int32_t>(sum);
}

bool ClumpField::passes(int32_t x, int32_t y) const {
  if (everywhere_) return true;
  // The first octave weighs most: it often settles the cell alone, as the
  // others add from 0 to their weights' share.
  int64_t sum = octaveValue(octaves_[0], x, y);
  if (sum + restMost_ < level_) return false;
  if (sum >= int64_t{level_} + rim_) return true;
  for (size_t o = 1; o < octaves_.size(); ++o) sum += octaveValue(octaves_[o], x, y);
  const int64_t above = sum - level_;
  if (above < 0) return false;
  if (above >= rim_) return true;
  const uint64_t roll = mixBits(rimKey_ ^ cellKey(x, y)) >> 32;
  return roll * static_cast<uint64_t>(rim_) <
         static_cast<uint64_t>(above) << 32;
}

}  // namespace strewgen
