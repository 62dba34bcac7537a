#ifndef STREWGEN_TESTS_SCAN_TEST_SUPPORT_H_
#define STREWGEN_TESTS_SCAN_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "map/map_reader.h"
#include "map/scan_area.h"
#include "masks/rule_masks.h"
#include "placement/existing_items.h"
#include "placement/layered/layer_scanner.h"
#include "placement/layered_run/layered_scan.h"
#include "rules/layered/toml_rule_reader.h"

namespace strewgen::test {

// A placed item as the scanner tests compare them, ordered as a scan
// writes them, and a sink that keeps every one.
struct Placed {
  int32_t x, y;
  uint16_t itemId;
  int8_t z;
  uint16_t hue = 0;
  bool operator<(const Placed& o) const {
    return std::tie(y, x, itemId, z, hue) < std::tie(o.y, o.x, o.itemId, o.z, o.hue);
  }
  bool operator==(const Placed&) const = default;
};

class Collector : public PlacedItemSink {
 public:
  bool take(const PlacedItem& item) override {
    items.push_back({item.x, item.y, item.itemId, item.z, item.hue});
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

// The items of `rules` over the area of the map at `mapPath`, with the
// pictures they name (masks, spacing) read from the folder of `rulesPath`,
// each keeping only what the scan reads of it; a fault fails the test.
inline std::vector<Placed> scanWithPictures(const std::string& rulesPath,
                                            const std::string& mapPath, const MapSize& size,
                                            const LayeredRules& rules, const ScanArea& area,
                                            const ExistingItems& existing = {},
                                            std::vector<RuleTally>* tallies = nullptr) {
  RuleMasks masks;
  std::string error;
  const ScanArea reach = cellsScanned(rules, size, area);
  EXPECT_TRUE(loadRuleMasks(rulesPath, rules, size, &masks, &error, &reach)) << error;
  MapReader map(size);
  EXPECT_TRUE(map.open(mapPath));
  Collector sink;
  EXPECT_TRUE(scanLayeredRules(rules, existing, 1, size, area, &map, &sink, tallies, &masks));
  return sink.items;
}

// The items of `rules` in the pieces that the cuts make, each with the
// items of the whole run in its area, in the run's order, and tallies that
// count just the area.
inline void expectPiecesAsTheWhole(const std::vector<Placed>& whole,
                            const std::vector<int32_t>& xs,
                            const std::vector<int32_t>& ys,
                            const std::function<std::vector<Placed>(
                                const ScanArea&, std::vector<RuleTally>*)>& scan) {
  std::vector<Placed> pieces;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
      const ScanArea area{xs[i] + (i > 0), ys[j] + (j > 0), xs[i + 1], ys[j + 1]};
      std::vector<RuleTally> tallies;
      const std::vector<Placed> piece = scan(area, &tallies);
      std::vector<Placed> expected;
      for (const Placed& p : whole)
        if (p.x >= area.x_min && p.x <= area.x_max && p.y >= area.y_min && p.y <= area.y_max)
          expected.push_back(p);
      ASSERT_EQ(piece, expected) << area.x_min << " " << area.y_min;
      int64_t records = 0;
      for (const RuleTally& tally : tallies) records += tally.records;
      EXPECT_EQ(records, static_cast<int64_t>(piece.size()));
      EXPECT_LE(tallies[0].cells[RuleTally::kTiles],
                int64_t{area.x_max - area.x_min + 1} * (area.y_max - area.y_min + 1));
      pieces.insert(pieces.end(), piece.begin(), piece.end());
    }
  }
  std::sort(pieces.begin(), pieces.end());
  std::vector<Placed> sorted = whole;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_TRUE(pieces == sorted);
}

}  // namespace strewgen::test

#endif  // STREWGEN_TESTS_SCAN_TEST_SUPPORT_H_
