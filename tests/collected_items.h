#ifndef STREWGEN_TESTS_COLLECTED_ITEMS_H_
#define STREWGEN_TESTS_COLLECTED_ITEMS_H_

#include <cstdint>
#include <tuple>
#include <vector>

#include "placement/layer_scanner.h"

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

}  // namespace strewgen::test

#endif  // STREWGEN_TESTS_COLLECTED_ITEMS_H_
