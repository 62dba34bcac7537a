#include "why/cell_why.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "output/two_part_items.h"
#include "placement/layered_run/layered_scan.h"
#include "rules/layered/toml_rule_reader.h"
#include "tests/scan_test_support.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

// The example rules, their existing script and mask, over the example
// world.
class CellWhyTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    const std::string source = STREWGEN_SOURCE_DIR;
    test::writeFile(dir_->file("strewgen.toml"), test::readFile(source + "/examples/strewgen.toml"));
    test::writeFile(dir_->file("town.wsc"), test::readFile(source + "/examples/town.wsc"));
    std::filesystem::create_directories(dir_->file("masks"));
    test::writeFile(dir_->file("masks/forest.png"),
                    test::readFile(source + "/examples/masks/forest.png"));
    test::makeExampleWorld(dir_->file("world.map"));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    std::string error;
    const std::string rules_path = dir_->file("strewgen.toml");
    ASSERT_TRUE(readLayeredRuleFile(rules_path, &rules_, &error)) << error;
    ASSERT_TRUE(loadExistingItems(rules_path, rules_, size_, &existing_, &error)) << error;
    ASSERT_TRUE(loadRuleMasks(rules_path, rules_, size_, &masks_, &error)) << error;
    ASSERT_TRUE(map_.open(dir_->file("world.map"))) << map_.error();
  }

  // Whether the spacing chose rule `rule`'s candidate on (x, y).
  bool chosenAt(int32_t x, int32_t y, int32_t rule) {
    CellTrace trace;
    trace.x = x;
    trace.y = y;
    test::Collector sink;
    EXPECT_TRUE(traceLayeredCell(rules_, existing_, 1, size_, &map_, &masks_, &trace, &sink));
    for (const TraceStep& step : trace.steps) {
      if (step.kind == TraceStep::kSpacing && step.passed &&
          step.rule == static_cast<uint32_t>(rule))
        return true;
    }
    return false;
  }

  static test::TempDir* dir_;
  MapSize size_;
  LayeredRules rules_;
  ExistingItems existing_;
  RuleMasks masks_;
  MapReader map_{MapSize()};
};

test::TempDir* CellWhyTest::dir_ = nullptr;

using Cell = std::pair<int32_t, int32_t>;

// Over a stretch of forest, undergrowth and meadow of the example world,
// each cell's trace places what the run placed there
// and nothing where it placed nothing; a rule that places passed every
// step; and each item a trace names as what kept a candidate out (by
// spacing or avoid) or let it in (near) stands in the run's output where
// the trace says, no farther than the distance that decided.
TEST_F(CellWhyTest, AgreesWithTheRunOverTheExampleWorld) {
  const ScanArea shown{3552, 1280, 3583, 1311};
  constexpr int32_t kMargin = 80;
  test::Collector run;
  ASSERT_TRUE(scanLayeredRules(rules_, existing_, 1, size_,
                               {shown.x_min - kMargin, shown.y_min - kMargin,
                                shown.x_max + kMargin, shown.y_max + kMargin},
                               &map_, &run, nullptr, &masks_));
  std::map<Cell, std::vector<uint16_t>> placed;
  for (const test::Placed& item : run.items) placed[{item.x, item.y}].push_back(item.itemId);

  std::map<TraceStep::Kind, int> deciding;  // steps checked against the run, by kind
  int placed_cells = 0;
  for (int32_t y = shown.y_min; y <= shown.y_max; ++y) {
    for (int32_t x = shown.x_min; x <= shown.x_max; ++x) {
      // Each cell with items, and a fifth of the others (a trace takes a
      // few milliseconds).
      if (!placed.contains({x, y}) && (x + 3 * y) % 5 != 0) continue;
      CellTrace trace;
      trace.x = x;
      trace.y = y;
      test::Collector sink;
      ASSERT_TRUE(traceLayeredCell(rules_, existing_, 1, size_, &map_, &masks_, &trace, &sink));
      std::vector<uint16_t> traced;
      std::map<uint32_t, bool> failed;  // by rule
      for (const TraceStep& step : trace.steps) {
        if (!step.passed) failed[step.rule] = true;
        if (step.kind == TraceStep::kPlaced) {
          EXPECT_FALSE(failed[step.rule]) << x << "," << y << " rule " << step.rule;
          traced.push_back(step.item);
          if (hasCompanion(step.item)) traced.push_back(static_cast<uint16_t>(step.item + 1));
        }
        if (!step.hasOther || step.otherRule < 0) continue;
        ++deciding[step.kind];
        const double distance = std::hypot(step.otherX - x, step.otherY - y);
        if (step.kind == TraceStep::kSpacing) {
          // An item the spacing chose, which the layer's mask or fade may
          // then have thinned: its own trace says it was chosen.
          EXPECT_LT(distance, step.limit) << x << "," << y;
          EXPECT_TRUE(chosenAt(step.otherX, step.otherY, step.otherRule))
              << x << "," << y << " names " << step.otherX << "," << step.otherY;
          continue;
        }
        const auto other = placed.find({step.otherX, step.otherY});
        ASSERT_NE(other, placed.end()) << x << "," << y << " names " << step.otherX << ","
                                       << step.otherY;
        EXPECT_NE(std::find(other->second.begin(), other->second.end(), step.otherItem),
                  other->second.end());
      }
      const auto found = placed.find({x, y});
      const std::vector<uint16_t> ran = found == placed.end() ? std::vector<uint16_t>{} : found->second;
      EXPECT_EQ(traced, ran) << "cell " << x << "," << y;
      placed_cells += !ran.empty();
    }
  }
  // The stretch shows each kind of decision.
  EXPECT_GT(placed_cells, 50);
  EXPECT_GT(deciding[TraceStep::kSpacing], 10);
  EXPECT_GE(deciding[TraceStep::kAvoid], 5);
}

}  // namespace
}  // namespace strewgen
