// Runs the built strewgen binary with layered (TOML) rule files in fresh
// folders: runs over the example world, the faults of a rule file, the
// exact dry run of --check, and --convert-rules against the classic run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/png_fixture.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

// The item ids of a script and how often each occurs. (The digits are read
// here: the sanitizers' atoi() checks the whole rest of the string, which
// over a script of 60 MB takes hours.)
std::map<int, int> itemCounts(const std::string& script) {
  std::map<int, int> counts;
  for (size_t at = script.find("\r\nID "); at != std::string::npos;
       at = script.find("\r\nID ", at + 1)) {
    int id = 0;
    for (size_t i = at + 5; i < script.size() && script[i] >= '0' && script[i] <= '9'; ++i)
      id = id * 10 + (script[i] - '0');
    ++counts[id];
  }
  return counts;
}

// The records of a script without their serials, one string each.
std::vector<std::string> recordsWithoutSerials(const std::string& script) {
  std::vector<std::string> records;
  size_t at = 0;
  while ((at = script.find("\r\nID ", at)) != std::string::npos) {
    const size_t end = script.find("\r\nTYPE", at);
    records.push_back(script.substr(at, end - at));
    at = end;
  }
  return records;
}

class LayeredBinaryTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new test::TempDir();
    test::makeExampleWorld(world_->file("world.map"));
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }

  test::RunResult run(const std::vector<std::string>& args) {
    return test::runStrewgenBinary(dir_.path(), args);
  }
  static std::string map() { return world_->file("world.map"); }
  std::string exampleToml() const {
    return test::readFile(std::string(STREWGEN_SOURCE_DIR) + "/examples/strewgen.toml");
  }
  // The example rules as `name`, with the existing script and the mask
  // they name.
  void writeExample(const std::string& name) {
    test::writeFile(dir_.file(name), exampleToml());
    test::writeFile(dir_.file("town.wsc"),
                    test::readFile(std::string(STREWGEN_SOURCE_DIR) + "/examples/town.wsc"));
    std::filesystem::create_directories(dir_.file("masks"));
    test::writeFile(dir_.file("masks/forest.png"),
                    test::readFile(std::string(STREWGEN_SOURCE_DIR) + "/examples/masks/forest.png"));
  }

  // A file that rules.toml names, and a run over world.map that it stops.
  struct InputFault {
    std::string content;  // of the file; "" for none
    std::vector<std::string> output;  // options naming the output, if any
    std::string message;
    std::string out;
  };
  // Each case's run ends with status 1 and its message, leaving the output
  // and the named file as they were; --check says the same and stops
  // with 2.
  void expectInputFaults(const std::string& name, const std::vector<InputFault>& cases) {
    for (const InputFault& c : cases) {
      std::remove(dir_.file(name).c_str());
      if (!c.content.empty()) test::writeFile(dir_.file(name), c.content);
      test::writeFile(dir_.file("items.wsc"), "an earlier run");
      std::vector<std::string> args = c.output;
      args.insert(args.end(), {"--rules", "rules.toml", "world.map", "0", "0", "9", "9"});
      const test::RunResult result = run(args);
      EXPECT_EQ(result.status, 1) << c.message;
      EXPECT_EQ(result.out, c.out);
      EXPECT_EQ(result.err, "strewgen: " + c.message + "\n");
      EXPECT_EQ(test::readFile(dir_.file("items.wsc")), "an earlier run");
      if (!c.content.empty()) {
        EXPECT_EQ(test::readFile(dir_.file(name)), c.content);
      }
      if (!c.output.empty()) continue;
      const test::RunResult check = run({"--check", "--rules", "rules.toml"});
      EXPECT_EQ(check.status, 2);
      EXPECT_EQ(check.out, "");
      EXPECT_EQ(check.err, result.err);
    }
  }

  // The records, serials aside and sorted, of runs of `rules` over each
  // of the areas (X_MIN Y_MIN X_MAX Y_MAX), joined.
  std::vector<std::string> recordsOfPieces(const std::string& rules,
                                           const std::vector<std::vector<std::string>>& areas) {
    std::vector<std::string> pieces;
    for (const std::vector<std::string>& area : areas) {
      std::vector<std::string> args = {"-r", rules, "-o", "piece.wsc", map()};
      args.insert(args.end(), area.begin(), area.end());
      EXPECT_EQ(run(args).status, 0);
      const std::vector<std::string> piece =
          recordsWithoutSerials(test::readFile(dir_.file("piece.wsc")));
      pieces.insert(pieces.end(), piece.begin(), piece.end());
    }
    std::sort(pieces.begin(), pieces.end());
    return pieces;
  }

  // The report of --check names exactly the records and bytes that the
  // run left in items.wsc.
  void expectCheckForetoldTheRun(const std::string& report) {
    const std::string written = test::readFile(dir_.file("items.wsc"));
    const size_t records = recordsWithoutSerials(written).size();
    EXPECT_NE(report.find("\nexpected: " + std::to_string(records) + " records, " +
                          std::to_string(written.size()) + " bytes of output\n"),
              std::string::npos)
        << report;
  }

  static test::TempDir* world_;
  test::TempDir dir_;
};
test::TempDir* LayeredBinaryTest::world_ = nullptr;

// A run keeps the classic console lines, and pieces of an area, cut
// unevenly, write the records of the whole, serials aside.
TEST_F(LayeredBinaryTest, PiecesOfTheWorldGetTheItemsOfTheWhole) {
  writeExample("forest.toml");
  const test::RunResult whole =
      run({"-r", "forest.toml", "-o", "whole.wsc", map(), "3000", "1100", "3700", "1650"});
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.err, "");
  EXPECT_EQ(whole.out, "opening \"forest.toml\".....ok\nopening \"" + map() +
                           "\".....ok\nopening \"whole.wsc\".....ok\nfinished!\n");
  std::vector<std::string> expected =
      recordsWithoutSerials(test::readFile(dir_.file("whole.wsc")));
  ASSERT_GT(expected.size(), 10000u);
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(recordsOfPieces("forest.toml", {{"3000", "1100", "3333", "1400"},
                                              {"3334", "1100", "3700", "1400"},
                                              {"3000", "1401", "3012", "1650"},
                                              {"3013", "1401", "3700", "1650"}}) == expected);
}

// Pieces of one world run side by side: they read the same map, rule file,
// script and mask at once (here while this test holds the map open as
// well), and their records, joined, are those of the whole.
TEST_F(LayeredBinaryTest, PiecesRunAtOnceGetTheItemsOfTheWhole) {
  writeExample("forest.toml");
  ASSERT_EQ(run({"-r", "forest.toml", "-o", "whole.wsc", map(), "3000", "1100", "3700", "1650"})
                .status,
            0);
  std::vector<std::string> expected = recordsWithoutSerials(test::readFile(dir_.file("whole.wsc")));
  std::sort(expected.begin(), expected.end());
  File reader;
  std::string error;
  ASSERT_TRUE(reader.openForRead(map(), &error)) << error;
  const int west = test::startStrewgenBinary(
      dir_.path(), {"-r", "forest.toml", "-o", "west.wsc", map(), "3000", "1100", "3350", "1650"});
  const int east = test::startStrewgenBinary(
      dir_.path(), {"-r", "forest.toml", "-o", "east.wsc", map(), "3351", "1100", "3700", "1650"});
  EXPECT_EQ(test::waitForBinary(west), 0);
  EXPECT_EQ(test::waitForBinary(east), 0);
  std::vector<std::string> joined = recordsWithoutSerials(test::readFile(dir_.file("west.wsc")) +
                                                          test::readFile(dir_.file("east.wsc")));
  std::sort(joined.begin(), joined.end());
  EXPECT_TRUE(joined == expected) << joined.size() << " records, not " << expected.size();
}

// A spacing near the largest, over pieces of one tile of the choice each:
// a piece's items hang on chains of choices that reach the third tile to
// each side, which the scan must take in.
TEST_F(LayeredBinaryTest, WideSpacingPiecesGetTheItemsOfTheWhole) {
  test::writeFile(dir_.file("r.toml"), "[[layer]]\nname = \"oaks\"\nspacing = 56\n"
                                       "[[layer.rule]]\ntiles = [\"0-65535\"]\nchance = 100\n"
                                       "items = [[7, 1]]\n");
  ASSERT_EQ(run({"-r", "r.toml", "-o", "whole.wsc", map(), "2048", "1024", "3071", "1279"}).status,
            0);
  std::vector<std::string> expected = recordsWithoutSerials(test::readFile(dir_.file("whole.wsc")));
  ASSERT_GT(expected.size(), 50u);
  std::vector<std::vector<std::string>> tiles;
  for (int x = 2048; x < 3072; x += 64) {
    for (int y = 1024; y < 1280; y += 64) {
      tiles.push_back({std::to_string(x), std::to_string(y), std::to_string(x + 63),
                       std::to_string(y + 63)});
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(recordsOfPieces("r.toml", tiles), expected);
}

// Serials end at 2147483647: the run stops before the next, keeping every
// record up to it, as classic runs do.
TEST_F(LayeredBinaryTest, SerialsRunOut) {
  writeExample("forest.toml");
  const test::RunResult result = run({"-r", "forest.toml", "--first-serial", "2147483000",
                                      map(), "3328", "1280", "3583", "1535"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "strewgen: items.wsc: too many records: the next serial would exceed "
            "2147483647, so the run stopped before it\n");
  const std::string written = test::readFile(dir_.file("items.wsc"));
  EXPECT_EQ(recordsWithoutSerials(written).size(), 648u);
  EXPECT_NE(written.find("SERIAL 2147483647\r\n"), std::string::npos);
  // --check says what the run does: where it stops, and with what status.
  const test::RunResult check =
      run({"--check", "-r", "forest.toml", "--first-serial", "2147483000", map(), "3328",
           "1280", "3583", "1535"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("forest.toml: warning: the serials run out: a run stops with "
                           "status 1 before a serial past 2147483647 (see the last line)\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("\nexpected: 648 records, " + std::to_string(written.size()) +
                           " bytes of output, then the run stops with status 1: the next "
                           "serial would exceed 2147483647\n"),
            std::string::npos)
      << check.out;
}

// The faults of a layered rule file: each at its line and column, status
// 1, and the output file as it was.
TEST_F(LayeredBinaryTest, FaultsOfARuleFileLeaveTheOutputAlone) {
  test::makeSparseMap(dir_.file("world.map"));
  const std::string rule = "[[layer]]\nname = \"a\"\n[[layer.rule]]\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {rule + "tiles = [1\n", "4:12: Error while parsing array: encountered end-of-file"},
      {rule + "tiles = [1]\nchanse = 5\n", "5:1: unknown key \"chanse\"; did you mean \"chance\"?"},
      {rule + "tiles = \"1\"\n", "4:9: \"tiles\" must be an array of tile ids and ranges, not a string"},
      {rule + "tiles = [1]\nchance = 500\n", "5:10: \"chance\" must be above 0 and at most 100 "
                                             "(percent of the matching cells)"},
      {rule + "tiles = [\"9-2\"]\n", "4:10: the range \"9-2\" runs backwards: its first id is above its last"},
      {rule + "tiles = []\n", "4:9: \"tiles\" is empty"},
      {rule + "tiles = [1]\nchance = 5\nitems = []\n", "6:9: \"items\" is empty"},
      {"[[layer]]\nname = \"a\"\n[[layer]]\nname = \"a\"\n",
       "4:8: layer name \"a\" is used already, at line 2"},
      {"[[layer]]\nname = \"a\"\nspacing = 65\n", "3:11: \"spacing\" must be from 0 to 64 cells"},
      {"[[layer]]\nname = \"a\"\nclumps = { size = 1, cover = 0.5 }\n",
       "3:19: \"size\" is 1, not from 4 to 2048"},
      {"[[layer]]\nname = \"a\"\navoid = { b = 1 }\n[[layer]]\nname = \"b\"\n",
       "3:11: \"avoid\" names layer \"b\", which comes later (line 5); a layer avoids only "
       "the layers before it"},
      // A name with a space of no width in it shows it.
      {"[[layer]]\nname = \"trees\"\n[[layer]]\nname = \"b\"\navoid = { \"tre\xE2\x80\x8B" "es\" = 1 }\n",
       "5:11: \"avoid\" names \"tre\\xE2\\x80\\x8Bes\", which is no layer of the file; did you "
       "mean \"trees\"?"},
      {"[[layer]]\nname = \"a\"\nmask = 3\n",
       "3:8: \"mask\" must be the path of a PNG picture in quotes, or a table { file = "
       "\"...\", invert = true }, not a whole number"},
      {"[[layer]]\nname = \"a\"\nmask = { file = \"m.png\", invrt = true }\n",
       "3:26: unknown key \"invrt\"; did you mean \"invert\"?"},
      {"[[layer]]\nname = \"a\"\nmask = { invert = true }\n", "3:8: \"mask\" has no \"file\""},
      {"[[layer]]\nname = \"a\"\nmask = { file = \"m.png\", invert = 1 }\n",
       "3:35: \"invert\" must be true or false, not a whole number"},
      {"[[layer]]\nname = \"a\"\nmask = { file = [\"m.png\"] }\n",
       "3:17: \"file\" must be the path of a PNG picture in quotes, not an array"},
  };
  for (const Case& c : cases) {
    test::writeFile(dir_.file("bad.toml"), c.text);
    test::writeFile(dir_.file("items.wsc"), "an earlier run");
    const test::RunResult result = run({"--rules", "bad.toml", "world.map", "0", "0", "9", "9"});
    EXPECT_EQ(result.status, 1) << c.text;
    EXPECT_EQ(result.out, "opening \"bad.toml\".....ok\n") << c.text;
    EXPECT_EQ(result.err, "strewgen: bad.toml:" + c.message + "\n") << c.text;
    EXPECT_EQ(test::readFile(dir_.file("items.wsc")), "an earlier run") << c.text;
    // --check gives the same message, and writes nothing.
    const test::RunResult check = run({"--check", "--rules", "bad.toml"});
    EXPECT_EQ(check.status, 2) << c.text;
    EXPECT_EQ(check.out, "") << c.text;
    EXPECT_EQ(check.err, result.err) << c.text;
  }
  const test::RunResult missing = run({"-r", "none.toml", "world.map", "0", "0", "9", "9"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "opening \"none.toml\".....failed!\n");
  EXPECT_EQ(missing.err, "strewgen: none.toml: No such file or directory\n");
}

// A layered rule file under a name that does not end in .toml is refused
// before the output is touched, by a run, --check and --convert-rules
// alike: read as classic rules it would empty the output.
TEST_F(LayeredBinaryTest, ALayeredFileUnderAnotherNameIsRefused) {
  for (const std::string name : {"r.toml.txt", "r.tml", "rules"}) {
    writeExample(name);
    test::writeFile(dir_.file("keep.wsc"), "an earlier run");
    const std::string reason = "strewgen: " + name + ": line 41, \"existing = [{ file = "
                               "\"town.wsc\", ids = [7, 8, 2880, 2908] }]\", is TOML: this "
                               "looks like a layered rule file, which is read as one only when "
                               "its name ends in .toml\n";
    const test::RunResult result =
        run({"-r", name, "-o", "keep.wsc", map(), "3328", "1280", "3583", "1535"});
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_EQ(result.out, "opening \"" + name + "\".....ok\n");
    EXPECT_EQ(result.err, reason);
    EXPECT_EQ(test::readFile(dir_.file("keep.wsc")), "an earlier run");
    const test::RunResult check = run({"--check", "-r", name, map(), "0", "0", "9", "9"});
    EXPECT_EQ(check.status, 2);
    EXPECT_EQ(check.out, "");
    const test::RunResult convert = run({"--convert-rules", "-r", name});
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(convert.out, "");
    EXPECT_EQ(convert.err, check.err);
    EXPECT_EQ(result.err, check.err);
  }
}

// An existing script that is missing, malformed, binary or the output itself:
// status 1 with its place, and the output file as it was; --check says the
// same and stops with 2.
TEST_F(LayeredBinaryTest, FaultsOfAnExistingScriptLeaveTheOutputAlone) {
  test::makeSparseMap(dir_.file("world.map"));
  test::writeFile(dir_.file("rules.toml"),
                  "existing = [\"old/town.wsc\"]\n[[layer]]\nname = \"a\"\n"
                  "avoid = { existing = 2 }\n[[layer.rule]]\ntiles = [1]\nchance = 5\nitems = [[7, 1]]\n");
  const std::string record = test::worldItemRecord(5, 6, 0, 3, 1);
  const std::string opening = "opening \"rules.toml\".....ok\n";
  std::filesystem::create_directory(dir_.file("old"));
  expectInputFaults(
      "old/town.wsc",
      {{"", {}, "rules.toml:1:13: cannot read the existing script \"old/town.wsc\": "
                "No such file or directory", opening},
       {record + "SECTION WORLDITEM 2\r\n{\r\nSERIAL 2\r\nID 3\r\nX five\r\n", {},
        "old/town.wsc:15: expected a whole number after \"X \", found \"X five\"", opening},
       // A NUL byte, which a line would otherwise be read cut at.
       {record + "SECTION WORLDITEM 2\r\n{\r\nSERIAL 2\r\nID 3\r\nX 34" + std::string(1, '\0') +
            "84\r\n",
        {}, "old/town.wsc:15: a NUL byte: binary data, not a world item script", opening},
       {std::string(4096, '\0'), {}, "old/town.wsc:1: a NUL byte: binary data, not a world item script",
        opening},
       {record, {"-o", "old/town.wsc"},
        "old/town.wsc: is the same file as the one being read: the existing script "
        "\"old/town.wsc\"",
        opening + "opening \"world.map\".....ok\nopening \"old/town.wsc\".....failed!\n"},
       {record, {"-o", "./rules.toml"},
        "./rules.toml: is the same file as the one being read: the rule file",
        opening + "opening \"world.map\".....ok\nopening \"./rules.toml\".....failed!\n"},
       // The map is held open by the run: named by no file of the rules.
       {record, {"-o", "world.map"}, "world.map: is the same file as the one being read",
        opening + "opening \"world.map\".....ok\nopening \"world.map\".....failed!\n"}});
}

// A mask picture that cannot be read, is no PNG, is cut short or damaged,
// or is the output itself: status 1 at the "mask" key, and the output file
// as it was; --check says the same and stops with 2.
TEST_F(LayeredBinaryTest, FaultsOfAMaskPictureLeaveTheOutputAlone) {
  test::makeSparseMap(dir_.file("world.map"));
  test::writeFile(dir_.file("rules.toml"),
                  "[[layer]]\nname = \"a\"\n[[layer.rule]]\ntiles = [1]\nchance = 5\n"
                  "items = [[7, 1]]\n  mask = \"m.png\"\n");
  // Of the map's shape: a run warns of another.
  const std::string good = test::greyPng(48, 32, [](int x, int y) { return x * 4 + y; });
  std::string damaged = good;
  damaged[damaged.find("IDAT") + 9] ^= 0x04;
  const std::string at = "rules.toml:7:3: mask \"m.png\": ";
  const std::string opening = "opening \"rules.toml\".....ok\n";
  expectInputFaults(
      "m.png",
      {{"", {}, at + "cannot read \"m.png\": No such file or directory", opening},
       {"P6\n64 32\n255\n", {}, at + "not a PNG picture", opening},
       {good.substr(0, good.size() / 2), {}, at + "the picture is cut short", opening},
       {damaged, {}, at + "the picture is damaged: the checksum of its IDAT chunk does not match",
        opening},
       {test::PngFixture{0, 0, 0, 8, {}, {}, {}}.bytes(), {}, at + "the picture has no pixels",
        opening},
       {good, {"-o", "m.png"}, "m.png: is the same file as the one being read: the mask \"m.png\"",
        opening + "opening \"world.map\".....ok\nopening \"m.png\".....failed!\n"}});
  // Hostile pictures: headers that claim far more pixels than their data
  // holds (which once crashed every tool), more than a mask over the map
  // may have (refused by the header, before a byte is inflated), a palette
  // that pixels point past (once read from uninitialised memory), and
  // pixels that stop short of the last row.
  auto claiming = [](uint32_t width, uint32_t height, int depth, int colourType,
                     const std::string& data, const std::string& more = {}) {
    std::string header;
    for (const uint32_t side : {width, height})
      for (const int shift : {24, 16, 8, 0}) header += static_cast<char>(side >> shift);
    header += {static_cast<char>(depth), static_cast<char>(colourType), 0, 0, 0};
    return std::string("\x89PNG\r\n\x1A\n", 8) + test::pngChunk("IHDR", header) + more +
           test::pngChunk("IDAT", data) + test::pngChunk("IEND", "");
  };
  const test::PngFixture past_palette{4, 1, 3, 8, std::string("\x00\x01\x05\x02", 4),
                                std::string("\x00\x00\x00\x80\x80\x80\xFF\xFF\xFF", 9), {}};
  const std::string zlib_stored_row("\x78\x01\x01\x03\x00\xFC\xFF\x00\x10\x10\x00\x33\x00\x21", 14);
  const std::string unsound = "the picture is damaged: its compressed pixels do not match their checksum";
  expectInputFaults(
      "m.png",
      {{claiming(32768, 32768, 16, 0, "\x78"), {}, at + unsound, opening},
       {claiming(16384, 16384, 16, 6, "\x78"), {}, at + unsound, opening},
       {claiming(60000, 60000, 8, 0, "\x78"), {},
        at + "the picture is 60000 x 60000 pixels, more than the 1610612736 (64 a cell of the "
             "map) that a picture over this map may have",
        opening},
       // Judged by its header before the rest is read: what follows it is
       // no chunk at all.
       {claiming(60000, 60000, 8, 0, "\x78").substr(0, 33) + std::string(1 << 20, 'x'), {},
        at + "the picture is 60000 x 60000 pixels, more than the 1610612736 (64 a cell of the "
             "map) that a picture over this map may have",
        opening},
       {claiming(70000, 1, 8, 0, "\x78"), {},
        at + "the picture is 70000 x 1 pixels, larger than 65536 on a side", opening},
       {past_palette.bytes(), {},
        at + "the picture is damaged: a pixel's colour index 5 lies past its palette of 3 colours",
        opening},
       {claiming(2, 2, 8, 0, zlib_stored_row), {},
        at + "the picture is damaged: its compressed pixels end before its last row", opening},
       {claiming(2, 1, 8, 5, zlib_stored_row), {},
        at + "the picture is damaged: its header gives colour type 5 at 8 bits, which PNG does "
             "not have",
        opening},
       {claiming(2, 1, 8, 3, zlib_stored_row), {}, at + "the picture is damaged: its pixels come before its palette",
        opening},
       {claiming(2, 1, 8, 0, zlib_stored_row, test::pngChunk("ABCD", "x")), {},
        at + "the picture has a chunk ABCD that is needed to read it and that this reader does "
             "not know",
        opening}});
  // Something other than a file, however large, is refused before it is
  // read.
  std::remove(dir_.file("m.png").c_str());
  std::filesystem::create_symlink("/dev/zero", dir_.file("m.png"));
  test::writeFile(dir_.file("items.wsc"), "an earlier run");
  const test::RunResult zero = run({"--rules", "rules.toml", "world.map", "0", "0", "9", "9"});
  EXPECT_EQ(zero.status, 1);
  EXPECT_EQ(zero.err, "strewgen: " + at + "not a regular file: a mask picture is a PNG file\n");
  EXPECT_EQ(test::readFile(dir_.file("items.wsc")), "an earlier run");
  std::remove(dir_.file("m.png").c_str());
  // An area that reaches outside the map, at its place.
  test::writeFile(dir_.file("m.png"), good);
  expectInputFaults(
      "rules.toml",
      {{"[[layer]]\nname = \"a\"\nmask = { file = \"m.png\", area = [6000, 0, 6144, 10] }\n"
        "[[layer.rule]]\ntiles = [1]\nchance = 5\nitems = [[7, 1]]\n",
        {},
        "rules.toml:3:33: mask \"m.png\": the area 6000,0,6144,10 reaches outside the map (x 0 "
        "to 6143, y 0 to 4095)",
        opening}});
}

// Memory the run cannot have is a fault like another: a message, status 1,
// and the output as it was, with no part of it left beside it. A chain of
// 16 layers that each follow the one before, over the whole map, needs
// more than the 160 MiB the process may have; a small area does not.
TEST_F(LayeredBinaryTest, MemoryThatCannotBeHadLeavesTheOutputAlone) {
  if (STREWGEN_TEST_SANITIZED) GTEST_SKIP() << "the sanitizers reserve more than the cap";
  test::makeSparseMap(dir_.file("world.map"));
  std::string chain;
  for (int l = 0; l < 16; ++l) {
    chain += "[[layer]]\nname = \"c" + std::to_string(l) + "\"\n";
    if (l > 0) chain += "near = { layers = { c" + std::to_string(l - 1) + " = 3 } }\n";
    chain += "[[layer.rule]]\ntiles = [0]\nchance = 50\nitems = [[7, 1]]\n";
  }
  test::writeFile(dir_.file("rules.toml"), chain);
  const std::string earlier = "SECTION WORLDITEM 1\r\n{\r\n}\r\n";
  test::writeFile(dir_.file("items.wsc"), earlier);
  constexpr int64_t kCap = int64_t{160} << 20;
  const test::RunResult whole = test::runStrewgenBinaryInMemory(
      dir_.path(), {"-r", "rules.toml", "world.map", "0", "0", "6143", "4095"}, kCap);
  EXPECT_EQ(whole.status, 1);
  EXPECT_EQ(whole.err, "strewgen: out of memory\n");
  EXPECT_EQ(test::readFile(dir_.file("items.wsc")), earlier);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"items.wsc", "rules.toml", "world.map"}));
  const test::RunResult small = test::runStrewgenBinaryInMemory(
      dir_.path(), {"-r", "rules.toml", "world.map", "0", "0", "63", "63"}, kCap);
  EXPECT_EQ(small.status, 0) << small.err;
}

// A spacing picture that cannot be read, is no PNG, or is the output
// itself: status 1 at the "spacing" table, and the output file as it was;
// --check says the same and stops with 2.
TEST_F(LayeredBinaryTest, FaultsOfASpacingPictureLeaveTheOutputAlone) {
  test::makeSparseMap(dir_.file("world.map"));
  test::writeFile(dir_.file("rules.toml"),
                  "[[layer]]\nname = \"a\"\nspacing = { file = \"s.png\", white = 2, black = 8 }\n"
                  "[[layer.rule]]\ntiles = [1]\nchance = 5\nitems = [[7, 1]]\n");
  // Of the map's shape: a run warns of another.
  const std::string good = test::greyPng(48, 32, [](int x, int y) { return x * 4 + y; });
  const std::string at = "rules.toml:3:11: spacing \"s.png\": ";
  const std::string opening = "opening \"rules.toml\".....ok\n";
  expectInputFaults(
      "s.png",
      {{"", {}, at + "cannot read \"s.png\": No such file or directory", opening},
       {"P6\n64 32\n255\n", {}, at + "not a PNG picture", opening},
       {good.substr(0, good.size() / 2), {}, at + "the picture is cut short", opening},
       {good, {"-o", "s.png"},
        "s.png: is the same file as the one being read: the spacing picture \"s.png\"",
        opening + "opening \"world.map\".....ok\nopening \"s.png\".....failed!\n"}});
}

// --check reports what each rule's masks clear, exactly as a run does, and
// warns of a picture of another shape than the map's.
TEST_F(LayeredBinaryTest, CheckReportsTheMasks) {
  test::writeFile(dir_.file("rules.toml"), R"([[layer]]
name = "trees"
mask = "half.png"
  [[layer.rule]]
  tiles = ["196-199"]
  chance = 50
  items = [[3305, 1]]
  mask = { file = "square.png", invert = true }
)");
  // Black on the area's left half, white on its right.
  test::writeFile(dir_.file("half.png"),
                  test::greyPng(6144, 4096, [](int x, int) { return x < 3456 ? 0 : 255; }));
  test::writeFile(dir_.file("square.png"), test::greyPng(64, 64, [](int, int) { return 0; }));
  const std::vector<std::string> area = {map(), "3328", "1280", "3583", "1535"};
  std::vector<std::string> args = {"--check", "-r", "rules.toml"};
  args.insert(args.end(), area.begin(), area.end());
  const test::RunResult check = run(args);
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out.substr(0, check.out.find("\n\n") + 2),
            "rules.toml:8:3: warning: the mask \"square.png\" is 64 x 64 pixels, not of the "
            "map's shape (6144 x 4096 cells): is it the right picture?\n\n");
  args = {"-r", "rules.toml"};
  args.insert(args.end(), area.begin(), area.end());
  ASSERT_EQ(run(args).status, 0);
  expectCheckForetoldTheRun(check.out);
  const std::string written = test::readFile(dir_.file("items.wsc"));
  const size_t table = check.out.find("masks: the matching cells they clear");
  ASSERT_NE(table, std::string::npos) << check.out;
  EXPECT_EQ(check.out.substr(check.out.find('\n', table) + 1, 78),
            "layer  rule     cells   cleared   mean\n"
            "trees     0     41874    43.40%  1.000\n") << check.out;
  // The forest west of x 3456 is cleared, the rest is white.
  for (const std::string& line : recordsWithoutSerials(written)) {
    const size_t x = line.find("\r\nX ");
    EXPECT_GE(std::stoi(line.substr(x + 4)), 3456) << line;
  }
}

// --check tells of what reads other than it was likely meant: a mask
// picture with colour (read as its luma) or transparent pixels (read as
// black there), one not of its area's shape, and an existing script none
// of whose records has the ids listed. Each at its place in the rule file,
// a picture once however its path is spelt.
TEST_F(LayeredBinaryTest, CheckWarnsOfPicturesAndScriptsThatReadOtherwise) {
  test::writeFile(dir_.file("rules.toml"), R"(existing = ["town.wsc", { file = "town.wsc", ids = [5, "40-42"] }]
[[layer]]
name = "trees"
mask = "colour.png"
  [[layer.rule]]
  tiles = ["196-199"]
  chance = 50
  items = [[3305, 1]]
  mask = { file = "clear.png", invert = true }
[[layer]]
name = "grass"
mask = { file = "grey.png", area = [3328, 1280, 3583, 1535] }
  [[layer.rule]]
  tiles = ["3-6"]
  chance = 5
  items = [[3220, 1]]
  mask = { file = "grey.png", area = [3328, 1280, 3583, 1400] }
[[layer]]
name = "reeds"
mask = "./colour.png"
  [[layer.rule]]
  tiles = ["196-199"]
  chance = 5
  items = [[3219, 1]]
[[layer]]
name = "far"
spacing = { file = "tint.png", white = 2, black = 4 }
mask = { file = "grey.png", area = [0, 0, 99, 99] }
  [[layer.rule]]
  tiles = ["3-6"]
  chance = 5
  items = [[3221, 1]]
)");
  test::writeFile(dir_.file("town.wsc"), test::worldItemRecord(3400, 1300, 0, 7, 0) +
                                             test::worldItemRecord(3410, 1300, 0, 8, 1));
  // Grey but for one pixel, whose green differs (colour) or whose blue
  // alone does (tint); and one that is both coloured and transparent, at
  // two pixels of its own.
  test::PngFixture colour{96, 64, 2, 8, {}, {}, {}};
  test::PngFixture tint{96, 64, 2, 8, {}, {}, {}};
  test::PngFixture clear{96, 64, 6, 8, {}, {}, {}};
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) {
      const bool odd = x == 50 && y == 30, other = x == 7 && y == 60;
      colour.rows += std::string{static_cast<char>(200), static_cast<char>(odd ? 90 : 200),
                                 static_cast<char>(200)};
      tint.rows += std::string{static_cast<char>(200), static_cast<char>(200),
                               static_cast<char>(odd ? 90 : 200)};
      clear.rows += std::string{static_cast<char>(180), static_cast<char>(180),
                                static_cast<char>(other ? 181 : 180),
                                static_cast<char>(odd ? 254 : 255)};
    }
  }
  test::writeFile(dir_.file("colour.png"), colour.bytes());
  test::writeFile(dir_.file("tint.png"), tint.bytes());
  test::writeFile(dir_.file("clear.png"), clear.bytes());
  test::writeFile(dir_.file("grey.png"), test::greyPng(256, 256, [](int x, int) { return x; }));
  const test::RunResult check =
      run({"--check", "-r", "rules.toml", map(), "3328", "1280", "3583", "1535"});
  EXPECT_EQ(check.status, 1);
  const std::string pictures =
      "rules.toml:4:1: warning: the mask \"colour.png\" has colour and reads as its luma "
      "(0.299 R + 0.587 G + 0.114 B)\n"
      "rules.toml:9:3: warning: the mask \"clear.png\" has colour and reads as its luma "
      "(0.299 R + 0.587 G + 0.114 B)\n"
      "rules.toml:9:3: warning: the mask \"clear.png\" has transparent pixels that read "
      "as black (times their alpha)\n"
      "rules.toml:27:11: warning: the spacing picture \"tint.png\" has colour and reads as its "
      "luma (0.299 R + 0.587 G + 0.114 B)\n"
      "rules.toml:17:3: warning: the mask \"grey.png\" is 256 x 256 pixels, not of its "
      "area's shape (256 x 121 cells): is it the right picture?\n"
      "rules.toml:28:1: warning: the mask \"grey.png\" lies on 0,0,99,99, wholly outside the "
      "area 3328,1280,3583,1535: it changes nothing there\n";
  EXPECT_EQ(check.out.substr(0, check.out.find("\n\n") + 2),
            "rules.toml:1:34: warning: no record of the existing script \"town.wsc\" has one of "
            "its ids (5, 40-42)\n" +
                pictures + "\n")
      << check.out;
  // A run says the same of its pictures on standard error, and goes on.
  const test::RunResult result = run({"-r", "rules.toml", map(), "3328", "1280", "3583", "1535"});
  EXPECT_EQ(result.status, 0);
  std::string expected;
  for (size_t at = 0; at < pictures.size(); at = pictures.find('\n', at) + 1)
    expected += "strewgen: " + pictures.substr(at, pictures.find('\n', at) + 1 - at);
  EXPECT_EQ(result.err, expected);
  // Without an area of its own, nothing lies outside.
  const test::RunResult rules_alone = run({"--check", "-r", "rules.toml"});
  EXPECT_EQ(rules_alone.out.find("wholly outside"), std::string::npos) << rules_alone.out;
}

// A fade whose every share is 0 keeps nothing, at any distance: --check
// names it, on a layer or a rule; a fade that keeps some does not warn.
TEST_F(LayeredBinaryTest, CheckWarnsOfFadesThatKeepNothing) {
  test::writeFile(dir_.file("rules.toml"), R"([[layer]]
name = "a"
fade = { tiles = [1], curve = [[0, 0], [5, 0]] }
  [[layer.rule]]
  tiles = [3]
  chance = 5
  items = [[1, 1]]
  fade = { tiles = [1], curve = [[2, 0]] }
  [[layer.rule]]
  tiles = [4]
  chance = 5
  items = [[1, 1]]
  fade = { tiles = [1], curve = [[2, 0], [3, 0.01]] }
)");
  const test::RunResult check = run({"--check", "-r", "rules.toml"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out.substr(0, check.out.find("\n\n") + 2),
            "rules.toml:3:1: warning: the fade of layer \"a\" keeps nothing: every share of its "
            "curve is 0, at every distance\n"
            "rules.toml:8:3: warning: the fade of layer \"a\", rule 0 keeps nothing: every share "
            "of its curve is 0, at every distance\n\n")
      << check.out;
}

// Existing records read from a script at their X and Y keep a piece's
// items clear of them, also where they lie just beyond the piece's edges
// and nothing else widens the scan: every cell gets an item but those
// closer than 5 to a record. The piece is one tile of the choice, so that
// the records above and below lie in the rows of tiles next to it.
TEST_F(LayeredBinaryTest, ExistingRecordsBeyondAPiecesEdgesCount) {
  const int records[][2] = {{3330, 1440}, {3261, 1420}, {3290, 1405}, {3300, 1474}};
  std::string script;
  int serial = 1;
  for (const auto& r : records) script += test::worldItemRecord(r[0], r[1], 0, 3, serial++);
  test::writeFile(dir_.file("e.wsc"), script);
  test::writeFile(dir_.file("r.toml"),
                  "existing = [\"e.wsc\"]\n[[layer]]\nname = \"a\"\navoid = { existing = 5 }\n"
                  "[[layer.rule]]\ntiles = [\"0-65535\"]\nchance = 100\nitems = [[7, 1]]\n");
  ASSERT_EQ(run({"-r", "r.toml", map(), "3264", "1408", "3327", "1471"}).status, 0);
  std::vector<std::string> expected;
  for (int y = 1408; y <= 1471; ++y) {
    for (int x = 3264; x <= 3327; ++x) {
      bool clear = true;
      for (const auto& r : records)
        clear = clear && (x - r[0]) * (x - r[0]) + (y - r[1]) * (y - r[1]) >= 25;
      if (!clear) continue;
      const std::string record = test::worldItemRecord(x, y, 0, 7, 0);
      expected.push_back(record.substr(record.find("\r\nID "),
                                       record.find("\r\nZ ") - record.find("\r\nID ")));
    }
  }
  std::vector<std::string> got;
  for (const std::string& record : recordsWithoutSerials(test::readFile(dir_.file("items.wsc"))))
    got.push_back(record.substr(0, record.find("\r\nZ ")));
  EXPECT_EQ(got, expected);
  // A script that begins with a byte-order mark reads as one without.
  const std::string before = test::readFile(dir_.file("items.wsc"));
  test::writeFile(dir_.file("e.wsc"), "\xEF\xBB\xBF" + script);
  ASSERT_EQ(run({"-r", "r.toml", map(), "3264", "1408", "3327", "1471"}).status, 0);
  EXPECT_TRUE(test::readFile(dir_.file("items.wsc")) == before);
}

// The layered rule files' page gives figures for the example rules that
// are what the code does: its --check over the example area, word for
// word, the records and bytes of that run, and the whole world's count.
TEST_F(LayeredBinaryTest, TheManualsFiguresHold) {
  const std::string page =
      test::readFile(std::string(STREWGEN_SOURCE_DIR) + "/doc/layered-rules.md");
  const std::string command =
      "    $ strewgen --check -r strewgen.toml ../world.map 3328 1280 3583 1535\n";
  size_t at = page.find(command);
  ASSERT_NE(at, std::string::npos);
  // The indented lines after the command, blank ones among them.
  std::string shown;
  for (at += command.size(); at < page.size();) {
    const size_t end = page.find('\n', at);
    const std::string line = page.substr(at, end - at);
    if (!line.empty() && line.compare(0, 4, "    ") != 0) break;
    shown += (line.empty() ? line : line.substr(4)) + "\n";
    at = end + 1;
  }
  while (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\n\n") == 0)
    shown.pop_back();

  std::filesystem::create_directory(dir_.file("run"));
  std::filesystem::create_symlink(map(), dir_.file("world.map"));
  const std::string source = STREWGEN_SOURCE_DIR;
  test::writeFile(dir_.file("run/strewgen.toml"), exampleToml());
  test::writeFile(dir_.file("run/town.wsc"), test::readFile(source + "/examples/town.wsc"));
  std::filesystem::create_directory(dir_.file("run/masks"));
  test::writeFile(dir_.file("run/masks/forest.png"),
                  test::readFile(source + "/examples/masks/forest.png"));
  const std::vector<std::string> area = {"../world.map", "3328", "1280", "3583", "1535"};
  std::vector<std::string> args = {"--check", "-r", "strewgen.toml"};
  args.insert(args.end(), area.begin(), area.end());
  const test::RunResult check = test::runStrewgenBinary(dir_.file("run"), args);
  EXPECT_EQ(check.out, shown);

  args = {"-r", "strewgen.toml"};
  args.insert(args.end(), area.begin(), area.end());
  ASSERT_EQ(test::runStrewgenBinary(dir_.file("run"), args).status, 0);
  const std::string written = test::readFile(dir_.file("run/items.wsc"));
  const std::string records = std::to_string(recordsWithoutSerials(written).size());
  EXPECT_NE(page.find("and the run writes " + records + " records, " +
                        std::to_string(written.size()) + " bytes;"),
            std::string::npos);
  ASSERT_EQ(test::runStrewgenBinary(dir_.file("run"),
                                    {"-r", "strewgen.toml", "../world.map", "0", "0", "6143",
                                     "4095"})
                .status,
            0);
  const std::string world = test::readFile(dir_.file("run/items.wsc"));
  int64_t world_records = 0;
  for (size_t r = world.find("SECTION WORLDITEM"); r != std::string::npos;
       r = world.find("SECTION WORLDITEM", r + 1))
    ++world_records;
  EXPECT_NE(page.find("world (`0 0 6143 4095`) it writes " + std::to_string(world_records) +
                        " records."),
            std::string::npos);
}

// The example's mask is what its tool paints, byte for byte.
TEST_F(LayeredBinaryTest, ExampleMaskIsWhatItsToolPaints) {
  const std::string command = std::string(STREWGEN_MAKE_EXAMPLE_MASK) + " " + dir_.file("m.png");
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(test::readFile(dir_.file("m.png")) ==
              test::readFile(std::string(STREWGEN_SOURCE_DIR) + "/examples/masks/forest.png"));
}

// --check with a map is an exact dry run: its records and bytes are what a
// run writes, serials from --first-serial included.
TEST_F(LayeredBinaryTest, CheckIsAnExactDryRun) {
  writeExample("strewgen.toml");
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--first-serial", "99000", "--seed", "7"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-r", "strewgen.toml", map(), "2900", "1000", "3700", "1700"});
    std::vector<std::string> check_args = args;
    check_args.insert(check_args.begin(), "--check");
    const test::RunResult check = run(check_args);
    EXPECT_EQ(check.status, 0);
    ASSERT_EQ(run(args).status, 0);
    expectCheckForetoldTheRun(check.out);
  }
}

// The warnings of --check: a rule whose tiles the area lacks, and a filter
// that leaves no cell (altitude, and away of the rule's own tiles); each
// rule's line tells its cells and items, and the records count a two-part
// item's companion.
TEST_F(LayeredBinaryTest, CheckWarnsOfRulesThatPlaceNothing) {
  test::writeFile(dir_.file("rules.toml"), R"([[layer]]
name = "trees"
  [[layer.rule]]
  tiles = ["196-199"]
  chance = 100
  items = [[3305, 1]]
  altitude = [120, 127]
  [[layer.rule]]
  tiles = [9999]
  chance = 50
  items = [[7, 1], [8, 3]]
  [[layer.rule]]
  tiles = ["196-199"]
  chance = 10
  items = [[3277, 1]]
  [[layer.rule]]
  tiles = ["196-199"]
  chance = 10
  items = [[3305, 1]]
  away = { tiles = ["196-199"], beyond = 0 }
)");
  const test::RunResult check =
      run({"--check", "-r", "rules.toml", map(), "3328", "1280", "3583", "1535"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.out,
            "rules.toml:3:3: warning: the altitude filter leaves no cell: 41874 cells had "
            "passed before it (layer \"trees\", rule 0)\n"
            "rules.toml:8:3: warning: no cell of the area has a tile of this rule (layer "
            "\"trees\", rule 1)\n"
            "rules.toml:16:3: warning: the away filter leaves no cell: 41874 cells had passed "
            "before it (layer \"trees\", rule 3)\n\n"
            "rules.toml: 1 layer, 4 rules, 3 warnings\n"
            "area 3328 1280 3583 1535 of " + map() + ": 65536 cells\n"
            "layer  rule   line    chance       cells      items    records  items: id and "
            "share of the draws (+ two-part)\n"
            "trees     0      3  100.000%           0          0          0  3305 100.00%\n"
            "trees     1      8   50.000%           0          0          0  7 25.00%  8 75.00%\n"
            "trees     2     12   10.000%       41874       4274       8548  3277+ 100.00%\n"
            "trees     3     16   10.000%           0          0          0  3305 100.00%\n"
            "expected: 8548 records, 809890 bytes of output\n");
  // Without a map it reads the rules alone.
  const test::RunResult alone = run({"--check", "-r", "rules.toml"});
  EXPECT_EQ(alone.status, 0);
  EXPECT_EQ(alone.out,
            "rules.toml: 1 layer, 4 rules, 0 warnings\n"
            "layer  rule   line    chance  items: id and share of the draws (+ two-part)\n"
            "trees     0      3  100.000%  3305 100.00%\n"
            "trees     1      8   50.000%  7 25.00%  8 75.00%\n"
            "trees     2     12   10.000%  3277+ 100.00%\n"
            "trees     3     16   10.000%  3305 100.00%\n");
  EXPECT_FALSE(test::fileExists(dir_.file("items.wsc")));
}

// A file that names its terrains places the bytes of the same file with
// the ids written out, through every list of tiles; --check warns of two
// terrains that share ids, and lists the hues of the rules that give them.
TEST_F(LayeredBinaryTest, TerrainNamesPlaceAsTheirIds) {
  const std::string layers = R"(
[[layer]]
name = "trees"
spacing = 2.5
  [[layer.rule]]
  tiles = [FOREST]
  chance = 30
  items = [[3277, 1], [3305, 1]]
  hues = [[100, 1], [200, 3]]
[[layer]]
name = "reeds"
  [[layer.rule]]
  tiles = [SAND, 1048]
  chance = 40
  items = [[3219, 1]]
  near = { tiles = [WATER], within = 2 }
  away = { tiles = [FOREST], beyond = 3 }
)";
  auto with = [&](std::string text, const std::string& forest, const std::string& sand,
                  const std::string& water) {
    for (const auto& [key, value] :
         {std::pair{"FOREST", forest}, {"SAND", sand}, {"WATER", water}}) {
      for (size_t at = text.find(key); at != std::string::npos; at = text.find(key))
        text.replace(at, std::string_view(key).size(), value);
    }
    return text;
  };
  test::writeFile(dir_.file("ids.toml"),
                  with(layers, "\"196-199\", \"1072-1095\"", "\"22-25\", \"1024-1047\"",
                       "2, \"168-170\", \"1000-1023\""));
  test::writeFile(dir_.file("names.toml"),
                  "[terrains]\n"
                  "forest = { tiles = [\"196-199\", \"1072-1095\"], colour = \"#2F6E35\" }\n"
                  "edge = { tiles = [\"1072-1095\", 1048] }\n"
                  "sand = { tiles = [\"22-25\", \"1024-1047\"] }\n"
                  "water = { tiles = [2, \"168-170\", \"1000-1023\"] }\n" +
                      with(layers, "\"forest\", 199", "\"sand\", \"sand\"", "\"water\""));
  const std::vector<std::string> area = {map(), "2900", "1000", "3700", "1700"};
  std::vector<std::string> args = {"-r", "ids.toml", "-o", "ids.wsc"};
  args.insert(args.end(), area.begin(), area.end());
  ASSERT_EQ(run(args).status, 0);
  args = {"-r", "names.toml", "-o", "names.wsc"};
  args.insert(args.end(), area.begin(), area.end());
  ASSERT_EQ(run(args).status, 0);
  const std::string written = test::readFile(dir_.file("names.wsc"));
  EXPECT_EQ(written, test::readFile(dir_.file("ids.wsc")));
  const std::map<int, int> items = itemCounts(written);
  EXPECT_GT(items.at(3219), 100);
  EXPECT_GT(items.at(3305), 100);
  EXPECT_NE(written.find("\r\nCOLOR 200\r\n"), std::string::npos);

  const test::RunResult check = run({"--check", "-r", "names.toml"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out,
            "names.toml:3:1: warning: terrains \"forest\" and \"edge\" share tile ids "
            "(1072-1095)\n\n"
            "names.toml: 2 layers, 2 rules, 1 warning\n"
            "layer  rule   line    chance  items: id and share of the draws (+ two-part)\n"
            "trees     0     10   30.000%  3277+ 50.00%  3305 50.00%\n"
            "reeds     0     17   40.000%  3219 100.00%\n"
            "hues: the colour fields of the records a rule places\n"
            "layer  rule   line  hue and share of the draws\n"
            "trees     0     10  100 25.00%  200 75.00%\n");
}

// A layer that places nothing in the area says why, at its name; a chance
// too small to show gets its digits and a warning; a layer without rules
// and a file without layers are warned of, and a run of a file without
// layers is refused before the output is touched.
TEST_F(LayeredBinaryTest, CheckWarnsOfLayersThatPlaceNothing) {
  test::writeFile(dir_.file("rules.toml"), R"([[layer]]
name = "a"
[[layer.rule]]
tiles = ["0-65535"]
chance = 0.00001
items = [[7, 1]]
[[layer]]
name = "b"
[[layer]]
name = "big"
[[layer.rule]]
tiles = ["0-65535"]
chance = 100
items = [[8, 1]]
[[layer]]
name = "d"
avoid = { big = 1 }
[[layer.rule]]
tiles = ["0-65535"]
chance = 50
items = [[9, 1]]
[[layer]]
name = "e"
[[layer.rule]]
tiles = ["196-199"]
chance = 50
items = [[9, 1]]
altitude = [120, 127]
[[layer]]
name = "f"
fade = { tiles = ["196-199"], curve = [[0, 0], [1, 1]] }
[[layer.rule]]
tiles = ["196-199"]
chance = 100
items = [[10, 1]]
)");
  const std::string chance =
      "rules.toml:3:1: warning: chance 0.00001% is below 0.001%: about one matching cell in "
      "10000000 gets an item (layer \"a\", rule 0)\n"
      "rules.toml:8:8: warning: layer \"b\" has no [[layer.rule]]: it places nothing\n";
  const test::RunResult check =
      run({"--check", "-r", "rules.toml", map(), "3328", "1280", "3583", "1535"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out.substr(0, check.out.find("\n\n") + 2),
            "rules.toml:2:8: warning: layer \"a\" places nothing in the area: no matching cell "
            "of the 65536 passes its chance\n" + chance +
            "rules.toml:16:8: warning: layer \"d\" places nothing in the area: \"avoid\" took "
            "every one of its 32881 candidates\n"
            "rules.toml:23:8: warning: layer \"e\" places nothing in the area: its filters "
            "leave none of the 41874 cells of its tiles\n"
            "rules.toml:24:1: warning: the altitude filter leaves no cell: 41874 cells had "
            "passed before it (layer \"e\", rule 0)\n"
            "rules.toml:30:8: warning: layer \"f\" places nothing in the area: its fades took "
            "every one of its 41874 candidates\n\n");
  EXPECT_NE(check.out.find("\na         0      3  0.00001%       65536          0          0  "),
            std::string::npos)
      << check.out;
  const test::RunResult alone = run({"--check", "-r", "rules.toml"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.out.substr(0, alone.out.find("\n\n") + 2), chance + "\n");

  test::writeFile(dir_.file("none.toml"), "# no layer yet\nexisting = []\n");
  const test::RunResult empty = run({"--check", "-r", "none.toml"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out,
            "none.toml: warning: the file has no [[layer]]: it places nothing, and a run of it "
            "stops before the output is touched\n\nnone.toml: 0 layers, 0 rules, 1 warning\n");
  test::writeFile(dir_.file("items.wsc"), "an earlier run");
  const test::RunResult refused = run({"-r", "none.toml", map(), "0", "0", "9", "9"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "opening \"none.toml\".....ok\n");
  EXPECT_EQ(refused.err, "strewgen: none.toml: has no [[layer]]: it would place nothing, so "
                         "the output is left as it is\n");
  EXPECT_EQ(test::readFile(dir_.file("items.wsc")), "an earlier run");
}

// The converted example rules place each item as often as the classic
// ones over the whole world, within the counting noise; so does a file of
// traps, whose conversion reads as the classic loader does.
TEST_F(LayeredBinaryTest, ConvertedRulesPlaceAsOftenAsTheClassic) {
  const std::string traps =
      "// traps\n"
      "0C4, 150, 3277, 0x10, 3220, 010\n"  // hexadecimal, a chance above 100
      "+03, 2 0, 3203, 1, 3326, 40000\n"    // a sign, a space, a weight past the draws
      "22, 0, 3119, 1\n"                    // never places
      "220, 7, 4963, 0, 4964\n"             // weight 0, an item without weight
      "\xEF\xBB\xBF" "282, 3.9, 3476, 2\n"; // not the first line: 282 reads as 0
  // The traps over a million cells of every terrain: on the whole world
  // their chance of 100 would write 400 MB.
  struct Case {
    std::string classic;
    std::vector<std::string> area;
  };
  const Case cases[] = {
      {test::readFile(std::string(STREWGEN_SOURCE_DIR) + "/examples/strewgen.txt"),
       {"0", "0", "6143", "4095"}},
      {traps, {"2048", "1024", "3071", "2047"}},
  };
  for (const Case& c : cases) {
    test::writeFile(dir_.file("strewgen.txt"), c.classic);
    const test::RunResult converted = run({"--convert-rules"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.err, "");
    test::writeFile(dir_.file("converted.toml"), converted.out);
    std::vector<std::string> args = {map()};
    args.insert(args.end(), c.area.begin(), c.area.end());
    ASSERT_EQ(run(args).status, 0);
    const std::map<int, int> before = itemCounts(test::readFile(dir_.file("items.wsc")));
    args.insert(args.begin(), {"-r", "converted.toml"});
    const test::RunResult layered = run(args);
    ASSERT_EQ(layered.status, 0) << layered.err;
    const std::map<int, int> after = itemCounts(test::readFile(dir_.file("items.wsc")));
    EXPECT_EQ(before.size(), after.size());
    for (const auto& [item, count] : before) {
      const double expected = count;
      const double got = after.count(item) ? after.at(item) : 0;
      EXPECT_LT(std::abs(got - expected), 5 * std::sqrt(expected) + 2)
          << "item " << item << ": " << got << " against " << expected;
    }
  }
  // The traps read as the classic loader reads them.
  test::writeFile(dir_.file("traps.txt"), traps);
  const test::RunResult converted = run({"--convert-rules", "--rules=traps.txt"});
  EXPECT_EQ(converted.out,
            "# traps.txt as a layered rule file (strewgen --convert-rules): a layer for each\n"
            "# rule, named after its line. Each chance and weight is the exact odds\n"
            "# of the classic roll and draw, so each item is placed as often as\n"
            "# before, on other cells.\n\n"
            "# line 2, column 6: warning: chance 150 is above 100: every roll passes, as with 100\n"
            "# line 2, column 29: warning: \"010\" begins with 0, so it is hexadecimal: it reads as "
            "16, not 10\n"
            "[[layer]]\nname = \"line 2\"\n  [[layer.rule]]\n  tiles = [196]\n"
            "  chance = 100  # 32768 of the 32768 rolls pass\n"
            "  items = [[3277, 16384], [3220, 16384]]  # of the 32768 draws\n\n"
            "# line 3, column 6: warning: \"2 0\" reads as one number, 20: spaces inside a number "
            "are dropped, and a comma separates fields\n"
            "# line 3, column 20: warning: item 3326 is drawn 100.00% of the time, not 100.00% as "
            "its weight says: the weights add up to 40001, and a draw reaches only the first 32768\n"
            "[[layer]]\nname = \"line 3\"\n  [[layer.rule]]\n  tiles = [3]\n"
            "  chance = 20.01953125  # 6560 of the 32768 rolls pass\n"
            "  items = [[3203, 1], [3326, 32767]]  # of the 32768 draws\n\n"
            "# line 4, column 5: warning: chance 0: the rule never places, though it still takes a "
            "random value on every cell of tile 22\n"
            "# line 4 never places: its chance is 0, so no roll passes\n\n"
            "# line 5, column 9: warning: no item has a weight: the rule never places\n"
            "# line 5 never places: it has no item with a weight\n\n"
            "# line 6, column 1: warning: \"\xEF\xBB\xBF" "282\" has no number and reads as 0\n"
            "# line 6, column 9: warning: \"3.9\" reads as 3: \".9\" after the number is ignored\n"
            "[[layer]]\nname = \"line 6\"\n  [[layer.rule]]\n  tiles = [0]\n"
            "  chance = 3.0029296875  # 984 of the 32768 rolls pass\n"
            "  items = [[3476, 32768]]  # of the 32768 draws\n\n");
}

TEST_F(LayeredBinaryTest, ConvertRulesCommandLine) {
  test::writeFile(dir_.file("a.toml"), "");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"--convert-rules", "map", "0", "0", "1", "1"}, 2,
       "strewgen: --convert-rules: takes no map and no area\nTry 'strewgen --help'.\n"},
      {{"--convert-rules", "--check"}, 2,
       "strewgen: --convert-rules: cannot go with --check\nTry 'strewgen --help'.\n"},
      {{"--convert-rules", "-r", "a.toml"}, 1,
       "strewgen: a.toml: a layered rule file already; --convert-rules reads a "
       "classic one\n"},
      {{"--convert-rules", "-r", "none.txt"}, 1,
       "strewgen: none.txt: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const test::RunResult result = run(c.args);
    EXPECT_EQ(result.status, c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(result.out, "") << testing::PrintToString(c.args);
    EXPECT_EQ(result.err, c.err) << testing::PrintToString(c.args);
  }
}

// --why tells, one line a step, what each layer's rules made of a cell:
// a tree chosen by the spacing and kept by the mask, undergrowth that
// avoids it; undergrowth near a tree, faded by nothing. It writes
// nothing, and the area of a run's command line may stay.
TEST_F(LayeredBinaryTest, WhyTellsEachStepOfACell) {
  writeExample("strewgen.toml");
  std::filesystem::copy_file(map(), dir_.file("world.map"));
  const std::string tail =
      "layer \"meadow\": no rule covers tile 196 (forest)\n"
      "layer \"shore\": no rule covers tile 196 (forest)\n"
      "layer \"mountain\": no rule covers tile 196 (forest)\n";
  test::RunResult result = run({"--why", "3556,1300", "-r", "strewgen.toml", "world.map"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "cell 3556,1300: tile 196 (forest), altitude 25, steepness 3\n"
            "layer \"forest\", rule 1 (line 69): covers tile 196 (forest)\n"
            "  slope 3, at most 4: passes\n"
            "  chance 12 %: draw 0.0709 below 0.1200: passes\n"
            "  clumps: in a clump: passes\n"
            "  spacing 3: no item closer: chosen\n"
            "  mask keeps 98.4 % here (level 64461 of 65535): draw 0.5117 below 0.9836: kept\n"
            "  placed: item 3277\n"
            "layer \"undergrowth\", rule 1 (line 94): covers tile 196 (forest)\n"
            "  chance 8 %: draw 0.0543 below 0.0800: passes\n"
            "  clumps like \"forest\": in a clump: passes\n"
            "  avoid the existing records within 3: none: passes\n"
            "  avoid \"forest\" within 2: item 3277 of \"forest\" (rule 1) at 3556,1300, 0 "
            "away: fails\n" +
                tail);
  result = run({"--why=3554,1290", "-r", "strewgen.toml", "world.map", "3328", "1280", "3583",
                "1535"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "cell 3554,1290: tile 198 (forest), altitude 22, steepness 1\n"
            "layer \"forest\", rule 1 (line 69): covers tile 198 (forest)\n"
            "  slope 1, at most 4: passes\n"
            "  chance 12 %: draw 0.9200 not below 0.1200: fails\n"
            "layer \"undergrowth\", rule 1 (line 94): covers tile 198 (forest)\n"
            "  chance 8 %: draw 0.0720 below 0.0800: passes\n"
            "  clumps like \"forest\": in a clump: passes\n"
            "  avoid the existing records within 3: none: passes\n"
            "  avoid \"forest\" within 2: none: passes\n"
            "  near \"forest\" within 4: item 3283 of \"forest\" (rule 1) at 3556,1290, 2 away: "
            "passes\n"
            "  the layer's fade by \"forest\": distance 2, share 1.0000, draw 0.4784 below "
            "1.0000: kept\n"
            "  the rule's fade by the existing records: none within 60, share 1.0000, draw "
            "0.7714 below 1.0000: kept\n"
            "  placed: item 3220\n"
            "layer \"meadow\": no rule covers tile 198 (forest)\n"
            "layer \"shore\": no rule covers tile 198 (forest)\n"
            "layer \"mountain\": no rule covers tile 198 (forest)\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("items.wsc")));

  // Once a run wrote the output, the item placed is found in it.
  ASSERT_EQ(run({"-r", "strewgen.toml", "-a", "3500,1250,3600,1350", "world.map"}).status, 0);
  result = run({"--why", "3556,1300", "-r", "strewgen.toml", "world.map"});
  const std::string placed = "  placed: item 3277; in items.wsc at line ";
  const size_t at = result.out.find(placed);
  ASSERT_NE(at, std::string::npos) << result.out;
  const size_t comma = result.out.find(", serial ", at);
  const int line = std::stoi(result.out.substr(at + placed.size()));
  const std::string serial =
      result.out.substr(comma + 9, result.out.find('\n', comma) - comma - 9);
  std::vector<std::string> lines;
  const std::string script = test::readFile(dir_.file("items.wsc"));
  for (size_t from = 0; from < script.size();) {
    const size_t end = script.find("\r\n", from);
    lines.push_back(script.substr(from, end - from));
    from = end + 2;
  }
  ASSERT_GE(lines.size(), static_cast<size_t>(line + 5));
  EXPECT_EQ(lines[static_cast<size_t>(line - 1)], "SECTION WORLDITEM " + serial);
  EXPECT_EQ(lines[static_cast<size_t>(line + 2)], "ID 3277");
  EXPECT_EQ(lines[static_cast<size_t>(line + 3)], "X 3556");
  EXPECT_EQ(lines[static_cast<size_t>(line + 4)], "Y 1300");
  // An output that holds no such record says so.
  test::writeFile(dir_.file("other.wsc"), "");
  result = run({"--why", "3556,1300", "-r", "strewgen.toml", "-o", "other.wsc", "world.map"});
  EXPECT_NE(result.out.find("  placed: item 3277; not in other.wsc, which an earlier run wrote\n"),
            std::string::npos)
      << result.out;
}

TEST_F(LayeredBinaryTest, WhyCommandLine) {
  writeExample("strewgen.toml");
  test::writeFile(dir_.file("classic.txt"), "3, 10, 3277, 1\n");
  std::filesystem::copy_file(map(), dir_.file("world.map"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::string again = "Try 'strewgen --help'.\n";
  const Case cases[] = {
      {{"--why", "12", "world.map"}, 2,
       "strewgen: --why: \"12\" is not a cell: it reads X,Y, as \"1200,800\"\n" + again},
      {{"--why", "1,-2", "world.map"}, 2,
       "strewgen: --why: \"1,-2\" is not a cell: it reads X,Y, as \"1200,800\"\n" + again},
      {{"--why", "6144,0", "world.map"}, 2,
       "strewgen: --why: cell \"6144,0\" lies outside the map of 6144x4096 cells\n" + again},
      {{"--map-size", "64x64", "--why", "0,64", "world.map"}, 2,
       "strewgen: --why: cell \"0,64\" lies outside the map of 64x64 cells\n" + again},
      {{"--why", "1,2"}, 2,
       "strewgen: --why: takes the map path alone after the options\n" + again},
      {{"--why", "1,2", "--check", "world.map"}, 2,
       "strewgen: --why: cannot go with --check\n" + again},
      {{"--why", "1,2", "-r", "classic.txt", "world.map"}, 1,
       "strewgen: classic.txt: --why explains layered rule files (.toml) only: a classic "
       "rule file's draws run through the whole area in turn, so a cell's alone cannot be "
       "told; 'strewgen --convert-rules' turns it into a layered one\n"},
      {{"--why", "1,2", "-r", "strewgen.toml", "none.map"}, 1,
       "strewgen: none.map: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const test::RunResult result = run(c.args);
    EXPECT_EQ(result.status, c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(result.out, "") << testing::PrintToString(c.args);
    EXPECT_EQ(result.err, c.err) << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace strewgen
