// Runs strewgen over areas of the example world and compares "items.wsc"
// with checksums recorded from the plain one-slot-after-another scan. Any
// change to the order of random values, the matching or the records shows
// here. They pin the example world generator too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>

#include "map/map_reader.h"
#include "preview/terrain/terrain_groups.h"
#include "preview/terrain/terrain_palette.h"
#include "preview/terrain/terrain_survey.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

// 100 rules over the example world's six terrains (and tile 0, which it
// never has): chances from 0 to 120, several rules per tile, rules without
// weights, zero weights, weights above 32768 and two-part items.
std::string manyRules() {
  const int tiles[] = {2, 22, 3, 196, 220, 282, 0};
  std::string text;
  for (int i = 0; i < 100; ++i) {
    const int tile = tiles[(i * 5) % 7];
    const int chance = (i == 42) ? 120 : (i % 9 == 0) ? 0 : (i * 37) % 7;
    text += std::to_string(tile) + ", " + std::to_string(chance);
    if (i % 11 == 3) {
      text += "\n";  // no pairs at all
      continue;
    }
    const int pairs = 1 + i % 6;
    for (int p = 0; p < pairs; ++p) {
      const int item = (p % 2 == 0) ? 3277 + 3 * ((i + p) % 5) : 4000 + i * 7 + p;
      const int weight = (i % 13 == 5 && p == 0) ? 40000 : (i + p * 3) % 7;
      text += ", " + std::to_string(item) + ", " + std::to_string(weight);
    }
    text += "\n";
  }
  return text;
}

class OutputIdentityTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    test::makeExampleWorld(dir_->file("world.map"));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  struct Case {
    std::vector<std::string> area;
    uint64_t size;
    uint64_t checksum;
  };

  void check(const std::string& rules, const std::vector<Case>& cases) {
    test::TempDir run_dir;
    test::writeFile(run_dir.file("strewgen.txt"), rules);
    for (const Case& c : cases) {
      std::vector<std::string> args = {dir_->file("world.map")};
      args.insert(args.end(), c.area.begin(), c.area.end());
      test::RunResult result = test::runStrewgenBinary(run_dir.path(), args);
      const std::string area = c.area[0] + " " + c.area[1] + " " + c.area[2] +
                               " " + c.area[3];
      EXPECT_EQ(result.status, 0) << area;
      EXPECT_EQ(result.err, "") << area;
      const std::string items = run_dir.file("items.wsc");
      EXPECT_EQ(std::filesystem::file_size(items), c.size) << area;
      EXPECT_EQ(test::fileChecksum(items), c.checksum) << area;
    }
  }

  static test::TempDir* dir_;
};

test::TempDir* OutputIdentityTest::dir_ = nullptr;

TEST_F(OutputIdentityTest, ExampleRules) {
  check(test::readFile(std::string(STREWGEN_SOURCE_DIR) +
                       "/examples/strewgen.txt"),
        {
            {{"3328", "1280", "3583", "1535"}, 387061, 15964036399006453281u},
            {{"0", "0", "1023", "511"}, 1205602, 11838297557159428827u},
            {{"5000", "3000", "6143", "4095"}, 2047119, 18301414412572944449u},
            {{"2000", "2043", "2999", "2061"}, 17936, 7442854700519347195u},
        });
}

TEST_F(OutputIdentityTest, ManyRulesForFewTerrains) {
  check(manyRules(), {
                         {{"3328", "1280", "3583", "1535"}, 1389544,
                          9105055339867662703u},
                         {{"100", "5", "399", "204"}, 1294575,
                          9552119628283822712u},
                         {{"5003", "3001", "6143", "3040"}, 803876,
                          4423446308281737960u},
                     });
}

// What --check expects of a run is close to what the run writes, for the
// example rules over the whole world and for the hundred rules (chances
// above 100, weights past the draw range, two-part items) over an area.
TEST_F(OutputIdentityTest, CheckExpectsWhatARunWrites) {
  struct Checked {
    std::string rules;
    std::vector<std::string> area;
  };
  const Checked cases[] = {
      {test::readFile(std::string(STREWGEN_SOURCE_DIR) +
                      "/examples/strewgen.txt"),
       {"0", "0", "6143", "4095"}},
      {manyRules(), {"3328", "1280", "3583", "1535"}},
  };
  for (const Checked& c : cases) {
    test::TempDir run_dir;
    test::writeFile(run_dir.file("strewgen.txt"), c.rules);
    std::vector<std::string> args = {dir_->file("world.map")};
    args.insert(args.end(), c.area.begin(), c.area.end());
    ASSERT_EQ(test::runStrewgenBinary(run_dir.path(), args).status, 0);
    const std::string items = run_dir.file("items.wsc");
    const double bytes = static_cast<double>(std::filesystem::file_size(items));
    int64_t count = 0;
    std::ifstream in(items, std::ios::binary);
    for (std::string line; std::getline(in, line);)
      count += line.starts_with("SECTION WORLDITEM ");
    ASSERT_GT(count, 1000);
    args.insert(args.begin(), "--check");
    const test::RunResult check = test::runStrewgenBinary(run_dir.path(), args);
    const size_t at = check.out.find("expected: ");
    ASSERT_NE(at, std::string::npos) << check.out;
    const double expected_records = std::strtod(check.out.c_str() + at + 10, nullptr);
    const double expected_bytes = std::strtod(
        check.out.c_str() + check.out.find("records, ", at) + 9, nullptr);
    // A percent, or four standard deviations of a count of chance events
    // where a small area holds too few of them for a percent.
    const double records = static_cast<double>(count);
    const double share = std::max(0.01, 4 * std::sqrt(records) / records);
    EXPECT_NEAR(expected_records, records, share * records) << check.out;
    EXPECT_NEAR(expected_bytes, bytes, share * bytes) << check.out;
  }
}

// The example world draws each terrain with several tile ids mixed cell by
// cell, and along each border a band two cells deep on each side, of four
// transition ids a side (sand lies in strips so narrow that its bands often
// touch). Learned from the map alone, the groups are its six terrains, each
// with the transition ids of its own side of its borders, in six colours.
TEST_F(OutputIdentityTest, ExampleWorldTerrainsGroup) {
  MapReader map;
  ASSERT_TRUE(map.open(dir_->file("world.map")));
  TerrainSurvey survey;
  ASSERT_TRUE(surveyTerrain(&map, MapSize(), {0, 0, 6143, 4095}, &survey));
  TerrainGroups groups(survey.neighbours, TerrainPalette());
  // Each terrain's base tile and variants; its transition ids are
  // 1000 + 24 * terrain ... + 23.
  const std::vector<uint16_t> terrains[] = {
      {2, 168, 169, 170},    {22, 23, 24, 25},      {3, 4, 5, 6},
      {196, 197, 198, 199}, {220, 221, 222, 223}, {282, 283, 284, 285},
  };
  std::set<int> seen;
  int64_t transition_cells = 0;
  for (size_t t = 0; t < std::size(terrains); ++t) {
    const int group = groups.groupOf(terrains[t][0]);
    for (const uint16_t id : terrains[t]) EXPECT_EQ(groups.groupOf(id), group) << id;
    EXPECT_TRUE(seen.insert(group).second) << "terrain " << t << " shares a group";
    for (int n = 0; n < 24; ++n) {
      const auto id = static_cast<uint16_t>(1000 + 24 * t + n);
      if (survey.neighbours.cells(id) == 0) continue;
      transition_cells += survey.neighbours.cells(id);
      EXPECT_EQ(groups.groupOf(id), group) << "transition id " << id << " of terrain " << t;
    }
  }
  EXPECT_GT(transition_cells, 6144 * 4096 / 20);
  EXPECT_EQ(groups.groups().size(), 6u);
  std::set<std::tuple<int, int, int>> colours;
  for (const TerrainGroup& group : groups.groups())
    colours.insert({group.colour.r, group.colour.g, group.colour.b});
  EXPECT_EQ(colours.size(), 6u);
}

// The tools that make the example files take an option they do not know,
// --help among them, for a mistake (status 2) rather than for the name of
// the file to write.
TEST_F(OutputIdentityTest, ExampleToolsTakeNoOptionForTheirOutput) {
  for (const std::string tool : {STREWGEN_MAKE_EXAMPLE_MAP, STREWGEN_MAKE_EXAMPLE_MASK}) {
    for (const std::string option : {"--help", "-x", "--map-size 64x48 --help"}) {
      const std::string command = "cd " + dir_->path() + " && " + tool + " " + option +
                                  " 2>/dev/null";
      const int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status)) << command;
      EXPECT_EQ(WEXITSTATUS(status), 2) << command;
      EXPECT_FALSE(std::filesystem::exists(dir_->file("--help"))) << command;
      EXPECT_FALSE(std::filesystem::exists(dir_->file("-x"))) << command;
    }
  }
}

// A map of another size shows the same landscape, cut at its edges.
TEST_F(OutputIdentityTest, ExampleMapOfAnotherSizeIsACutOfTheWorld) {
  const MapSize size{64, 48};
  const std::string small = dir_->file("small.map");
  const std::string command = std::string(STREWGEN_MAKE_EXAMPLE_MAP) +
                              " --map-size 64x48 " + small;
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(std::filesystem::file_size(small),
            static_cast<uintmax_t>(size.fileBytes()));
  MapReader world;
  MapReader cut(size);
  ASSERT_TRUE(world.open(dir_->file("world.map")));
  ASSERT_TRUE(cut.open(small));
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      ASSERT_EQ(cut.readTileId(x, y), world.readTileId(x, y)) << x << ',' << y;
      ASSERT_EQ(cut.readAltitude(x, y), world.readAltitude(x, y))
          << x << ',' << y;
    }
  }
}

}  // namespace
}  // namespace strewgen
