#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "map/map_reader.h"
#include "preview/terrain/terrain_groups.h"
#include "preview/terrain/terrain_palette.h"
#include "preview/terrain/terrain_survey.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

TEST(TerrainPalette, ReadsRangesColoursAndNames) {
  TerrainPalette palette;
  std::string error;
  ASSERT_TRUE(parseTerrainPalette(
      "\xEF\xBB\xBF# the sea\r\n"
      "0xA8-0xAB #2050c0 deep water\r\n"
      "\n"
      "  2\t#2050C0   deep water  \n"
      "   # grass, a comment after blanks\n"
      "3-6 #40A040 grass\t\r\n"
      "65535 #FFFFFF top\n"
      "7 #abcdef lower case\n"
      "8 #ffffff white",
      &palette, &error))
      << error;
  ASSERT_EQ(palette.terrains.size(), 5u);
  EXPECT_EQ(palette.terrains[3].colour, (Rgb{0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(palette.terrains[4].colour, (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(palette.terrainOf[7], 3);
  EXPECT_EQ(palette.terrains[0].name, "deep water");
  EXPECT_EQ(palette.terrains[0].colour, (Rgb{0x20, 0x50, 0xC0}));
  EXPECT_EQ(palette.terrains[0].line, 2);
  EXPECT_EQ(palette.terrains[1].name, "grass");
  EXPECT_EQ(palette.terrains[2].name, "top");
  for (int id : {2, 168, 169, 170, 171}) EXPECT_EQ(palette.terrainOf[id], 0) << id;
  for (int id : {3, 4, 5, 6}) EXPECT_EQ(palette.terrainOf[id], 1) << id;
  EXPECT_EQ(palette.terrainOf[65535], 2);
  for (int id : {0, 1, 9, 167, 172, 65534}) EXPECT_EQ(palette.terrainOf[id], -1) << id;
}

TEST(TerrainPalette, MalformedLinesSayWhereAndWhy) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"water #2050C0 sea\n", "line 1: expected a tile id or FIRST-LAST, found \"water\""},
      {"# sea\n\n2 #2050C0\n", "line 3: no terrain name after the colour"},
      {"2\n", "line 1: expected a colour #RRGGBB, found \"\""},
      {"2 2050C0 sea\n", "line 1: expected a colour #RRGGBB, found \"2050C0\""},
      {"2 #2050C sea\n", "line 1: expected a colour #RRGGBB, found \"#2050C\""},
      {"2 #2050CG sea\n", "line 1: expected a colour #RRGGBB, found \"#2050CG\""},
      {"2 #2050C0X sea\n", "line 1: expected a colour #RRGGBB, found \"#2050C0X\""},
      {"1 #000000 a\n65536 #2050C0 sea\n",
       "line 2: tile id 65536 is out of range (0 to 65535)"},
      {"6-3 #2050C0 sea\n", "line 1: the range 6-3 runs backwards"},
      {"3- #2050C0 sea\n", "line 1: expected a tile id or FIRST-LAST, found \"\""},
      {"-3 #2050C0 sea\n", "line 1: expected a tile id or FIRST-LAST, found \"\""},
      {"3-4-5 #2050C0 sea\n", "line 1: expected a tile id or FIRST-LAST, found \"4-5\""},
      {"+3 #2050C0 sea\n", "line 1: expected a tile id or FIRST-LAST, found \"+3\""},
      {"0x #2050C0 sea\n", "line 1: expected a tile id or FIRST-LAST, found \"0x\""},
      {"1-9 #2050C0 sea\n\n9 #000000 land\n",
       "line 3: tile id 9 is already named on line 1"},
      {"1 #2050C0 sea\n2 #2050C1 sea\n",
       "line 2: \"sea\" is #2050C0 on line 1, not #2050C1"},
      {"1 #2050C0 s\x01\n2 #2050C1 s\x01\n",
       "line 2: \"s\\x01\" is #2050C0 on line 1, not #2050C1"},
  };
  for (const Case& c : cases) {
    TerrainPalette palette;
    std::string error;
    EXPECT_FALSE(parseTerrainPalette(c.text, &palette, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// The groups of a map, as sets of tile ids.
std::set<std::set<uint16_t>> groupsOf(TerrainGroups& groups) {
  std::set<std::set<uint16_t>> result;
  for (const TerrainGroup& group : groups.groups())
    result.insert(std::set<uint16_t>(group.tileIds.begin(), group.tileIds.end()));
  return result;
}

// Each terrain of mixed ids is one group; an edge tile joins one of the two
// terrains it lies between, and never makes them one.
TEST(TerrainGroups, MixedIdsGroupAndEdgesJoinOneSide) {
  test::TempDir dir;
  const std::string path = dir.file("mixed.map");
  test::writeMap(path, test::kSmallMap, test::mixedTerrainCell);
  MapReader map(test::kSmallMap);
  ASSERT_TRUE(map.open(path));
  TerrainSurvey survey;
  ASSERT_TRUE(surveyTerrain(&map, test::kSmallMap, {8, 0, 23, 47}, &survey));
  // The area's cells are all counted; the groups come from the whole map.
  EXPECT_EQ(survey.areaCells[25], 48);
  int64_t water = 0;
  for (const uint16_t id : test::kMixedTerrainIds[0]) water += survey.areaCells[id];
  EXPECT_EQ(water, 12 * 48);

  TerrainGroups groups(survey.neighbours, TerrainPalette());
  const auto found = groupsOf(groups);
  ASSERT_EQ(found.size(), 3u);
  std::set<uint16_t> water_ids(test::kMixedTerrainIds[0], test::kMixedTerrainIds[0] + 4);
  std::set<uint16_t> grass_ids(test::kMixedTerrainIds[1], test::kMixedTerrainIds[1] + 4);
  std::set<uint16_t> forest_ids(test::kMixedTerrainIds[2], test::kMixedTerrainIds[2] + 4);
  (groups.groupOf(25) == groups.groupOf(10) ? water_ids : grass_ids).insert(25);
  (groups.groupOf(35) == groups.groupOf(20) ? grass_ids : forest_ids).insert(35);
  EXPECT_EQ(found, (std::set<std::set<uint16_t>>{water_ids, grass_ids, forest_ids}));
  // Three colours far apart.
  std::set<std::tuple<int, int, int>> colours;
  for (const TerrainGroup& group : groups.groups())
    colours.insert({group.colour.r, group.colour.g, group.colour.b});
  EXPECT_EQ(colours.size(), 3u);

  // A palette takes the ids it names out of the grouping; the others still
  // group among themselves.
  TerrainPalette palette;
  std::string error;
  ASSERT_TRUE(parseTerrainPalette("10-13 #2050C0 sea\n35 #FF0000 border\n", &palette, &error));
  TerrainGroups named(survey.neighbours, palette);
  EXPECT_EQ(named.groupOf(11), 0);
  EXPECT_EQ(named.groups()[0].name, "sea");
  EXPECT_EQ(named.colourOf(12), (Rgb{0x20, 0x50, 0xC0}));
  EXPECT_EQ(named.groupOf(35), 1);
  EXPECT_EQ(named.groupOf(30), named.groupOf(33));
  EXPECT_NE(named.groupOf(30), named.groupOf(20));
  EXPECT_EQ(named.groups()[named.groupOf(30)].name, "");
  // A tile the map does not show gets a group of its own when asked for.
  const int lone = named.groupOf(999);
  EXPECT_EQ(named.groups()[lone].tileIds, std::vector<uint16_t>{999});
  EXPECT_EQ(named.groupOf(999), lone);
}

// An id the palette names, sprinkled through two terrains, touches both
// often; it stays out of the grouping and links neither to the other.
TEST(TerrainGroups, ANamedIdSprinkledThroughTwoTerrainsLinksNeither) {
  test::TempDir dir;
  const std::string path = dir.file("sprinkled.map");
  test::writeMap(path, test::kSmallMap, [](int x, int y) {
    const uint32_t h = test::cellHash(x, y);
    if (h % 5 == 0) return test::TestCell{99, 0};  // a fifth of all cells
    return test::TestCell{static_cast<uint16_t>(x < 30 ? 40 + h % 4 : 60 + h % 4), 0};
  });
  MapReader map(test::kSmallMap);
  ASSERT_TRUE(map.open(path));
  TerrainSurvey survey;
  ASSERT_TRUE(surveyTerrain(&map, test::kSmallMap, {0, 0, 63, 47}, &survey));
  TerrainPalette palette;
  std::string error;
  ASSERT_TRUE(parseTerrainPalette("99 #FF00FF flowers\n", &palette, &error));
  TerrainGroups groups(survey.neighbours, palette);
  EXPECT_EQ(groups.groupOf(40), groups.groupOf(43));
  EXPECT_EQ(groups.groupOf(60), groups.groupOf(63));
  EXPECT_NE(groups.groupOf(40), groups.groupOf(60));
  EXPECT_EQ(groups.groups()[groups.groupOf(99)].name, "flowers");
}

// A terrain may mix many ids evenly: each pair of them then touches on
// only a small share of its contacts, yet as often as mixed cells do.
TEST(TerrainGroups, ManyEvenlyMixedIdsMakeOneTerrain) {
  test::TempDir dir;
  const std::string path = dir.file("even.map");
  test::writeMap(path, test::kSmallMap, [](int x, int y) {
    const uint32_t h = test::cellHash(x, y);
    return test::TestCell{static_cast<uint16_t>(x < 30 ? 40 + h % 8 : 60 + h % 6), 0};
  });
  MapReader map(test::kSmallMap);
  ASSERT_TRUE(map.open(path));
  TerrainSurvey survey;
  ASSERT_TRUE(surveyTerrain(&map, test::kSmallMap, {0, 0, 63, 47}, &survey));
  TerrainGroups groups(survey.neighbours, TerrainPalette());
  std::set<std::set<uint16_t>> expected = {{40, 41, 42, 43, 44, 45, 46, 47},
                                           {60, 61, 62, 63, 64, 65}};
  EXPECT_EQ(groupsOf(groups), expected);
}


// Borders drawn as real maps draw them: on each side a band two cells deep
// of eight transition ids mixed cell by cell, its own for each pair of
// terrains. Every transition id joins the terrain on its own side, so the
// map shows its four terrains and nothing between them, also where the
// second terrain is a strip so narrow that its two bands touch, like a
// beach between sea and meadow. Around the lake only the lake's side has a
// band, which touches both terrains alike: it joins one of them.
class TransitionBands : public testing::TestWithParam<int> {};

TEST_P(TransitionBands, JoinTheirOwnTerrain) {
  constexpr MapSize kSize{192, 144};
  const int second_width = GetParam();
  // Four terrains in wavy stripes, and a lake of the first in the third.
  auto terrain = [&](int x, int y) {
    if ((x - 120) * (x - 120) + (y - 72) * (y - 72) < 18 * 18) return 0;
    const int wave = y % 24 < 12 ? y % 12 : 12 - y % 12;
    return x < 40 + wave ? 0 : x < 40 + second_width + wave ? 1 : x < 150 + wave ? 2 : 3;
  };
  // The terrain across the nearest border within two cells, or -1.
  auto across = [&](int x, int y) {
    const int own = terrain(x, y);
    int other = -1;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        if (!kSize.contains(x + dx, y + dy)) continue;
        const int t = terrain(x + dx, y + dy);
        if (t != own && (other < 0 || t < other)) other = t;
      }
    return other;
  };
  auto interiorId = [](int t) { return static_cast<uint16_t>(100 * t + 1); };
  auto transitionId = [](int t, int u, uint32_t h) {
    return static_cast<uint16_t>(100 * t + 10 + 8 * u + h % 8);
  };
  test::TempDir dir;
  const std::string path = dir.file("bands.map");
  test::writeMap(path, kSize, [&](int x, int y) {
    const uint32_t h = test::cellHash(x, y);
    const int t = terrain(x, y);
    const int u = across(x, y);
    const bool band = u >= 0 && !(t == 2 && u == 0);
    const uint16_t id = band ? transitionId(t, u, h) : static_cast<uint16_t>(interiorId(t) + h % 4);
    return test::TestCell{id, static_cast<int8_t>(t * 10)};
  });
  MapReader map(kSize);
  ASSERT_TRUE(map.open(path));
  TerrainSurvey survey;
  ASSERT_TRUE(surveyTerrain(&map, kSize, {0, 0, kSize.width - 1, kSize.height - 1}, &survey));
  TerrainGroups groups(survey.neighbours, TerrainPalette());
  int64_t transition_cells = 0;
  int transition_ids = 0;
  for (int t = 0; t < 4; ++t) {
    for (int u = 0; u < 4; ++u) {
      for (uint32_t k = 0; k < 8; ++k) {
        const uint16_t id = transitionId(t, u, k);
        if (survey.neighbours.cells(id) == 0) continue;
        ++transition_ids;
        transition_cells += survey.neighbours.cells(id);
        if (t == 0 && u == 2) {
          EXPECT_TRUE(groups.groupOf(id) == groups.groupOf(interiorId(0)) ||
                      groups.groupOf(id) == groups.groupOf(interiorId(2)))
              << "transition id " << id << " of the lake";
          continue;
        }
        EXPECT_EQ(groups.groupOf(id), groups.groupOf(interiorId(t)))
            << "transition id " << id << " (terrain " << t << " towards " << u << ")";
      }
    }
  }
  EXPECT_EQ(transition_ids, 7 * 8);  // 3 borders of 2 sides, and the lake's
  EXPECT_GT(transition_cells, kSize.width * kSize.height / 10);
  EXPECT_EQ(groups.groups().size(), 4u);
  std::set<std::tuple<int, int, int>> colours;
  for (const TerrainGroup& group : groups.groups())
    colours.insert({group.colour.r, group.colour.g, group.colour.b});
  EXPECT_EQ(colours.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(TerrainGroups, TransitionBands, testing::Values(48, 12));

}  // namespace
}  // namespace strewgen
