#include "placement/natural/natural_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "output/two_part_items.h"
#include "placement/cell_random.h"
#include "placement/existing_items.h"
#include "placement/layered_run/layered_scan.h"
#include "placement/natural/clump_field.h"
#include "rules/layered/toml_rule_reader.h"
#include "tests/scan_test_support.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

// A 456 x 328 map: 7 x 5 tiles of the choice and a part, so that tiles of
// all four phases, and cut ones at the right and bottom edges, occur.
// Forest (ids 30 ... 33 mixed cell by cell) in the west behind a band of
// its edge ids (35 ... 37) two cells deep, meadow (20 ... 23) in the east,
// and a lake (10 ... 13) in the meadow with a shore band (25 ... 27).
constexpr MapSize kMap{456, 328};

enum Terrain { kWater, kMeadow, kForest };

Terrain terrainAt(int x, int y) {
  if ((x - 340) * (x - 340) + (y - 170) * (y - 170) < 55 * 55) return kWater;
  return x < 200 + (y % 90 < 45 ? y % 45 : 45 - y % 45) ? kForest : kMeadow;
}

test::TestCell fixtureCell(int x, int y) {
  const Terrain terrain = terrainAt(x, y);
  const uint32_t h = test::cellHash(x, y);
  bool near_water = false, near_meadow = false;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      if (!kMap.contains(x + dx, y + dy)) continue;
      near_water |= terrainAt(x + dx, y + dy) == kWater;
      near_meadow |= terrainAt(x + dx, y + dy) == kMeadow;
    }
  }
  uint16_t tile = 0;
  if (terrain == kWater) tile = static_cast<uint16_t>(10 + h % 4);
  else if (terrain == kMeadow) tile = static_cast<uint16_t>(near_water ? 25 + h % 3 : 20 + h % 4);
  else tile = static_cast<uint16_t>(near_meadow ? 35 + h % 3 : 30 + h % 4);
  return {tile, static_cast<int8_t>(x / 16 + static_cast<int>(h % 3))};
}

// The fixture's tile ids, worked out once.
uint16_t tileAt(int x, int y) {
  static const std::vector<uint16_t> tiles = [] {
    std::vector<uint16_t> all;
    for (int v = 0; v < kMap.height; ++v)
      for (int u = 0; u < kMap.width; ++u) all.push_back(fixtureCell(u, v).tileId);
    return all;
  }();
  return tiles[static_cast<size_t>(y * kMap.width + x)];
}

using test::Collector;
using test::expectPiecesAsTheWhole;
using test::Placed;
using test::rulesOf;

double distance(int ax, int ay, int bx, int by) {
  return std::hypot(ax - bx, ay - by);
}

// Points by 8 x 8 squares of the map, for finding the nearest quickly.
class PointGrid {
 public:
  template <typename Points>
  explicit PointGrid(const Points& points)
      : columns_(kMap.width / 8 + 1), squares_(static_cast<size_t>(columns_ * (kMap.height / 8 + 1))) {
    for (const auto& p : points) squares_[index(p.x / 8, p.y / 8)].push_back({p.x, p.y});
  }
  // The distance to the nearest point within `reach` of (x, y), other
  // than (x, y) itself when `skipSelf`; reach + 1 when there is none.
  double nearest(int x, int y, double reach, bool skipSelf = false) const {
    double best = reach + 1;
    const int r = static_cast<int>(std::ceil(reach)) / 8 + 1;
    for (int gy = std::max(0, y / 8 - r); gy <= std::min(kMap.height / 8, y / 8 + r); ++gy) {
      for (int gx = std::max(0, x / 8 - r); gx <= std::min(columns_ - 1, x / 8 + r); ++gx) {
        for (const auto& [px, py] : squares_[index(gx, gy)]) {
          if (skipSelf && px == x && py == y) continue;
          best = std::min(best, distance(x, y, px, py));
        }
      }
    }
    return best;
  }

 private:
  size_t index(int gx, int gy) const { return static_cast<size_t>(gy * columns_ + gx); }
  int columns_;
  std::vector<std::vector<std::pair<int, int>>> squares_;
};

class NaturalScannerTest : public testing::Test {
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
                                  const ScanArea& area = kWhole,
                                  const ExistingItems& existing = {},
                                  std::vector<RuleTally>* tallies = nullptr) {
    MapReader map(kMap);
    EXPECT_TRUE(map.open(dir_->file("map")));
    Collector sink;
    EXPECT_TRUE(scanLayeredRules(rules, existing, 1, kMap, area, &map, &sink,
                                 tallies));
    return sink.items;
  }

  static std::vector<Placed> withIds(const std::vector<Placed>& items,
                                     std::initializer_list<int> ids) {
    std::vector<Placed> out;
    for (const Placed& p : items)
      if (std::find(ids.begin(), ids.end(), p.itemId) != ids.end()) out.push_back(p);
    return out;
  }

  static constexpr ScanArea kWhole{0, 0, kMap.width - 1, kMap.height - 1};
  static test::TempDir* dir_;
};
test::TempDir* NaturalScannerTest::dir_ = nullptr;

// A hamlet's records: a few walls in the forest, in the meadow and on the
// map's edge.
ExistingItems hamlet() {
  ExistingItems existing;
  for (int x = 120; x <= 140; ++x) existing.cells.push_back({static_cast<uint16_t>(x), 30});
  for (int y = 200; y <= 230; y += 3) existing.cells.push_back({260, static_cast<uint16_t>(y)});
  for (int x = 150; x <= 280; x += 2) existing.cells.push_back({static_cast<uint16_t>(x), 126});
  existing.cells.push_back({455, 327});
  std::sort(existing.cells.begin(), existing.cells.end(),
            [](auto a, auto b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); });
  return existing;
}

// No two items of a layer closer than its spacing, whichever rule placed
// them, and with chance 100 no holes: every matching cell lies within the
// spacing of an item. A two-part item and its companion count once.
TEST_F(NaturalScannerTest, SpacingKeepsItemsApartAndLeavesNoHoles) {
  for (const double spacing : {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 7.25, 20.0, 64.0}) {
    SCOPED_TRACE(spacing);
    const std::vector<Placed> all = scan(rulesOf(
        "[[layer]]\nname = \"t\"\nspacing = " + std::to_string(spacing) +
        "\n[[layer.rule]]\ntiles = [\"30-37\"]\nchance = 100\nitems = [[3277, 1], [7, 1]]\n"
        "[[layer.rule]]\ntiles = [\"20-27\", \"30-33\"]\nchance = 100\nitems = [[8, 1]]\n"));
    const std::vector<Placed> items = withIds(all, {3277, 7, 8});
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].itemId != 3277) continue;
      ASSERT_LT(i + 1, all.size());
      EXPECT_EQ(all[i + 1], (Placed{all[i].x, all[i].y, 3278, all[i].z}));
    }
    ASSERT_GT(items.size(), 10u);
    const PointGrid grid(items);
    double closest = 1e9;
    for (const Placed& p : items)
      closest = std::min(closest, grid.nearest(p.x, p.y, spacing + 2, true));
    EXPECT_GE(closest, spacing);
    if (spacing > 1) {
      EXPECT_LT(closest, spacing + 1.5);  // and not far more
    }
    // Holes: matching cells with no item closer than the spacing, looked
    // for cell by cell around each (small spacings) or item by item.
    std::vector<uint8_t> has_item(static_cast<size_t>(kMap.width * kMap.height));
    for (const Placed& p : items) has_item[static_cast<size_t>(p.y * kMap.width + p.x)] = 1;
    const int reach = static_cast<int>(std::ceil(spacing));
    int64_t holes = 0;
    for (int y = 0; y < kMap.height; ++y) {
      for (int x = 0; x < kMap.width; ++x) {
        if (tileAt(x, y) < 20) continue;  // water: no rule's
        bool covered = false;
        if (spacing <= 8) {
          for (int dy = -reach; dy <= reach && !covered; ++dy) {
            for (int dx = -reach; dx <= reach && !covered; ++dx) {
              covered = kMap.contains(x + dx, y + dy) && dx * dx + dy * dy < spacing * spacing &&
                        has_item[static_cast<size_t>((y + dy) * kMap.width + x + dx)];
            }
          }
        } else {
          covered = grid.nearest(x, y, spacing) < spacing;
        }
        holes += !covered;
      }
    }
    EXPECT_EQ(holes, 0);
  }
}

// Where two rules of a spaced layer both pass on a cell, the one of the
// higher priority (the lower half of its value the smaller) places there,
// whichever comes first in the file.
TEST_F(NaturalScannerTest, OfTwoRulesOnACellTheHigherPriorityPlaces) {
  const std::vector<Placed> all = scan(rulesOf(R"([[layer]]
name = "t"
spacing = 2
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[7, 1]]
[[layer.rule]]
tiles = ["30-37"]
chance = 100
items = [[8, 1]]
)"));
  auto priority = [](uint32_t rule, const Placed& p) {
    return static_cast<uint32_t>(cellValue(ruleKey(1, "t", rule), cellKey(p.x, p.y)));
  };
  int64_t shared = 0, second = 0;
  for (const Placed& p : all) {
    if (tileAt(p.x, p.y) < 30) {
      EXPECT_EQ(p.itemId, 7);
      continue;
    }
    ++shared;
    second += p.itemId == 8;
    EXPECT_EQ(p.itemId, priority(0, p) < priority(1, p) ? 7 : 8) << p.x << " " << p.y;
  }
  // Each rule wins about half the shared cells.
  ASSERT_GT(shared, 1000);
  EXPECT_NEAR(static_cast<double>(second) / static_cast<double>(shared), 0.5, 0.05);
}

// The clumps: the cells in them are about `cover` of the map, and they
// gather a layer's items into groves, so that the counts in windows of
// the clumps' size vary far more than with an independent roll per cell.
TEST_F(NaturalScannerTest, ClumpsCoverTheirShareAndGatherItems) {
  for (const Clumps clumps : {Clumps{8, 0.1}, Clumps{48, 0.4}, Clumps{48, 0.8},
                              Clumps{300, 0.5}, Clumps{2048, 0.3}, Clumps{4, 1}}) {
    SCOPED_TRACE(testing::Message() << clumps.size << " " << clumps.cover);
    const ClumpField field(1, "t", clumps);
    int64_t in = 0, cells = 0;
    const int extent = std::max(8192, 64 * clumps.size);
    for (int y = 0; y < extent; y += extent / 1024) {
      for (int x = 0; x < extent; x += extent / 1024, ++cells) in += field.inClump(x, y);
    }
    EXPECT_NEAR(static_cast<double>(in) / static_cast<double>(cells), clumps.cover, 0.03);
  }
  // Soft edges: in a clump's cells next to the outside, items stand far
  // more rarely than in those 8 cells or more inside it, where every one
  // may.
  {
    const ClumpField field(1, "t", Clumps{48, 0.4});
    constexpr int kSide = 1024;
    std::vector<uint8_t> in(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) in[static_cast<size_t>(y * kSide + x)] = field.inClump(x, y);
    auto depth = [&](int x, int y) {  // to the nearest cell outside, up to 8
      for (int r = 1; r < 8; ++r)
        for (int d = -r; d <= r; ++d)
          for (const auto& [u, v] : {std::pair{x + d, y - r}, {x + d, y + r}, {x - r, y + d}, {x + r, y + d}})
            if (!in[static_cast<size_t>(v * kSide + u)]) return r;
      return 8;
    };
    int64_t rim = 0, rim_passing = 0, core = 0, core_passing = 0;
    for (int y = 8; y < kSide - 8; ++y) {
      for (int x = 8; x < kSide - 8; ++x) {
        if (!in[static_cast<size_t>(y * kSide + x)]) {
          EXPECT_FALSE(field.passes(x, y));
          continue;
        }
        const int d = depth(x, y);
        if (d == 1) { rim_passing += field.passes(x, y); ++rim; }
        if (d == 8) { core_passing += field.passes(x, y); ++core; }
      }
    }
    ASSERT_GT(rim, 1000);
    ASSERT_GT(core, 1000);
    EXPECT_LT(static_cast<double>(rim_passing) / static_cast<double>(rim), 0.25);
    EXPECT_GT(static_cast<double>(core_passing) / static_cast<double>(core), 0.95);
  }
  // A field remembers the lattice cells it looked at lately: whatever the
  // order the cells are asked in, each gets the same answer.
  for (const Clumps clumps : {Clumps{8, 0.1}, Clumps{24, 0.35}, Clumps{64, 0.7}}) {
    constexpr int kSide = 300;
    const ClumpField rows(3, "t", clumps);
    std::vector<uint8_t> passing(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) passing[static_cast<size_t>(y * kSide + x)] = rows.passes(x, y);
    const ClumpField scattered(3, "t", clumps);
    for (uint32_t k = 0; k < kSide * kSide; ++k) {
      const uint32_t i = k * 7919 % (kSide * kSide);  // each cell once, far from the last
      ASSERT_EQ(scattered.passes(static_cast<int32_t>(i % kSide), static_cast<int32_t>(i / kSide)),
                passing[i] != 0)
          << clumps.size << ": cell " << i % kSide << "," << i / kSide;
    }
  }
  // Items of a chance of 30 % on land, counted in the windows of 24 x 24
  // cells that hold no water: variance over mean.
  auto dispersion = [&](const std::string& clumps) {
    const std::vector<Placed> items = scan(rulesOf(
        "[[layer]]\nname = \"t\"\n" + clumps +
        "[[layer.rule]]\ntiles = [\"20-37\"]\nchance = 30\nitems = [[7, 1]]\n"));
    std::map<std::pair<int, int>, int> counts;
    for (int y = 0; y + 24 <= kMap.height; y += 24) {
      for (int x = 0; x + 24 <= kMap.width; x += 24) {
        bool land = true;
        for (int v = y; v < y + 24; ++v)
          for (int u = x; u < x + 24; ++u) land &= tileAt(u, v) >= 20;
        if (land) counts[{x / 24, y / 24}] = 0;
      }
    }
    for (const Placed& p : items) {
      const auto it = counts.find({p.x / 24, p.y / 24});
      if (it != counts.end()) ++it->second;
    }
    double sum = 0, squares = 0;
    for (const auto& [window, count] : counts) {
      sum += count;
      squares += static_cast<double>(count) * count;
    }
    const double n = static_cast<double>(counts.size());
    const double mean = sum / n;
    return (squares / n - mean * mean) / mean;
  };
  const double plain = dispersion("");
  const double clumped = dispersion("clumps = { size = 24, cover = 0.4 }\n");
  EXPECT_LT(plain, 1.5);
  EXPECT_GT(clumped, 5) << plain;
}

// Avoid: no item closer than its distance to an item of an earlier layer
// or to an existing record, also where those lie outside the area asked;
// at exactly the distance an item may stand.
TEST_F(NaturalScannerTest, AvoidKeepsClearAcrossTheAreaEdge) {
  const LayeredRules rules = rulesOf(R"(existing = ["hamlet.wsc"]
[[layer]]
name = "trees"
spacing = 2.5
[[layer.rule]]
tiles = ["30-37"]
chance = 30
items = [[7, 1]]
[[layer]]
name = "rocks"
[[layer.rule]]
tiles = ["20-27"]
chance = 4
items = [[9, 1]]
[[layer]]
name = "undergrowth"
avoid = { trees = 2, existing = 3.5, rocks = 6 }
[[layer.rule]]
tiles = ["20-37"]
chance = 60
items = [[8, 1]]
)");
  const ExistingItems existing = hamlet();
  const std::vector<Placed> whole = scan(rules, kWhole, existing);
  const PointGrid trees(withIds(whole, {7}));
  const PointGrid rocks(withIds(whole, {9}));
  const PointGrid walls(existing.cells);
  for (const ScanArea& area : {kWhole, ScanArea{127, 25, 290, 230}, ScanArea{0, 190, 455, 327},
                               ScanArea{64, 128, 319, 327}, ScanArea{192, 0, 319, 127}}) {
    SCOPED_TRACE(testing::Message() << area.x_min << " " << area.y_min);
    double to_tree = 1e9, to_rock = 1e9, to_wall = 1e9;
    const std::vector<Placed> under = withIds(scan(rules, area, existing), {8});
    ASSERT_GT(under.size(), 100u);
    for (const Placed& p : under) {
      to_tree = std::min(to_tree, trees.nearest(p.x, p.y, 10));
      to_rock = std::min(to_rock, rocks.nearest(p.x, p.y, 10));
      to_wall = std::min(to_wall, walls.nearest(p.x, p.y, 10));
    }
    EXPECT_EQ(to_tree, 2);
    EXPECT_GE(to_rock, 6);
    EXPECT_LT(to_rock, 7);
    EXPECT_GE(to_wall, 3.5);
    EXPECT_LT(to_wall, 4.5);
  }
}

// A layer with clumps like an earlier layer's places exactly where that
// layer's field lets an item stand, rim included; inverted, exactly where
// it does not. A chain of likes takes the first layer's field.
TEST_F(NaturalScannerTest, ClumpsLikeAnotherLayerShareItsGroves) {
  const LayeredRules rules = rulesOf(R"(
[[layer]]
name = "trees"
clumps = { size = 40, cover = 0.45 }
[[layer.rule]]
tiles = ["30-37"]
chance = 30
items = [[7, 1]]
[[layer]]
name = "bushes"
clumps = { like = "trees" }
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[8, 1]]
[[layer]]
name = "flowers"
clumps = { like = "bushes", invert = true }
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[9, 1]]
)");
  ASSERT_EQ(rules.layers[2].clumpsLike->layer, 0);
  const ClumpField field(1, "trees", Clumps{40, 0.45});
  std::vector<RuleTally> tallies;
  const std::vector<Placed> placed = scan(rules, kWhole, {}, &tallies);
  std::vector<int8_t> got(static_cast<size_t>(kMap.width) * kMap.height, 0);
  for (const Placed& p : placed) {
    if (p.itemId == 8) got[static_cast<size_t>(p.y) * kMap.width + p.x] |= 1;
    if (p.itemId == 9) got[static_cast<size_t>(p.y) * kMap.width + p.x] |= 2;
  }
  int64_t in = 0, out = 0;
  for (int y = 0; y < kMap.height; ++y) {
    for (int x = 0; x < kMap.width; ++x) {
      const uint16_t tile = tileAt(x, y);
      if (tile < 20) continue;
      const bool passes = field.passes(x, y);
      ASSERT_EQ(got[static_cast<size_t>(y) * kMap.width + x], passes ? 1 : 2) << x << "," << y;
      (passes ? in : out) += 1;
    }
  }
  EXPECT_GT(in, 10000);
  EXPECT_GT(out, 10000);
  // --check's "kept X of Y": of each follower's candidates, those in the
  // groves (or clearings) it grows in.
  EXPECT_EQ(tallies[1].candidates, in + out);
  EXPECT_EQ(tallies[1].likeKept, in);
  EXPECT_EQ(tallies[2].likeKept, out);
  EXPECT_EQ(tallies[0].likeKept, 0);
}

// Near an earlier layer: an item exactly where one of the named layers'
// items (or an existing record) stands at most the distance away, on
// every such cell when the chance is 100. A layer's near and its rule's
// must both hold, and a rule's tiles near with them; the candidates kept
// are counted per rule.
TEST_F(NaturalScannerTest, NearALayerHoldsExactly) {
  const LayeredRules rules = rulesOf(R"(existing = ["hamlet.wsc"]
[[layer]]
name = "trees"
spacing = 3
[[layer.rule]]
tiles = ["30-37"]
chance = 30
items = [[7, 1]]
[[layer]]
name = "rocks"
[[layer.rule]]
tiles = ["20-27"]
chance = 2
items = [[9, 1]]
[[layer]]
name = "moss"
near = { layer = "trees", within = 2.5 }
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[8, 1]]
[[layer]]
name = "ferns"
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[10, 1]]
near = { layers = { rocks = 1.5, existing = 3 } }
[[layer]]
name = "under"
near = { layer = "trees", within = 4 }
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[11, 1]]
near = { tiles = ["30-33"], within = 0, layers = { rocks = 8 } }
)");
  const ExistingItems existing = hamlet();
  std::vector<RuleTally> tallies;
  const std::vector<Placed> placed = scan(rules, kWhole, existing, &tallies);
  const PointGrid trees(withIds(placed, {7}));
  const PointGrid rocks(withIds(placed, {9}));
  const PointGrid walls(existing.cells);
  std::map<std::pair<int, int>, std::set<int>> at;
  for (const Placed& p : placed) at[{p.x, p.y}].insert(p.itemId);
  int64_t moss = 0, ferns = 0, under = 0, land = 0, meadow = 0;
  for (int y = 0; y < kMap.height; ++y) {
    for (int x = 0; x < kMap.width; ++x) {
      const uint16_t tile = tileAt(x, y);
      if (tile < 20) continue;
      const std::set<int>& here = at[{x, y}];
      const double tree = trees.nearest(x, y, 8), rock = rocks.nearest(x, y, 8);
      const bool want_moss = tree <= 2.5;
      const bool want_ferns = rock <= 1.5 || walls.nearest(x, y, 8) <= 3;
      const bool want_under = tree <= 4 && tile >= 30 && tile <= 33 && rock <= 8;
      ASSERT_EQ(here.count(8) > 0, want_moss) << x << "," << y;
      ASSERT_EQ(here.count(10) > 0, want_ferns) << x << "," << y;
      ASSERT_EQ(here.count(11) > 0, want_under) << x << "," << y;
      moss += want_moss;
      ferns += want_ferns;
      under += want_under;
      ++land;
      meadow += tile >= 30 && tile <= 33;
    }
  }
  EXPECT_GT(moss, 5000);
  EXPECT_GT(ferns, 500);
  EXPECT_GT(under, 50);
  EXPECT_EQ(tallies[2].nearKept, moss);
  EXPECT_EQ(tallies[3].nearKept, ferns);
  EXPECT_EQ(tallies[4].nearKept, under);
  EXPECT_EQ(tallies[0].nearKept, 0);
  // Every candidate reaches the test at chance 100; the last rule's only
  // on the cells its tiles filter leaves.
  EXPECT_EQ(tallies[2].nearSeen, land);
  EXPECT_EQ(tallies[3].nearSeen, land);
  EXPECT_EQ(tallies[4].nearSeen, meadow);

  // Over a piece, the tallies count the candidates inside it alone.
  const ScanArea piece{40, 30, 150, 90};
  std::vector<RuleTally> piece_tallies;
  scan(rules, piece, existing, &piece_tallies);
  int64_t moss_in = 0, land_in = 0;
  for (int y = piece.y_min; y <= piece.y_max; ++y) {
    for (int x = piece.x_min; x <= piece.x_max; ++x) {
      if (tileAt(x, y) < 20) continue;
      ++land_in;
      moss_in += at[{x, y}].count(8);
    }
  }
  EXPECT_GT(moss_in, 1000);
  EXPECT_EQ(piece_tallies[2].nearKept, moss_in);
  EXPECT_EQ(piece_tallies[2].nearSeen, land_in);
}

// An existing script listed with ids counts only the records of those
// ids, for avoid; one listed by its path counts all of its records.
TEST_F(NaturalScannerTest, ExistingRecordsCountByTheirIds) {
  test::TempDir dir;
  // Houses (ids 5 and 6) along row 40, a path (id 1300) along row 100,
  // in a second script a wall (id 9) along row 160 and on every house's
  // cell, and in a third beacons of the last id, 65535, along row 220
  // with stones (id 1) on row 280.
  std::string town, walls, beacons;
  int32_t serial = 0;
  for (int x = 100; x < 300; x += 4) walls += test::worldItemRecord(x, 40, 9, 9, serial++);
  for (int x = 100; x < 300; x += 4) {
    town += test::worldItemRecord(x, 40, x % 5 - 2, 5 + x % 8 / 4, serial++);
    town += test::worldItemRecord(x, 100, 0, 1300, serial++);
    walls += test::worldItemRecord(x, 160, 0, 9, serial++);
    beacons += test::worldItemRecord(x, 220, 0, 65535, serial++);
    beacons += test::worldItemRecord(x, 280, 0, 1, serial++);
  }
  test::writeFile(dir.file("town.wsc"), town);
  test::writeFile(dir.file("walls.wsc"), walls);
  test::writeFile(dir.file("beacons.wsc"), beacons);
  const std::string rules_path = dir.file("rules.toml");
  const LayeredRules rules = rulesOf(R"(existing = [{ file = "town.wsc", ids = ["5-6"] }, "walls.wsc",
            { file = "beacons.wsc", ids = [65535] }]
[[layer]]
name = "flowers"
avoid = { existing = 6 }
[[layer.rule]]
tiles = ["20-37"]
chance = 50
items = [[8, 1]]
[[layer]]
name = "lichen"
near = { layers = { existing = 1 } }
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[11, 1]]
)");
  ExistingItems existing;
  std::string error;
  ASSERT_TRUE(loadExistingItems(rules_path, rules, kMap, &existing, &error)) << error;
  // 50 houses, 50 walls, 50 beacons; no path, no stones. A cell tells of
  // its first record in the scripts' order: a house, not the wall on it.
  ASSERT_EQ(existing.cells.size(), 150u);
  for (const ExistingItems::Cell& cell : existing.cells) {
    const int x = cell.x;
    const std::tuple<int, int> expected = cell.y == 40    ? std::tuple{5 + x % 8 / 4, x % 5 - 2}
                                          : cell.y == 160 ? std::tuple{9, 0}
                                                          : std::tuple{65535, 0};
    EXPECT_EQ(std::tuple(int{cell.id}, int{cell.z}), expected) << x << "," << cell.y;
  }
  auto nearestOnRow = [](const std::vector<Placed>& items, int row) {
    double best = 1e9;
    for (const Placed& p : items)
      if (p.x >= 110 && p.x <= 290) best = std::min(best, std::abs(p.y - row) * 1.0);
    return best;
  };
  const std::vector<Placed> all = scan(rules, kWhole, existing);
  const std::vector<Placed> placed = withIds(all, {8});
  EXPECT_GE(nearestOnRow(placed, 40), 6);
  EXPECT_GE(nearestOnRow(placed, 160), 6);
  EXPECT_GE(nearestOnRow(placed, 220), 6);
  EXPECT_EQ(nearestOnRow(placed, 100), 0);  // the path keeps nothing away
  EXPECT_EQ(nearestOnRow(placed, 280), 0);  // nor do the stones
  // The lichen grows beside every counted record, the beacons' too.
  const std::vector<Placed> lichen = withIds(all, {11});
  for (const int row : {40, 160, 220}) {
    EXPECT_TRUE(std::any_of(lichen.begin(), lichen.end(),
                            [&](const Placed& p) { return std::abs(p.y - row) == 1; }))
        << row;
  }
  EXPECT_GE(nearestOnRow(lichen, 100), 2);
}

// A run and the same area in uneven pieces, near the map's edges too, give
// the same items with spacing, clumps and avoid in use. The cuts fall
// inside tiles of the choice and on their edges, so that a piece's first
// row of tiles is of either parity; wide spacings and distances make long
// chains of choices.
TEST_F(NaturalScannerTest, PiecesGetTheItemsOfTheWhole) {
  const LayeredRules rules = rulesOf(R"(existing = ["hamlet.wsc"]
[[layer]]
name = "trees"
spacing = 3.5
clumps = { size = 40, cover = 0.6 }
[[layer.rule]]
tiles = ["30-33"]
chance = 40
items = [[3277, 2], [7, 1]]
hues = [[1, 1], [2, 1]]
[[layer.rule]]
tiles = ["35-37"]
chance = 20
items = [[7, 1]]
[[layer]]
name = "plain"
[[layer.rule]]
tiles = ["20-23"]
chance = 5
items = [[10, 1]]
[[layer]]
name = "undergrowth"
spacing = 1.5
avoid = { trees = 2, existing = 3 }
[[layer.rule]]
tiles = ["20-37"]
chance = 25
items = [[8, 1]]
[[layer]]
name = "flowers"
clumps = { size = 12, cover = 0.3 }
avoid = { undergrowth = 1.5 }
[[layer.rule]]
tiles = ["20-27"]
chance = 50
items = [[9, 1]]
[[layer]]
name = "moss"
near = { layers = { trees = 3, existing = 2.5 } }
[[layer.rule]]
tiles = ["20-37"]
chance = 60
items = [[12, 1]]
near = { layer = "flowers", within = 6 }
[[layer]]
name = "glade"
clumps = { like = "flowers", invert = true }
spacing = 2
[[layer.rule]]
tiles = ["20-37"]
chance = 40
items = [[13, 1]]
)");
  const LayeredRules wide = rulesOf(R"(existing = ["hamlet.wsc"]
[[layer]]
name = "oaks"
spacing = 64
avoid = { existing = 40 }
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[7, 1]]
[[layer]]
name = "pines"
spacing = 23.5
avoid = { oaks = 30 }
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[8, 1]]
[[layer]]
name = "ferns"
avoid = { pines = 12.5, existing = 64 }
[[layer.rule]]
tiles = ["20-37"]
chance = 2
items = [[9, 1]]
)");
  const ExistingItems existing = hamlet();
  for (const LayeredRules* set : {&rules, &wide}) {
    auto scanArea = [&](const ScanArea& area, std::vector<RuleTally>* tallies) {
      return scan(*set, area, existing, tallies);
    };
    const std::vector<Placed> whole = scan(*set, kWhole, existing);
    ASSERT_GT(whole.size(), set == &rules ? 5000u : 100u);
    // The trees' hues are their cells' too: both come out.
    std::map<uint16_t, int> hues;
    for (const Placed& p : whole) ++hues[p.hue];
    EXPECT_EQ(hues.size(), set == &rules ? 3u : 1u);
    if (set == &rules) {
      EXPECT_GT(withIds(whole, {12}).size(), 100u);  // near layers and existing records
      EXPECT_GT(withIds(whole, {13}).size(), 100u);  // in another layer's clearings
    }
    expectPiecesAsTheWhole(whole, {0, 1, 63, 64, 201, 390, 455}, {0, 65, 66, 190, 327},
                           scanArea);
    expectPiecesAsTheWhole(whole, {0, 63, 127, 255, 383, 455}, {0, 127, 191, 255, 327},
                           scanArea);
  }
}

// Editing a layer changes only the layers that avoid it or are near it,
// directly or through others; a layer without spacing, clumps or avoid
// gets the items it gets in a file without them.
TEST_F(NaturalScannerTest, AnEditReachesOnlyTheLayersThatAvoid) {
  const std::string trees = "[[layer]]\nname = \"trees\"\nspacing = 3\n[[layer.rule]]\n"
                            "tiles = [\"30-37\"]\nitems = [[7, 1]]\nchance = ";
  const std::string rest = R"(
[[layer]]
name = "meadow"
[[layer.rule]]
tiles = ["20-27", "30-33"]
chance = 10
items = [[10, 1]]
[[layer]]
name = "meadow2"
clumps = { size = 30, cover = 0.5 }
[[layer.rule]]
tiles = ["20-27"]
chance = 10
items = [[14, 1]]
[[layer]]
name = "under"
avoid = { trees = 2 }
[[layer.rule]]
tiles = ["30-37"]
chance = 20
items = [[8, 1]]
[[layer]]
name = "moss"
avoid = { under = 1, meadow = 1 }
[[layer.rule]]
tiles = ["30-37"]
chance = 20
items = [[9, 1]]
[[layer]]
name = "follow"
near = { layer = "trees", within = 2 }
[[layer.rule]]
tiles = ["20-37"]
chance = 50
items = [[12, 1]]
[[layer]]
name = "glade"
clumps = { like = "meadow2", invert = true }
[[layer.rule]]
tiles = ["20-37"]
chance = 50
items = [[13, 1]]
)";
  const std::vector<Placed> before = scan(rulesOf(trees + "30" + rest));
  const std::vector<Placed> after = scan(rulesOf(trees + "25" + rest));
  EXPECT_NE(withIds(before, {7}), withIds(after, {7}));
  EXPECT_EQ(withIds(before, {10}), withIds(after, {10}));
  EXPECT_NE(withIds(before, {8}), withIds(after, {8}));
  EXPECT_NE(withIds(before, {9}), withIds(after, {9}));
  EXPECT_NE(withIds(before, {12}), withIds(after, {12}));  // near the trees
  EXPECT_EQ(withIds(before, {13, 14}), withIds(after, {13, 14}));
  const std::vector<Placed> alone = scan(rulesOf(
      "[[layer]]\nname = \"meadow\"\n[[layer.rule]]\ntiles = [\"20-27\", \"30-33\"]\n"
      "chance = 10\nitems = [[10, 1]]\n"));
  EXPECT_EQ(withIds(before, {10}), alone);
}

}  // namespace
}  // namespace strewgen
