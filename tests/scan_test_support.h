#ifndef STREWGEN_TESTS_SCAN_TEST_SUPPORT_H_
#define STREWGEN_TESTS_SCAN_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "placement/layer_scanner.h"
#include "rules/toml_rule_reader.h"

namespace strewgen::test {

// A placed item as the scanner tests compare them, ordered as a scan
// writes them, and a sink that keeps every one.
struct Placed {
  int32_t x, y;
  uint16_t itemId;
  int8_t z;
  bool operator<(const Placed& o) const {
    return std::tie(y, x, itemId, z) < std::tie(o.y, o.x, o.itemId, o.z);
  }
  bool operator==(const Placed&) const = default;
};

class Collector : public PlacedItemSink {
 public:
  bool take(const PlacedItem& item) override {
    items.push_back({item.x, item.y, item.itemId, item.z});
    return true;
  }
  std::vector<Placed> items;
};

// The rules of a layered rule file's text; a fault fails the test.
inline LayeredRules rulesOf(std::string_view text) {
  LayeredRules rules;
  RuleFileError error;
  EXPECT_TRUE(readLayeredRules(text, &rules, &error))
      << error.place.line << ":" << error.place.column << " " << error.reason;
  return rules;
}

}  // namespace strewgen::test

#endif  // STREWGEN_TESTS_SCAN_TEST_SUPPORT_H_
