// Bad input and failing files, end to end on the built binary: the exact
// standard output, the exit status, the reason on standard error, and that
// no file was lost or changed that should not be.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "rules/classic/rule_loader.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

// The lines a successful run prints, in the order of its steps: rule file, map, output file,
// finish. Expected output is built by joining them up to the step that fails, so a missing
// kFinished after kOutputOk means that the run broke off while it wrote.
constexpr char kRulesOk[] = "opening \"strewgen.txt\".....ok\n";
constexpr char kMapOk[] = "opening \"map.bin\".....ok\n";
constexpr char kOutputOk[] = "opening \"items.wsc\".....ok\n";
constexpr char kFinished[] = "finished!\n";

// What loading a rule text prints, as the loader's own tests pin it down.
std::string loadingMessages(std::string_view rules) {
  // The table is thrown away; only the console text matters. Bad rule texts are loaded here in the
  // test process, and the binary must print the same text.
  auto table = std::make_unique<RuleTable>();
  test::CapturedConsole console;
  loadRuleText(rules, table.get(), &console);
  return console.out;
}

class FaultTest : public testing::Test {
 protected:
  // The table-driven tests that damage or lock files call fresh() again for each case, so no case
  // sees what the one before it left.
  void SetUp() override { fresh(); }

  // A new working folder: a whole-world map with four cells of interest and
  // one rule that places item 700 on tile 5.
  void fresh() {
    dir_ = std::make_unique<test::TempDir>();
    test::makeSparseMap(path("map.bin"));
    test::putCell(path("map.bin"), 0, 0, 5, 1);
    test::putCell(path("map.bin"), 8, 0, 5, 3);
    // Tile 7777 is not matched by the rule below, so this cell stays empty unless a test writes
    // its own rule for it. The last number returns as the third argument of worldItemRecord().
    test::putCell(path("map.bin"), 5, 5, 7777, -7);
    test::putCell(path("map.bin"), 6143, 4095, 5, 2);
    rules("5, 100, 700, 1\n");
  }
  std::string path(std::string_view name) const { return dir_->file(name); }
  void rules(std::string_view text) const {
    test::writeFile(path("strewgen.txt"), text);
  }
  // The default of 0 sets no limit: a plain run in FileSizeLimitKeepsTheEarlierOutput writes more
  // than 300000 bytes with it.
  test::RunResult run(const std::vector<std::string>& args,
                      int64_t file_size_limit = 0) const {
    return test::runStrewgenBinary(dir_->path(), args, file_size_limit);
  }
  std::string items() const { return test::readFile(path("items.wsc")); }

  std::unique_ptr<test::TempDir> dir_;
};

TEST_F(FaultTest, FullDiskStopsTheRunWithTheReason) {
  rules("0, 100, 7, 1\n");
  // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the output file is
  // reported as ok and the error comes only later.
  ASSERT_EQ(symlink("/dev/full", path("items.wsc").c_str()), 0);
  test::RunResult result = run({"map.bin", "0", "0", "99", "99"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, std::string(kRulesOk) + kMapOk + kOutputOk);
  EXPECT_EQ(result.err, "strewgen: items.wsc: No space left on device\n");
  // The link itself must survive: renaming a finished or partial file over items.wsc would have
  // replaced it.
  EXPECT_EQ(std::filesystem::read_symlink(path("items.wsc")), "/dev/full");
}

// A run cut short by a failed write leaves the earlier output whole, not
// the records it got to (which would read as a smaller run), and no part.
TEST_F(FaultTest, FileSizeLimitKeepsTheEarlierOutput) {
  rules("0, 100, 7, 1\n");
  const std::vector<std::string> args = {"map.bin", "0", "0", "99", "99"};
  ASSERT_EQ(run(args).status, 0);
  const uint64_t complete = test::fileChecksum(path("items.wsc"));
  // Guards the size step below. The bounds are inclusive, so this run covers 100 x 100 cells and
  // the next 200 x 200; about four times 300000 bytes is well past the limit of 500000.
  ASSERT_GT(items().size(), 300000u);
  const std::vector<std::string> names = test::namesIn(dir_->path());

  test::RunResult result = run({"map.bin", "0", "0", "199", "199"}, 500000);
  EXPECT_EQ(result.status, 1);  // reported, not killed by SIGXFSZ
  EXPECT_EQ(result.out, std::string(kRulesOk) + kMapOk + kOutputOk);
  EXPECT_EQ(result.err, "strewgen: items.wsc: File too large\n");
  EXPECT_EQ(test::fileChecksum(path("items.wsc")), complete);
  // The same names as before the failed run means that no partial file stayed behind.
  EXPECT_EQ(test::namesIn(dir_->path()), names);
}

// A run stopped from outside while it writes: the caught signals take the
// part away, and a part that SIGKILL left is removed by the next run. The
// earlier output stays as it was in each case.
TEST_F(FaultTest, StoppedRunsLeaveTheEarlierOutput) {
  rules("0, 30, 7, 1\n");
  ASSERT_EQ(run({"map.bin", "0", "0", "9", "9"}).status, 0);
  const std::string earlier = items();
  const std::vector<std::string> names = test::namesIn(dir_->path());
  const std::string part = path(".items.wsc.strewgen-part");
  // SIGKILL has to come last. The part it leaves would break the name check of a later signal, and
  // would end that signal's wait loop before its own run had written anything.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    // 6144 x 3001 cells, over 18 million, keep the run busy long enough to be caught in the middle
    // of writing.
    const int pid = test::startStrewgenBinary(dir_->path(), {"map.bin", "0", "0", "6143", "3000"});
    // Stopped once it has written a part of its records.
    for (int waited = 0; waited < 60000; ++waited) {
      // The existence check comes first because file_size() throws for a missing file. The loop
      // gives up after 60000 sleeps of 1 ms, about a minute, and the signal is then sent anyway.
      if (test::fileExists(part) && std::filesystem::file_size(part) >= 100000) break;
      usleep(1000);
    }
    kill(pid, signal_number);
    // A negative result stands for death by that signal, as SIGKILL, which cannot be caught,
    // shows. The caught signals must give the same, so after the cleanup the process still ends by
    // the signal and not by a normal exit.
    EXPECT_EQ(test::waitForBinary(pid), -signal_number);
    EXPECT_EQ(items(), earlier) << signal_number;
    if (signal_number != SIGKILL) {
      EXPECT_EQ(test::namesIn(dir_->path()), names) << signal_number;
    }
  }
  // Without a leftover part here, the name check after the next run would prove nothing.
  EXPECT_TRUE(test::fileExists(part));
  // A different rule makes the new output differ from the earlier one, so the last check can tell
  // that the file was really replaced.
  rules("0, 100, 7, 1\n");
  ASSERT_EQ(run({"map.bin", "0", "0", "9", "9"}).status, 0);
  EXPECT_EQ(test::namesIn(dir_->path()), names);
  EXPECT_NE(items(), earlier);
}

TEST_F(FaultTest, ClosedStandardOutputDoesNotCutTheRunShort) {
  rules("0, 100, 7, 1\n");
  const std::vector<std::string> args = {"map.bin", "0", "0", "99", "99"};
  ASSERT_EQ(run(args).status, 0);
  const std::string complete = items();
  // The final argument runs the binary with its standard output closed. There is no text to
  // compare, so the items file is held against that of the normal run.
  test::RunResult result = test::runStrewgenBinary(dir_->path(), args, 0, true);
  EXPECT_EQ(result.status, 0);  // not killed by SIGPIPE
  EXPECT_EQ(items(), complete);
}

TEST_F(FaultTest, FilesThatCannotBeOpened) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture and get the folder as an argument.
    void (*prepare)(const test::TempDir& dir);
    std::string out;
    std::string err;
  };
  // The expected output ends at the step that fails: a bad map still has the rule file's ok line
  // before it, and a bad rule file has nothing before it.
  const Case cases[] = {
      {"folder as items.wsc",
       [](const test::TempDir& dir) { mkdir(dir.file("items.wsc").c_str(), 0755); },
       std::string(kRulesOk) + kMapOk + "opening \"items.wsc\".....failed!\n",
       "strewgen: items.wsc: Is a directory\n"},
      {"empty map",
       [](const test::TempDir& dir) { test::writeFile(dir.file("map.bin"), ""); },
       std::string(kRulesOk) + "opening \"map.bin\".....failed!\n",
       "strewgen: map.bin: file is 0 bytes, a whole world map needs 77070336 "
       "bytes\n"},
      {"map one byte short",
       [](const test::TempDir& dir) { truncate(dir.file("map.bin").c_str(), 77070335); },
       std::string(kRulesOk) + "opening \"map.bin\".....failed!\n",
       "strewgen: map.bin: file is 77070335 bytes, a whole world map needs "
       "77070336 bytes\n"},
      {"folder as map",
       [](const test::TempDir& dir) {
         // mkdir() fails on a name that exists, so the file has to go first.
         std::filesystem::remove(dir.file("map.bin"));
         mkdir(dir.file("map.bin").c_str(), 0755);
       },
       std::string(kRulesOk) + "opening \"map.bin\".....failed!\n",
       "strewgen: map.bin: Is a directory\n"},
      {"folder as strewgen.txt",
       [](const test::TempDir& dir) {
         std::filesystem::remove(dir.file("strewgen.txt"));
         mkdir(dir.file("strewgen.txt").c_str(), 0755);
       },
       "opening \"strewgen.txt\".....failed!\n",
       "strewgen: strewgen.txt: Is a directory\n"},
  };
  for (const Case& c : cases) {
    fresh();
    c.prepare(*dir_);
    test::RunResult result = run({"map.bin", "0", "0", "9", "9"});
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    // In that one case the name is taken by the folder itself. In the others the run fails before
    // the output step and must not have created the file.
    if (std::string(c.name) != "folder as items.wsc") {
      EXPECT_FALSE(test::fileExists(path("items.wsc"))) << c.name;
    }
  }
}

TEST_F(FaultTest, FilesHeldByAnotherProcessAreLeftAlone) {
  const std::string in_use = ": file is in use by another process\n";
  struct Case {
    const char* held;
    std::string out;
  };
  const Case cases[] = {
      {"strewgen.txt", "opening \"strewgen.txt\".....failed!\n"},
      {"map.bin", std::string(kRulesOk) + "opening \"map.bin\".....failed!\n"},
      {"items.wsc", std::string(kRulesOk) + kMapOk +
                        "opening \"items.wsc\".....failed!\n"},
  };
  for (const Case& c : cases) {
    fresh();
    // Earlier output is put in place for all three cases, so the last check shows that a refused
    // run left it untouched, also when items.wsc is the held file.
    test::writeFile(path("items.wsc"), "records of another run");
    // Declared inside the loop body so that it stays open while the binary runs and is gone before
    // the next case.
    File holder;  // this test process writes the file, as another program would
    std::string error;
    ASSERT_TRUE(holder.openForWrite(path(c.held), {}, &error, nullptr, WriteOpen::kKeep))
        << error;
    test::RunResult result = run({"map.bin", "0", "0", "9", "9"});
    EXPECT_EQ(result.status, 1) << c.held;
    EXPECT_EQ(result.out, c.out) << c.held;
    EXPECT_EQ(result.err, "strewgen: " + std::string(c.held) + in_use);
    EXPECT_EQ(items(), "records of another run") << c.held;
  }
}

TEST_F(FaultTest, BadRuleFilesNeverStopTheRun) {
  std::string garbage;
  // A fixed seed gives the same bytes on each run. Unsigned arithmetic wraps at 2^32, and the top
  // byte is taken because the low bits of such a generator repeat quickly. The first state is
  // 3554416254, which gives the byte 0xD3.
  uint32_t state = 12345;
  for (int i = 0; i < 65536; ++i) {
    state = state * 1103515245u + 12345u;
    garbage += static_cast<char>(state >> 24);
  }
  std::string million_fields;
  for (int i = 0; i < 1000000; ++i) million_fields += "1,";
  std::string many_lines;
  for (int i = 0; i < 100000; ++i) many_lines += "1,1\n";
  const std::string place = test::worldItemRecord(5, 5, -7, 700, 0);
  struct Case {
    const char* name;
    std::string rules;
    std::string items;  // what the cell (5, 5) of tile 7777 gets
  };
  // Texts with NUL bytes carry an explicit length, since a plain literal would end at the first
  // one. Two literals are split because "\077" and "\xBF7777" would be read as longer escapes. In
  // the NUL-cut case the tile reads as 77, not 7777, so nothing is placed.
  const Case cases[] = {
      {"binary garbage", garbage, ""},
      {"a million fields", million_fields, ""},
      {"a hundred thousand lines", many_lines, ""},
      {"very long numbers",
       std::string(100000, '9') + "," + std::string(5000, '7') + "\n", ""},
      {"only commas", std::string(10000, ','), ""},
      {"NUL bytes", std::string("7777,100,700,1\0\0\n\0\0\0\n", 20), place},
      {"NUL cuts the tile", std::string("77\0" "77,100,700,1\n", 15), ""},
      {"lone CR ends a line", "5,5\r7777,100,700,1\r", place},
      {"byte-order mark", "\xEF\xBB\xBF" "7777,100,700,1\r\n", place},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    rules(c.rules);
    test::RunResult result = run({"map.bin", "5", "5", "5", "5"});
    EXPECT_EQ(result.status, 0) << c.name;
    // The loader's complaints belong between the rule file's ok line and the map's, and a
    // complaint does not change the exit status.
    EXPECT_EQ(result.out, std::string(kRulesOk) + loadingMessages(c.rules) +
                              kMapOk + kOutputOk + kFinished)
        << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(items(), c.items) << c.name;
  }
  // Fixed texts for two cases, because above the binary is compared only with the same loader
  // code.
  EXPECT_EQ(loadingMessages(million_fields),
            "too many entries in a line (max. 500)\n");
  EXPECT_EQ(loadingMessages(many_lines), "too many lines (max. 100)\n");
}

TEST_F(FaultTest, ArgumentForms) {
  struct Case {
    std::vector<std::string> args;
    std::string items;
  };
  const std::string at_origin = test::worldItemRecord(0, 0, 1, 700, 0);
  // The order is x_min, y_min, x_max, y_max. Text without digits counts as 0, negative bounds act
  // as 0, and 0x and leading 0 mean hex and octal, so "010" is 8. Values wrap at 32 bits:
  // 4294967296000 is 1000 x 2^32, hence 0, which puts x_max below x_min and leaves an empty range.
  // Bounds past the map's edge and extra arguments do no harm.
  const Case cases[] = {
      {{"", "", "", ""}, at_origin},
      {{"abc", "+", "0x", "-"}, at_origin},
      {{"-99999999999", "-5", "0", "-0"}, at_origin},
      {{"0x8", "0", "010", "0"}, test::worldItemRecord(8, 0, 3, 700, 0)},
      {{"07", "0", "0X0008", "0"}, test::worldItemRecord(8, 0, 3, 700, 0)},
      {{"99999999999999", "0", "0", "0"}, ""},  // wraps to 276447231
      {{"6143", "4095", "4294967296000", "99999"}, ""},  // x_max wraps to 0
      {{" 6143", "4095", "1000000000", "0x7FFFFFFF", "extra", "more"},
       test::worldItemRecord(6143, 4095, 2, 700, 0)},
      {{"0", "0", "8", "0"}, at_origin + test::worldItemRecord(8, 0, 3, 700, 1)},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"map.bin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::RunResult result = run(args);
    const std::string shown = testing::PrintToString(c.args);
    EXPECT_EQ(result.status, 0) << shown;
    // Odd bounds bring no message, and a range without cells still finishes normally with an empty
    // items file.
    EXPECT_EQ(result.out,
              std::string(kRulesOk) + kMapOk + kOutputOk + kFinished)
        << shown;
    EXPECT_EQ(items(), c.items) << shown;
  }
}

}  // namespace
}  // namespace strewgen
