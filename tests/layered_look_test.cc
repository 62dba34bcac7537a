#include "rules/classic/layered_look.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace strewgen {
namespace {

// The first line that is not blank or a comment decides: a TOML table
// header or key = value looks layered; classic rule lines never do.
TEST(LayeredLookTest, TheFirstLineOfRulesDecides) {
  const struct {
    const char* text;
    bool layered;
  } cases[] = {
      {"[[layer]]\nname = \"a\"\n", true},
      {"[terrains]\n", true},
      {"  [[layer]]", true},  // a last line without a line end
      {"existing = [\"town.wsc\"]\n", true},
      {"name=\"a\"\n", true},
      {"a.b = 1\n", true},
      {"\"big trees\" = 1\n", true},
      {"# a comment\n\n   \n// another\n[[layer]]\n", true},
      {"\xEF\xBB\xBF[[layer]]\r\n", true},
      {"196, 50, 3277, 1\n[[layer]]\n", false},  // classic first
      {"// forest\n0C4, 150, 3277, 0x10\n", false},
      {"+03, 2 0, 3203, 1\n", false},
      {", 5\n", false},
      {"196 = 5\n", false},  // a number, if a strange one
      {"x196, 5\n", false},
      {"", false},
      {"\n\n# only comments\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looksLayered(c.text), c.layered) << c.text;

  // It says so as soon as the line is whole, and stops the reading.
  LayeredLook look;
  EXPECT_TRUE(look.feed("// rules\n\n  [[lay"));
  EXPECT_FALSE(look.feed("er]]\nname = \"a\"\n"));
  EXPECT_EQ(look.reason(),
            "line 3, \"[[layer]]\", is TOML: this looks like a layered rule file, which is read "
            "as one only when its name ends in .toml");
}

// The classic example rules and every classic file of the fuzz corpus,
// traps among them, read as classic.
TEST(LayeredLookTest, NoClassicFileLooksLayered) {
  const std::string source = STREWGEN_SOURCE_DIR;
  EXPECT_FALSE(looksLayered(test::readFile(source + "/examples/strewgen.txt")));
  int files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(source + "/tests/fuzz/corpus/rules")) {
    EXPECT_FALSE(looksLayered(test::readFile(entry.path().string()))) << entry.path();
    ++files;
  }
  EXPECT_GT(files, 3);
  for (const auto& entry :
       std::filesystem::directory_iterator(source + "/tests/fuzz/corpus/layered_rules"))
    EXPECT_TRUE(looksLayered(test::readFile(entry.path().string()))) << entry.path();
}

}  // namespace
}  // namespace strewgen
