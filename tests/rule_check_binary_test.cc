// Runs the built strewgen binary with --check in a fresh folder and checks
// its exact report, exit status, and that it writes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace strewgen {
namespace {

// Pins down what a user sees from --check: the findings and the table on standard output, refusals
// on standard error, and an exit status of 0 without warnings, 1 with warnings and 2 when the
// check cannot be made. A test writes rules and, where needed, a sparse map into its temporary
// folder, runs the binary there and compares whole strings, so a changed space in the report fails
// it. One test also runs the same arguments without --check, to hold the forecast against real
// output.
class RuleCheckBinaryTest : public testing::Test {
 protected:
  // Passing the folder lets the tests use relative names, and lets the default strewgen.txt and
  // items.wsc be found there too.
  test::RunResult run(const std::vector<std::string>& args) {
    return test::runStrewgenBinary(dir_.path(), args);
  }
  // GoogleTest builds a new fixture object for each test, so files left by one test cannot reach
  // another.
  test::TempDir dir_;
};

const char kRules[] =
    "// two traps and two clean rules\n"
    "5, 100, 700, 1\n"
    "7, 100, 3277, 1, 3280, 0\n"
    "9, 010, 1, 1\n";

// Positions are line:column, both from 1. 3:24 is the weight 0 itself, after "7, 100, 3277, 1,
// 3280, ", and 4:4 is the first digit of 010.
const char kFindings[] =
    "rules.txt:3:24: warning: item 3280 has weight 0: it is never drawn\n"
    "rules.txt:4:4: warning: \"010\" begins with 0, so it is hexadecimal: it "
    "reads as 16, not 10\n"
    "\n"
    "rules.txt: 3 rules, 2 warnings\n";

TEST_F(RuleCheckBinaryTest, RulesAloneWriteNothing) {
  test::writeFile(dir_.file("rules.txt"), kRules);
  // Stands in for earlier output, so a check that truncated or replaced the file would show up in
  // the comparison below.
  test::writeFile(dir_.file("items.wsc"), "an earlier run");
  const test::RunResult result = run({"--check", "--rules", "rules.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  // The 16.02% fits a draw of 1 to 100 taken as value % 100 + 1 from 32768 values: 328 of them
  // give each of 1 to 16, and 328 * 16 / 32768 is 0.16016. An item of weight 0 stays in the table
  // with a share of 0.00%.
  EXPECT_EQ(result.out,
            std::string(kFindings) +
                "slot   line   tile chance   passes  items: id and share of "
                "the draws (+ two-part)\n"
                "   0      2      5    100  100.00%  700 100.00%\n"
                "   1      3      7    100  100.00%  3277+ 100.00%  3280+ 0.00%\n"
                "   2      4      9     16   16.02%  1 100.00%\n");
  EXPECT_EQ(test::readFile(dir_.file("items.wsc")), "an earlier run");

  // Clean rules: status 0. A long list of items goes on below.
  test::writeFile(dir_.file("strewgen.txt"),
                  "3, 5, 1, 1, 2, 1, 3, 1, 4, 1, 5, 4\n");
  const test::RunResult clean = run({"--check"});
  EXPECT_EQ(clean.status, 0);
  // The weights 1, 1, 1, 1 and 4 add up to 8, hence 12.50% and 50.00%. The fifth item is the first
  // to wrap, indented to the items column.
  EXPECT_EQ(clean.out,
            "strewgen.txt: 1 rule, 0 warnings\n"
            "slot   line   tile chance   passes  items: id and share of the "
            "draws (+ two-part)\n"
            "   0      1      3      5    5.00%  1 12.50%  2 12.50%  3 12.50%  "
            "4 12.50%\n"
            "                                    5 50.00%\n");
  EXPECT_FALSE(test::fileExists(dir_.file("preview.png")));
}

// A 64 x 48 map with tile 5 on ten cells, tile 7 on three and 0 elsewhere.
// With chances of 100 and one item a rule, a run is certain: the expected
// records and bytes are exactly what it writes.
TEST_F(RuleCheckBinaryTest, MapCountsCellsAndExpectsWhatARunWrites) {
  const MapSize size = test::kSmallMap;
  const std::string map = dir_.file("small.map");
  test::makeSparseMap(map, size);
  // Rows of this map end at 47, so the negated row fits in int8_t.
  for (const auto& cell : test::kSmallMapEdgeCells)
    test::putCell(map, cell[0], cell[1], 5, static_cast<int8_t>(-cell[1]), size);
  for (int x : {10, 20, 30}) test::putCell(map, x, 30, 7, 100, size);
  // Tile 9 is on no cell. That gives a note in the report but no warning, so the status stays 0.
  test::writeFile(dir_.file("strewgen.txt"),
                  "5, 100, 700, 1\n7, 100, 3277, 1\n9, 100, 1, 1\n");
  // Corners outside the map are cut to it: -1 becomes 0, and 999 becomes 63 across and 47 down,
  // which leaves 64 * 48 = 3072 cells.
  const std::vector<std::string> area = {"small.map", "-1", "-1", "999", "999"};
  std::vector<std::string> args = {"--check", "--map-size", "64x48",
                                   "--first-serial", "99990"};
  args.insert(args.end(), area.begin(), area.end());
  // The check has to come before the real run, since the test then asserts that items.wsc does not
  // exist.
  const test::RunResult check = run(args);
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.err, "");
  EXPECT_FALSE(test::fileExists(dir_.file("items.wsc")));

  // The same run for real.
  args.erase(args.begin());
  // Stops the test on failure, because the expected byte count below is the size of the file this
  // run writes.
  ASSERT_EQ(run(args).status, 0);
  const std::string written = test::readFile(dir_.file("items.wsc"));
  // Item 3277 is two-part and counts two records a cell: 10 + 3 * 2 = 16. Sixteen serials from
  // 99990 end at 100005, so the byte count is right only if the longer serials are allowed for.
  EXPECT_EQ(check.out,
            "strewgen.txt: 3 rules, 0 warnings\n"
            "area 0 0 63 47 of small.map: 3072 cells\n"
            "slot   line   tile chance   passes       cells      records  "
            "items: id and share of the draws (+ two-part)\n"
            "   0      1      5    100  100.00%          10         10.0  "
            "700 100.00%\n"
            "   1      2      7    100  100.00%           3          6.0  "
            "3277+ 100.00%\n"
            "   2      3      9    100  100.00%           0          0.0  "
            "1 100.00%\n"
            "no cell of the area has tile 9 (slot 2, line 3)\n"
            "expected: 16.0 records, " + std::to_string(written.size()) +
                " bytes of output\n");
  // Serials 99990 ... 100005 cross from 5 digits to 6.
  EXPECT_NE(written.find("SERIAL 100005\r\n"), std::string::npos);
}

TEST_F(RuleCheckBinaryTest, NoRulesStillEndWithTheTotals) {
  test::makeSparseMap(dir_.file("map.bin"));
  test::writeFile(dir_.file("strewgen.txt"), "// nothing yet\n");
  // The far row 9999 is cut to 4095, so the area is 10 columns by 4076 rows, 40760 cells. Without
  // rules the table heading is left out as well.
  const test::RunResult result =
      run({"--check", "map.bin", "10", "20", "19", "9999"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "strewgen.txt: 0 rules, 0 warnings\n"
            "area 10 20 19 4095 of map.bin: 40760 cells\n"
            "expected: 0.0 records, 0 bytes of output\n");
}

TEST_F(RuleCheckBinaryTest, WhatCannotBeChecked) {
  test::writeFile(dir_.file("strewgen.txt"), "5, 100, 700, 1\n");
  // A file of 1000 bytes opens but is too small, which reaches the size check rather than the
  // missing file error.
  test::makeSparseMap(dir_.file("short.map"), 1000);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::string try_help = "Try 'strewgen --help'.\n";
  // map.bin is never created here, so these cases also show that a wrong number of arguments is
  // reported before the map is missed. Usage errors end with the --help hint; file errors do not.
  const Case cases[] = {
      {{"--check", "map.bin"}, 2,
       "strewgen: --check: takes no map, or a map path and its four "
       "coordinates\n" + try_help},
      {{"--check", "map.bin", "0", "0", "9"}, 2,
       "strewgen: --check: takes no map, or a map path and its four "
       "coordinates\n" + try_help},
      {{"--check", "map.bin", "0", "0", "9", "9", "extra"}, 2,
       "strewgen: --check: takes no map, or a map path and its four "
       "coordinates\n" + try_help},
      {{"--check=1"}, 2, "strewgen: --check: takes no value\n" + try_help},
      {{"--check", "-r", "none.txt"}, 2,
       "strewgen: none.txt: No such file or directory\n"},
      {{"--check", "", "0", "0", "9", "9"}, 2,
       "strewgen: : No such file or directory\n"},
      {{"--check", "missing.map", "0", "0", "9", "9"}, 2,
       "strewgen: missing.map: No such file or directory\n"},
      {{"--check", "short.map", "0", "0", "9", "9"}, 2,
       "strewgen: short.map: file is 1000 bytes, a whole world map needs "
       "77070336 bytes\n"},
  };
  for (const Case& c : cases) {
    const test::RunResult result = run(c.args);
    EXPECT_EQ(result.status, c.status) << testing::PrintToString(c.args);
    // No part of the report may come out before a failure, not even when the rules themselves are
    // fine.
    EXPECT_EQ(result.out, "") << testing::PrintToString(c.args);
    EXPECT_EQ(result.err, c.err) << testing::PrintToString(c.args);
  }
  EXPECT_FALSE(test::fileExists(dir_.file("items.wsc")));
}

}  // namespace
}  // namespace strewgen
