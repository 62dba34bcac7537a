/*
 * Checks how rule text becomes a RuleTable: which lines take a slot, how a field turns into a
 * 16-bit entry, and what the console says at the limits. Most tests hand text to load(), which
 * runs loadRuleText into a fresh table and a captured console, and then read slots back by number.
 * Messages are compared with the console's whole output, so an extra or repeated message fails a
 * test just as a missing one does. The last two tests go through loadRuleFile and real files,
 * where the opening is reported too.
 */
#include "rules/classic/rule_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace strewgen {
namespace {

// The line end belongs to the text, as the tests join messages and compare them with the whole
// output.
constexpr char kTooManyLines[] = "too many lines (max. 100)\n";
constexpr char kTooManyEntries[] = "too many entries in a line (max. 500)\n";

// rule() refers into the table, so its result must not outlive this object.
struct Loaded {
  std::unique_ptr<RuleTable> table = std::make_unique<RuleTable>();
  test::CapturedConsole console;
  const PlacementRule& rule(int slot) const { return table->rules[slot]; }
};

std::unique_ptr<Loaded> load(std::string_view text) {
  auto loaded = std::make_unique<Loaded>();
  loadRuleText(text, loaded->table.get(), &loaded->console);
  return loaded;
}

// Widens the entries to int so that they compare with plain number lists; `count` must not pass
// the number of entries.
std::vector<int> firstEntries(const PlacementRule& rule, int count) {
  return std::vector<int>(rule.entries.begin(), rule.entries.begin() + count);
}

// Counts a slot at its first nonzero entry. A line that reads as zeros, such as "0" or ",,,",
// takes a slot but is not counted here.
int filledSlots(const RuleTable& table) {
  int filled = 0;
  for (const PlacementRule& rule : table.rules) {
    for (uint16_t entry : rule.entries) {
      if (entry != 0) {
        ++filled;
        break;
      }
    }
  }
  return filled;
}

std::string repeatLines(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\n";
  return text;
}

// A line of `count` fields, field k holding k + 1.
std::string fieldsLine(int count) {
  std::string line;
  for (int k = 0; k < count; ++k) {
    // The comma goes before a field, not after it: a trailing one would add an empty field and
    // shift the count at the limit.
    if (k > 0) line += ',';
    line += std::to_string(k + 1);
  }
  return line;
}

TEST(NormaliseRuleLine, UpperCasesDropsBlanksAndCutsComments) {
  EXPECT_EQ(normaliseRuleLine("168, 20, 0x0CCD, 3, 3280, 1 // comment"),
            "168,20,0X0CCD,3,3280,1");
  // Blanks go even from inside a number, so "1 0" becomes 10, while an empty field keeps its
  // commas and with them its place.
  EXPECT_EQ(normaliseRuleLine("0100, 5, 1 0, , 0abc, 7x"), "0100,5,10,,0ABC,7X");
  // Two slashes with blanks between them cut a comment too; a single slash, as in "1/2,3", stays.
  EXPECT_EQ(normaliseRuleLine("12, 3 / / 4"), "12,3");
  EXPECT_EQ(normaliseRuleLine("\t /\t/ all comment"), "");
  EXPECT_EQ(normaliseRuleLine(" \t \t"), "");
  EXPECT_EQ(normaliseRuleLine("1/2,3"), "1/2,3");
}

TEST(RuleLoader, WorkedExamples) {
  auto loaded = load(
      "168, 20, 0x0CCD, 3, 3280, 1 // comment\n"
      "0100, 5, 1 0, , 0abc, 7x\n");
  // 0x0CCD is 12*256 + 12*16 + 13 = 3277. After the tile and the chance come pairs of item and
  // weight, so the weights 3 and 1 add up to 4.
  EXPECT_EQ(firstEntries(loaded->rule(0), 6),
            (std::vector<int>{168, 20, 3277, 3, 3280, 1}));
  EXPECT_EQ(loaded->rule(0).totalWeight, 4);
  // A leading 0 means hexadecimal: 0100 is 256 and 0abc is 2748. The empty field still stands as a
  // weight of 0, so the total is 0 + 7.
  EXPECT_EQ(firstEntries(loaded->rule(1), 6),
            (std::vector<int>{256, 5, 10, 0, 2748, 7}));
  EXPECT_EQ(loaded->rule(1).totalWeight, 7);
  EXPECT_EQ(filledSlots(*loaded->table), 2);
  EXPECT_EQ(loaded->console.out, "");
}

TEST(RuleLoader, NumberForms) {
  struct Case {
    const char* field;
    int entry;
  };
  // Reading stops at the first character that does not fit, and the low 16 bits are kept: 65537
  // gives 1 and -1 gives 65535, even for numbers past 64 bits. After a sign a leading 0 means
  // octal, so -010 is -8, or 65528, and +09 stops before the 9 and gives 0. 00X1F is hexadecimal
  // but stops at the X.
  const Case cases[] = {
      {"0100", 256},  {"100", 100},    {"0xff", 255},  {"0XFF", 255},
      {"0ff", 255},   {"-1", 65535},   {"+0X10", 16},  {"-010", 65528},
      {"+09", 0},     {"0X", 0},       {"0x", 0},      {"abc", 0},
      {"0", 0},       {"010", 16},     {"0FG", 15},    {"12ABC", 12},
      {"1.5", 1},     {"7x", 7},       {"65535", 65535}, {"65536", 0},
      {"65537", 1},   {"-65536", 0},   {"4294967297", 1},
      {"123456789012345678901234567890", 0x0AD2},  // low 16 bits
      {"1 2 3 4", 1234}, {"-", 0},     {"+", 0},       {"", 0},
      {"\v12", 12},   {"\f-2", 65534}, {"0x1_0", 1},   {"00X1F", 0},
  };
  for (const Case& c : cases) {
    // The field stands third, behind a tile and a chance, so its value lands in entry 2.
    auto loaded = load(std::string("1,2,") + c.field);
    EXPECT_EQ(loaded->rule(0).entries[2], c.entry) << '"' << c.field << '"';
  }
}

TEST(RuleLoader, ShortAndEmptyLines) {
  auto loaded = load(
      "\n"
      "   \t  \n"
      "// a comment line\n"
      "  / / spaced comment\n"
      "5\n"
      ",,,\n"
      "12, 3 / / 4\n"
      "0\n"
      "7,1\n");
  // The four lines before "5" are blank or comments and take no slot. The commas of ",,," make
  // fields, if empty ones, so that line takes slot 1.
  EXPECT_EQ(firstEntries(loaded->rule(0), 3), (std::vector<int>{5, 0, 0}));
  EXPECT_EQ(firstEntries(loaded->rule(1), 4), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(firstEntries(loaded->rule(2), 3), (std::vector<int>{12, 3, 0}));
  // The line "0" takes slot 3 and leaves it all zero; "7,1" comes after it.
  EXPECT_EQ(firstEntries(loaded->rule(3), 2), (std::vector<int>{0, 0}));
  EXPECT_EQ(firstEntries(loaded->rule(4), 2), (std::vector<int>{7, 1}));
  EXPECT_EQ(loaded->console.out, "");
}

TEST(RuleLoader, LineEndsAndByteOrderMarkGiveTheSameTable) {
  const std::string lf = "168,20,3277,3\n5,100,700,1\n";
  auto expected = load(lf);
  // In the last variant the mark has a line to itself; once it is skipped that line is blank and
  // takes no slot.
  const std::string variants[] = {
      "168,20,3277,3\r\n5,100,700,1\r\n",
      "168,20,3277,3\n5,100,700,1",  // no final line end
      "168,20,3277,3\r5,100,700,1\r",  // lone CRs
      "\xEF\xBB\xBF" "168,20,3277,3\n5,100,700,1\n",
      "\xEF\xBB\xBF\n168,20,3277,3\n5,100,700,1\n",
  };
  for (const std::string& text : variants) {
    auto loaded = load(text);
    for (int slot = 0; slot < 2; ++slot) {
      EXPECT_EQ(loaded->rule(slot).entries, expected->rule(slot).entries)
          << "slot " << slot << " of variant " << testing::PrintToString(text);
      EXPECT_EQ(loaded->rule(slot).totalWeight,
                expected->rule(slot).totalWeight);
    }
  }
  // Only a mark at the very start of the file is skipped.
  auto later = load("1,1\n\xEF\xBB\xBF" "168,20\n");
  // Here the mark belongs to the first field, which then starts with no digit and reads as 0.
  EXPECT_EQ(later->rule(1).entries[0], 0);
  auto other_bytes = load("\xEF\xBB" "168,20\n");
  // Two of the mark's three bytes are not skipped either; they turn the first field to 0 and leave
  // the second alone.
  EXPECT_EQ(other_bytes->rule(0).entries[0], 0);
  EXPECT_EQ(other_bytes->rule(0).entries[1], 20);
}

TEST(RuleLoader, NulCutsTheRestOfItsLine) {
  // The explicit length keeps the NUL in the string; built from the bare literal it would end
  // after "5,10".
  auto loaded = load(std::string("5,10\0,700,1\n6,20\n", 18));
  EXPECT_EQ(firstEntries(loaded->rule(0), 4), (std::vector<int>{5, 10, 0, 0}));
  EXPECT_EQ(firstEntries(loaded->rule(1), 2), (std::vector<int>{6, 20}));
}

TEST(RuleLoader, LimitOfOneHundredLines) {
  struct Case {
    std::string text;
    std::string messages;
    int last_tile;  // tile id in slot 99
  };
  // Tile 2 marks the hundredth line, so a later line written over slot 99 would show as tile 3.
  const std::string hundred = repeatLines("1,50", 99) + "2,50\n";
  // Anything after the hundredth line's end brings the message, even a blank line, and it comes
  // once however many lines follow.
  const Case cases[] = {
      {hundred, "", 2},
      {hundred + "3,50\n", kTooManyLines, 2},
      {hundred + "\n", kTooManyLines, 2},
      {hundred + "// comment\n3,50\n", kTooManyLines, 2},
      {hundred + repeatLines("3,50", 50), kTooManyLines, 2},
      // Blank and comment lines in between take no slot.
      {"\n//c\n" + repeatLines("1,50\n\n", 99) + "2,50\n", "", 2},
  };
  for (const Case& c : cases) {
    auto loaded = load(c.text);
    EXPECT_EQ(loaded->console.out, c.messages);
    EXPECT_EQ(loaded->rule(99).tileId(), c.last_tile);
    EXPECT_EQ(filledSlots(*loaded->table), 100);
  }
}

TEST(RuleLoader, LimitOfFiveHundredFields) {
  struct Case {
    int fields;
    std::string messages;
  };
  const Case cases[] = {{500, ""}, {501, kTooManyEntries}, {1000, kTooManyEntries}};
  for (const Case& c : cases) {
    // The short second line shows that the fields cut from a long line do not spill into the next
    // slot.
    auto loaded = load(fieldsLine(c.fields) + "\n9,9\n");
    EXPECT_EQ(loaded->console.out, c.messages) << c.fields;
    EXPECT_EQ(loaded->rule(0).entries[499], 500);
    int expected_total = 0;
    // Weights stand at the odd places from 3 on, and field k holds k + 1, so this adds 4 + 6 + ...
    // + 500.
    for (int k = 3; k < 500; k += 2) expected_total += k + 1;
    EXPECT_EQ(loaded->rule(0).totalWeight, expected_total);
    EXPECT_EQ(firstEntries(loaded->rule(1), 2), (std::vector<int>{9, 9}));
  }
  // One message per long line, each before anything about a later line.
  auto loaded =
      load(fieldsLine(501) + "\n" + fieldsLine(600) + "\n" +
           repeatLines("1,1", 98) + "1,1\n");
  EXPECT_EQ(loaded->console.out,
            std::string(kTooManyEntries) + kTooManyEntries + kTooManyLines);
}

TEST(RuleLoader, TotalWeightSumsAllWeightsWithoutOverflow) {
  std::string line = "1,100";
  // The tile and chance plus 249 pairs make exactly 500 fields. The sum, 16318215, is far beyond
  // 16 bits.
  for (int pair = 0; pair < kMaxPairs; ++pair) line += ",7,65535";
  auto loaded = load(line);
  EXPECT_EQ(loaded->rule(0).totalWeight, 249 * 65535);
  auto empty = load("");
  for (const PlacementRule& rule : empty->table->rules) {
    EXPECT_EQ(rule.totalWeight, 0);
  }
}

TEST(RuleLoader, StartsFromAZeroedTable) {
  RuleTable table;
  // The text fills slot 0 alone, so these values vanish only if the loader clears the whole table
  // first.
  table.rules[3].entries[7] = 99;
  table.rules[50].totalWeight = 12;
  test::CapturedConsole console;
  loadRuleText("1,2,3,4\n", &table, &console);
  EXPECT_EQ(table.rules[3].entries[7], 0);
  EXPECT_EQ(table.rules[50].totalWeight, 0);
  EXPECT_EQ(table.rules[0].totalWeight, 4);
}

TEST(LoadRuleFile, ReportsOpeningAndLoadsFromDisk) {
  test::TempDir dir;
  const std::string path = dir.file("strewgen.txt");
  test::writeFile(path, "168, 20, 0x0CCD, 3, 3280, 1\r\n" + fieldsLine(501));
  RuleTable table;
  test::CapturedConsole console;
  EXPECT_TRUE(loadRuleFile(&table, &console, path));
  // The opening is reported before anything about the content, and a long line is a warning:
  // loading still succeeds.
  EXPECT_EQ(console.out, "opening \"" + path + "\".....ok\n" + kTooManyEntries);
  EXPECT_EQ(console.err, "");
  EXPECT_EQ(table.rules[0].totalWeight, 4);
  EXPECT_EQ(table.rules[1].entries[499], 500);
}

TEST(LoadRuleFile, FailsWhenTheFileCannotBeOpened) {
  test::TempDir dir;
  const std::string folder = dir.file("folder");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  struct Case {
    std::string path;
    std::string reason;
  };
  // A folder exists but still counts as a file that cannot be opened; the reasons are the system's
  // own error texts.
  const Case cases[] = {
      {dir.file("missing.txt"), "No such file or directory"},
      {folder, "Is a directory"},
  };
  for (const Case& c : cases) {
    RuleTable table;
    // A failed load must clear the table too, so that no rule from before remains in it.
    table.rules[0].entries[0] = 5;
    test::CapturedConsole console;
    EXPECT_FALSE(loadRuleFile(&table, &console, c.path));
    EXPECT_EQ(console.out, "opening \"" + c.path + "\".....failed!\n");
    EXPECT_EQ(console.err, "strewgen: " + c.path + ": " + c.reason + "\n");
    EXPECT_EQ(table.rules[0].entries[0], 0);
    // Trying to open a missing file must not create it.
    EXPECT_FALSE(test::fileExists(dir.file("missing.txt")));
  }
}

}  // namespace
}  // namespace strewgen
