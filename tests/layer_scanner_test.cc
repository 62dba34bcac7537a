#include "placement/layered/layer_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "output/two_part_items.h"
#include "rules/layered/toml_rule_reader.h"
#include "tests/scan_test_support.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

// A 96 x 160 map drawn as real maps are, over three bands of the scan: a
// lake and a river (tile ids 10 ... 13 mixed cell by cell) in meadow
// (20 ... 23) with a shore band two cells deep (25 ... 27), and forest
// (30 ... 33) in the east behind a band of its own edge ids (35 ... 37).
// The ground rises to the east with a ripple, and steps up by 40 at
// x = 81, a cliff inside the forest, and by 3 from row 128 on, where the
// scan's second band begins: a band's last row looks at the next band's
// first for its slope.
constexpr MapSize kMap{96, 160};

enum Terrain { kWater, kMeadow, kForest };

Terrain terrainAt(int x, int y) {
  if ((x - 30) * (x - 30) + (y - 50) * (y - 50) < 300) return kWater;
  if (y >= 100 && y <= 103 && x < 70) return kWater;  // the river
  return x > 60 ? kForest : kMeadow;
}

test::TestCell fixtureCell(int x, int y) {
  const Terrain terrain = terrainAt(x, y);
  const uint32_t h = test::cellHash(x, y);
  const auto altitude = static_cast<int8_t>(
      (terrain == kWater ? -10 : x / 4 - 5) + static_cast<int>(h % 3) +
      (x > 80 ? 40 : 0) + (y >= 128 ? 3 : 0));
  // Transition bands: cells within two of another terrain.
  bool near_water = false, near_meadow = false;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      if (!kMap.contains(x + dx, y + dy)) continue;
      const Terrain other = terrainAt(x + dx, y + dy);
      near_water |= other == kWater;
      near_meadow |= other == kMeadow;
    }
  }
  uint16_t tile = 0;
  if (terrain == kWater) tile = static_cast<uint16_t>(10 + h % 4);
  else if (terrain == kMeadow && near_water) tile = static_cast<uint16_t>(25 + h % 3);
  else if (terrain == kMeadow) tile = static_cast<uint16_t>(20 + h % 4);
  else if (near_meadow) tile = static_cast<uint16_t>(35 + h % 3);
  else tile = static_cast<uint16_t>(30 + h % 4);
  return {tile, altitude};
}

// The fixture's cells, worked out once.
const test::TestCell& cellOf(int x, int y) {
  static const std::vector<test::TestCell> cells = [] {
    std::vector<test::TestCell> all;
    for (int v = 0; v < kMap.height; ++v)
      for (int u = 0; u < kMap.width; ++u) all.push_back(fixtureCell(u, v));
    return all;
  }();
  return cells[static_cast<size_t>(y * kMap.width + x)];
}

using test::Collector;
using test::Placed;
using test::rulesOf;

class LayerScannerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    test::writeMap(dir_->file("map"), kMap, fixtureCell);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::vector<Placed> scan(const LayeredRules& rules,
                                  const ScanArea& area, uint32_t seed = 1,
                                  std::vector<RuleTally>* tallies = nullptr) {
    MapReader map(kMap);
    EXPECT_TRUE(map.open(dir_->file("map")));
    LayerScanner scanner(rules, seed, kMap, area);
    Collector sink;
    EXPECT_TRUE(scanner.run(&map, &sink, tallies != nullptr));
    if (tallies != nullptr) *tallies = scanner.tallies();
    return sink.items;
  }

  static constexpr ScanArea kWhole{0, 0, kMap.width - 1, kMap.height - 1};
  static test::TempDir* dir_;
};
test::TempDir* LayerScannerTest::dir_ = nullptr;

// The smallest Chebyshev distance from (x, y) to a cell whose tile is in
// [first, last], over the whole map; a large number when there is none.
int distanceTo(int x, int y, int first, int last) {
  static std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> cells_of;
  std::vector<std::pair<int, int>>& cells = cells_of[{first, last}];
  if (cells.empty()) {
    for (int v = 0; v < kMap.height; ++v)
      for (int u = 0; u < kMap.width; ++u)
        if (cellOf(u, v).tileId >= first && cellOf(u, v).tileId <= last)
          cells.push_back({u, v});
  }
  int best = 1 << 20;
  for (const auto& [u, v] : cells)
    best = std::min(best, std::max(std::abs(u - x), std::abs(v - y)));
  return best;
}

int steepness(int x, int y) {
  int steepest = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (!kMap.contains(x + dx, y + dy)) continue;
      steepest = std::max(steepest, std::abs(cellOf(x + dx, y + dy).altitude -
                                             cellOf(x, y).altitude));
    }
  }
  return steepest;
}

// Each filter with chance 100: the cells with items are exactly the cells
// the filter lets through, worked out directly from the fixture, over the
// whole map and over an area whose neighbours lie outside it.
TEST_F(LayerScannerTest, EachFilterPassesExactlyItsCells) {
  const int water_first = 10, water_last = 13;
  // Distances to water, worked out once: the direct search is slow.
  std::vector<int> to_water(static_cast<size_t>(kMap.width * kMap.height));
  std::vector<int> to_forest(to_water.size());
  for (int y = 0; y < kMap.height; ++y) {
    for (int x = 0; x < kMap.width; ++x) {
      to_water[static_cast<size_t>(y * kMap.width + x)] =
          distanceTo(x, y, water_first, water_last);
      to_forest[static_cast<size_t>(y * kMap.width + x)] = distanceTo(x, y, 30, 37);
    }
  }
  auto water = [&](int x, int y) { return to_water[static_cast<size_t>(y * kMap.width + x)]; };
  auto forest = [&](int x, int y) { return to_forest[static_cast<size_t>(y * kMap.width + x)]; };
  auto tile = [](int x, int y) { return static_cast<int>(cellOf(x, y).tileId); };
  auto height = [](int x, int y) { return static_cast<int>(cellOf(x, y).altitude); };
  struct Case {
    const char* name;
    const char* rule;
    std::function<bool(int, int)> matches;
  };
  const Case cases[] = {
      {"one id and a range", R"(tiles = [20, "0x16-23"])",
       [&](int x, int y) { return tile(x, y) == 20 || (tile(x, y) >= 22 && tile(x, y) <= 23); }},
      {"a range of one id", R"(tiles = ["25-25", "0x1A"])",
       [&](int x, int y) { return tile(x, y) == 25 || tile(x, y) == 26; }},
      {"altitude bounds inclusive", R"(tiles = ["20-37"]
         altitude = [3, 7])",
       [&](int x, int y) { return tile(x, y) >= 20 && height(x, y) >= 3 && height(x, y) <= 7; }},
      {"altitude of one value", R"(tiles = ["20-37"]
         altitude = [5, 5])",
       [&](int x, int y) { return tile(x, y) >= 20 && height(x, y) == 5; }},
      {"slope, at the map's edge too", R"(tiles = ["30-37"]
         slope = 2)",
       [&](int x, int y) { return tile(x, y) >= 30 && steepness(x, y) <= 2; }},
      {"slope 1 on rippled ground", R"(tiles = ["10-13"]
         slope = 1)",
       [&](int x, int y) { return tile(x, y) <= 13 && steepness(x, y) <= 1; }},
      {"near at its limit", R"(tiles = ["20-27"]
         near = { tiles = ["10-13"], within = 3 })",
       [&](int x, int y) { return tile(x, y) >= 20 && tile(x, y) <= 27 && water(x, y) <= 3; }},
      {"near 0 is the cell itself", R"(tiles = ["10-37"]
         near = { tiles = [11], within = 0 })",
       [&](int x, int y) { return tile(x, y) == 11; }},
      {"away at its limit", R"(tiles = ["20-23"]
         away = { tiles = ["30-37"], beyond = 5 })",
       [&](int x, int y) { return tile(x, y) >= 20 && tile(x, y) <= 23 && forest(x, y) > 5; }},
      {"near and away far", R"(tiles = ["20-37"]
         near = { tiles = ["10-13"], within = 40 }
         away = { tiles = ["10-13"], beyond = 17 })",
       [&](int x, int y) {
         return tile(x, y) >= 20 && water(x, y) <= 40 && water(x, y) > 17;
       }},
  };
  const ScanArea inner{7, 45, 70, 130};  // across bands, water outside it
  for (const Case& c : cases) {
    const LayeredRules rules = rulesOf(std::string("[[layer]]\nname = \"f\"\n[[layer.rule]]\n") +
                                       c.rule + "\nchance = 100\nitems = [[7, 1]]\n");
    for (const ScanArea& area : {kWhole, inner}) {
      std::vector<Placed> expected;
      for (int y = area.y_min; y <= area.y_max; ++y)
        for (int x = area.x_min; x <= area.x_max; ++x)
          if (c.matches(x, y)) expected.push_back({x, y, 7, cellOf(x, y).altitude});
      std::vector<RuleTally> tallies;
      const std::vector<Placed> placed = scan(rules, area, 1, &tallies);
      EXPECT_EQ(placed, expected) << c.name;
      EXPECT_GT(expected.size(), 20u) << c.name;  // the case shows something
      EXPECT_EQ(tallies[0].cells[RuleTally::kAway], static_cast<int64_t>(expected.size()))
          << c.name;
    }
  }
}

// A filter at its limit and one past it: the cells at exactly the distance
// are the difference.
TEST_F(LayerScannerTest, DistanceLimitAndOnePast) {
  for (const char* filter : {"near", "away"}) {
    const char* key = std::string(filter) == "near" ? "within" : "beyond";
    std::vector<Placed> at[2];
    for (int d = 0; d < 2; ++d) {
      at[d] = scan(rulesOf(std::string("[[layer]]\nname = \"f\"\n[[layer.rule]]\n"
                                       "tiles = [\"20-27\"]\nchance = 100\n"
                                       "items = [[7, 1]]\n") +
                           filter + " = { tiles = [\"10-13\"], " + key + " = " +
                           std::to_string(4 + d) + " }\n"),
                   kWhole);
    }
    int ring = 0;  // meadow cells exactly 5 from water
    for (int y = 0; y < kMap.height; ++y)
      for (int x = 0; x < kMap.width; ++x)
        ring += cellOf(x, y).tileId >= 20 && cellOf(x, y).tileId <= 27 &&
                distanceTo(x, y, 10, 13) == 5;
    ASSERT_GT(ring, 0);
    const int grown = static_cast<int>(at[1].size()) - static_cast<int>(at[0].size());
    EXPECT_EQ(std::string(filter) == "near" ? grown : -grown, ring) << filter;
  }
}

// A decimal chance places about that share of the matching cells; the
// items share the draws by weight; and a two-part item brings its
// companion right after it.
TEST_F(LayerScannerTest, DecimalChancesAndWeights) {
  const LayeredRules rules = rulesOf(R"(
[[layer]]
name = "sparse"
  [[layer.rule]]
  tiles = ["10-37"]
  chance = 0.5
  items = [[100, 1]]
[[layer]]
name = "trees"
  [[layer.rule]]
  tiles = ["10-37"]
  chance = 37.5
  items = [[3277, 3], [200, 1]]
)");
  const std::vector<Placed> placed = scan(rules, kWhole);
  std::map<int, int> count;
  for (const Placed& p : placed) ++count[p.itemId];
  const double cells = kMap.width * kMap.height;
  auto near = [](double got, double expected) {
    return std::abs(got - expected) < 5 * std::sqrt(expected) + 1;
  };
  EXPECT_TRUE(near(count[100], cells * 0.005)) << count[100];
  EXPECT_TRUE(near(count[3277] + count[200], cells * 0.375)) << count[3277];
  EXPECT_TRUE(near(count[200], cells * 0.375 / 4)) << count[200];
  EXPECT_EQ(count[3278], count[3277]);
  for (size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].itemId != 3277) continue;
    ASSERT_LT(i + 1, placed.size());
    EXPECT_EQ(placed[i + 1].itemId, 3278);
    EXPECT_EQ(placed[i + 1].x, placed[i].x);
    EXPECT_EQ(placed[i + 1].y, placed[i].y);
  }
  // In a cell, the layers' items come in file order: "sparse" first.
  int shared = 0;
  for (size_t i = 1; i < placed.size(); ++i) {
    if (placed[i].x != placed[i - 1].x || placed[i].y != placed[i - 1].y) continue;
    ++shared;
    EXPECT_NE(placed[i].itemId, 100);
  }
  EXPECT_GT(shared, 0);
}

// A rule's hues are drawn by weight, apart from its items' draw; a
// two-part item's companion takes its hue; a rule without hues gives 0.
TEST_F(LayerScannerTest, HuesFollowTheirWeights) {
  const LayeredRules rules = rulesOf(R"(
[[layer]]
name = "flowers"
  [[layer.rule]]
  tiles = ["10-37"]
  chance = 60
  items = [[3277, 1], [200, 1]]
  hues = [[7, 1], [0, 1], [65535, 2]]
  [[layer.rule]]
  tiles = ["10-37"]
  chance = 20
  items = [[300, 1]]
)");
  const std::vector<Placed> placed = scan(rules, kWhole);
  std::map<int, std::map<int, int>> hues;  // by item, then hue
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    ++hues[p.itemId][p.hue];
    if (p.itemId == 3277) {
      ASSERT_LT(i + 1, placed.size());
      EXPECT_EQ(placed[i + 1].hue, p.hue);
    }
  }
  EXPECT_EQ(hues[300], (std::map<int, int>{{0, hues[300][0]}}));
  for (const int item : {3277, 200}) {
    std::map<int, int>& of = hues[item];
    EXPECT_EQ(of.size(), 3u);
    const double all = of[7] + of[0] + of[65535];
    const double expected[][2] = {{7, 0.25}, {0, 0.25}, {65535, 0.5}};
    for (const auto& [hue, share] : expected) {
      EXPECT_LT(std::abs(of[static_cast<int>(hue)] - all * share), 5 * std::sqrt(all * share))
          << item << " " << hue;
    }
  }
}

// Each rule of a layer, and each layer, rolls on its own: two rules of
// even chance on the same cells meet on about a quarter of them, not half.
TEST_F(LayerScannerTest, RulesAndLayersRollIndependently) {
  const LayeredRules rules = rulesOf(R"(
[[layer]]
name = "a"
  [[layer.rule]]
  tiles = ["10-37"]
  chance = 50
  items = [[1, 1]]
  [[layer.rule]]
  tiles = ["10-37"]
  chance = 50
  items = [[2, 1]]
[[layer]]
name = "b"
  [[layer.rule]]
  tiles = ["10-37"]
  chance = 50
  items = [[3, 1]]
)");
  std::map<std::pair<int, int>, int> items_of;  // a bit for each item id
  for (const Placed& p : scan(rules, kWhole)) items_of[{p.x, p.y}] |= 1 << p.itemId;
  const double cells = kMap.width * kMap.height;
  for (const int both : {(1 << 1) | (1 << 2), (1 << 1) | (1 << 3)}) {
    int meet = 0;
    for (const auto& [cell, bits] : items_of) meet += (bits & both) == both;
    EXPECT_LT(std::abs(meet - cells / 4), 5 * std::sqrt(cells / 4)) << both;
  }
}

const char kFilteredRules[] = R"(
[[layer]]
name = "trees"
  [[layer.rule]]
  tiles = ["30-37"]
  chance = 30
  items = [[3277, 2], [300, 1]]
  slope = 3
  hues = [[5, 1], [60000, 2]]
  [[layer.rule]]
  tiles = ["20-23"]
  chance = 5.5
  items = [[301, 1]]
  away = { tiles = ["10-13"], beyond = 6 }
[[layer]]
name = "reeds"
  [[layer.rule]]
  tiles = ["25-27"]
  chance = 60
  items = [[400, 1]]
  near = { tiles = ["10-13"], within = 1 }
  altitude = [-100, 20]
)";

// Pieces of an area, however cut, get the items of the whole: within
// the map and at its edges.
TEST_F(LayerScannerTest, PiecesOfAnAreaGetTheItemsOfTheWhole) {
  const LayeredRules rules = rulesOf(kFilteredRules);
  struct Cut {
    ScanArea whole;
    int32_t x, y;  // the pieces meet here
  };
  for (const Cut& cut : {Cut{{5, 3, 90, 150}, 41, 70}, Cut{kWhole, 13, 127},
                         Cut{{0, 60, 95, 159}, 90, 61}}) {
    const ScanArea& w = cut.whole;
    std::vector<Placed> whole = scan(rules, w);
    ASSERT_GT(whole.size(), 100u);
    std::vector<Placed> pieces;
    // Four uneven pieces: the lower two cut at another column.
    for (const ScanArea& piece :
         {ScanArea{w.x_min, w.y_min, cut.x - 1, cut.y - 1},
          ScanArea{cut.x, w.y_min, w.x_max, cut.y - 1},
          ScanArea{w.x_min, cut.y, cut.x + 3, w.y_max},
          ScanArea{cut.x + 4, cut.y, w.x_max, w.y_max}}) {
      const std::vector<Placed> part = scan(rules, piece);
      pieces.insert(pieces.end(), part.begin(), part.end());
    }
    std::stable_sort(whole.begin(), whole.end(), [](const Placed& a, const Placed& b) {
      return std::tie(a.y, a.x) < std::tie(b.y, b.x);
    });
    std::stable_sort(pieces.begin(), pieces.end(), [](const Placed& a, const Placed& b) {
      return std::tie(a.y, a.x) < std::tie(b.y, b.x);
    });
    EXPECT_EQ(pieces, whole) << w.x_min << " " << w.y_min;
  }
}

// An edit of one layer leaves the other layers' items as they were; a
// new seed changes them.
TEST_F(LayerScannerTest, AnEditOfOneLayerLeavesTheOthers) {
  auto of = [](const std::vector<Placed>& items, int first, int last) {
    std::vector<Placed> kept;
    for (const Placed& p : items)
      if (p.itemId >= first && p.itemId <= last) kept.push_back(p);
    return kept;
  };
  std::string edited = kFilteredRules;
  edited.replace(edited.find("chance = 5.5"), 12, "chance = 9.5");
  edited.replace(edited.find("beyond = 6"), 10, "beyond = 2");
  const std::vector<Placed> before = scan(rulesOf(kFilteredRules), kWhole);
  const std::vector<Placed> after = scan(rulesOf(edited), kWhole);
  EXPECT_EQ(of(after, 400, 400), of(before, 400, 400));
  EXPECT_FALSE(of(after, 400, 400).empty());
  EXPECT_NE(of(after, 300, 301), of(before, 300, 301));
  // A layer moved before another keeps its items too.
  std::string moved = kFilteredRules;
  const size_t reeds = moved.find("[[layer]]\nname = \"reeds\"");
  moved = moved.substr(reeds) + moved.substr(0, reeds);
  EXPECT_EQ(of(scan(rulesOf(moved), kWhole), 400, 400), of(before, 400, 400));
  EXPECT_NE(of(scan(rulesOf(kFilteredRules), kWhole, 2), 400, 400),
            of(before, 400, 400));
}

// A sink that throws stops the scan with its exception, the thread that
// reads the map stopped and joined.
TEST_F(LayerScannerTest, ASinkThatThrowsStopsTheScan) {
  class ThrowingCollector : public Collector {
   public:
    bool take(const PlacedItem& item) override {
      if (items.size() == 10) throw std::runtime_error("full");
      return Collector::take(item);
    }
  };
  const LayeredRules rules = rulesOf(
      "[[layer]]\nname = \"f\"\n[[layer.rule]]\ntiles = [\"0-65535\"]\nchance = 50\n"
      "items = [[7, 1]]\n");
  MapReader map(kMap);
  ASSERT_TRUE(map.open(dir_->file("map")));
  LayerScanner scanner(rules, 1, kMap, kWhole);
  ThrowingCollector sink;
  EXPECT_THROW(scanner.run(&map, &sink), std::runtime_error);
}

}  // namespace
}  // namespace strewgen
