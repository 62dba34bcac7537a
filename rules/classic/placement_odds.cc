#include "rules/classic/placement_odds.h"

#include <algorithm>

#include "output/two_part_items.h"

namespace strewgen {

namespace {

// Of the 32768 values, how many leave a remainder below `bound` when
// divided by `divisor`: each remainder below 32768 % divisor comes once
// more than the others.
int32_t valuesWithRemainderBelow(int64_t bound, int64_t divisor) {
  const int64_t whole = kRandomValues / divisor;
  const int64_t rest = kRandomValues % divisor;
  const int64_t below = std::min(bound, divisor);
  return static_cast<int32_t>(whole * below + std::min(below, rest));
}

}  // namespace

int32_t passingValues(uint16_t chance) {
  // The roll is 1 + value % 100; it passes when value % 100 < chance.
  return valuesWithRemainderBelow(chance, 100);
}

double passLikelihood(uint16_t chance) {
  return static_cast<double>(passingValues(chance)) / kRandomValues;
}

std::vector<int32_t> drawingValues(const PlacementRule& rule) {
  std::vector<int32_t> values(kMaxPairs, 0);
  if (rule.totalWeight <= 0) return values;
  int64_t before = 0;
  for (int pair = 0; pair < kMaxPairs; ++pair) {
    const int64_t after = before + rule.weight(pair);
    values[static_cast<size_t>(pair)] =
        valuesWithRemainderBelow(after, rule.totalWeight) -
        valuesWithRemainderBelow(before, rule.totalWeight);
    before = after;
  }
  return values;
}

double recordsPerPass(const PlacementRule& rule) {
  const std::vector<int32_t> values = drawingValues(rule);
  int64_t records = 0;
  for (int pair = 0; pair < kMaxPairs; ++pair)
    records += int64_t{values[static_cast<size_t>(pair)]} *
               (hasCompanion(rule.itemId(pair)) ? 2 : 1);
  return static_cast<double>(records) / kRandomValues;
}

}  // namespace strewgen
