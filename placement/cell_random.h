#ifndef STREWGEN_PLACEMENT_CELL_RANDOM_H_
#define STREWGEN_PLACEMENT_CELL_RANDOM_H_

#include <cstdint>
#include <string_view>

namespace strewgen {

// The random values of layered rules: a hash of the seed, the layer's name,
// the rule and the cell, with no sequence running through the scan. What a
// cell gets then depends on nothing else: not on the area asked, nor on
// the other layers.

// A 64-bit mixing function whose outputs pass for independent random
// values for inputs that differ in any bit (the finaliser of splitmix64).
inline uint64_t mixBits(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// The key of one rule of a layer, from which its cells' values come.
inline uint64_t ruleKey(uint32_t seed, std::string_view layerName,
                        uint32_t rule) {
  uint64_t name = 0xCBF29CE484222325u;  // FNV-1a of the name's bytes
  for (const char c : layerName) {
    name ^= static_cast<unsigned char>(c);
    name *= 0x100000001B3u;
  }
  return mixBits(mixBits(name) ^ mixBits(uint64_t{seed} << 32 | rule));
}

// A cell's part of the values, shared by the rules that look at it: its
// coordinates spread over the bits (times the golden ratio, as splitmix64
// spreads its counter), for cellValue() to mix.
inline uint64_t cellKey(int32_t x, int32_t y) {
  return (uint64_t{static_cast<uint32_t>(y)} << 32 |
          static_cast<uint32_t>(x)) * 0x9E3779B97F4A7C15u;
}

// The value of one rule on one cell. Its high 32 bits decide whether the
// rule places; cellDraw() of it picks the item.
inline uint64_t cellValue(uint64_t ruleKey, uint64_t cellKey) {
  return mixBits(ruleKey ^ cellKey);
}

// A chance in percent (0 < chance <= 100) as the bound a value's high 32
// bits must stay below: 2^32 for 100 %.
inline uint64_t passBound(double chance) {
  return static_cast<uint64_t>(chance / 100 * 4294967296.0 + 0.5);
}
inline bool passes(uint64_t value, uint64_t bound) {
  return (value >> 32) < bound;
}

// A draw in 0 ... total - 1 (total < 2^32) from a value that passed: the
// high part of a second value times the total, which is exact and, for a
// total that is a power of two, even.
inline uint64_t cellDraw(uint64_t value, uint64_t total) {
  const uint64_t v = mixBits(value ^ 0x9E3779B97F4A7C15u);
  const uint64_t high = (v >> 32) * total;
  const uint64_t low = (v & 0xFFFFFFFFu) * total;
  return (high + (low >> 32)) >> 32;
}

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_CELL_RANDOM_H_
