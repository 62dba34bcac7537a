#ifndef STREWGEN_RULES_CLASSIC_PLACEMENT_ODDS_H_
#define STREWGEN_RULES_CLASSIC_PLACEMENT_ODDS_H_

#include <cstdint>
#include <vector>

#include "rules/classic/rule_table.h"

namespace strewgen {

// The exact odds of a rule slot under the random source, whose values are
// 15 bits (0 ... 32767) taken as a plain remainder: a roll is
// 1 + value % 100, so 1 ... 68 come 328 times in 32768 and 69 ... 100 come
// 327 times; a draw is value % totalWeight, so with a total above 32768 the
// running weights past 32767 are never reached.
inline constexpr int32_t kRandomValues = 32768;

// Of the 32768 values, how many make a roll pass against `chance`.
int32_t passingValues(uint16_t chance);
// The likelihood that a roll passes, 0 ... 1.
double passLikelihood(uint16_t chance);

// Of the 32768 values, how many draw each of the slot's 249 pairs (all 0
// when the total weight is 0).
std::vector<int32_t> drawingValues(const PlacementRule& rule);

// The records one passing roll writes on average: an item, and its
// companion for a two-part item; 0 for a slot without weight.
double recordsPerPass(const PlacementRule& rule);

}  // namespace strewgen

#endif  // STREWGEN_RULES_CLASSIC_PLACEMENT_ODDS_H_
