// Density that varies: spacing by item and from a picture, and fades with
// the distance to tiles, to an earlier layer's items and to the existing
// records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "map/map_reader.h"
#include "masks/mask_picture.h"
#include "masks/rule_masks.h"
#include "placement/cell_random.h"
#include "placement/existing_items.h"
#include "placement/layered_run/layered_scan.h"
#include "placement/square_distances.h"
#include "tests/png_fixture.h"
#include "tests/scan_test_support.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

using test::Placed;

// The distance transform against a search of every marked cell, over
// windows of marks sparse and dense, reaches small and the largest, and
// rectangles that touch the window's edges or lie inside it.
TEST(SquareDistancesTest, MatchesASearchOfEveryMark) {
  struct Case {
    int32_t width, height, x0, y0, columns, rows, reach;
    double density;  // of the marks
  };
  const Case cases[] = {
      {40, 30, 0, 0, 40, 30, 5, 0.02},   {90, 70, 13, 11, 64, 48, 13, 0.005},
      {192, 192, 64, 64, 64, 64, 64, 0.0005}, {192, 192, 64, 64, 64, 64, 64, 0.3},
      {17, 200, 3, 60, 9, 50, 64, 0.01},   {120, 9, 30, 2, 60, 5, 2, 0.1},
      {64, 64, 0, 0, 64, 64, 7, 0.0},    {30, 30, 0, 0, 30, 30, 0, 0.2},
      {100, 50, 20, 10, 60, 30, 16, 0.01}, {100, 50, 20, 10, 60, 30, 17, 0.01},
  };
  std::mt19937 random(7);
  SquareDistances distances;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " reach " << c.reach
                                    << " density " << c.density);
    std::bernoulli_distribution marked(c.density);
    std::vector<uint8_t> marks(static_cast<size_t>(c.width * c.height));
    for (uint8_t& mark : marks) mark = marked(random) ? 1 : 0;
    std::vector<uint16_t> out(static_cast<size_t>(c.columns * c.rows) + 5, 0xBEEF);
    const size_t stride = static_cast<size_t>(c.columns) + 1;
    out.resize(stride * static_cast<size_t>(c.rows));
    distances.compute(
        c.width, c.height, c.x0, c.y0, c.columns, c.rows, c.reach,
        [&](int32_t r, uint8_t* row) {
          std::copy_n(&marks[static_cast<size_t>(r * c.width)], c.width, row);
          return std::find(row, row + c.width, 1) != row + c.width;
        },
        out.data(), stride);
    const int32_t beyond = c.reach * c.reach + 1;
    bool any_within = false;
    for (int32_t y = 0; y < c.rows; ++y) {
      for (int32_t x = 0; x < c.columns; ++x) {
        int32_t best = beyond;
        for (int32_t v = 0; v < c.height; ++v)
          for (int32_t u = 0; u < c.width; ++u)
            if (marks[static_cast<size_t>(v * c.width + u)] != 0) {
              const int32_t dx = u - (c.x0 + x), dy = v - (c.y0 + y);
              best = std::min(best, dx * dx + dy * dy);
            }
        best = std::min(best, beyond);
        any_within |= best < beyond;
        ASSERT_EQ(out[static_cast<size_t>(y) * stride + static_cast<size_t>(x)], best)
            << x << "," << y;
      }
    }
    EXPECT_EQ(distances.none(), !any_within);
  }
}

// A fade's share: the first share before the first distance, straight lines between the
// points, the last share past the last.
TEST(FadeSharesTest, FollowTheCurve) {
  Fade fade;
  fade.curve = {{2, 0.8}, {4, 0.4}, {10, 0.1}};
  const FadeShares shares(fade);
  ASSERT_EQ(shares.reach(), 10);
  const auto share = [&](int squared) {
    return static_cast<double>(shares.boundAt(static_cast<uint16_t>(squared))) / 4294967296.0;
  };
  EXPECT_NEAR(share(0), 0.8, 1e-9);
  EXPECT_NEAR(share(3), 0.8, 1e-9);  // 1.73 cells: before the first point
  EXPECT_NEAR(share(4), 0.8, 1e-9);
  EXPECT_NEAR(share(9), 0.6, 1e-9);
  EXPECT_NEAR(share(49), 0.4 - 0.3 * 3 / 6, 1e-9);
  EXPECT_NEAR(share(100), 0.1, 1e-9);
  EXPECT_NEAR(share(101), 0.1, 1e-9);  // beyond the reach
}

// A 384 x 320 map: meadow (ids 20 ... 23 mixed cell by cell) with a lake
// (10 ... 13) in the north-west, a shore band two cells deep round it
// (25 ... 27), a river from the lake to the south edge, and forest (30 ...
// 33) in the east behind its edge band (35 ... 37). Spacing pictures are
// laid over it pixel for pixel.
constexpr MapSize kMap{384, 320};

bool isWater(int x, int y) {
  if ((x - 110) * (x - 110) + (y - 100) * (y - 100) < 40 * 40) return true;
  return y > 100 && std::abs(x - (110 + (y - 100) / 3)) < 3;
}

test::TestCell densityCell(int x, int y) {
  const uint32_t h = test::cellHash(x, y);
  bool near_water = false;
  for (int dy = -2; dy <= 2 && !near_water; ++dy)
    for (int dx = -2; dx <= 2 && !near_water; ++dx)
      near_water = kMap.contains(x + dx, y + dy) && isWater(x + dx, y + dy);
  uint16_t tile = static_cast<uint16_t>(20 + h % 4);
  if (isWater(x, y)) tile = static_cast<uint16_t>(10 + h % 4);
  else if (near_water) tile = static_cast<uint16_t>(25 + h % 3);
  else if (x >= 282) tile = static_cast<uint16_t>(30 + h % 4);
  else if (x >= 280) tile = static_cast<uint16_t>(35 + h % 3);
  return {tile, static_cast<int8_t>(h % 5)};
}

// A picture white in the west, black in the east, and a grey ramp between.
int spacingLevel(int x, int /*y*/) {
  if (x < 150) return 255;
  if (x >= 230) return 0;
  return 255 - (x - 150) * 255 / 80;
}

// Houses in the meadow south of the lake, for fades by existing records.
ExistingItems houses() {
  ExistingItems existing;
  for (int x = 165; x <= 255; ++x) existing.cells.push_back({static_cast<uint16_t>(x), 220});
  for (int y = 221; y <= 270; ++y) existing.cells.push_back({165, static_cast<uint16_t>(y)});
  return existing;
}

class DensityTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    test::writeMap(dir_->file("map"), kMap, densityCell);
    test::writeFile(dir_->file("spacing.png"),
                    test::greyPng(kMap.width, kMap.height, spacingLevel));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::vector<Placed> scan(const LayeredRules& rules, const ScanArea& area = kWhole,
                                  const ExistingItems& existing = {},
                                  std::vector<RuleTally>* tallies = nullptr) {
    return test::scanWithPictures(dir_->file("r.toml"), dir_->file("map"), kMap, rules, area,
                                  existing, tallies);
  }

  static constexpr ScanArea kWhole{0, 0, kMap.width - 1, kMap.height - 1};
  static test::TempDir* dir_;
};
test::TempDir* DensityTest::dir_ = nullptr;

// Cells by 8 x 8 squares, for finding what lies near a cell.
class CellGrid {
 public:
  CellGrid() : squares_(static_cast<size_t>(kColumns * (kMap.height / 8 + 1))) {}
  void add(int x, int y, double radius) {
    squares_[index(x / 8, y / 8)].push_back({x, y, radius});
  }
  template <typename Visit>
  void around(int x, int y, int reach, Visit visit) const {
    const int r = reach / 8 + 1;
    for (int gy = std::max(0, y / 8 - r); gy <= std::min(kMap.height / 8, y / 8 + r); ++gy)
      for (int gx = std::max(0, x / 8 - r); gx <= std::min(kColumns - 1, x / 8 + r); ++gx)
        for (const Point& p : squares_[index(gx, gy)]) visit(p);
  }
  struct Point {
    int x, y;
    double radius;
  };

 private:
  static constexpr int kColumns = kMap.width / 8 + 1;
  static size_t index(int gx, int gy) { return static_cast<size_t>(gy * kColumns + gx); }
  std::vector<std::vector<Point>> squares_;
};

// The spacing a candidate of layer "l"'s rule 0 on (x, y) keeps: its item
// drawn from `items` (id, weight, spacing or -1 for the cell's), or the
// cell's from the picture or the layer.
struct ItemSpec {
  uint16_t id;
  int weight;
  double spacing;  // -1: the cell's
};

double cellSpacing(int x, int y, double fixed, bool picture) {
  if (!picture) return fixed;
  const double level = spacingLevel(x, y) * 257.0 / 65535.0;
  return 8 + (2 - 8) * level;  // black 8, white 2
}

// Two items p and q of a layer whose spacing varies stand at least
// max(r(p), r(q)) apart, and every candidate cell left empty lies closer
// than max(r(c), r(q)) to some item q: by item, by picture, and both,
// with a rule of every cell and one of a few.
TEST_F(DensityTest, VariedSpacingIsHardAndMaximal) {
  struct Case {
    const char* name;
    std::string spacing;  // the layer's key
    std::vector<ItemSpec> items;
    double chance;
    double fixed;
    bool picture;
  };
  const std::vector<Case> cases = {
      {"big trees among small", "spacing = 2\n", {{100, 3, -1}, {101, 1, 6}}, 100, 2, false},
      {"an item closer than the layer", "spacing = 5\n", {{100, 1, -1}, {101, 1, 1.5}}, 100, 5,
       false},
      {"a painted spacing", "spacing = { file = \"spacing.png\", white = 2, black = 8 }\n",
       {{100, 1, -1}}, 100, 0, true},
      {"painted, an item of its own, few candidates",
       "spacing = { file = \"spacing.png\", white = 2, black = 8 }\n",
       {{100, 2, -1}, {101, 1, 9.5}}, 30, 0, true},
      {"no layer spacing, an item of its own", "", {{100, 1, -1}, {101, 1, 4}}, 100, 0, false},
      // Its own 0 is a spacing, not the want of one: it does not take the
      // painted spacing of its cell.
      {"painted, an item of its own spacing 0",
       "spacing = { file = \"spacing.png\", white = 2, black = 8 }\n",
       {{100, 1, -1}, {101, 1, 0}}, 100, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string items;
    int64_t total = 0;
    for (const ItemSpec& item : c.items) {
      if (!items.empty()) items.append(", ");
      if (item.spacing < 0) {
        items.append("[").append(std::to_string(item.id)).append(", ");
        items.append(std::to_string(item.weight)).append("]");
      } else {
        items.append("{ id = ").append(std::to_string(item.id)).append(", weight = ");
        items.append(std::to_string(item.weight)).append(", spacing = ");
        items.append(std::to_string(item.spacing)).append(" }");
      }
      total += item.weight;
    }
    const LayeredRules rules = test::rulesOf(
        "[[layer]]\nname = \"l\"\n" + c.spacing + "[[layer.rule]]\ntiles = [\"20-37\"]\n" +
        "chance = " + std::to_string(c.chance) + "\nitems = [" + items + "]\n");
    const std::vector<Placed> placed = scan(rules);
    // The spacing of the item a rule's value on a cell draws.
    const uint64_t key = ruleKey(1, "l", 0);
    auto radiusAt = [&](int x, int y, uint64_t value) {
      uint64_t drawn = cellDraw(value, static_cast<uint64_t>(total));
      for (const ItemSpec& item : c.items) {
        if (drawn < static_cast<uint64_t>(item.weight))
          return item.spacing >= 0 ? item.spacing : cellSpacing(x, y, c.fixed, c.picture);
        drawn -= static_cast<uint64_t>(item.weight);
      }
      return -1.0;
    };
    CellGrid grid;
    std::map<uint16_t, int> kinds;
    std::vector<uint8_t> taken(static_cast<size_t>(kMap.width * kMap.height));
    for (const Placed& p : placed) {
      grid.add(p.x, p.y, radiusAt(p.x, p.y, cellValue(key, cellKey(p.x, p.y))));
      taken[static_cast<size_t>(p.y * kMap.width + p.x)] = 1;
      ++kinds[p.itemId];
    }
    EXPECT_EQ(kinds.size(), c.items.size());
    int64_t too_close = 0, holes = 0, candidates = 0;
    for (const Placed& p : placed) {
      const double rp = radiusAt(p.x, p.y, cellValue(key, cellKey(p.x, p.y)));
      grid.around(p.x, p.y, 10, [&](const CellGrid::Point& q) {
        if (q.x == p.x && q.y == p.y) return;
        too_close += std::hypot(p.x - q.x, p.y - q.y) < std::max(rp, q.radius);
      });
    }
    for (int y = 0; y < kMap.height; ++y) {
      for (int x = 0; x < kMap.width; ++x) {
        const uint16_t tile = densityCell(x, y).tileId;
        if (tile < 20 || taken[static_cast<size_t>(y * kMap.width + x)]) continue;
        const uint64_t value = cellValue(key, cellKey(x, y));
        if (!passes(value, passBound(c.chance))) continue;
        ++candidates;
        const double rc = radiusAt(x, y, value);
        bool covered = false;
        grid.around(x, y, 10, [&](const CellGrid::Point& q) {
          covered |= std::hypot(x - q.x, y - q.y) < std::max(rc, q.radius);
        });
        holes += !covered;
      }
    }
    EXPECT_GT(placed.size(), 500u);
    EXPECT_GT(candidates, 10000);
    EXPECT_EQ(too_close, 0);
    EXPECT_EQ(holes, 0);
  }
}

// Where every item's spacing is the same, the varied choice places what
// the fixed one does: a picture whose white and black give one spacing,
// and items that each keep the layer's own, against `spacing = 3`.
TEST_F(DensityTest, OneSpacingEverywhereIsTheFixedSpacing) {
  const std::string rule =
      "  [[layer.rule]]\n  tiles = [\"20-37\"]\n  chance = 70\n  items = ";
  const std::vector<Placed> fixed =
      scan(test::rulesOf("[[layer]]\nname = \"l\"\nspacing = 3\n" + rule + "[[100, 2], [101, 1]]\n"));
  ASSERT_GT(fixed.size(), 1000u);
  EXPECT_EQ(scan(test::rulesOf(
                "[[layer]]\nname = \"l\"\nspacing = { file = \"spacing.png\", white = 3, "
                "black = 3 }\n" + rule + "[[100, 2], [101, 1]]\n")),
            fixed);
  EXPECT_EQ(scan(test::rulesOf("[[layer]]\nname = \"l\"\n" + rule +
                               "[{ id = 100, weight = 2, spacing = 3 }, { id = 101, spacing = 3 }]\n")),
            fixed);
}

// On white, with 2 cells, about (8 / 2)^2 = 16 times as many items a cell
// as on black, with 8; and the grey ramp between in order.
TEST_F(DensityTest, PaintedSpacingSetsTheDensity) {
  const std::vector<Placed> placed = scan(test::rulesOf(R"(
[[layer]]
name = "l"
spacing = { file = "spacing.png", white = 2, black = 8 }
  [[layer.rule]]
  tiles = ["20-23"]
  chance = 100
  items = [[100, 1]]
)"));
  // Meadow cells and items by band of columns, away from the lake and the
  // band edges.
  auto density = [&](int x0, int x1) {
    int64_t cells = 0, items = 0;
    for (int y = 150; y < kMap.height; ++y)
      for (int x = x0; x <= x1; ++x) {
        const uint16_t tile = densityCell(x, y).tileId;
        cells += tile >= 20 && tile <= 23;
      }
    for (const Placed& p : placed) items += p.y >= 150 && p.x >= x0 && p.x <= x1;
    return static_cast<double>(items) / static_cast<double>(cells);
  };
  const double white = density(10, 100);  // west of the river's course
  const double black = density(236, 276);
  const double grey = density(180, 200);
  ASSERT_GT(black, 0);
  EXPECT_NEAR(white / black, 16, 4);
  EXPECT_GT(grey, black * 1.5);
  EXPECT_LT(grey, white / 1.5);
}

// The distance from each cell to the nearest of some cells, by a search
// round each of them as far as 41 cells (1e9 beyond).
std::vector<double> distancesTo(const std::vector<std::pair<int, int>>& targets) {
  std::vector<double> out(static_cast<size_t>(kMap.width * kMap.height), 1e9);
  constexpr int kReach = 41;
  for (const auto& [tx, ty] : targets)
    for (int y = std::max(0, ty - kReach); y <= std::min(kMap.height - 1, ty + kReach); ++y)
      for (int x = std::max(0, tx - kReach); x <= std::min(kMap.width - 1, tx + kReach); ++x) {
        double& d = out[static_cast<size_t>(y * kMap.width + x)];
        d = std::min(d, std::hypot(x - tx, y - ty));
      }
  return out;
}

// The water's cells next to another kind: the nearest water of any other
// cell is one of them.
std::vector<std::pair<int, int>> waterEdge() {
  std::vector<std::pair<int, int>> edge;
  for (int y = 0; y < kMap.height; ++y)
    for (int x = 0; x < kMap.width; ++x) {
      if (!isWater(x, y)) continue;
      bool inner = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          inner &= !kMap.contains(x + dx, y + dy) || isWater(x + dx, y + dy);
      if (!inner) edge.push_back({x, y});
    }
  return edge;
}

// The candidates a fade keeps, bin by bin of their distance, follow its
// curve; a cell's distance is the exact Euclidean one. Three fades: to the
// water's tiles, to an earlier layer's items and to the existing records.
TEST_F(DensityTest, FadesKeepTheCurvesShareBinByBin) {
  const std::vector<double> to_water = distancesTo(waterEdge());
  const std::string trees = R"(
[[layer]]
name = "trees"
spacing = 6
  [[layer.rule]]
  tiles = ["20-37"]
  chance = 100
  items = [[200, 1]]
)";
  const std::vector<Placed> tree_items = scan(test::rulesOf(trees));
  std::vector<std::pair<int, int>> tree_cells;
  for (const Placed& p : tree_items) tree_cells.push_back({p.x, p.y});
  const std::vector<double> to_trees = distancesTo(tree_cells);
  std::vector<std::pair<int, int>> house_cells;
  for (const ExistingItems::Cell& cell : houses().cells) house_cells.push_back({cell.x, cell.y});
  const std::vector<double> to_houses = distancesTo(house_cells);

  struct Case {
    const char* name;
    std::string fade;
    const std::vector<double>* distance;
    uint16_t id;  // of the fading layer's items
  };
  const std::vector<Case> cases = {
      {"water", "fade = { tiles = [\"10-13\"], curve = [[0, 1], [3, 1], [15, 0]] }",
       &to_water, 300},
      {"trees", "fade = { layer = \"trees\", curve = [[1, 0], [2, 1], [6, 0.2]] }", &to_trees,
       300},
      {"houses", "fade = { existing = true, curve = [[0, 0], [20, 1]] }", &to_houses, 300},
      // Before its first distance a curve keeps its first share: none
      // within 8 cells of a house.
      {"houses from 8", "fade = { existing = true, curve = [[8, 0], [20, 1]] }", &to_houses,
       300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayeredRules rules = test::rulesOf("existing = [\"houses.wsc\"]\n" + trees +
                                             "[[layer]]\nname = \"under\"\n" + c.fade +
                                             "\n  [[layer.rule]]\n  tiles = [\"20-37\"]\n"
                                             "  chance = 100\n  items = [[300, 1]]\n");
    const std::vector<Placed> placed = scan(rules, kWhole, houses());
    const Fade& fade = *rules.layers[1].fade;
    // Candidates and kept ones by bins of a cell.
    std::map<int, std::pair<int64_t, int64_t>> bins;
    std::vector<uint8_t> kept(static_cast<size_t>(kMap.width * kMap.height));
    for (const Placed& p : placed)
      if (p.itemId == c.id) kept[static_cast<size_t>(p.y * kMap.width + p.x)] = 1;
    for (int y = 0; y < kMap.height; ++y)
      for (int x = 0; x < kMap.width; ++x) {
        if (densityCell(x, y).tileId < 20) continue;
        const size_t at = static_cast<size_t>(y * kMap.width + x);
        const double d = (*c.distance)[at];
        auto& bin = bins[static_cast<int>(std::min(d, 40.0))];
        ++bin.first;
        bin.second += kept[at];
      }
    int64_t nearer = 0;  // kept before the curve's first distance
    for (size_t at = 0; at < kept.size(); ++at)
      nearer += kept[at] && (*c.distance)[at] < fade.curve.front().distance;
    if (fade.curve.front().share == 0) {
      EXPECT_EQ(nearer, 0);
    }
    int checked = 0;
    for (const auto& [cells, counts] : bins) {
      if (counts.first < 150) continue;
      const double d = cells;
      // The curves bend at whole distances: a bin's shares lie between
      // those of its ends.
      const double a = fade.shareAt(d), b = fade.shareAt(std::min(d + 1, 40.0));
      const auto n = static_cast<double>(counts.first);
      const double share = static_cast<double>(counts.second) / n;
      const double slack = 3 * std::sqrt(0.25 / n) + 0.01;
      EXPECT_GE(share, std::min(a, b) - slack) << "at " << d;
      EXPECT_LE(share, std::max(a, b) + slack) << "at " << d;
      ++checked;
    }
    EXPECT_GE(checked, 5);
  }
}

// A fade by tiles keeps each candidate when the candidate's own draw lies
// below the curve's share at its exact distance to the nearest of the
// tiles, cell by cell. Three fades from the same tiles, each by its own
// curve and reach: one of 4 cells, one of 9, and one that ends at 6.5
// cells, rising there from none to all.
TEST_F(DensityTest, TileFadesKeepTheirOwnCurvesCellByCell) {
  const std::pair<const char*, const char*> layers[] = {
      {"near", "[[0, 0], [4, 1]]"},
      {"far", "[[0, 1], [9, 0]]"},
      {"edge", "[[0, 0], [6, 0], [6.5, 1]]"},
  };
  std::string text;
  for (size_t l = 0; l < std::size(layers); ++l) {
    text.append("[[layer]]\nname = \"").append(layers[l].first).append("\"\n");
    text.append("fade = { tiles = [\"10-13\"], curve = ").append(layers[l].second).append(" }\n");
    text.append("[[layer.rule]]\ntiles = [\"20-37\"]\nchance = 100\nitems = [[");
    text.append(std::to_string(100 + l)).append(", 1]]\n");
  }
  const LayeredRules rules = test::rulesOf(text);
  const std::vector<Placed> placed = scan(rules);
  const std::vector<double> to_water = distancesTo(waterEdge());
  std::vector<Placed> expected;
  int64_t between[3] = {};  // candidates whose share lies strictly between 0 and 1
  for (int y = 0; y < kMap.height; ++y) {
    for (int x = 0; x < kMap.width; ++x) {
      if (densityCell(x, y).tileId < 20) continue;
      for (size_t l = 0; l < std::size(layers); ++l) {
        const double share =
            rules.layers[l].fade->shareAt(to_water[static_cast<size_t>(y * kMap.width + x)]);
        between[l] += share > 0 && share < 1;
        const uint64_t bound = static_cast<uint64_t>(share * 4294967296.0 + 0.5);
        const uint64_t value = cellValue(ruleKey(1, layers[l].first, 0), cellKey(x, y));
        if (fadeKeeps(value, kLayerFade, bound))
          expected.push_back({x, y, static_cast<uint16_t>(100 + l), 0});
      }
    }
  }
  ASSERT_EQ(placed.size(), expected.size());
  size_t differ = 0;
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    const Placed& e = expected[i];
    if (std::tie(p.x, p.y, p.itemId) == std::tie(e.x, e.y, e.itemId)) continue;
    if (differ++ < 3)
      ADD_FAILURE() << "item " << i << ": " << p.itemId << " at " << p.x << "," << p.y
                    << ", not " << e.itemId << " at " << e.x << "," << e.y;
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(between[0], 1000);
  EXPECT_GT(between[1], 3000);
  EXPECT_GT(between[2], 200);
}

// With a spacing, a fade thins the items once the spacing is settled: it
// keeps a subset of the items the layer places without it, the far ones
// fewest, and the near ones all.
TEST_F(DensityTest, AFadeThinsASpacedLayerAfterItsSpacing) {
  const std::string layer = R"(
[[layer]]
name = "reeds"
spacing = 2.5
  [[layer.rule]]
  tiles = ["20-27"]
  chance = 100
  items = [[100, 1]]
)";
  const std::vector<Placed> plain = scan(test::rulesOf(layer));
  const std::string fade = "fade = { tiles = [\"10-13\"], curve = [[4, 1], [12, 0]] }\n";
  const std::vector<Placed> faded =
      scan(test::rulesOf(layer.substr(0, layer.find("  [[")) + fade + layer.substr(layer.find("  [["))));
  std::vector<Placed> subset;
  std::set_intersection(plain.begin(), plain.end(), faded.begin(), faded.end(),
                        std::back_inserter(subset));
  EXPECT_EQ(subset, faded);
  const std::vector<double> to_water = distancesTo(waterEdge());
  int64_t near_count = 0, near_kept = 0, middle = 0, middle_kept = 0;
  for (const Placed& p : plain) {
    const double d = to_water[static_cast<size_t>(p.y * kMap.width + p.x)];
    const bool kept = std::binary_search(faded.begin(), faded.end(), p);
    if (d >= 12) {
      EXPECT_FALSE(kept) << p.x << "," << p.y;
    }
    near_count += d <= 4;
    near_kept += d <= 4 && kept;
    middle += d >= 7 && d <= 9;
    middle_kept += d >= 7 && d <= 9 && kept;
  }
  ASSERT_GT(near_count, 200);
  EXPECT_EQ(near_kept, near_count);
  ASSERT_GT(middle, 100);
  EXPECT_NEAR(static_cast<double>(middle_kept) / static_cast<double>(middle), 0.5, 0.12);
}

// Pieces of the area get the items of the whole, with every new key at
// once, and the tallies count the records each piece wrote.
TEST_F(DensityTest, PiecesGetTheItemsOfTheWhole) {
  const LayeredRules rules = test::rulesOf(R"(
existing = ["houses.wsc"]
[[layer]]
name = "trees"
spacing = { file = "spacing.png", white = 3, black = 7 }
fade = { tiles = ["10-13"], curve = [[0, 0], [2, 0], [5, 1]] }
  [[layer.rule]]
  tiles = ["20-37"]
  chance = 60
  items = [[200, 3], { id = 201, weight = 1, spacing = 9 }]
[[layer]]
name = "under"
fade = { layer = "trees", curve = [[1, 1], [7, 0]] }
  [[layer.rule]]
  tiles = ["20-37"]
  chance = 40
  items = [[300, 1]]
  fade = { existing = true, curve = [[0, 0], [6, 1]] }
[[layer]]
name = "reeds"
spacing = 1.5
  [[layer.rule]]
  tiles = ["20-27"]
  chance = 70
  items = [[400, 1]]
  fade = { tiles = ["10-13"], curve = [[0, 1], [3, 1], [15, 0]] }
)");
  const std::vector<Placed> whole = scan(rules, kWhole, houses());
  ASSERT_GT(whole.size(), 5000u);
  test::expectPiecesAsTheWhole(
      whole, {-1, 63, 64, 200, 383}, {-1, 127, 130, 319},
      [&](const ScanArea& area, std::vector<RuleTally>* tallies) {
        return scan(rules, area, houses(), tallies);
      });
}

}  // namespace
}  // namespace strewgen
