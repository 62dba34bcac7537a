/*
 * Checks the reader of layered rule files by handing it TOML text and comparing what comes back.
 * Good texts go through a helper that returns the parsed layers, terrains and existing scripts,
 * and the tests look at their fields. Bad texts stand in tables of text, place and reason that one
 * template runs row by row, so the wording of an error message is pinned as firmly as its
 * position. The texts are written inline, and the expected line and column numbers are counted
 * from them: adding or removing a line or a blank in a text shifts the numbers that go with it.
 */
#include "rules/layered/toml_rule_reader.h"

#include <cstdio>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace strewgen {
namespace {

// Reads a text that is expected to be good. A refusal marks the test as failed but does not stop
// it, so the caller still gets whatever the rules hold at that point. That is why callers check
// sizes and optional parts with ASSERT before they index or dereference them.
LayeredRules read(const std::string& text) {
  LayeredRules rules;
  RuleFileError error;
  // The streamed part is printed only when the read fails, as line:column: reason, so a broken
  // fixture shows where the reader stopped.
  EXPECT_TRUE(readLayeredRules(text, &rules, &error))
      << error.place.line << ":" << error.place.column << ": " << error.reason;
  return rules;
}

// A file with a fault: where the reader says it is, and why.
struct FaultCase {
  // Owns its characters, because many rows join a shared prefix to the part under test. The joined
  // string is a temporary, and a view of it would dangle once the row is built.
  std::string text;
  int64_t line, column;
  std::string reason;
};

// Taking the array by reference lets the compiler deduce N, so a table can grow without a count to
// keep in step.
template <size_t N>
void expectFaults(const FaultCase (&cases)[N]) {
  // The checks in the loop are EXPECTs, so one wrong row does not hide those after it. Each prints
  // the row's whole text, which is the only thing that tells the rows apart in the output.
  for (const FaultCase& c : cases) {
    // Made anew for every row, so that a place or reason left by one row cannot make the next one
    // pass.
    LayeredRules rules;
    RuleFileError error;
    EXPECT_FALSE(readLayeredRules(c.text, &rules, &error)) << c.text;
    // Compared as a whole string: rewording a message in the reader, even by a comma, means
    // changing its rows here.
    EXPECT_EQ(error.reason, c.reason) << c.text;
    EXPECT_EQ(error.place.line, c.line) << c.text;
    EXPECT_EQ(error.place.column, c.column) << c.text;
  }
}

TEST(TomlRuleReaderTest, ReadsEveryKey) {
  const LayeredRules rules = read(R"(# a comment
[[layer]]
name = "forest"
  [[layer.rule]]
  tiles = [196, "197-203", "0x470-0x47F", 0xFFFF, "9"]
  chance = 12.5
  items = [[3277, 6], [3320, 3], [3219, 1]]
  altitude = [-128, 127]
  slope = 1
  near = { tiles = ["0xA8-0xAB"], within = 2 }
  away = { tiles = [0x3D, 0x3E], beyond = 64 }
  [[layer.rule]]
  tiles = [3]
  chance = 100
  items = [[1, 2147483646], [2, 1]]

[[layer]]
name = "empty"
)");
  // Stops the test on a wrong count, since the references taken below would otherwise reach past
  // the end of the vector.
  ASSERT_EQ(rules.layers.size(), 2u);
  const Layer& forest = rules.layers[0];
  EXPECT_EQ(forest.name, "forest");
  EXPECT_EQ(forest.place.line, 3);
  ASSERT_EQ(forest.rules.size(), 2u);
  const LayerRule& rule = forest.rules[0];
  // A rule has no name, so its place is that of its [[layer.rule]] header.
  EXPECT_EQ(rule.place.line, 4);
  // Both ends of each range belong to it, so 197 and 203 are in, as are 0x470 and 0x47F. 0xFFFF is
  // the largest id there is, and 9 came from the quoted "9".
  for (const int id : {196, 197, 203, 0x470, 0x47F, 0xFFFF, 9})
    EXPECT_TRUE(rule.tiles.contains(static_cast<uint16_t>(id))) << id;
  // The ids just outside what was listed: 195 and 204 around 196 to 203, 0x46F and 0x480 around
  // the hexadecimal range, 8 and 10 around the single 9. An end that is off by one shows here.
  for (const int id : {195, 204, 0x46F, 0x480, 0, 8, 10})
    EXPECT_FALSE(rule.tiles.contains(static_cast<uint16_t>(id))) << id;
  EXPECT_EQ(rule.chance, 12.5);
  ASSERT_EQ(rule.items.size(), 3u);
  EXPECT_EQ(rule.items[1].itemId, 3320);
  EXPECT_EQ(rule.items[1].weight, 3);
  // The sum of the items' weights: 6 + 3 + 1 = 10.
  EXPECT_EQ(rule.totalWeight, 10);
  // The widest span the key accepts, both ends included; -129 is refused in the fault table.
  EXPECT_EQ(rule.altitude, (std::array<int32_t, 2>{-128, 127}));
  EXPECT_EQ(rule.slope, 1);
  // Both are optional and are dereferenced in the lines that follow, so the test must stop here if
  // either is unset.
  ASSERT_TRUE(rule.near && rule.away);
  // "within" of near and "beyond" of away are both read into a field called distance; which way it
  // counts follows from whether it sits in near or away.
  EXPECT_EQ(rule.near->distance, 2);
  EXPECT_TRUE(rule.near->tiles.contains(0xAB));
  EXPECT_FALSE(rule.near->tiles.contains(0xAC));
  EXPECT_EQ(rule.away->distance, 64);
  EXPECT_TRUE(rule.away->tiles.contains(0x3E));
  const LayerRule& plain = forest.rules[1];
  EXPECT_EQ(plain.chance, 100);
  // 2147483646 + 1 is the largest value an int32_t holds and the largest total allowed. The fault
  // table has the pair that goes one over.
  EXPECT_EQ(plain.totalWeight, 2147483647);
  // A key left out stays unset instead of getting a default number, so a rule without altitude can
  // be told from one that spans every altitude.
  EXPECT_FALSE(plain.altitude || plain.slope || plain.near || plain.away);
  // A layer needs a name but no rules, and the line below shows that an empty text is a good file
  // with no layers at all.
  EXPECT_TRUE(rules.layers[1].rules.empty());
  EXPECT_TRUE(read("").layers.empty());
}

// The keys of natural placement: spacing, clumps, avoid and the existing
// scripts.
TEST(TomlRuleReaderTest, ReadsNaturalPlacement) {
  const LayeredRules rules = read(R"(existing = ["town.wsc", "../farms/a b.wsc"]
[[layer]]
name = "trees"
spacing = 2.5
clumps = { size = 48, cover = 0.4 }
[[layer]]
name = "rocks"
spacing = 64
clumps = { size = 4, cover = 1 }
[[layer]]
name = "undergrowth"
avoid = { trees = 2, existing = 3.5, rocks = 0 }
)");
  ASSERT_EQ(rules.existing.size(), 2u);
  EXPECT_EQ(rules.existing[1].path, "../farms/a b.wsc");
  EXPECT_EQ(rules.existing[1].place.line, 1);
  // The column of the path's opening quote: existing = [ takes 12 characters, "town.wsc" with its
  // quotes 10, the comma and the blank 2, so the second path starts at 25.
  EXPECT_EQ(rules.existing[1].place.column, 25);
  ASSERT_EQ(rules.layers.size(), 3u);
  const Layer& trees = rules.layers[0];
  EXPECT_EQ(trees.spacing, 2.5);
  ASSERT_TRUE(trees.clumps);
  EXPECT_EQ(trees.clumps->size, 48);
  EXPECT_EQ(trees.clumps->cover, 0.4);
  // Having spacing and clumps makes this layer natural. The check on the whole file further down
  // is also true, although it holds layers of different kinds.
  EXPECT_TRUE(trees.isNatural());
  EXPECT_EQ(rules.layers[1].spacing, 64);
  EXPECT_EQ(rules.layers[1].clumps->cover, 1);
  const std::vector<Avoidance>& avoid = rules.layers[2].avoid;
  // The count has to be checked before the entries go into the map, which would merge two entries
  // for the same layer into one and hide the extra.
  ASSERT_EQ(avoid.size(), 3u);
  // In the order of the file's keys, each resolved to its layer.
  std::map<int32_t, double> distances;
  for (const Avoidance& a : avoid) distances[a.layer] = a.distance;
  // Names have become indexes into the file's layers: trees is 0 and rocks is 1, while the
  // existing scripts have the marker kExisting in place of an index. Comparing maps leaves the
  // order of the entries out of the check.
  EXPECT_EQ(distances, (std::map<int32_t, double>{
                           {Avoidance::kExisting, 3.5}, {0, 2}, {1, 0}}));
  EXPECT_TRUE(rules.isNatural());
  // A spacing of 0 asks for nothing, so writing the key with that value does not make the file
  // natural.
  EXPECT_FALSE(read("[[layer]]\nname = \"a\"\nspacing = 0\n").isNatural());
}

// Each fault at its line and column, with its reason.
TEST(TomlRuleReaderTest, FaultsAtTheirPlace) {
  const std::string layer = "[[layer]]\nname = \"a\"\n[[layer.rule]]\n";
  const std::string tail = "chance = 5\nitems = [[1, 1]]\n";
  // The place depends on the kind of fault. A wrong key is reported at the key, a wrong value at
  // the value, a wrong element at the element, and a missing key at the start of the table that
  // lacks it. In items = [[1, 0]] the bad weight is at column 14, the 0 itself. For weights that
  // add up to too much it is the weight that passes the limit: the second one, at column 31.
  const FaultCase cases[] = {
      {layer + "tiles = [1,\n", 4, 13, "Error while parsing array: encountered end-of-file"},
      {"[[layer]]\nnmae = \"a\"\n", 2, 1, "unknown key \"nmae\"; did you mean \"name\"?"},
      {layer + "tile = [1]\n" + tail, 4, 1, "unknown key \"tile\"; did you mean \"tiles\"?"},
      // A key of another table says where it belongs.
      {layer + "tiles = [1]\n" + tail + "avoid = { b = 1 }\n", 7, 1,
       "\"avoid\" is a key of [[layer]], not of [[layer.rule]]"},
      {"[[layer]]\nname = \"a\"\ntiles = [1]\n", 3, 1,
       "\"tiles\" is a key of [[layer.rule]], not of [[layer]]"},
      {"[[rule]]\ntiles = [1]\n", 1, 3, "\"rule\" is a key of [[layer]], not of the file's top level"},
      // A mask line pasted at the top of the file, as the preview prints it.
      {"mask = { file = \"m.png\", area = [0, 0, 9, 9] }\n[[layer]]\nname = \"a\"\n", 1, 1,
       "\"mask\" belongs in a [[layer]] or one of its [[layer.rule]], not in the file's top "
       "level"},
      {layer + "tiles = [1]\nwithin = 3\n", 5, 1,
       "\"within\" is a key of near = { ... }, not of [[layer.rule]]"},
      // A misspelt layer in avoid gets the nearest earlier one.
      {"[[layer]]\nname = \"trees\"\n[[layer]]\nname = \"b\"\navoid = { tress = 1 }\n", 5, 11,
       "\"avoid\" names \"tress\", which is no layer of the file; did you mean \"trees\"?"},
      // The TOML parser's words for common slips, with what they likely mean.
      {"[[layer]]\nname = \"b\"\navoid = { big trees = 1.5 }\n", 3, 15,
       "Error while parsing key-value pair: expected '=', saw 't' (a key with spaces, or with "
       "letters other than A-Z, a-z, 0-9, - and _, is quoted: \"big trees\" = 1.5)"},
      {"[[layer]]\nname = \"b\n", 2, 10,
       "Error while parsing string: unescaped control characters other than TAB (U+0009) are "
       "explicitly prohibited (is the string's closing quote missing?)"},
      // As near to "tiles" as to "items": the one the format lists first.
      {layer + "weights = [1]\n" + tail, 4, 1, "unknown key \"weights\"; did you mean \"tiles\"?"},
      {layer + "tiles = [1]\n" + tail + "near = { tiles = [2], whithin = 3 }\n", 7, 23,
       "unknown key \"whithin\"; did you mean \"within\"?"},
      {"layers = 1\n", 1, 1, "unknown key \"layers\"; did you mean \"layer\"?"},
      // U+048D where a blank may stand (found by the fuzz target).
      {"[[layer]]\nname = \"a\"\n[[layer\xD2\x8D]]\n", 3, 8,
       "Error while parsing table header: expected ']', saw '\xD2\x8D'"},
      {"layer = 1\n", 1, 9, "\"layer\" must be an array of tables ([[layer]])"},
      {"[[layer]]\n", 1, 1, "a layer has no \"name\""},
      {"[[layer]]\nname = 5\n", 2, 8, "\"name\" must be a string, not a whole number"},
      {"[[layer]]\nname = \"\"\n", 2, 8, "\"name\" is empty"},
      {layer + tail, 3, 1, "a rule has no \"tiles\""},
      {layer + "tiles = 5\n" + tail, 4, 9,
       "\"tiles\" must be an array of tile ids and ranges, not a whole number"},
      {layer + "tiles = []\n" + tail, 4, 9, "\"tiles\" is empty"},
      {layer + "tiles = [65536]\n" + tail, 4, 10, "\"tile id\" is 65536, not from 0 to 65535"},
      {layer + "tiles = [-1]\n" + tail, 4, 10, "\"tile id\" is -1, not from 0 to 65535"},
      {layer + "tiles = [\"203-197\"]\n" + tail, 4, 10,
       "the range \"203-197\" runs backwards: its first id is above its last"},
      {layer + "tiles = [\"1-70000\"]\n" + tail, 4, 10,
       "\"1-70000\" is not a tile id or a range \"FIRST-LAST\" of ids from 0 to 65535"},
      {layer + "tiles = [\"1 - 3\"]\n" + tail, 4, 10,
       "\"1 - 3\" is not a tile id or a range \"FIRST-LAST\" of ids from 0 to 65535"},
      {layer + "tiles = [1.5]\n" + tail, 4, 10,
       "a tile must be a number or a range \"FIRST-LAST\", not a decimal number"},
      {layer + "tiles = [1]\nitems = [[1, 1]]\n", 3, 1, "a rule has no \"chance\""},
      {layer + "tiles = [1]\nchance = 0\nitems = [[1, 1]]\n", 5, 10,
       "\"chance\" must be above 0 and at most 100 (percent of the matching cells)"},
      {layer + "tiles = [1]\nchance = 100.001\nitems = [[1, 1]]\n", 5, 10,
       "\"chance\" must be above 0 and at most 100 (percent of the matching cells)"},
      {layer + "tiles = [1]\nchance = nan\nitems = [[1, 1]]\n", 5, 10,
       "\"chance\" must be above 0 and at most 100 (percent of the matching cells)"},
      {layer + "tiles = [1]\nchance = \"5\"\nitems = [[1, 1]]\n", 5, 10,
       "\"chance\" must be a number, not a string"},
      {layer + "tiles = [1]\nchance = 5\nitems = []\n", 6, 9, "\"items\" is empty"},
      {layer + "tiles = [1]\nchance = 5\nitems = [1, 2]\n", 6, 10,
       "an item must be [item id, weight]"},
      {layer + "tiles = [1]\nchance = 5\nitems = [[1, 0]]\n", 6, 14,
       "\"weight\" is 0, not from 1 to 2147483647"},
      {layer + "tiles = [1]\nchance = 5\nitems = [[1, 2147483647], [2, 1]]\n", 6, 31,
       "the weights add up to more than 2147483647"},
      {layer + "tiles = [1]\n" + tail + "altitude = [5, 4]\n", 7, 12,
       "\"altitude\" runs backwards: 5 is above 4"},
      {layer + "tiles = [1]\n" + tail + "altitude = [-129, 4]\n", 7, 13,
       "\"altitude\" is -129, not from -128 to 127"},
      {layer + "tiles = [1]\n" + tail + "slope = 256\n", 7, 9,
       "\"slope\" is 256, not from 0 to 255"},
      {layer + "tiles = [1]\n" + tail + "near = { tiles = [2], within = 65 }\n", 7, 32,
       "\"within\" is 65, not from 0 to 64"},
      {layer + "tiles = [1]\n" + tail + "away = { beyond = 3 }\n", 7, 8,
       "\"away\" has no \"tiles\""},
      {layer + "tiles = [1]\n" + tail + "away = 3\n", 7, 8,
       "\"away\" must be a table { tiles = [...], beyond = N }, not a whole number"},
      {layer + "tiles = [1]\n" + tail + "[[layer]]\nname = \"a\"\n", 8, 8,
       "layer name \"a\" is used already, at line 2"},
      // Natural placement.
      {"[[layer]]\nname = \"a\"\nspacing = -0.5\n", 3, 11,
       "\"spacing\" must be from 0 to 64 cells"},
      {"[[layer]]\nname = \"a\"\nspacing = 64.01\n", 3, 11,
       "\"spacing\" must be from 0 to 64 cells"},
      {"[[layer]]\nname = \"a\"\nspacing = nan\n", 3, 11,
       "\"spacing\" must be from 0 to 64 cells"},
      {"[[layer]]\nname = \"a\"\nspacing = \"3\"\n", 3, 11,
       "\"spacing\" must be a number of cells, not a string"},
      {"[[layer]]\nname = \"a\"\nspacin = 3\n", 3, 1,
       "unknown key \"spacin\"; did you mean \"spacing\"?"},
      {"[[layer]]\nname = \"a\"\nclumps = { size = 3, cover = 0.5 }\n", 3, 19,
       "\"size\" is 3, not from 4 to 2048"},
      {"[[layer]]\nname = \"a\"\nclumps = { size = 2049, cover = 0.5 }\n", 3, 19,
       "\"size\" is 2049, not from 4 to 2048"},
      {"[[layer]]\nname = \"a\"\nclumps = { size = 8, cover = 0 }\n", 3, 30,
       "\"cover\" must be above 0 and at most 1 (the share of the map in clumps)"},
      {"[[layer]]\nname = \"a\"\nclumps = { size = 8, cover = 1.5 }\n", 3, 30,
       "\"cover\" must be above 0 and at most 1 (the share of the map in clumps)"},
      {"[[layer]]\nname = \"a\"\nclumps = { size = 8, cover = \"half\" }\n", 3, 30,
       "\"cover\" must be a number, not a string"},
      {"[[layer]]\nname = \"a\"\nclumps = { size = 8 }\n", 3, 10,
       "\"clumps\" has no \"cover\""},
      {"[[layer]]\nname = \"a\"\nclumps = 8\n", 3, 10,
       "\"clumps\" must be a table { size = N, cover = F }, not a whole number"},
      {"[[layer]]\nname = \"a\"\n[[layer]]\nname = \"b\"\navoid = { c = 1 }\n", 5, 11,
       "\"avoid\" names \"c\", which is no layer of the file; did you mean \"a\"?"},
      {"[[layer]]\nname = \"a\"\navoid = { a = 1 }\n", 3, 11,
       "a layer cannot avoid itself; \"spacing\" keeps its items apart"},
      {"[[layer]]\nname = \"a\"\navoid = { b = 1 }\n[[layer]]\nname = \"b\"\n", 3, 11,
       "\"avoid\" names layer \"b\", which comes later (line 5); a layer avoids "
       "only the layers before it"},
      {"[[layer]]\nname = \"b\"\n[[layer]]\nname = \"a\"\navoid = { b = 65 }\n", 5, 15,
       "\"b\" must be from 0 to 64 cells"},
      {"[[layer]]\nname = \"a\"\navoid = { existing = 1 }\n", 3, 11,
       "\"avoid\" names \"existing\", but the file lists no existing scripts "
       "(existing = [...])"},
      {"existing = [\"t.wsc\"]\n[[layer]]\nname = \"existing\"\n[[layer]]\nname = \"b\"\n"
       "avoid = { existing = 1 }\n",
       6, 11, "\"existing\" names both a layer and the existing scripts; rename the layer"},
      {"[[layer]]\nname = \"a\"\navoid = [1]\n", 3, 9,
       "\"avoid\" must be a table { layer = distance, ... }, not an array"},
      {"existing = \"town.wsc\"\n", 1, 12,
       "\"existing\" must be an array of paths of world item scripts, not a string"},
      {"existing = [\"\"]\n", 1, 13, "the path is empty"},
      {"existing = [1]\n", 1, 13,
       "a script of \"existing\" must be a path in quotes, not a whole number"},
      // Near an earlier layer.
      {"[[layer]]\nname = \"a\"\nnear = { tiles = [1], within = 1 }\n", 3, 8,
       "a layer's \"near\" names earlier layers: { layer = \"trees\", within = 2.5 } or "
       "{ layers = { trees = 2.5 } }; near tiles is a rule's"},
      {"[[layer]]\nname = \"trees\"\n[[layer]]\nname = \"b\"\nnear = { layer = \"tres\", "
       "within = 1 }\n",
       5, 18, "\"near\" names \"tres\", which is no layer of the file; did you mean \"trees\"?"},
      {"[[layer]]\nname = \"b\"\nnear = { layer = \"b\", within = 1 }\n", 3, 18,
       "a layer cannot follow itself"},
      {"[[layer]]\nname = \"a\"\n[[layer.rule]]\ntiles = [1]\n" + tail +
           "near = { layers = { b = 2 } }\n[[layer]]\nname = \"b\"\n",
       7, 21, "\"near\" names layer \"b\", which comes later (line 9); a layer follows only the "
              "layers before it"},
      {"[[layer]]\nname = \"t\"\n[[layer]]\nname = \"b\"\nnear = { layer = \"t\", within = 65 }\n",
       5, 32, "\"within\" must be from 0 to 64 cells"},
      {"[[layer]]\nname = \"t\"\n[[layer]]\nname = \"b\"\nnear = { layer = \"t\" }\n", 5, 8,
       "\"near\" has no \"within\""},
      {"[[layer]]\nname = \"b\"\nnear = { layers = {} }\n", 3, 19, "\"layers\" is empty"},
      {"[[layer]]\nname = \"b\"\nnear = { layers = { existing = 1 } }\n", 3, 21,
       "\"near\" names \"existing\", but the file lists no existing scripts (existing = [...])"},
      {layer + "tiles = [1]\n" + tail + "near = { tiles = [1], within = 1, layers = [1] }\n", 7,
       44, "\"layers\" must be a table { layer = distance, ... }, not an array"},
      // Clumps like another layer's.
      {"[[layer]]\nname = \"trees\"\n[[layer]]\nname = \"b\"\nclumps = { like = \"tres\" }\n", 5,
       19, "\"like\" names \"tres\", which is no earlier layer of the file; did you mean "
           "\"trees\"?"},
      {"[[layer]]\nname = \"trees\"\n[[layer]]\nname = \"b\"\nclumps = { like = \"trees\" }\n", 5,
       19, "\"like\" names layer \"trees\", which has no clumps"},
      {"[[layer]]\nname = \"b\"\nclumps = { like = \"c\" }\n[[layer]]\nname = \"c\"\n"
       "clumps = { size = 9, cover = 0.5 }\n",
       3, 19, "\"like\" names layer \"c\", which comes later; a layer grows like the layers "
              "before it"},
      {"[[layer]]\nname = \"b\"\nclumps = { like = \"b\" }\n", 3, 19,
       "a layer cannot grow like itself"},
      {"[[layer]]\nname = \"b\"\nclumps = { invert = true }\n", 3, 10,
       "\"clumps\" with \"invert\" has no \"like\""},
      {"[[layer]]\nname = \"b\"\nclumps = { like = \"a\", size = 4 }\n", 3, 24,
       "\"size\" is a key of clumps = { ... }, not of clumps = { like = ... }"},
      {"[[layer]]\nname = \"b\"\nclumps = { like = 1 }\n", 3, 19,
       "\"like\" must be the name of an earlier layer in quotes, not a whole number"},
      {"existing = [{ ids = [1] }]\n", 1, 13, "a script of \"existing\" has no \"file\""},
      {"existing = [{ file = \"t.wsc\", id = [1] }]\n", 1, 31,
       "unknown key \"id\"; did you mean \"ids\"?"},
      {"existing = [{ file = \"t.wsc\", ids = [] }]\n", 1, 37, "\"ids\" is empty"},
      {"existing = [{ file = \"t.wsc\", ids = [\"7-x\"] }]\n", 1, 38,
       "\"7-x\" is not an item id or a range \"FIRST-LAST\" of ids from 0 to 65535"},
      {"existing = [{ file = \"t.wsc\", ids = [70000] }]\n", 1, 38,
       "\"item id\" is 70000, not from 0 to 65535"},
      {"existing = [{ file = 3 }]\n", 1, 22,
       "a script of \"existing\" must be a path in quotes, not a whole number"},
      // A mask laid over an area: four whole numbers, corners in order.
      {"[[layer]]\nname = \"b\"\nmask = { file = \"m.png\", area = [1, 2, 3] }\n", 3, 33,
       "\"area\" must be [X0, Y0, X1, Y1], the cells the picture is laid over, both corners "
       "included"},
      {"[[layer]]\nname = \"b\"\nmask = { file = \"m.png\", area = [9, 2, 3, 4] }\n", 3, 33,
       "\"area\" runs backwards: X1 3 is below X0 9"},
      {"[[layer]]\nname = \"b\"\nmask = { file = \"m.png\", area = [0, 8, 3, 4] }\n", 3, 33,
       "\"area\" runs backwards: Y1 4 is below Y0 8"},
      {"[[layer]]\nname = \"b\"\nmask = { file = \"m.png\", area = [0, -1, 3, 4] }\n", 3, 37,
       "\"Y0\" is -1, not from 0 to 65535"},
      {"[[layer]]\nname = \"b\"\nmask = { file = \"m.png\", area = [0, 1, 3, 4.5] }\n", 3, 43,
       "\"Y1\" must be a whole number, not a decimal number"},
      {"[[layer]]\nname = \"b\"\nmask = { file = \"m.png\", aera = [0, 1, 3, 4] }\n", 3, 26,
       "unknown key \"aera\"; did you mean \"area\"?"},
  };
  // The rows with nan guard the form of the range checks. Every ordered comparison with NaN is
  // false, so a test such as "below 0 or above 64" would let it through; the value has to be shown
  // to lie inside the range.
  expectFaults(cases);
}

// What a file may hold is bounded, so that reading it, and a run of it,
// takes time and memory in step with its size: past each bound the file
// is refused at the first thing too many.
TEST(TomlRuleReaderTest, RefusesFilesPastTheirBounds) {
  std::string layers;
  for (int l = 0; l <= 1000; ++l) layers += "[[layer]]\nname = \"l" + std::to_string(l) + "\"\n";
  std::string terrains = "[terrains]\n";
  for (int t = 0; t <= 4096; ++t) {
    char name[8];
    // A letter, five digits and the closing zero make 7 characters, which fit the 8 of the buffer.
    // The padding with zeros makes the names sort alphabetically in the order of their numbers, so
    // the last one written is also the last by name.
    std::snprintf(name, sizeof name, "t%05d", t);
    terrains += std::string(name) + " = { tiles = [1] }\n";
  }
  std::string existing = "existing = [";
  // Makes 257 paths on a single line, so the fault is found by column alone. The comma left after
  // the last path is allowed in a TOML array.
  for (int s = 0; s <= 256; ++s) existing += "\"s" + std::to_string(s) + ".wsc\", ";
  existing += "]\n";
  // Each layer near the one before: 16 in a chain, then one more.
  std::string chain;
  for (int l = 0; l < 17; ++l) {
    chain += "[[layer]]\nname = \"c" + std::to_string(l) + "\"\n";
    // The first layer has none before it to name, and a layer may only follow an earlier one.
    if (l > 0) chain += "near = { layers = { c" + std::to_string(l - 1) + " = 2 } }\n";
    chain += "[[layer.rule]]\ntiles = [1]\nchance = 5\nitems = [[1, 1]]\n";
  }
  // The column for the scripts is added up from their widths. The opening takes 12 characters; an
  // entry with its quotes, comma and blank takes 10 for the numbers 0 to 9, 11 for 10 to 99 and 12
  // for 100 to 255. That gives 1 + 12 + 100 + 990 + 1872 = 2975, the opening quote of s256. In the
  // chain, column 21 is the name c15 that the last layer follows.
  const FaultCase cases[] = {
      {layers, 2001, 1, "more than 1000 layers in the file"},
      {terrains, 4098, 1, "more than 4096 terrains in [terrains]"},
      {existing, 1, 1 + 12 + 10 * 10 + 90 * 11 + 156 * 12, "more than 256 scripts in \"existing\""},
      {chain, 114, 21,
       "layer \"c16\" ends a chain of 17 layers that each follow the one before (by avoid, "
       "near or a fade), more than the 16 a chain may have"},
  };
  expectFaults(cases);
  // Up to each bound, the file reads.
  LayeredRules rules;
  RuleFileError error;
  // Cuts the text just before layer l1000, which leaves l0 to l999: exactly the 1000 allowed. The
  // search includes the closing quote, so it finds that name and no longer or shorter one.
  EXPECT_TRUE(readLayeredRules(layers.substr(0, layers.find("[[layer]]\nname = \"l1000\"")),
                               &rules, &error))
      << error.reason;
  EXPECT_EQ(rules.layers.size(), 1000u);
  // Without c16 the chain is c0 to c15, the 16 layers it may have.
  EXPECT_TRUE(readLayeredRules(chain.substr(0, chain.find("[[layer]]\nname = \"c16\"")), &rules,
                               &error))
      << error.reason;
  // A misspelt name of any length is told at once, without a suggestion
  // that would take the product of the lengths to find.
  const std::string long_name(200000, 'x');
  // The name in avoid differs from the layer's only by a y at its end, so it is a very close
  // match. Comparing the two letter by letter in a full table would take 200000 * 200001 steps,
  // about 40 billion. The result and the line are checked but not the reason.
  EXPECT_FALSE(readLayeredRules("[[layer]]\nname = \"" + long_name + "\"\n[[layer]]\nname = "
                                "\"b\"\navoid = { layers = { " + long_name + "y = 2 } }\n",
                                &rules, &error));
  EXPECT_EQ(error.place.line, 5);
}

// Spacing by item and from a picture, and fades: what each key reads as.
TEST(TomlRuleReaderTest, ReadsVariedDensity) {
  const LayeredRules rules = read(R"(existing = ["town.wsc"]
[terrains]
water = { tiles = [2, "168-170"] }
[[layer]]
name = "trees"
spacing = 3
  [[layer.rule]]
  tiles = [3]
  chance = 10
  items = [[3277, 5], { id = 3290, weight = 2, spacing = 6.5 }, { id = 3291 }]
[[layer]]
name = "under"
spacing = { file = "masks/spacing.png", white = 2, black = 8, area = [0, 0, 99, 49] }
fade = { layer = "trees", curve = [[1, 1], [8, 0.25]] }
  [[layer.rule]]
  tiles = [3]
  chance = 10
  items = [[1, 1]]
  fade = { tiles = ["water", 7], curve = [[0, 1], [3, 1], [15, 0]] }
  [[layer.rule]]
  tiles = [4]
  chance = 10
  items = [[2, 1]]
  fade = { existing = true, curve = [[64, 0]] }
)");
  ASSERT_EQ(rules.layers.size(), 2u);
  const Layer& trees = rules.layers[0];
  const std::vector<WeightedItem>& items = trees.rules[0].items;
  ASSERT_EQ(items.size(), 3u);
  // An item without a spacing stays unset; the layer's 3 is not copied into it. That keeps an item
  // with its own value apart from one that goes by the layer's.
  EXPECT_FALSE(items[0].spacing);
  EXPECT_EQ(items[1].itemId, 3290);
  EXPECT_EQ(items[1].weight, 2);
  EXPECT_EQ(items[1].spacing, 6.5);
  EXPECT_EQ(items[2].weight, 1);  // a weight of 1 unless given
  // 5 + 2 + 1 = 8, the last being the weight an item gets when none is written.
  EXPECT_EQ(trees.rules[0].totalWeight, 8);
  // One item with a spacing of its own is enough to make the layer's spacing vary. The largest is
  // then taken over the layer and its items: 6.5 from item 3290, not the layer's 3.
  EXPECT_TRUE(trees.spacingVaries());
  EXPECT_EQ(trees.largestSpacing(), 6.5);

  const Layer& under = rules.layers[1];
  ASSERT_TRUE(under.spacingPicture);
  EXPECT_EQ(under.spacingPicture->source.path, "masks/spacing.png");
  // White and black are the spacings at the two ends of the picture's scale, kept as written.
  // White may be the smaller of the two, as here.
  EXPECT_EQ(under.spacingPicture->white, 2);
  EXPECT_EQ(under.spacingPicture->black, 8);
  ASSERT_TRUE(under.spacingPicture->source.area);
  EXPECT_EQ(under.spacingPicture->source.area->x1, 99);
  EXPECT_EQ(under.spacingPicture->source.place.line, 13);
  EXPECT_TRUE(under.isNatural());
  ASSERT_TRUE(under.fade);
  // A fade measures either to tiles or to a layer or the existing records, and byTiles tells
  // which. When it is false, the fields in from say what it measures to.
  EXPECT_FALSE(under.fade->byTiles);
  EXPECT_EQ(under.fade->from.layer, 0);
  // Not a key of the file: it is the distance of the curve's last point, [8, 0.25], even though
  // the share there has not come down to 0.
  EXPECT_EQ(under.fade->from.distance, 8);
  EXPECT_EQ(under.fade->place.line, 14);
  const Fade& water = *under.rules[0].fade;
  EXPECT_TRUE(water.byTiles);
  // 169 lies inside the range 168-170 that the terrain name "water" brings, while 7 was listed as
  // a number beside it. The 3 checked below is a tile of the rule, which must not leak into the
  // fade's own set.
  EXPECT_TRUE(water.tiles.contains(169));
  EXPECT_TRUE(water.tiles.contains(7));
  EXPECT_FALSE(water.tiles.contains(3));
  ASSERT_EQ(water.curve.size(), 3u);
  EXPECT_EQ(water.curve[2].distance, 15);
  EXPECT_EQ(water.curve[2].share, 0);
  const Fade& existing = *under.rules[1].fade;
  // With existing = true the fade uses the same marker as avoid does for the existing scripts.
  EXPECT_EQ(existing.from.layer, Avoidance::kExisting);
  // The reach is the distance of the last point of the curve. 64 is the most a point may have, and
  // one point is enough for a curve.
  EXPECT_EQ(existing.reach(), 64);

  // A fade by tiles alone leaves a layer to the plain scan.
  const LayeredRules plain = read(
      "[[layer]]\nname = \"reeds\"\nfade = { tiles = [2], curve = [[0, 1], [5, 0]] }\n"
      "  [[layer.rule]]\n  tiles = [3]\n  chance = 10\n  items = [[1, 1]]\n");
  EXPECT_FALSE(plain.isNatural());
}

// Bad spacings and fades are refused at their place.
TEST(TomlRuleReaderTest, VariedDensityFaultsAtTheirPlace) {
  const std::string layer = "[[layer]]\nname = \"a\"\n";
  const std::string rule = "[[layer.rule]]\ntiles = [1]\nchance = 5\n";
  const std::string items = "items = [[1, 1]]\n";
  // A curve's distances have to rise strictly: in [[0, 1], [5, 0], [5, 0.5]] the second 5 is
  // refused, at its own column 49. The last row writes the fade as a [layer.fade] table instead of
  // inline and expects its values to be checked in the same way.
  const FaultCase cases[] = {
      {layer + rule + "items = [{ id = 1, spacing = 64.5 }]\n", 6, 30,
       "\"spacing\" must be from 0 to 64 cells"},
      {layer + rule + "items = [{ id = 1, spacing = -1 }]\n", 6, 30,
       "\"spacing\" must be from 0 to 64 cells"},
      {layer + rule + "items = [{ weight = 1 }]\n", 6, 10, "an item has no \"id\""},
      {layer + rule + "items = [{ id = 1, spacng = 2 }]\n", 6, 20,
       "unknown key \"spacng\"; did you mean \"spacing\"?"},
      {layer + "spacing = { file = \"s.png\", white = 2 }\n" + rule + items, 3, 11,
       "\"spacing\" has no \"black\""},
      {layer + "spacing = { file = \"s.png\", white = 2, black = 65 }\n" + rule + items, 3,
       48, "\"black\" must be from 0 to 64 cells"},
      {layer + "spacing = { file = \"s.png\", white = 2, black = 3, whte = 1 }\n", 3, 51,
       "unknown key \"whte\"; did you mean \"white\"?"},
      {layer + "fade = { tiles = [2], curve = [[0, 1], [5, 0], [5, 0.5]] }\n", 3, 49,
       "the curve's distances must increase: this point's is not above the one before"},
      {layer + "fade = { tiles = [2], curve = [[3, 1], [1, 0]] }\n", 3, 41,
       "the curve's distances must increase: this point's is not above the one before"},
      {layer + "fade = { tiles = [2], curve = [[0, 1.5]] }\n", 3, 36,
       "\"share\" must be from 0 to 1 (the part of the candidates kept)"},
      {layer + "fade = { tiles = [2], curve = [[0, -0.1]] }\n", 3, 36,
       "\"share\" must be from 0 to 1 (the part of the candidates kept)"},
      {layer + "fade = { tiles = [2], curve = [[0, 1], [65, 0]] }\n", 3, 41,
       "\"distance\" must be from 0 to 64 cells"},
      {layer + "fade = { tiles = [2], curve = [] }\n", 3, 31, "\"curve\" is empty"},
      {layer + "fade = { tiles = [2], curve = [[1, 0, 2]] }\n", 3, 32,
       "a point of \"curve\" must be [distance, share]"},
      {layer + "fade = { tiles = [2] }\n", 3, 8, "\"fade\" has no \"curve\""},
      {layer + "fade = { tiles = [2], layer = \"b\", curve = [[1, 0]] }\n", 3, 8,
       "\"fade\" measures to one thing: tiles = [...], layer = \"name\" or existing = true"},
      {layer + rule + items + "fade = { curve = [[1, 0]] }\n", 7, 8,
       "\"fade\" measures to one thing: tiles = [...], layer = \"name\" or existing = true"},
      {layer + "fade = { tiles = [\"wter\"], curve = [[1, 0]] }\n", 3, 19,
       "\"wter\" is not a tile id or a range \"FIRST-LAST\" of ids from 0 to 65535"},
      {layer + "fade = { existing = false, curve = [[1, 0]] }\n", 3, 21,
       "\"existing\" of a fade must be true (the distance to the existing records)"},
      {layer + "fade = 3\n", 3, 8,
       "\"fade\" must be a table { tiles = [...] (or layer = \"name\", or existing = true), "
       "curve = [[distance, share], ...] }, not a whole number"},
      {layer + rule + items + "fade = { layer = \"trees\", curve = [[1, 0]] }\n", 7, 18,
       "\"fade\" names \"trees\", which is no layer of the file"},
      {layer + rule + items + "fade = { layer = \"a\", curve = [[1, 0]] }\n", 7, 18,
       "a layer cannot fade from itself"},
      {layer + "fade = { existing = true, curve = [[1, 0]] }\n", 3, 21,
       "\"fade\" names \"existing\", but the file lists no existing scripts (existing = "
       "[...])"},
      {layer + "[layer.fade]\ntiles = [2]\ncurve = [[1, 0], [\"2\", 1]]\n", 5, 19,
       "\"distance\" must be a number of cells, not a string"},
  };
  expectFaults(cases);
}


// Names of terrains stand beside ids and ranges in every list of tiles;
// what a name brings counts once however often it is listed.
TEST(TomlRuleReaderTest, TerrainNamesStandForTheirTiles) {
  const LayeredRules rules = read(R"(
[terrains]
forest = { tiles = ["196-199", "1072-1095"], colour = "#2F6E35" }
water = { tiles = [2, "168-170"] }
"3d-rock" = { tiles = [220] }
[[layer]]
name = "trees"
colour = "#a0B1c2"
  [[layer.rule]]
  tiles = ["forest", "197", 5, "3d-rock"]
  chance = 10
  items = [[1, 1]]
  near = { tiles = ["water", 0x3FF], within = 2 }
  away = { tiles = ["forest"], beyond = 1 }
  hues = [[0, 2], [65535, 1]]
)");
  // In the order of the file, which a table does not keep.
  ASSERT_EQ(rules.terrains.size(), 3u);
  // By name the order would be 3d-rock, forest, water, which would put forest at index 1. Finding
  // water there shows that the order of the file was restored.
  EXPECT_EQ(rules.terrains[1].name, "water");
  EXPECT_EQ(rules.terrains[2].name, "3d-rock");
  // Points into the vector held by rules, which is const and outlives every use below.
  const Terrain* forest = &rules.terrains[0];
  EXPECT_EQ(forest->colour, RgbColour{0x2F6E35});
  EXPECT_EQ(forest->place.line, 3);
  const Layer& layer = rules.layers[0];
  // Hexadecimal digits are taken in either case, even mixed within one colour.
  EXPECT_EQ(layer.colour, RgbColour{0xA0B1C2});
  const LayerRule& rule = layer.rules[0];
  // Built by hand and compared as a whole set, so an id too many fails the test just as a missing
  // one does.
  TileSet expected;
  expected.add(196, 199);
  expected.add(1072, 1095);
  expected.add(5, 5);
  expected.add(220, 220);
  EXPECT_EQ(rule.tiles, expected);
  TileSet near;
  near.add(2, 2);
  near.add(168, 170);
  near.add(0x3FF, 0x3FF);
  EXPECT_EQ(rule.near->tiles, near);
  // The terrain's name is the only entry in the list, so the set must equal the terrain's own.
  EXPECT_EQ(rule.away->tiles, forest->tiles);
  ASSERT_EQ(rule.hues.size(), 2u);
  // 0 and 65535 are the smallest and the largest hue allowed, and their weights 2 and 1 give the
  // total checked next.
  EXPECT_EQ(rule.hues[1].hue, 65535);
  EXPECT_EQ(rule.totalHueWeight, 3);
  // Without the new keys nothing of them is set.
  const LayeredRules plain = read("[[layer]]\nname = \"a\"\n[[layer.rule]]\ntiles = [1]\n"
                                  "chance = 5\nitems = [[1, 1]]\n");
  EXPECT_TRUE(plain.terrains.empty());
  EXPECT_FALSE(plain.layers[0].colour);
  EXPECT_TRUE(plain.layers[0].rules[0].hues.empty());
}

TEST(TomlRuleReaderTest, TerrainColourAndHueFaults) {
  const std::string terrains = "[terrains]\nforest = { tiles = [\"196-199\"] }\n";
  const std::string layer = "[[layer]]\nname = \"a\"\n[[layer.rule]]\n";
  const std::string tail = "chance = 5\nitems = [[1, 1]]\n";
  // Names are matched with their case, so "Forest" is unknown but close enough for a suggestion.
  // "2F6E35A" is as long as "#RRGGBB" and shows that checking the length of a colour is not
  // enough: the # must be there as well.
  const FaultCase cases[] = {
      {terrains + layer + "tiles = [\"forrest\"]\n" + tail, 6, 10,
       "unknown terrain \"forrest\"; did you mean \"forest\"?"},
      {terrains + layer + "tiles = [1]\n" + tail + "near = { tiles = [\"Forest\"], within = 1 }\n",
       9, 19, "unknown terrain \"Forest\"; did you mean \"forest\"?"},
      // Text that begins as a number is a range written wrong.
      {terrains + layer + "tiles = [\"19x\"]\n" + tail, 6, 10,
       "\"19x\" is not a tile id or a range \"FIRST-LAST\" of ids from 0 to 65535"},
      // Without [terrains] a name is what it was: no tile id.
      {layer + "tiles = [\"forest\"]\n" + tail, 4, 10,
       "\"forest\" is not a tile id or a range \"FIRST-LAST\" of ids from 0 to 65535"},
      {"[terrains]\n12 = { tiles = [1] }\n", 2, 1,
       "the terrain name \"12\" reads as tile ids; a terrain's name must not be a number or a "
       "range"},
      {"[terrains]\n\"0x10-0x20\" = { tiles = [1] }\n", 2, 1,
       "the terrain name \"0x10-0x20\" reads as tile ids; a terrain's name must not be a "
       "number or a range"},
      {"[terrains]\na = { tiles = [\"b\"] }\nb = { tiles = [1] }\n", 2, 16,
       "a terrain's tiles are ids and ranges, not the names of other terrains (\"b\")"},
      {"[terrains]\na = [1]\n", 2, 5,
       "terrain \"a\" must be a table { tiles = [...], colour = \"#RRGGBB\" }, not an array"},
      {"[terrains]\na = { colour = \"#000000\" }\n", 2, 5, "a terrain has no \"tiles\""},
      {"[terrains]\na = { tiles = [1], color = \"#000000\" }\n", 2, 20,
       "unknown key \"color\"; did you mean \"colour\"?"},
      {"terrains = [1]\n", 1, 12,
       "\"terrains\" must be a table ([terrains]) of names, each { tiles = [...] }, not an "
       "array"},
      {"[terrains]\na = { tiles = [1], colour = \"green\" }\n", 2, 29,
       "\"colour\" must be \"#RRGGBB\" (red, green and blue in hexadecimal), not \"green\""},
      {"[[layer]]\nname = \"a\"\ncolour = \"#12345\"\n", 3, 10,
       "\"colour\" must be \"#RRGGBB\" (red, green and blue in hexadecimal), not \"#12345\""},
      {"[[layer]]\nname = \"a\"\ncolour = 0x123456\n", 3, 10,
       "\"colour\" must be \"#RRGGBB\" (red, green and blue in hexadecimal), not a whole "
       "number"},
      {layer + "tiles = [1]\n" + tail + "colour = \"#000000\"\n", 7, 1,
       "\"colour\" is a key of [[layer]], not of [[layer.rule]]"},
      {"[[layer]]\nname = \"a\"\nhues = [[1, 1]]\n", 3, 1,
       "\"hues\" is a key of [[layer.rule]], not of [[layer]]"},
      {layer + "tiles = [1]\n" + tail + "hues = []\n", 7, 8, "\"hues\" is empty"},
      {layer + "tiles = [1]\n" + tail + "hues = [[65536, 1]]\n", 7, 10,
       "\"hue\" is 65536, not from 0 to 65535"},
      {layer + "tiles = [1]\n" + tail + "hues = [[1, 0]]\n", 7, 13,
       "\"weight\" is 0, not from 1 to 2147483647"},
      {layer + "tiles = [1]\n" + tail + "hues = [1]\n", 7, 9, "a hue must be [hue, weight]"},
      {layer + "tiles = [1]\n" + tail + "hues = [[1, 2147483647], [2, 1]]\n", 7, 30,
       "the weights add up to more than 2147483647"},
      {layer + "tiles = [1]\n" + tail + "hues = [[5, 1, 9]]\n", 7, 9,
       "a hue must be [hue, weight]"},
      {"[terrains]\na = { tiles = [1], colour = \"2F6E35\" }\n", 2, 29,
       "\"colour\" must be \"#RRGGBB\" (red, green and blue in hexadecimal), not \"2F6E35\""},
      {"[[layer]]\nname = \"a\"\ncolour = \"2F6E35A\"\n", 3, 10,
       "\"colour\" must be \"#RRGGBB\" (red, green and blue in hexadecimal), not \"2F6E35A\""},
      // The ids of an existing script are item ids: a terrain's name there
      // is no list of its tiles.
      {"existing = [{ file = \"t.wsc\", ids = [\"forest\"] }]\n" + terrains, 1, 38,
       "\"forest\" is not an item id or a range \"FIRST-LAST\" of ids from 0 to 65535"},
  };
  expectFaults(cases);
}

// The answer comes from the name alone, since none of these files is created here. The ending is
// matched in either case and has to include the dot: ".toml" with nothing before it counts, "toml"
// does not, and neither does a name with .toml in the middle.
TEST(TomlRuleReaderTest, NamesEndingInTomlAreLayered) {
  EXPECT_TRUE(isLayeredRuleFile("forest.toml"));
  EXPECT_TRUE(isLayeredRuleFile("dir/FOREST.TOML"));
  EXPECT_TRUE(isLayeredRuleFile(".toml"));
  EXPECT_FALSE(isLayeredRuleFile("strewgen.txt"));
  EXPECT_FALSE(isLayeredRuleFile("forest.toml.txt"));
  EXPECT_FALSE(isLayeredRuleFile("toml"));
}

}  // namespace
}  // namespace strewgen
