#include "output/world_item_script_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "placement/classic/placement_run.h"
#include "platform/line_splitter.h"
#include "rules/classic/rule_loader.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

std::string format(const WorldItem& item) {
  return test::worldItemRecord(item.x, item.y, item.z, item.itemId, item.serial,
                               item.colour);
}

// Parses script text; returns the records, or the first error.
struct Parsed {
  // Records completed before an error stay here, so a failed parse can still hold some.
  std::vector<WorldItem> records;
  // Empty means the whole text was accepted.
  std::string error;
};
// Returning false from the callback stops the splitter at the first bad line.
Parsed parse(std::string_view text) {
  Parsed parsed;
  WorldItemScriptParser parser;
  LineSplitter lines([&](std::string_view line) {
    // A new record is made for every line, so the parser itself has to keep the values of earlier
    // lines until the closing brace completes the record.
    WorldItem record;
    bool complete = false;
    if (!parser.addLine(line, &record, &complete)) return false;
    if (complete) parsed.records.push_back(record);
    return true;
  });
  // The order matters: lines.finish() hands over a last line that has no line end, and only then
  // can parser.finish() tell whether the script stops inside a record. The first step to fail
  // skips the rest, so the error is the earliest one.
  if (!lines.feed(text) || !lines.finish() || !parser.finish())
    parsed.error = parser.error();
  return parsed;
}

// The reader takes whole records in the writer's form at once and all else
// line by line: its records and errors are the parser's, however the bytes
// are cut.
TEST(WorldItemScriptReader, SameAsLineByLineWhereverTheBytesAreCut) {
  const std::string record = test::worldItemRecord(5, 6, -7, 3277, 12);
  std::string lf_record;
  for (const char c : record)
    if (c != '\r') lf_record += c;
  // The value is still 5; only the number of digits leaves the writer's form.
  std::string long_number = record;
  long_number.replace(long_number.find("X 5"), 3, "X 0000000000000000005");
  std::string out_of_range = record;
  // 4096 is the first Y past the default map, whose last row is 4095.
  out_of_range.replace(out_of_range.find("Y 6"), 3, "Y 4096");
  std::string z_range = record;
  z_range.replace(z_range.find("Z -7"), 4, "Z 128");
  std::string id_range = record;
  id_range.replace(id_range.find("ID 3277"), 7, "ID 65536");
  std::string serial = record;
  // The SECTION line still says 12, so the two numbers of the record disagree.
  serial.replace(serial.find("SERIAL 000012"), 13, "SERIAL 000013");
  std::string lone_cr = record;
  // The 6 counts the characters taken out, CR and LF included; what goes in is one shorter,
  // leaving the CR directly before the next line's text.
  lone_cr.replace(lone_cr.find("Z -7\r\n"), 6, "Z -7\r");
  const std::string texts[] = {
      record + record,                      // the writer's form
      lf_record + "\n\n" + record + "\r\n",   // LF lines, blank lines
      record + long_number + record,        // a number past 18 digits
      record + out_of_range,                // Y outside the map
      record + z_range,                     // Z past 127
      record + id_range,                    // ID past 65535
      record + serial,                      // SERIAL differs
      record + lone_cr + record,            // a lone CR ends a line
      record + record.substr(0, 40),        // the script ends in a record
      "+" + record,                         // no record at all
  };
  for (const std::string& text : texts) {
    const Parsed expected = parse(text);
    // One byte at a time cuts at every possible place, 3 and 64 cut inside lines and records, and
    // the last size passes the text whole.
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{64}, text.size()}) {
      Parsed got;
      WorldItemScriptReader reader(MapSize(), [&](const WorldItem& item) {
        got.records.push_back(item);
      });
      bool ok = true;
      // The last piece may be shorter, as substr stops at the end of the text. A refused piece
      // ends the loop, and finish is then not called.
      for (size_t at = 0; ok && at < text.size(); at += piece)
        ok = reader.feed(std::string_view(text).substr(at, piece));
      if (!ok || !reader.finish()) got.error = reader.error();
      EXPECT_EQ(got.error, expected.error) << testing::PrintToString(text) << piece;
      // This has to be an ASSERT: the loop below indexes both lists by the same number.
      ASSERT_EQ(got.records.size(), expected.records.size()) << piece;
      for (size_t i = 0; i < got.records.size(); ++i) {
        EXPECT_EQ(format(got.records[i]), format(expected.records[i]));
        EXPECT_EQ(got.records[i].line, expected.records[i].line);
      }
    }
  }
}

// A byte-order mark before the first record is skipped, however the bytes
// come; the first bytes of one that is not whole are a fault of line 1.
TEST(WorldItemScriptReader, SkipsAByteOrderMark) {
  const std::string record = test::worldItemRecord(5, 6, -7, 3277, 12);
  auto read = [](const std::string& text, size_t piece) {
    Parsed got;
    WorldItemScriptReader reader(MapSize(),
                                 [&](const WorldItem& item) { got.records.push_back(item); });
    bool ok = true;
    for (size_t at = 0; ok && at < text.size(); at += piece)
      ok = reader.feed(std::string_view(text).substr(at, piece));
    if (!ok || !reader.finish()) got.error = reader.error();
    return got;
  };
  // Sizes 1 and 2 split the three-byte mark, 4 brings it together with the first letter of the
  // record, and 1000 holds the whole text.
  for (const size_t piece : {size_t{1}, size_t{2}, size_t{4}, size_t{1000}}) {
    const Parsed got = read("\xEF\xBB\xBF" + record + record, piece);
    EXPECT_EQ(got.error, "") << piece;
    ASSERT_EQ(got.records.size(), 2u) << piece;
    EXPECT_EQ(format(got.records[0]), record);
    // The mark adds no line: the second record starts on 1 + 10 = 11.
    EXPECT_EQ(got.records[1].line, 11);
    EXPECT_EQ(read("\xEF\xBB" + record, piece).error,
              "line 1: expected \"SECTION WORLDITEM <number>\", found "
              "\"\\xEF\\xBBSECTION WORLDITEM 12\"")
        << piece;
    EXPECT_EQ(read("\xEF", piece).error,
              "line 1: expected \"SECTION WORLDITEM <number>\", found \"\\xEF\"")
        << piece;
  }
}

// A NUL byte is binary data, never a script: refused at its line however
// the bytes are cut, where a line would otherwise be read cut short at the
// NUL ("X 34<NUL>84" as X 34) and a file of NULs as a script of no records.
TEST(WorldItemScriptReader, RefusesANulByteAtItsLine) {
  const std::string record = test::worldItemRecord(34, 6, 0, 3277, 12);
  std::string cut = record + record;
  cut.insert(cut.find("X 34", record.size()) + 4, std::string(1, '\0') + "84");
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"inside a line", cut, "line 15: a NUL byte: binary data, not a world item script"},
      {"NULs alone", std::string(1000, '\0'), "line 1: a NUL byte: binary data, not a world item script"},
      {"after the last record", record + std::string(1, '\0'),
       "line 11: a NUL byte: binary data, not a world item script"},
  };
  for (const auto& c : cases) {
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{100000}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      WorldItemScriptReader reader(MapSize(), [](const WorldItem&) {});
      bool ok = true;
      for (size_t at = 0; ok && at < c.text.size(); at += piece)
        ok = reader.feed(std::string_view(c.text).substr(at, piece));
      // Either a feed or the final finish may refuse the text; the test leaves open which.
      EXPECT_FALSE(ok && reader.finish());
      EXPECT_EQ(reader.error(), c.error);
    }
  }
}

TEST(WorldItemScriptParser, ReadsBackWhatARunWrote) {
  test::TempDir dir;
  const std::string map = dir.file("world.map");
  const std::string script = dir.file("items.wsc");
  test::makeSparseMap(map);
  // These two cells carry the highest and lowest altitude a record's Z can hold, in the last two
  // columns of the map's last row.
  test::putCell(map, 6143, 4095, 9, 127);
  test::putCell(map, 6142, 4095, 9, -128);
  auto rules = std::make_unique<RuleTable>();
  test::CapturedConsole console;
  loadRuleText("0,30,3277,2,700,1,65535,1\n9,100,0,1\n", rules.get(), &console);
  RandomSource random;
  PlacementOptions options;
  options.outputPath = script;
  // The area ends at X 6143 and Y 4095, the largest coordinates accepted for this map size.
  ASSERT_TRUE(runPlacement(map, {6000, 4000, 6143, 4095}, *rules, &random,
                           &console, options));

  File file;
  std::string error;
  ASSERT_TRUE(file.openForRead(script, &error));
  std::string again;
  int64_t count = 0;
  ASSERT_TRUE(readWorldItemScript(
      &file, MapSize(),
      [&](const WorldItem& item) {
        EXPECT_EQ(item.serial, count);
        EXPECT_EQ(item.line, 1 + 10 * count);
        ++count;
        again += format(item);
      },
      &error))
      << error;
  file.close(&error);
  const std::string written = test::readFile(script);
  // Guards the comparison below, which two empty texts would also pass.
  EXPECT_GT(count, 3000);
  EXPECT_EQ(again, written);
}

TEST(WorldItemScriptParser, AcceptsLfLinesAndBlankLinesBetweenRecords) {
  const std::string text =
      "\nSECTION WORLDITEM 4\n{\nSERIAL 000004\nID 0\nX 0\nY 0\nZ -128\n"
      "TYPE 255\nCOLOR 0\n}\n\n\nSECTION WORLDITEM -3\r\n{\r\nSERIAL -3\r\n"
      "ID 65535\r\nX 6143\r\nY 4095\r\nZ 127\r\nTYPE 7\r\nCOLOR -2\r\n}";
  Parsed parsed = parse(text);
  EXPECT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.records.size(), 2u);
  EXPECT_EQ(parsed.records[0].line, 2);
  EXPECT_EQ(parsed.records[0].z, -128);
  EXPECT_EQ(parsed.records[1].line, 14);
  EXPECT_EQ(parsed.records[1].serial, -3);
  EXPECT_EQ(parsed.records[1].itemId, 65535);
  EXPECT_EQ(parsed.records[1].x, 6143);
  EXPECT_EQ(parsed.records[1].y, 4095);
  EXPECT_EQ(parsed.records[1].type, 7);
  EXPECT_EQ(parsed.records[1].colour, -2);
}

TEST(WorldItemScriptParser, MalformedScriptsSayWhereAndWhy) {
  const std::string good =
      "SECTION WORLDITEM 0\r\n{\r\nSERIAL 000000\r\nID 3277\r\nX 13\r\n"
      "Y 5\r\nZ -3\r\nTYPE 255\r\nCOLOR 0\r\n}\r\n";
  // Changes the first match only, in a fresh copy of the good record. The text to replace must
  // occur in it, since std::string::replace throws when given the npos of a failed find.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {replaced("{\r\n", ""),
       "line 2: expected \"{\", found \"SERIAL 000000\""},
      {replaced("}\r\n", "SECTION WORLDITEM 1\r\n"),
       "line 10: expected \"}\", found \"SECTION WORLDITEM 1\""},
      {replaced("ID 3277", "ID 12x"),
       "line 4: expected a whole number after \"ID \", found \"ID 12x\""},
      {replaced("ID 3277", "ID "),
       "line 4: expected a whole number after \"ID \", found \"ID \""},
      {replaced("X 13", "X +13"),
       "line 5: expected a whole number after \"X \", found \"X +13\""},
      {replaced("Y 5", "Y 5 "),
       "line 6: expected a whole number after \"Y \", found \"Y 5 \""},
      {replaced("Z -3", "Z 200"), "line 7: 200 is out of range for Z (-128 to 127)"},
      {replaced("ID 3277", "ID 65536"),
       "line 4: 65536 is out of range for ID (0 to 65535)"},
      {replaced("X 13", "X 6144"), "line 5: 6144 is out of range for X (0 to 6143)"},
      {replaced("SERIAL 000000", "SERIAL 000001"),
       "line 3: SERIAL 1 differs from the record's SECTION WORLDITEM 0"},
      {replaced("SECTION WORLDITEM 0", "SECTION WORLDITEM 99999999999"),
       "line 1: 99999999999 is out of range for SECTION WORLDITEM "
       "(-2147483648 to 2147483647)"},
      {replaced("ID 3277", "id 3277"),
       "line 4: expected \"ID <number>\", found \"id 3277\""},
      {replaced("TYPE 255\r\n", "TYPE 255\r\n\r\n"),
       "line 9: expected \"COLOR <number>\", found \"\""},
      {good.substr(0, good.find("Y 5")),
       "line 6: the script ends inside the record that begins on line 1 "
       "(expected \"Y <number>\")"},
      {good + good.substr(0, 24),
       "line 13: the script ends inside the record that begins on line 11 "
       "(expected \"SERIAL <number>\")"},
      {good + "\r\n" + replaced("COLOR 0", "COLOUR 0"),
       "line 20: expected \"COLOR <number>\", found \"COLOUR 0\""},
      {"junk", "line 1: expected \"SECTION WORLDITEM <number>\", found \"junk\""},
      // What shows nothing, or a control character, is written out.
      {good + "\xEF\xBB\xBF" + replaced("SECTION WORLDITEM 0", "SECTION WORLDITEM 1"),
       "line 11: expected \"SECTION WORLDITEM <number>\", found "
       "\"\\xEF\\xBB\\xBFSECTION WORLDITEM 1\""},
      {replaced("ID 3277", "ID 3277\xE2\x80\x8B"),
       "line 4: expected a whole number after \"ID \", found \"ID 3277\\xE2\\x80\\x8B\""},
      {replaced("X 13", "X\t13"), "line 5: expected \"X <number>\", found \"X\\x0913\""},
      {std::string(100, 'A'),
       "line 1: expected \"SECTION WORLDITEM <number>\", found "
       "\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA...\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.text).error, c.error) << testing::PrintToString(c.text);
  }
  // The unaltered record must pass, so that each error above can only come from the change made to
  // it.
  EXPECT_EQ(parse(good).error, "");
  // An empty script is valid and simply holds no records.
  EXPECT_EQ(parse("").error, "");
}

}  // namespace
}  // namespace strewgen
