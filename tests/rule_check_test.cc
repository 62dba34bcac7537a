#include "rules/classic/rule_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rules/classic/placement_odds.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

using Kind = RuleFinding::Kind;

struct Expected {
  int64_t column;
  Kind kind;
  bool operator==(const Expected&) const = default;
};

void PrintTo(const Expected& e, std::ostream* out) {
  *out << "{column " << e.column << ", kind " << static_cast<int>(e.kind) << "}";
}

struct Checked {
  std::unique_ptr<RuleTable> table = std::make_unique<RuleTable>();
  std::vector<RuleFinding> findings;
  std::vector<int64_t> slotLines;
};

Checked check(std::string_view text, size_t chunk = 0) {
  Checked result;
  RuleChecker checker(result.table.get());
  if (chunk == 0) {
    checker.feed(text);
  } else {
    for (size_t at = 0; at < text.size(); at += chunk)
      if (!checker.feed(text.substr(at, chunk))) break;
  }
  checker.finish();
  result.findings = checker.findings();
  result.slotLines = checker.slotLines();
  return result;
}

void expectSameTable(const RuleTable& a, const RuleTable& b,
                     const std::string& shown) {
  for (int slot = 0; slot < kMaxRules; ++slot) {
    EXPECT_EQ(a.rules[slot].entries, b.rules[slot].entries)
        << shown << " slot " << slot;
    EXPECT_EQ(a.rules[slot].totalWeight, b.rules[slot].totalWeight)
        << shown << " slot " << slot;
  }
}

// Each rule line alone in a file, with the findings it must give: column
// and kind, in order. Clean lines give none.
TEST(RuleCheck, EveryTrapAtItsColumn) {
  struct Case {
    const char* line;
    std::vector<Expected> expected;
  };
  const Case cases[] = {
      // Clean: numbers in range written plainly.
      {"168, 20, 0x0CCD, 3, 3280, 1 // a forest", {}},
      {"3, 5, 0CCD, 1", {}},                     // a letter: hexadecimal
      {"0xA8, 100, 0X10, 32768", {}},            // the whole draw range
      {"5, 1, 7, 16384, 8, 16384", {}},
      {"+5,50,700,1", {}},
      {"196, 20, 3277, 1, 3293, 2", {}},         // two-part items
      {"0, 100, 65535, 65535", {}},
      {"+07, 50, 7, 1", {}},                     // octal and decimal agree
      {"-0, 50, 7, 1", {}},                      // no wrap: -0 is 0
      // A byte-order mark right before a rule: no column, and no number.
      {"\xEF\xBB\xBF" "5, 50, 7, 1", {}},
      {"\xEF\xBB\xBF" "0100, 5, 7, 1", {{1, Kind::kLeadingZero}}},
      {"\xEF\xBB\xBF" "5, 5 0, 7, 1", {{4, Kind::kSpaceInNumber}}},
      // A leading 0 makes hexadecimal; after a sign, octal.
      {"0100, 5, 7, 1", {{1, Kind::kLeadingZero}}},
      {"5, 010, 7, 1", {{4, Kind::kLeadingZero}}},
      {"5, 09, 7, 1", {{4, Kind::kLeadingZero}}},
      {"5, 50, +010, 1", {{8, Kind::kLeadingZero}}},
      // What the reading ignores.
      {"5, 50, 7, 1.5", {{11, Kind::kIgnoredCharacters}}},
      {"12ABC, 50, 7, 1", {{1, Kind::kIgnoredCharacters}}},
      {"5, 50, 7x, 1", {{8, Kind::kIgnoredCharacters}}},
      {"0FG, 50, 7, 1", {{1, Kind::kIgnoredCharacters}}},
      // Spaces join the pieces of a number.
      {"32 77, 50, 7, 1", {{1, Kind::kSpaceInNumber}}},
      {"5, 5\t0, 7, 1", {{4, Kind::kSpaceInNumber}}},
      {"- 1, 50, 7, 1", {{1, Kind::kSpaceInNumber}, {1, Kind::kWrapped}}},
      // No number, and empty fields: 0.
      {"grass, 50, 7, 1", {{1, Kind::kNoNumber}}},
      {"5, -, 7, 1", {{4, Kind::kNoNumber}, {4, Kind::kChanceZero}}},
      {"0x, 50, 7, 1", {{1, Kind::kNoNumber}}},
      {"5, 50, +0x, 1", {{8, Kind::kNoNumber}}},
      {"5, 50, 7, 1, , 3", {{13, Kind::kEmptyField}}},
      {"5, 50, 7, 1,", {{13, Kind::kEmptyField}, {13, Kind::kItemWithoutWeight}}},
      {",5, 50, 7, 1", {{1, Kind::kEmptyField}, {12, Kind::kItemWithoutWeight}}},
      // Outside 0 ... 65535.
      {"70000, 50, 7, 1", {{1, Kind::kWrapped}}},
      {"-1, 50, 7, 1", {{1, Kind::kWrapped}}},
      {"5, 50, 0x10000, 1", {{8, Kind::kWrapped}}},
      // The chance.
      {"5, 0, 7, 1", {{4, Kind::kChanceZero}}},
      {"5, 150, 7, 1", {{4, Kind::kChanceAbove100}}},
      {"5", {{2, Kind::kChanceZero}, {2, Kind::kNoItem}}},
      // Items and weights.
      {"5, 50", {{6, Kind::kNoItem}}},
      {"5, 50, 7, 0, 8, 0", {{8, Kind::kNoWeight}}},
      {"5, 50, 7", {{8, Kind::kNoWeight}}},
      {"5, 50, 7, 1, 8", {{14, Kind::kItemWithoutWeight}}},
      {"5, 50, 7, 1, 8, 0", {{17, Kind::kWeightZero}}},
      // Past the 32768 values a draw takes: 8 is never drawn, 9 less often.
      {"5, 50, 7, 40000, 8, 10", {{18, Kind::kBeyondDrawRange}}},
      {"5, 50, 7, 30000, 9, 10000", {{18, Kind::kBeyondDrawRange}}},
  };
  for (const Case& c : cases) {
    const Checked checked = check(c.line);
    std::vector<Expected> got;
    for (const RuleFinding& f : checked.findings) {
      EXPECT_EQ(f.line, 1) << c.line;
      got.push_back({f.column, f.kind});
    }
    EXPECT_EQ(got, c.expected) << c.line;
    auto loaded = std::make_unique<RuleTable>();
    test::CapturedConsole console;
    loadRuleText(c.line, loaded.get(), &console);
    expectSameTable(*checked.table, *loaded, c.line);
  }
}

TEST(RuleCheck, MessagesSayWhatTheTextReadsAs) {
  const Checked checked = check(
      "0100, 5, 7, 1\n"
      "32 77, 150, 7x, 1, 8, 0\n"
      "5, 50, 7, 30000, 9, 10000\n");
  std::vector<std::string> lines;
  for (const RuleFinding& f : checked.findings)
    lines.push_back(formatFinding("rules.txt", f));
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "rules.txt:1:1: warning: \"0100\" begins with 0, so it is "
                "hexadecimal: it reads as 256, not 100",
                "rules.txt:2:1: warning: \"32 77\" reads as one number, 3277: "
                "spaces inside a number are dropped, and a comma separates "
                "fields",
                "rules.txt:2:8: warning: chance 150 is above 100: every roll "
                "passes, as with 100",
                "rules.txt:2:13: warning: \"7x\" reads as 7: \"x\" after the "
                "number is ignored",
                "rules.txt:2:23: warning: item 8 has weight 0: it is never "
                "drawn",
                "rules.txt:3:18: warning: item 9 is drawn 8.45% of the time, "
                "not 25.00% as its weight says: the weights add up to 40000, "
                "and a draw reaches only the first 32768",
            }));
}

// Line numbers count every line, blank and comment lines too; a
// byte-order mark is no column; CR LF and lone CR end lines alike.
TEST(RuleCheck, LinesAndColumnsAsAnEditorShowsThem) {
  const std::string text =
      "\xEF\xBB\xBF// rules\r\n\r\n   0100, 5, 7, 1\r\n5, 0, 7, 1\r  // x\n"
      "5,50,7,1,8";
  for (size_t chunk : {size_t{0}, size_t{1}, size_t{3}}) {
    const Checked checked = check(text, chunk);
    ASSERT_EQ(checked.findings.size(), 3u) << chunk;
    EXPECT_EQ(checked.findings[0].line, 3);
    EXPECT_EQ(checked.findings[0].column, 4);
    EXPECT_EQ(checked.findings[1].line, 4);
    EXPECT_EQ(checked.findings[1].column, 4);
    EXPECT_EQ(checked.findings[2].line, 6);
    EXPECT_EQ(checked.findings[2].column, 10);
    EXPECT_EQ(checked.slotLines, (std::vector<int64_t>{3, 4, 6}));
  }
}

// Both limits: a line of 600 fields and 120 rule lines. The table is the
// loader's, the limits are findings at their line.
TEST(RuleCheck, TableIsTheLoadersAtBothLimits) {
  std::string text = "// many\n";
  for (int i = 0; i < 120; ++i) {
    if (i == 7) {
      text += "7, 100";
      for (int f = 2; f < 600; ++f) text += ", " + std::to_string(f % 7 + 1);
      text += "\n";
    } else {
      text += std::to_string(i) + ", 50, " + std::to_string(1000 + i) + ", 1\n";
    }
    if (i % 10 == 0) text += "\n";
  }
  const Checked checked = check(text);
  auto loaded = std::make_unique<RuleTable>();
  test::CapturedConsole console;
  loadRuleText(text, loaded.get(), &console);
  expectSameTable(*checked.table, *loaded, "limits");
  EXPECT_EQ(console.out,
            "too many entries in a line (max. 500)\n"
            "too many lines (max. 100)\n");
  ASSERT_EQ(checked.slotLines.size(), 100u);
  EXPECT_EQ(checked.slotLines[0], 2);
  EXPECT_EQ(checked.slotLines[7], 10);
  ASSERT_EQ(checked.findings.size(), 2u);
  // The 501st field of line 10.
  EXPECT_EQ(checked.findings[0].line, 10);
  EXPECT_EQ(checked.findings[0].kind, Kind::kTooManyFields);
  // "7, 100" and 498 fields of ", N" stand before it, then its ", ".
  EXPECT_EQ(checked.findings[0].column, 6 + 3 * 498 + 2 + 1);
  // The 101st rule stands on line 112: the first line that is not loaded.
  EXPECT_EQ(checked.findings[1].line, checked.slotLines[99] + 1);
  EXPECT_EQ(checked.findings[1].kind, Kind::kTooManyLines);
}

TEST(PlacementOdds, RollsAndDrawsAsTheRandomSourceGivesThem) {
  EXPECT_EQ(passingValues(0), 0);
  EXPECT_EQ(passingValues(1), 328);
  EXPECT_EQ(passingValues(68), 68 * 328);
  EXPECT_EQ(passingValues(69), 68 * 328 + 327);
  EXPECT_EQ(passingValues(100), 32768);
  EXPECT_EQ(passingValues(65535), 32768);
  // Against rolls counted one value at a time.
  for (int chance : {0, 1, 20, 50, 67, 68, 69, 99, 100, 101}) {
    int32_t passing = 0;
    for (int value = 0; value < 32768; ++value)
      passing += (1 + value % 100 <= chance);
    EXPECT_EQ(passingValues(static_cast<uint16_t>(chance)), passing) << chance;
  }
  // Draws counted one value at a time, for totals below and above 32768.
  auto rules = std::make_unique<RuleTable>();
  test::CapturedConsole console;
  loadRuleText("5,100,7,3,3277,1\n5,100,7,30000,8,0,9,10000\n5,100\n",
               rules.get(), &console);
  for (int slot = 0; slot < 3; ++slot) {
    const PlacementRule& rule = rules->rules[slot];
    std::vector<int32_t> counted(kMaxPairs, 0);
    for (int value = 0; value < 32768 && rule.totalWeight > 0; ++value) {
      int32_t draw = value % rule.totalWeight;
      for (int pair = 0; pair < kMaxPairs; ++pair) {
        draw -= rule.weight(pair);
        if (draw < 0) {
          ++counted[pair];
          break;
        }
      }
    }
    EXPECT_EQ(drawingValues(rule), counted) << slot;
  }
  EXPECT_DOUBLE_EQ(recordsPerPass(rules->rules[0]), 1.25);  // 3277 is two-part
  EXPECT_DOUBLE_EQ(recordsPerPass(rules->rules[1]), 1.0);
  EXPECT_DOUBLE_EQ(recordsPerPass(rules->rules[2]), 0.0);
}

}  // namespace
}  // namespace strewgen
