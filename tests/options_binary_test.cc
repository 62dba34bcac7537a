// Runs the built strewgen binary with options in a fresh folder and checks
// its exact standard output, standard error, exit status and files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

// Every file under a folder, by relative path, with its bytes.
std::map<std::string, std::string> folderFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root)) {
    const std::string name =
        std::filesystem::relative(entry.path(), root).string();
    files[name] = entry.is_symlink()      ? "-> link"
                  : entry.is_directory()  ? "folder"
                                          : test::readFile(entry.path());
  }
  return files;
}

// A 64-bit FNV-1a hash of some bytes, for messages.
std::string hashOf(const std::string& bytes) {
  uint64_t hash = 0xCBF29CE484222325u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3u;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Whether two folderFiles() are the same. A failure names each file that
// differs with its sizes, hashes and first differing byte, in a few lines
// whatever the files hold (the map is 77 MB).
testing::AssertionResult sameFolder(const std::map<std::string, std::string>& expected,
                                    const std::map<std::string, std::string>& got) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : expected) names.insert(name);
  for (const auto& [name, bytes] : got) names.insert(name);
  std::string message;
  int differing = 0;
  for (const std::string& name : names) {
    const auto before = expected.find(name);
    const auto after = got.find(name);
    if (before != expected.end() && after != got.end() && before->second == after->second)
      continue;
    if (++differing > 10) continue;
    message += "\n  " + name + ": ";
    if (before == expected.end()) {
      message += "new, " + std::to_string(after->second.size()) + " bytes";
    } else if (after == got.end()) {
      message += "gone";
    } else {
      const std::string& a = before->second;
      const std::string& b = after->second;
      size_t at = 0;
      while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
      message += std::to_string(a.size()) + " bytes (hash " + hashOf(a) + "), now " +
                 std::to_string(b.size()) + " bytes (hash " + hashOf(b) +
                 "), first differing at byte " + std::to_string(at);
    }
  }
  if (differing == 0) return testing::AssertionSuccess();
  if (differing > 10) message += "\n  and " + std::to_string(differing - 10) + " more";
  return testing::AssertionFailure() << "the folder changed:" << message;
}

class OptionsTest : public testing::Test {
 protected:
  test::RunResult run(const std::vector<std::string>& args) {
    return test::runStrewgenBinary(dir_.path(), args);
  }
  // Options, then a map path and an area.
  test::RunResult runOn(std::vector<std::string> options,
                        const std::vector<std::string>& positional = {
                            "map.bin", "0", "0", "9", "9"}) {
    options.insert(options.end(), positional.begin(), positional.end());
    return run(options);
  }
  std::string file(const std::string& name) const {
    return test::readFile(dir_.file(name));
  }

  test::TempDir dir_;
};

TEST_F(OptionsTest, WrongCommandLinesTouchNothing) {
  struct Case {
    std::vector<std::string> options;  // the map path and area follow
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus"}, "--bogus: unknown option"},
      {{"--bogus=1"}, "--bogus: unknown option"},
      {{"-x"}, "-x: unknown option"},
      {{"-"}, "-: unknown option"},
      {{"-hx"}, "-hx: unknown option"},
      {{"--Seed=1"}, "--Seed: unknown option"},
      {{"--help=yes"}, "--help: takes no value"},
      {{"--version="}, "--version: takes no value"},
      {{"--rules="}, "--rules: the file name is empty"},
      {{"-o", ""}, "-o: the file name is empty"},
      {{"--seed", "abc"}, "--seed: \"abc\" is not a number from 0 to 4294967295"},
      {{"--seed=4294967296"},
       "--seed: \"4294967296\" is not a number from 0 to 4294967295"},
      {{"--seed=-1"}, "--seed: \"-1\" is not a number from 0 to 4294967295"},
      {{"--seed=0x"}, "--seed: \"0x\" is not a number from 0 to 4294967295"},
      {{"--seed= 5"}, "--seed: \" 5\" is not a number from 0 to 4294967295"},
      {{"--first-serial=2147483648"},
       "--first-serial: \"2147483648\" is not a number from 0 to 2147483647"},
      {{"--first-serial", "1e3"},
       "--first-serial: \"1e3\" is not a number from 0 to 2147483647"},
      {{"--map-size", "100x48"},
       "--map-size: \"100x48\" is not WIDTHxHEIGHT with each a multiple of 8 "
       "from 8 to 65536"},
      {{"--map-size=65544x8"},
       "--map-size: \"65544x8\" is not WIDTHxHEIGHT with each a multiple of 8 "
       "from 8 to 65536"},
      {{"--map-size=0x48"},
       "--map-size: \"0x48\" is not WIDTHxHEIGHT with each a multiple of 8 "
       "from 8 to 65536"},
      {{"--map-size=64"},
       "--map-size: \"64\" is not WIDTHxHEIGHT with each a multiple of 8 "
       "from 8 to 65536"},
      // A map path that begins with "-" needs "--" before it.
      {{"-map.bin"}, "-map.bin: unknown option"},
  };
  test::makeSparseMap(dir_.file("map.bin"));
  test::writeFile(dir_.file("strewgen.txt"), "0, 100, 7, 1\n");
  test::writeFile(dir_.file("items.wsc"), "an earlier run");
  const auto before = folderFiles(dir_.path());
  for (const Case& c : cases) {
    const test::RunResult result = runOn(c.options);
    const std::string shown = testing::PrintToString(c.options);
    EXPECT_EQ(result.status, 2) << shown;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_EQ(result.err,
              "strewgen: " + c.message + "\nTry 'strewgen --help'.\n")
        << shown;
    EXPECT_TRUE(sameFolder(before, folderFiles(dir_.path()))) << shown;
  }
  // A missing value, with nothing after the option.
  for (const char* option : {"--rules", "-r", "--output", "-o", "--map-size",
                             "--seed", "--first-serial"}) {
    const test::RunResult result = run({option});
    EXPECT_EQ(result.status, 2) << option;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("strewgen: ") + option +
                              ": needs a value\nTry 'strewgen --help'.\n");
  }
  EXPECT_TRUE(sameFolder(before, folderFiles(dir_.path())));
}

TEST_F(OptionsTest, HelpVersionAndUsage) {
  test::writeFile(dir_.file("strewgen.txt"), "0, 100, 7, 1\n");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"--seed", "5", "--help", "--bogus"}}) {
    const test::RunResult result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kHelpText);
    EXPECT_EQ(result.err, "");
  }
  const test::RunResult version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "strewgen " STREWGEN_VERSION "\n");
  // Options do not count as positional arguments; who gives options is
  // pointed to --help after the usage line.
  const test::RunResult usage =
      run({"--rules", "strewgen.txt", "map.bin", "0", "0", "9"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.out,
            "USAGE: strewgen <map_path> <x_min> <y_min> <x_max> <y_max>\n");
  EXPECT_EQ(usage.err, "Try 'strewgen --help'.\n");
  EXPECT_EQ(run({"-r", "x.toml"}).err, "Try 'strewgen --help'.\n");
  EXPECT_EQ(run({"map.bin", "0", "0", "9"}).err, "");
  EXPECT_EQ(folderFiles(dir_.path()).size(), 1u);
}

TEST_F(OptionsTest, RulesAndOutputInOtherFolders) {
  std::filesystem::create_directories(dir_.file("rules"));
  std::filesystem::create_directories(dir_.file("maps"));
  std::filesystem::create_directories(dir_.file("out"));
  test::makeSparseMap(dir_.file("maps/world.map"));
  for (int x = 10; x <= 13; ++x)
    test::putCell(dir_.file("maps/world.map"), x, 5, 168, -3);
  test::writeFile(dir_.file("rules/forest.txt"), "168, 20, 0x0CCD, 3, 3280, 1\n");
  const test::RunResult result =
      run({"--rules", "rules/forest.txt", "--output=out/forest.wsc",
           "maps/world.map", "10", "5", "13", "5"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "opening \"rules/forest.txt\".....ok\n"
            "opening \"maps/world.map\".....ok\n"
            "opening \"out/forest.wsc\".....ok\n"
            "finished!\n");
  EXPECT_EQ(result.err, "");
  // The worked example, and nothing written in the working folder.
  EXPECT_EQ(file("out/forest.wsc"), test::worldItemRecord(13, 5, -3, 3277, 0) +
                                        test::worldItemRecord(13, 5, -3, 3278, 1));
  EXPECT_FALSE(test::fileExists(dir_.file("items.wsc")));

  // A rule file that is missing, or a folder, is named as given.
  const test::RunResult missing =
      run({"-r", "rules/none.txt", "maps/world.map", "10", "5", "13", "5"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "opening \"rules/none.txt\".....failed!\n");
  EXPECT_EQ(missing.err,
            "strewgen: rules/none.txt: No such file or directory\n");
  const test::RunResult folder =
      run({"--rules=rules", "maps/world.map", "10", "5", "13", "5"});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.out, "opening \"rules\".....failed!\n");
  EXPECT_EQ(folder.err, "strewgen: rules: Is a directory\n");
  // An output folder that does not exist.
  const test::RunResult no_folder =
      run({"-o", "none/items.wsc", "-r", "rules/forest.txt", "maps/world.map",
           "10", "5", "13", "5"});
  EXPECT_EQ(no_folder.status, 1);
  EXPECT_EQ(no_folder.out, "opening \"rules/forest.txt\".....ok\n"
                           "opening \"maps/world.map\".....ok\n"
                           "opening \"none/items.wsc\".....failed!\n");
  EXPECT_EQ(no_folder.err,
            "strewgen: none/items.wsc: No such file or directory\n");
}

TEST_F(OptionsTest, OutputThatIsTheMapOrTheRuleFileIsRefused) {
  std::filesystem::create_directories(dir_.file("rules"));
  test::makeSparseMap(dir_.file("map.bin"));
  test::putCell(dir_.file("map.bin"), 0, 0, 5, 1);
  test::writeFile(dir_.file("rules/forest.txt"), "5, 100, 7, 1\n");
  test::writeFile(dir_.file("strewgen.txt"), "0, 100, 7, 1\n");
  ASSERT_EQ(symlink("rules/forest.txt", dir_.file("soft.txt").c_str()), 0);
  ASSERT_EQ(link(dir_.file("rules/forest.txt").c_str(),
                 dir_.file("hard.txt").c_str()),
            0);
  ASSERT_EQ(symlink("map.bin", dir_.file("soft.map").c_str()), 0);
  struct Case {
    std::vector<std::string> options;
    std::string rules;   // as the opening line names it
    std::string output;  // as given
  };
  const Case cases[] = {
      {{"-o", "strewgen.txt"}, "strewgen.txt", "strewgen.txt"},
      {{"-o", "./strewgen.txt"}, "strewgen.txt", "./strewgen.txt"},
      {{"-r", "rules/forest.txt", "-o", "rules/../rules/forest.txt"},
       "rules/forest.txt", "rules/../rules/forest.txt"},
      {{"-r", "rules/forest.txt", "-o", "soft.txt"}, "rules/forest.txt",
       "soft.txt"},
      {{"-r", "rules/forest.txt", "-o", "hard.txt"}, "rules/forest.txt",
       "hard.txt"},
      {{"-r", "soft.txt", "-o", "rules/forest.txt"}, "soft.txt",
       "rules/forest.txt"},
      {{"-o", "map.bin"}, "strewgen.txt", "map.bin"},
      {{"-o", dir_.file("soft.map")}, "strewgen.txt", dir_.file("soft.map")},
  };
  const auto before = folderFiles(dir_.path());
  for (const Case& c : cases) {
    const test::RunResult result = runOn(c.options);
    const std::string shown = testing::PrintToString(c.options);
    EXPECT_EQ(result.status, 1) << shown;
    EXPECT_EQ(result.out, "opening \"" + c.rules + "\".....ok\n"
                          "opening \"map.bin\".....ok\n"
                          "opening \"" + c.output + "\".....failed!\n")
        << shown;
    EXPECT_EQ(result.err, "strewgen: " + c.output +
                              ": is the same file as the one being read\n")
        << shown;
    EXPECT_TRUE(sameFolder(before, folderFiles(dir_.path()))) << shown;
  }
}

// An output named by -o is replaced only when it is a world item script
// (or empty), unless --force says so; a rule file named by -r that holds
// no rules (a picture, a map, a palette) is refused. Either way nothing
// is written, and the default output keeps the classic behaviour.
TEST_F(OptionsTest, FilesOfTheWrongKindAreRefused) {
  test::makeSparseMap(dir_.file("map.bin"));
  test::putCell(dir_.file("map.bin"), 0, 0, 5, 1);
  test::writeFile(dir_.file("strewgen.txt"), "5, 100, 7, 1\n");
  test::writeFile(dir_.file("picture.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR");
  test::writeFile(dir_.file("notes.txt"), "things to do\n");
  test::writeFile(dir_.file("palette.txt"),
                  "# the terrains\n0-9 #1060C0 water\n10-19 #30A030 grass, meadow\n");
  test::writeFile(dir_.file("items.wsc"), "an earlier run");
  const std::string rule_line =
      "a rule line reads \"TILE, CHANCE, ITEM, WEIGHT[, ITEM, WEIGHT ...]\", as "
      "\"3, 10, 3277, 1\"\n";
  struct Case {
    std::vector<std::string> options;
    std::string out;
    std::string err;
  };
  const std::string opened = "opening \"strewgen.txt\".....ok\nopening \"map.bin\".....ok\n";
  const Case cases[] = {
      {{"-o", "picture.png"}, opened + "opening \"picture.png\".....failed!\n",
       "strewgen: picture.png: is a PNG picture, not a world item script; strewgen replaces "
       "only a script (or an empty file): give --force to replace it\n"},
      {{"--output=notes.txt"}, opened + "opening \"notes.txt\".....failed!\n",
       "strewgen: notes.txt: is a text file, not a world item script; strewgen replaces only "
       "a script (or an empty file): give --force to replace it\n"},
      {{"-r", "map.bin", "-o", "new.wsc"}, "",
       "strewgen: map.bin: is binary data (a map or another binary file), not a rule file; " +
           rule_line},
      {{"-r", "picture.png"}, "", "strewgen: picture.png: is a PNG picture, not a rule file; " +
                                      rule_line},
      {{"-r", "palette.txt"}, "opening \"palette.txt\".....ok\n",
       "strewgen: palette.txt: no line of it can place an item (each reads as chance 0 or "
       "without an item), so it is no rule file and the output is left as it is; " +
           rule_line.substr(0, rule_line.size() - 1) +
           "; 'strewgen --check --rules palette.txt' shows why, line by line\n"},
  };
  const auto before = folderFiles(dir_.path());
  for (const Case& c : cases) {
    const test::RunResult result = runOn(c.options);
    const std::string shown = testing::PrintToString(c.options);
    EXPECT_EQ(result.status, 1) << shown;
    EXPECT_EQ(result.out, c.out) << shown;
    EXPECT_EQ(result.err, c.err) << shown;
    EXPECT_TRUE(sameFolder(before, folderFiles(dir_.path()))) << shown;
  }
  // What may be replaced: a script, an empty file, anything with --force,
  // and items.wsc as ever.
  test::writeFile(dir_.file("old.wsc"), test::worldItemRecord(1, 2, 3, 4, 0));
  test::writeFile(dir_.file("empty.wsc"), "");
  const std::string records = test::worldItemRecord(0, 0, 1, 7, 0);
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"-o", "old.wsc"},
                                             {"-o", "empty.wsc"},
                                             {"--force", "-o", "notes.txt"},
                                             {"-r", "strewgen.txt"},
                                             {}}) {
    const test::RunResult result = runOn(options);
    EXPECT_EQ(result.status, 0) << testing::PrintToString(options) << result.err;
  }
  for (const char* name : {"old.wsc", "empty.wsc", "notes.txt", "items.wsc"})
    EXPECT_EQ(file(name), records) << name;
}

// The worked example's row with a rule of chance 60 and four items of
// weight 1: a roll passes when 1 + value % 100 <= 60, and the draw takes
// item 10 + value % 4.
class SeedAndSerialTest : public OptionsTest {
 protected:
  void SetUp() override {
    test::makeSparseMap(dir_.file("map.bin"));
    for (int x = 10; x <= 15; ++x) test::putCell(dir_.file("map.bin"), x, 5, 5, 2);
    test::writeFile(dir_.file("strewgen.txt"),
                    "5, 60, 10, 1, 11, 1, 12, 1, 13, 1\n");
  }
  std::string runRow(const std::vector<std::string>& options) {
    const test::RunResult result =
        runOn(options, {"map.bin", "10", "5", "15", "5"});
    EXPECT_EQ(result.status, 0) << result.err;
    return file("items.wsc");
  }
};

TEST_F(SeedAndSerialTest, SeedIsTheGeneratorsStartState) {
  const std::string plain = runRow({});
  EXPECT_EQ(runRow({"--seed", "1"}), plain);
  EXPECT_EQ(runRow({"--seed=0x1"}), plain);
  // From state 0x12345678 the values are
  //   state = state * 214013 + 2531011 (mod 2^32), value = bits 16 ... 30:
  //   13289 23359 19469 24737 23446 14229 6193 18180 32073
  // x 10 rolls 90: no. x 11 rolls 60: draws 19469 % 4 = 1, item 11. x 12
  // rolls 38: draws 23446 % 4 = 2, item 12. x 13 rolls 30: draws 6193 % 4
  // = 1, item 11. x 14 rolls 81, x 15 rolls 74: no.
  EXPECT_EQ(runRow({"--seed", "305419896"}),
            test::worldItemRecord(11, 5, 2, 11, 0) +
                test::worldItemRecord(12, 5, 2, 12, 1) +
                test::worldItemRecord(13, 5, 2, 11, 2));
  EXPECT_EQ(runRow({"--seed=0x12345678"}), runRow({"--seed", "305419896"}));
  // From state 0: 38 7719 21238 2437 8855 11797 ... x 10 rolls 39: draws
  // 7719 % 4 = 3, item 13. x 11 rolls 39: draws 2437 % 4 = 1, item 11.
  const std::string seed0 = runRow({"--seed", "0"});
  EXPECT_EQ(seed0.substr(0, 2 * test::worldItemRecord(10, 5, 2, 13, 0).size()),
            test::worldItemRecord(10, 5, 2, 13, 0) +
                test::worldItemRecord(11, 5, 2, 11, 1));
}

TEST_F(SeedAndSerialTest, FirstSerialAndItsLimit) {
  // From the start state 1 (values 41 18467 6334 26500 19169 15724 11478
  // 29358 26962 24464) x 10 rolls 42 and draws item 13, x 11 rolls 35 and
  // draws 10, x 12 rolls 70, x 13 rolls 25 and draws 12, x 14 rolls 59 and
  // draws 12, x 15 rolls 65.
  const std::string plain = runRow({});
  ASSERT_EQ(plain, test::worldItemRecord(10, 5, 2, 13, 0) +
                       test::worldItemRecord(11, 5, 2, 10, 1) +
                       test::worldItemRecord(13, 5, 2, 12, 2) +
                       test::worldItemRecord(14, 5, 2, 12, 3));
  EXPECT_EQ(runRow({"--first-serial", "0"}), plain);
  EXPECT_EQ(runRow({"--first-serial", "1000"}),
            test::worldItemRecord(10, 5, 2, 13, 1000) +
                test::worldItemRecord(11, 5, 2, 10, 1001) +
                test::worldItemRecord(13, 5, 2, 12, 1002) +
                test::worldItemRecord(14, 5, 2, 12, 1003));

  // The last serial is 2147483647: two records fit, the third stops the
  // run before it is written.
  const test::RunResult result =
      run({"--first-serial=2147483646", "map.bin", "10", "5", "15", "5"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "opening \"strewgen.txt\".....ok\nopening \"map.bin\".....ok\n"
            "opening \"items.wsc\".....ok\n");
  EXPECT_EQ(result.err,
            "strewgen: items.wsc: too many records: the next serial would "
            "exceed 2147483647, so the run stopped before it\n");
  EXPECT_EQ(file("items.wsc"),
            test::worldItemRecord(10, 5, 2, 13, 2147483646) +
                test::worldItemRecord(11, 5, 2, 10, 2147483647));
}

TEST_F(OptionsTest, TwoRuleSetsIntoOneWorldWithConsecutiveSerials) {
  test::makeSparseMap(dir_.file("map.bin"));
  for (int x = 0; x < 8; ++x) test::putCell(dir_.file("map.bin"), x, 0, 5, 1);
  test::writeFile(dir_.file("trees.txt"), "5, 100, 3277, 1\n");
  test::writeFile(dir_.file("rocks.txt"), "5, 100, 700, 1\n");
  ASSERT_EQ(run({"-r", "trees.txt", "-o", "trees.wsc", "map.bin", "0", "0",
                 "7", "0"}).status,
            0);
  // Each tree is a two-part item: 16 records.
  ASSERT_EQ(run({"-r", "rocks.txt", "-o", "rocks.wsc", "--first-serial", "16",
                 "map.bin", "0", "0", "7", "0"}).status,
            0);
  std::string expected;
  for (int x = 0; x < 8; ++x) {
    expected += test::worldItemRecord(x, 0, 1, 3277, 2 * x) +
                test::worldItemRecord(x, 0, 1, 3278, 2 * x + 1);
  }
  EXPECT_EQ(file("trees.wsc"), expected);
  expected.clear();
  for (int x = 0; x < 8; ++x)
    expected += test::worldItemRecord(x, 0, 1, 700, 16 + x);
  EXPECT_EQ(file("rocks.wsc"), expected);
}

// A 64 x 48 map with tile 5 at the edges of blocks, columns and the map.
TEST_F(OptionsTest, MapOfAnotherSize) {
  const MapSize size = test::kSmallMap;
  const std::string map = dir_.file("small.map");
  test::makeSparseMap(map, size);
  const auto& cells = test::kSmallMapEdgeCells;
  for (const auto& cell : cells)
    test::putCell(map, cell[0], cell[1], 5,
                  static_cast<int8_t>(cell[0] - cell[1]), size);
  test::writeFile(dir_.file("strewgen.txt"), "5, 100, 700, 1\n");

  const test::RunResult result =
      run({"--map-size", "64x48", "small.map", "-5", "-5", "99999", "99999"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "opening \"strewgen.txt\".....ok\nopening \"small.map\".....ok\n"
            "opening \"items.wsc\".....ok\nfinished!\n");
  EXPECT_EQ(result.err, "");
  // In scan order: row by row.
  std::vector<std::pair<int, int>> order;
  for (const auto& cell : cells) order.push_back({cell[1], cell[0]});
  std::sort(order.begin(), order.end());
  std::string expected;
  int serial = 0;
  for (const auto& [y, x] : order)
    expected += test::worldItemRecord(x, y, x - y, 700, serial++);
  EXPECT_EQ(file("items.wsc"), expected);

  // The clamp uses the size: from x 60 on, only column 63 holds a cell.
  ASSERT_EQ(run({"--map-size=64x48", "small.map", "60", "40", "64", "48"}).status,
            0);
  EXPECT_EQ(file("items.wsc"), test::worldItemRecord(63, 47, 16, 700, 0));
  // --area gives the same run, the map path alone after it; an area
  // outside the map is a wrong command line that touches nothing.
  const test::RunResult by_option = run({"-a", "60,40,63,47", "--map-size=64x48", "small.map"});
  EXPECT_EQ(by_option.status, 0);
  EXPECT_EQ(by_option.out,
            "opening \"strewgen.txt\".....ok\nopening \"small.map\".....ok\n"
            "opening \"items.wsc\".....ok\nfinished!\n");
  EXPECT_EQ(file("items.wsc"), test::worldItemRecord(63, 47, 16, 700, 0));
  const test::RunResult outside = run({"--map-size=64x48", "-a", "60,40,64,48", "small.map"});
  EXPECT_EQ(outside.status, 2);
  EXPECT_EQ(outside.err,
            "strewgen: --area: the area \"60,40,64,48\" is not X_MIN,Y_MIN,X_MAX,Y_MAX inside "
            "the map (x 0 to 63, y 0 to 47, minimums first)\nTry 'strewgen --help'.\n");
  EXPECT_EQ(file("items.wsc"), test::worldItemRecord(63, 47, 16, 700, 0));

  // Without the option the file is far too short for the default world;
  // one byte short of 64 x 48 is refused with the size it needs.
  const test::RunResult whole = run({"small.map", "0", "0", "9", "9"});
  EXPECT_EQ(whole.status, 1);
  EXPECT_EQ(whole.err, "strewgen: small.map: file is 9408 bytes, a whole "
                       "world map needs 77070336 bytes\n");
  test::makeSparseMap(dir_.file("short.map"), size.fileBytes() - 1);
  const test::RunResult short_map =
      run({"--map-size", "64x48", "short.map", "0", "0", "9", "9"});
  EXPECT_EQ(short_map.status, 1);
  EXPECT_EQ(short_map.out,
            "opening \"strewgen.txt\".....ok\nopening \"short.map\".....failed!\n");
  EXPECT_EQ(short_map.err, "strewgen: short.map: file is 9407 bytes, a whole "
                           "world map of 64x48 cells needs 9408 bytes\n");
}

}  // namespace
}  // namespace strewgen
