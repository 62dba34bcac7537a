// Dense spaced layers (chance 100, every matching cell a candidate) on a
// wide, short map: the choice is checked against a plain rendering of the
// rule it follows, and for being hard, maximal and the same in pieces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <tuple>
#include <chrono>
#include <thread>
#include <vector>

#include "placement/cell_random.h"
#include "placement/layered_run/layered_scan.h"
#include "placement/natural/clump_field.h"
#include "placement/natural/natural_scanner.h"
#include "placement/natural/tile_candidates.h"
#include "tests/scan_test_support.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

using test::Placed;

// 1480 x 136 cells: 24 columns of tiles of the choice by 3 rows, the last
// of each cut short. Meadow (20 ... 23 mixed cell by cell) and forest
// (30 ... 33) in stripes whose borders wave, each with a band of edge ids
// two cells deep on its side (25 ... 27, 35 ... 37), and ponds (10 ... 13)
// that no rule takes.
constexpr MapSize kMap{1480, 136};

enum Terrain { kWater, kMeadow, kForest };

Terrain terrainAt(int x, int y) {
  if ((x % 300 - 150) * (x % 300 - 150) + (y - 70) * (y - 70) < 20 * 20) return kWater;
  return (x + (y % 40 < 20 ? y % 20 : 20 - y % 20)) % 200 < 110 ? kForest : kMeadow;
}

test::TestCell cellAt(int x, int y) {
  const Terrain terrain = terrainAt(x, y);
  const uint32_t h = test::cellHash(x, y);
  bool border = false;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      border |= kMap.contains(x + dx, y + dy) && terrainAt(x + dx, y + dy) != terrain;
  uint16_t tile = static_cast<uint16_t>(10 + h % 4);
  if (terrain == kMeadow) tile = static_cast<uint16_t>(border ? 25 + h % 3 : 20 + h % 4);
  if (terrain == kForest) tile = static_cast<uint16_t>(border ? 35 + h % 3 : 30 + h % 4);
  return {tile, static_cast<int8_t>(y / 8 + static_cast<int>(h % 2))};
}

// Four dense layers: a second rule on part of the rocks' tiles, so that a
// cell has two candidates; reeds in clumps; bushes off the trees' cells.
constexpr char kRules[] = R"([[layer]]
name = "trees"
spacing = 2
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[3277, 1], [7, 1]]
[[layer]]
name = "rocks"
spacing = 3
[[layer.rule]]
tiles = ["30-37"]
chance = 100
items = [[8, 1]]
[[layer.rule]]
tiles = ["20-33"]
chance = 100
items = [[9, 1]]
[[layer]]
name = "reeds"
spacing = 1.5
clumps = { size = 32, cover = 0.5 }
[[layer.rule]]
tiles = ["20-27"]
chance = 100
items = [[10, 1]]
[[layer]]
name = "bushes"
spacing = 5
avoid = { trees = 1 }
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[11, 1]]
)";

constexpr uint32_t kSeed = 1;

struct Spot {
  int32_t x, y;
  bool operator<(const Spot& o) const { return std::tie(y, x) < std::tie(o.y, o.x); }
  bool operator==(const Spot&) const = default;
};

// A bit per cell of the map.
class CellSet {
 public:
  CellSet() : bits_(static_cast<size_t>(kMap.width) * kMap.height) {}
  void add(int32_t x, int32_t y) { bits_[index(x, y)] = true; }
  bool has(int32_t x, int32_t y) const { return kMap.contains(x, y) && bits_[index(x, y)]; }
  // Whether a cell of the set lies closer than `distance` to (x, y), (x, y)
  // itself left out.
  bool anyCloser(int32_t x, int32_t y, double distance) const {
    const int32_t reach = static_cast<int32_t>(std::ceil(distance));
    for (int32_t dy = -reach; dy <= reach; ++dy)
      for (int32_t dx = -reach; dx <= reach; ++dx)
        if ((dx != 0 || dy != 0) && dx * dx + dy * dy < distance * distance && has(x + dx, y + dy))
          return true;
    return false;
  }

 private:
  size_t index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(kMap.width) + static_cast<size_t>(x);
  }
  std::vector<bool> bits_;
};

bool inRange(uint16_t tile, int first, int last) { return tile >= first && tile <= last; }

// The choice as the rule file's comments say it, cell by cell: each cell
// takes the candidate of the rule whose value's low half (its priority) is
// the smallest; the tiles of 64 x 64 cells go in four phases, the even rows
// of tiles before the odd ones and in each the even columns first; in a
// tile the candidates go by priority, then row, then column, and one is
// placed unless an item stands closer than the spacing.
std::vector<Spot> referenceChoice(const std::string& layer,
                                  const std::vector<std::pair<int, int>>& ruleTiles,
                                  double spacing) {
  constexpr int32_t kTile = 64;
  std::vector<uint64_t> keys;
  for (size_t r = 0; r < ruleTiles.size(); ++r)
    keys.push_back(ruleKey(kSeed, layer, static_cast<uint32_t>(r)));
  CellSet placed;
  std::vector<Spot> spots;
  const int32_t columns = (kMap.width + kTile - 1) / kTile;
  const int32_t rows = (kMap.height + kTile - 1) / kTile;
  for (const int row_parity : {0, 1}) {
    for (const int column_parity : {0, 1}) {
      for (int32_t ty = row_parity; ty < rows; ty += 2) {
        for (int32_t tx = column_parity; tx < columns; tx += 2) {
          std::vector<std::tuple<uint32_t, int32_t, int32_t>> candidates;
          for (int32_t y = ty * kTile; y < std::min(kMap.height, ty * kTile + kTile); ++y) {
            for (int32_t x = tx * kTile; x < std::min(kMap.width, tx * kTile + kTile); ++x) {
              const uint16_t tile = cellAt(x, y).tileId;
              bool any = false;
              uint32_t best = 0;
              for (size_t r = 0; r < ruleTiles.size(); ++r) {
                if (!inRange(tile, ruleTiles[r].first, ruleTiles[r].second)) continue;
                const auto priority = static_cast<uint32_t>(cellValue(keys[r], cellKey(x, y)));
                if (!any || priority < best) best = priority;
                any = true;
              }
              if (any) candidates.emplace_back(best, y, x);
            }
          }
          std::sort(candidates.begin(), candidates.end());
          for (const auto& [priority, y, x] : candidates) {
            if (placed.anyCloser(x, y, spacing)) continue;
            placed.add(x, y);
            spots.push_back({x, y});
          }
        }
      }
    }
  }
  std::sort(spots.begin(), spots.end());
  return spots;
}

class DenseFillTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    test::writeMap(dir_->file("map"), kMap, cellAt);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::vector<Placed> scan(const ScanArea& area, std::vector<RuleTally>* tallies = nullptr) {
    MapReader map(kMap);
    EXPECT_TRUE(map.open(dir_->file("map")));
    test::Collector sink;
    EXPECT_TRUE(scanLayeredRules(test::rulesOf(kRules), {}, kSeed, kMap, area, &map, &sink,
                                 tallies));
    return sink.items;
  }
  static std::vector<Spot> spotsOf(const std::vector<Placed>& items, std::vector<int> ids) {
    std::vector<Spot> spots;
    for (const Placed& p : items)
      if (std::find(ids.begin(), ids.end(), p.itemId) != ids.end()) spots.push_back({p.x, p.y});
    return spots;
  }
  static constexpr ScanArea kWhole{0, 0, kMap.width - 1, kMap.height - 1};
  static test::TempDir* dir_;
};
test::TempDir* DenseFillTest::dir_ = nullptr;

// The unclumped, unavoiding layers place exactly the reference's cells.
// A tile's candidates come out in order of priority at every count, the
// last of them included: spread keys as hashes give, keys that share their
// high bits (one bucket, sorted by insertion alone), and keys that come
// in descending order.
TEST(TileCandidatesTest, SortsByPriorityAtEveryCount) {
  std::vector<uint64_t> sorted;
  std::vector<uint32_t> counts;
  for (const size_t n : {0, 1, 2, 31, 32, 33, 64, 100, 1000, 4096, 5000}) {
    std::vector<std::vector<uint64_t>> inputs(3);
    for (size_t i = 0; i < n; ++i) {
      inputs[0].push_back(mixBits(i * 7919 + n));
      inputs[1].push_back(uint64_t{0xABC} << 52 | (mixBits(i + n) >> 12));
      inputs[2].push_back(~uint64_t{0} - i * 0x0000100000000000u);
    }
    for (size_t k = 0; k < inputs.size(); ++k) {
      std::vector<uint64_t> expected = inputs[k];
      std::sort(expected.begin(), expected.end());
      TileCandidates::sort(inputs[k], &sorted, &counts);
      EXPECT_EQ(sorted, expected) << n << " keys, kind " << k;
    }
  }
}

TEST_F(DenseFillTest, TheChoiceFollowsPriorityTileByTileInFourPhases) {
  const std::vector<Placed> items = scan(kWhole);
  const std::vector<Spot> trees = spotsOf(items, {3277, 7});
  EXPECT_EQ(trees, referenceChoice("trees", {{20, 37}}, 2));
  EXPECT_EQ(spotsOf(items, {8, 9}), referenceChoice("rocks", {{30, 37}, {20, 33}}, 3));
  EXPECT_GT(trees.size(), 20000u);
}

// Every layer hard (no two of its items closer than its spacing) and
// maximal (every cell where it had a candidate holds an item or lies
// closer than the spacing to one), the bushes clear of the trees.
TEST_F(DenseFillTest, EachLayerIsHardAndMaximal) {
  const std::vector<Placed> items = scan(kWhole);
  CellSet trees;
  for (const Spot& s : spotsOf(items, {3277, 7})) trees.add(s.x, s.y);
  const ClumpField reed_clumps(kSeed, "reeds", Clumps{32, 0.5});
  struct Case {
    std::vector<int> ids;
    double spacing;
    int first, last;  // the layer's tiles
    bool (*extra)(int32_t x, int32_t y, const CellSet& trees, const ClumpField& clumps);
  };
  const Case cases[] = {
      {{3277, 7}, 2, 20, 37, nullptr},
      {{8, 9}, 3, 20, 37, nullptr},
      {{10}, 1.5, 20, 27,
       [](int32_t x, int32_t y, const CellSet&, const ClumpField& clumps) {
         return clumps.passes(x, y);
       }},
      {{11}, 5, 20, 37,
       [](int32_t x, int32_t y, const CellSet& t, const ClumpField&) {
         return !t.has(x, y);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids[0]);
    const std::vector<Spot> spots = spotsOf(items, c.ids);
    ASSERT_GT(spots.size(), 500u);
    CellSet layer;
    for (const Spot& s : spots) layer.add(s.x, s.y);
    int64_t too_close = 0, holes = 0, outside = 0;
    for (const Spot& s : spots) {
      too_close += layer.anyCloser(s.x, s.y, c.spacing);
      outside += c.extra != nullptr && !c.extra(s.x, s.y, trees, reed_clumps);
    }
    for (int32_t y = 0; y < kMap.height; ++y) {
      for (int32_t x = 0; x < kMap.width; ++x) {
        if (!inRange(cellAt(x, y).tileId, c.first, c.last)) continue;
        if (c.extra != nullptr && !c.extra(x, y, trees, reed_clumps)) continue;
        holes += !layer.has(x, y) && !layer.anyCloser(x, y, c.spacing);
      }
    }
    EXPECT_EQ(too_close, 0);
    EXPECT_EQ(holes, 0);
    EXPECT_EQ(outside, 0);
  }
}

// Two workers choose as one: over the whole map, and over an area whose
// steps are one strip each, where the reading thread runs furthest ahead
// in steps (the more so as the records go out slowly); with a denser
// layer, and with sparse layers that avoid others, whose candidates the
// first scan holds for their steps.
TEST_F(DenseFillTest, TwoWorkersChooseAsOne) {
  class SlowCollector : public test::Collector {
   public:
    bool take(const PlacedItem& item) override {
      if (items.size() % 256 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
      return Collector::take(item);
    }
  };
  const std::string denser = std::string(kRules) +
                             "[[layer]]\nname = \"moss\"\nspacing = 1\n[[layer.rule]]\n"
                             "tiles = [\"20-37\"]\nchance = 100\nitems = [[12, 1]]\n";
  const std::string held = std::string(kRules) +
                           "[[layer]]\nname = \"ferns\"\nspacing = 2\navoid = { bushes = 2 }\n"
                           "[[layer.rule]]\ntiles = [\"20-37\"]\nchance = 8\nitems = [[13, 1]]\n"
                           "[[layer]]\nname = \"moss\"\navoid = { ferns = 1.5, trees = 1 }\n"
                           "[[layer.rule]]\ntiles = [\"20-37\"]\nchance = 2\nitems = [[14, 1]]\n";
  // Alone, a spaced layer's step over the narrow area is one strip.
  const std::string alone =
      "[[layer]]\nname = \"trees\"\nspacing = 2\n[[layer.rule]]\n"
      "tiles = [\"20-37\"]\nchance = 100\nitems = [[12, 1]]\n";
  constexpr ScanArea kNarrow{700, 0, 760, kMap.height - 1};
  for (const std::string& text : {std::string(kRules), denser, held, alone}) {
    const LayeredRules rules = test::rulesOf(text);
    const ExistingItems none;
    for (const ScanArea& area : {kWhole, kNarrow}) {
      std::vector<Placed> runs[2];
      for (const int workers : {1, 2}) {
        MapReader map(kMap);
        ASSERT_TRUE(map.open(dir_->file("map")));
        SlowCollector sink;
        NaturalScanner scanner(rules, none, kSeed, kMap, area, nullptr, workers);
        ASSERT_TRUE(scanner.run(&map, &sink));
        runs[workers - 1] = sink.items;
      }
      EXPECT_GT(runs[0].size(), area.x_min == 0 ? 20000u : 1000u);
      EXPECT_TRUE(runs[0] == runs[1]);
    }
  }
}

// A sink that throws stops the scan with its exception, the reading
// thread stopped and joined though it waits for room ahead.
TEST_F(DenseFillTest, ASinkThatThrowsStopsTheScan) {
  class ThrowingCollector : public test::Collector {
   public:
    bool take(const PlacedItem& item) override {
      if (items.size() == 1000) throw std::runtime_error("full");
      return Collector::take(item);
    }
  };
  const LayeredRules rules = test::rulesOf(kRules);
  const ExistingItems none;
  for (const int workers : {1, 2}) {
    MapReader map(kMap);
    ASSERT_TRUE(map.open(dir_->file("map")));
    ThrowingCollector sink;
    NaturalScanner scanner(rules, none, kSeed, kMap, kWhole, nullptr, workers);
    EXPECT_THROW(scanner.run(&map, &sink), std::runtime_error);
  }
}

TEST_F(DenseFillTest, PiecesGetTheItemsOfTheWhole) {
  const std::vector<Placed> whole = scan(kWhole);
  test::expectPiecesAsTheWhole(whole, {0, 63, 64, 500, 1023, 1479}, {0, 1, 64, 135}, scan);
}

}  // namespace
}  // namespace strewgen
