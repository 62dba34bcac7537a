/*
 * Checks how command-line text becomes numbers, map sizes, scan areas and whole run requests, and
 * how a requested area is cut to the map. Most tests walk a table of cases and print the offending
 * input on a failure, so a new case is one more row. Whole command lines go through one helper
 * that builds the argument array a main function would get. Two number grammars are kept apart: a
 * lenient one for coordinates after the map path, which yields a number for whatever text it gets,
 * and a strict one for option values, which refuses anything but a whole number in range.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/scan_number.h"

namespace strewgen {
namespace {

// The prefix picks the base, leading white space is skipped, and reading stops at the first
// character that is no digit of that base. So "08" is 0: its 0 selects octal, where 8 is no digit.
// Values wrap instead of failing: 99999999999 less 23 times 4294967296 leaves 1215752191, and
// 4294967295 comes out as -1.
TEST(ParseCoordinate, ReadsLikeScanfIntegerForm) {
  struct Case {
    const char* argument;
    int32_t value;
  };
  const Case cases[] = {
      {"120", 120},        {"+120", 120},        {"0x78", 120},
      {"0X78", 120},       {"0170", 120},        {"120abc", 120},
      {"120.9", 120},      {"08", 0},            {"010", 8},
      {"-5", -5},          {"-0x10", -16},       {"4294967295", -1},
      {"4294967296", 0},   {"2147483648", INT32_MIN},
      {"99999999999", 1215752191},  // wraps modulo 2^32
      {"  \t\n42", 42},    {"-0", 0},            {"0x1800", 6144},
      {"0xfF", 255},       {"-2147483648", INT32_MIN},
      // No digit at all: 0.
      {"", 0},             {"abc", 0},           {"-", 0},
      {"+", 0},            {" ", 0},             {"0x", 0},
      {"0xg", 0},          {"x12", 0},
  };
  for (const Case& c : cases) {
    // The quotes make an empty or blank argument visible in a failure message.
    EXPECT_EQ(parseCoordinate(c.argument), c.value) << '"' << c.argument << '"';
  }
}

// The return value is what tells "no digit" from a number that is 0, a difference parseCoordinate
// does not show.
TEST(ScanNumber, ReportsWhetherADigitWasFound) {
  // A start value that none of the scans below yields, so that a write on failure would be
  // noticed.
  uint32_t value = 77;
  EXPECT_FALSE(scanIntegerForm("+", &value));
  EXPECT_FALSE(scanHexForm("G1", &value));
  EXPECT_EQ(value, 77u);  // untouched
  EXPECT_TRUE(scanHexForm("0X1F", &value));
  EXPECT_EQ(value, 31u);
  // Scanning stops at the G and keeps what came before it, 0F, which is 15.
  EXPECT_TRUE(scanHexForm("0FG", &value));
  EXPECT_EQ(value, 15u);
  EXPECT_TRUE(scanHexForm("0X", &value));  // the 0 alone
  EXPECT_EQ(value, 0u);
  // After the sign the 0 selects octal and the 9 ends the number, so the result is 0 with a digit
  // found.
  EXPECT_TRUE(scanIntegerForm("+09", &value));
  EXPECT_EQ(value, 0u);
}

// The whole text must be the number: no sign, blank or trailing character is taken. A leading 0
// does not mean octal here, so "010" is 10, while as a coordinate it is 8. The input
// 18446744073709551616 is 2^64, which a sum that wrapped would take for a valid 0.
TEST(ParsePlainNumber, DecimalOrHexadecimalWholeAndInRange) {
  struct Case {
    const char* text;
    bool valid;
    uint64_t value;
  };
  const Case cases[] = {
      {"0", true, 0},           {"42", true, 42},
      {"0x2A", true, 42},       {"0X2a", true, 42},
      {"010", true, 10},        {"4294967295", true, 4294967295u},
      {"0xffffffff", true, 4294967295u},
      {"4294967296", false, 0}, {"0x100000000", false, 0},
      {"18446744073709551616", false, 0},  // past 64 bits
      {"", false, 0},           {"0x", false, 0},          {"x1", false, 0},
      {"-1", false, 0},         {"+1", false, 0},          {" 1", false, 0},
      {"1 ", false, 0},         {"1e3", false, 0},         {"0x1g", false, 0},
      {"1.0", false, 0},
  };
  for (const Case& c : cases) {
    // No valid case expects 77, so finding it afterwards shows that the output was left alone.
    uint64_t value = 77;
    EXPECT_EQ(parsePlainNumber(c.text, UINT32_MAX, &value), c.valid)
        << '"' << c.text << '"';
    // A refused text must leave the caller's value as it was, not set it to 0.
    EXPECT_EQ(value, c.valid ? c.value : 77u) << '"' << c.text << '"';
  }
}

// Runs parseCommandLine over arguments given without the program's name.
CommandLineRequest parse(std::vector<std::string> args) {
  // This must come before the pointers are gathered: inserting moves the strings, and pointers
  // taken earlier could dangle.
  args.insert(args.begin(), "strewgen");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  // The argument array of a C++ program ends with a null pointer that its count leaves out, hence
  // the count from args and not from argv.
  argv.push_back(nullptr);
  // Both vectors end with this function, so a request that kept pointers into them would dangle in
  // the tests.
  return parseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(ParseCommandLine, OptionsInEveryForm) {
  using Action = CommandLineRequest::Action;
  // Each case names only the fields it changes. Since all the fields are compared below, a case
  // also shows that its option leaves the others at their defaults.
  const RunOptions defaults;
  struct Case {
    std::vector<std::string> args;
    RunOptions expected;  // mapPath and requestedArea as below
  };
  auto with = [&](auto change) {
    RunOptions options = defaults;
    change(options);
    return options;
  };
  // These are read by the coordinate grammar as -1, 16, 8 and 7. The "-1" is no option, because it
  // stands after the map path.
  const std::vector<std::string> area = {"map.bin", "-1", "0x10", "010", "7"};
  auto plus = [&](std::vector<std::string> options) {
    options.insert(options.end(), area.begin(), area.end());
    return options;
  };
  // A long option takes its value from the next argument or after the first "=", so
  // "--rules=a=b.txt" keeps the second "=" in the path. Numbers here follow the strict grammar:
  // "--seed=010" is 10, although the "010" in the area is 8.
  const Case cases[] = {
      {plus({}), defaults},
      {plus({"--"}), defaults},
      {plus({"--rules", "rules/forest.txt"}),
       with([](RunOptions& o) { o.rulesPath = "rules/forest.txt"; })},
      {plus({"--rules=a=b.txt"}),
       with([](RunOptions& o) { o.rulesPath = "a=b.txt"; })},
      {plus({"-r", "r.txt", "-oout/x.wsc"}), with([](RunOptions& o) {
         o.rulesPath = "r.txt";
         // With a short option the value may be joined to the letter: all that follows the "-o" is
         // the path.
         o.outputPath = "out/x.wsc";
       })},
      {plus({"--output", "-dash.wsc"}),  // a value may begin with "-"
       with([](RunOptions& o) { o.outputPath = "-dash.wsc"; })},
      {plus({"--map-size", "64x48"}),
       with([](RunOptions& o) { o.mapSize = {64, 48}; })},
      {plus({"--map-size=0x40X0x30"}),
       with([](RunOptions& o) { o.mapSize = {64, 48}; })},
      {plus({"--map-size=8x65536"}),
       with([](RunOptions& o) { o.mapSize = {8, 65536}; })},
      {plus({"--seed", "0"}), with([](RunOptions& o) { o.seed = 0; })},
      {plus({"--seed=4294967295"}),
       with([](RunOptions& o) { o.seed = 4294967295u; })},
      {plus({"--seed=0xFFFFFFFF"}),
       with([](RunOptions& o) { o.seed = 4294967295u; })},
      {plus({"--seed=010"}), with([](RunOptions& o) { o.seed = 10; })},
      {plus({"--first-serial", "2147483647"}),
       with([](RunOptions& o) { o.firstSerial = 2147483647; })},
      {plus({"--first-serial=0x10", "--first-serial=5"}),  // the last counts
       with([](RunOptions& o) { o.firstSerial = 5; })},
      {plus({"--seed", "7", "--"}), with([](RunOptions& o) { o.seed = 7; })},
  };
  for (const Case& c : cases) {
    const CommandLineRequest request = parse(c.args);
    const std::string shown = testing::PrintToString(c.args);
    // An assertion that ends the test, since the options are only worth comparing when the request
    // is a run. The request's error is printed to tell why it was not.
    ASSERT_EQ(request.action, Action::kRun) << shown << ": " << request.error;
    const RunOptions& got = request.options;
    EXPECT_EQ(got.rulesPath, c.expected.rulesPath) << shown;
    EXPECT_EQ(got.outputPath, c.expected.outputPath) << shown;
    EXPECT_EQ(got.mapSize, c.expected.mapSize) << shown;
    EXPECT_EQ(got.seed, c.expected.seed) << shown;
    EXPECT_EQ(got.firstSerial, c.expected.firstSerial) << shown;
    EXPECT_EQ(got.mapPath, "map.bin") << shown;
    // The area is kept as written: x_min stays -1 here, and cutting it to the map is left to
    // clampScanArea.
    EXPECT_EQ(got.requestedArea, (ScanArea{-1, 16, 8, 7})) << shown;
  }
}

TEST(ParseCommandLine, WhatEndsTheOptions) {
  using Action = CommandLineRequest::Action;
  // After "--" or the map path everything is positional.
  CommandLineRequest request = parse({"--", "-map", "0", "0", "1", "1"});
  ASSERT_EQ(request.action, Action::kRun);
  EXPECT_EQ(request.options.mapPath, "-map");
  request = parse({"map", "-5", "--seed", "-1", "3", "--bogus"});
  ASSERT_EQ(request.action, Action::kRun);
  // The "--seed" after the map is the y_min and holds no digit, so it reads as 0. The "--bogus" is
  // a sixth positional argument, which a plain run ignores.
  EXPECT_EQ(request.options.requestedArea, (ScanArea{-5, 0, -1, 3}));
  // The seed is still its default, so the "--seed" was not also taken as an option.
  EXPECT_EQ(request.options.seed, 1u);
  request = parse({"", "1", "2", "3", "4"});  // an empty map path
  ASSERT_EQ(request.action, Action::kRun);
  EXPECT_EQ(request.options.mapPath, "");

  // Fewer than five positional arguments: the usage line.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--seed", "5"}, {"--seed", "5", "map", "0", "0", "9"},
           {"--", "--help"}}) {
    // In the last case "--help" follows "--" and is therefore a map path without coordinates, not
    // a request for help.
    EXPECT_EQ(parse(args).action, Action::kUsageLine)
        << testing::PrintToString(args);
  }

  // --check takes no positional argument, or all five.
  request = parse({"--check"});
  EXPECT_EQ(request.action, Action::kCheck);
  EXPECT_FALSE(request.options.hasMap);
  request = parse({"--check", "", "1", "2", "3", "4"});  // an empty map path
  EXPECT_EQ(request.action, Action::kCheck);
  // An empty path still counts as a map given, so hasMap, not an empty mapPath, must be asked
  // whether there is one.
  EXPECT_TRUE(request.options.hasMap);
  request = parse({"--check", "-r", "r.txt", "--", "-m", "1", "2", "3", "4"});
  EXPECT_EQ(request.action, Action::kCheck);
  EXPECT_EQ(request.options.rulesPath, "r.txt");
  EXPECT_EQ(request.options.mapPath, "-m");
  EXPECT_EQ(request.options.requestedArea, (ScanArea{1, 2, 3, 4}));
  // Unlike a plain run, a check counts its positional arguments exactly: a sixth is an error here.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--check", "map"}, {"--check", "map", "1", "2", "3"},
           {"--check", "map", "1", "2", "3", "4", "5"}}) {
    request = parse(args);
    EXPECT_EQ(request.action, Action::kError) << testing::PrintToString(args);
    EXPECT_EQ(request.error,
              "--check: takes no map, or a map path and its four coordinates");
  }

  // --help and --version act where they stand; an error before them wins.
  EXPECT_EQ(parse({"--help"}).action, Action::kHelp);
  // Parsing ends at "-h", so the unknown option behind it is not reported.
  EXPECT_EQ(parse({"-h", "--bogus"}).action, Action::kHelp);
  EXPECT_EQ(parse({"--seed", "3", "--version", "x"}).action, Action::kVersion);
  EXPECT_EQ(parse({"--bogus", "--help"}).action, Action::kError);
  EXPECT_EQ(parse({"map", "0", "0", "1", "1", "--help"}).action, Action::kRun);
}

// --area gives the area as strewgen-preview takes it, before the map path
// alone: the same run as the four numbers after the map.
TEST(ParseCommandLine, AreaByOption) {
  using Action = CommandLineRequest::Action;
  struct Case {
    std::vector<std::string> args;
    Action action;
    ScanArea area;       // for a run or a check
    std::string error;   // for an error
  };
  // Bounds are inclusive, so on a 64 x 48 map the x_max of 64 is one too far. An area given by
  // option is refused when it leaves the map, whereas coordinates after the map path are accepted
  // as they are. Two cases expect this same text with the options in either order, so the area can
  // be judged only once the map size is known.
  const std::string outside =
      "--area: the area \"0,0,64,10\" is not X_MIN,Y_MIN,X_MAX,Y_MAX inside the map "
      "(x 0 to 63, y 0 to 47, minimums first)";
  // A bad area is reported under the long name even when given by -a, while a missing value is
  // reported under the name as typed. Blanks may surround a number but not separate two: "1,2,3
  // 4,5" is refused.
  const Case cases[] = {
      {{"-a", "1,2,3,4", "map"}, Action::kRun, {1, 2, 3, 4}, ""},
      {{"--area=1,2,3,4", "map"}, Action::kRun, {1, 2, 3, 4}, ""},
      {{"-a1,2,3,4", "--", "map"}, Action::kRun, {1, 2, 3, 4}, ""},
      // Spaces round the numbers, as an area copied from a rule file has.
      {{"-a", " 3300, 1200 ,3899,\t1719 ", "map"}, Action::kRun, {3300, 1200, 3899, 1719}, ""},
      {{"-a", "1,2,3 4,5", "map"}, Action::kError, {},
       "--area: the area \"1,2,3 4,5\" is not X_MIN,Y_MIN,X_MAX,Y_MAX inside the map (x 0 "
       "to 6143, y 0 to 4095, minimums first)"},
      // An area in one argument after the map, with options given: -a is
      // meant.
      {{"-r", "x.toml", "map", "1,2,3,4"}, Action::kError, {},
       "-a: the area \"1,2,3,4\" in one argument is given by -a before the map (-a "
       "X_MIN,Y_MIN,X_MAX,Y_MAX MAP), or as four numbers after it"},
      {{"--check", "--area", "0,0,6143,4095", "map"}, Action::kCheck, {0, 0, 6143, 4095}, ""},
      // The map's size counts wherever it stands.
      {{"-a", "0,0,63,47", "--map-size", "64x48", "map"}, Action::kRun, {0, 0, 63, 47}, ""},
      {{"--map-size", "64x48", "-a", "0,0,64,10", "map"}, Action::kError, {}, outside},
      {{"-a", "0,0,64,10", "--map-size", "64x48", "map"}, Action::kError, {}, outside},
      {{"-a", "3,2,1,4", "map"}, Action::kError, {},
       "--area: the area \"3,2,1,4\" is not X_MIN,Y_MIN,X_MAX,Y_MAX inside the map (x 0 to "
       "6143, y 0 to 4095, minimums first)"},
      {{"-a", "1,2,3,4", "map", "1", "2", "3", "4"}, Action::kError, {},
       "--area: the area is given twice: by --area and after the map"},
      {{"-a", "1,2,3,4", "map", "1"}, Action::kError, {},
       "--area: takes the map path alone after the options"},
      {{"--check", "-a", "1,2,3,4"}, Action::kError, {},
       "--area: takes the map path alone after the options"},
      {{"-a"}, Action::kError, {}, "-a: needs a value"},
  };
  for (const Case& c : cases) {
    const std::string shown = testing::PrintToString(c.args);
    const CommandLineRequest request = parse(c.args);
    ASSERT_EQ(request.action, c.action) << shown << ": " << request.error;
    if (c.action == Action::kError) {
      EXPECT_EQ(request.error, c.error) << shown;
      // An error case has no area to compare, and its request need not hold a map.
      continue;
    }
    EXPECT_EQ(request.options.mapPath, "map") << shown;
    EXPECT_EQ(request.options.requestedArea, c.area) << shown;
    EXPECT_TRUE(request.options.hasMap) << shown;
  }
}

// --serve takes its port with "=" alone, and the area after the map, by
// --area or none (the whole map); --serve-address goes with it.
TEST(ParseCommandLine, Serve) {
  struct Served {
    std::vector<std::string> args;
    uint16_t port;
    // Without an area the request holds the whole map, up to its last cell: 63,47 for a map of 64
    // x 48.
    ScanArea area;
    std::string address;
  };
  // Since the port comes only after "=", the "map" behind a bare --serve is the map path and not a
  // bad port. A bare --serve gives port 0, the same as "--serve=0".
  const Served served[] = {
      {{"--serve", "map"}, 0, {0, 0, 6143, 4095}, ""},
      {{"--serve=8080", "map"}, 8080, {0, 0, 6143, 4095}, ""},
      {{"--serve=0", "map", "1", "2", "3", "4"}, 0, {1, 2, 3, 4}, ""},
      {{"--serve", "-a", "1,2,3,4", "map"}, 0, {1, 2, 3, 4}, ""},
      {{"--map-size", "64x48", "--serve", "map"}, 0, {0, 0, 63, 47}, ""},
      {{"--serve", "--serve-address", "::1", "map"}, 0, {0, 0, 6143, 4095}, "::1"},
  };
  for (const Served& c : served) {
    const std::string shown = testing::PrintToString(c.args);
    const CommandLineRequest request = parse(c.args);
    ASSERT_EQ(request.action, CommandLineRequest::Action::kServe) << shown << ": " << request.error;
    EXPECT_EQ(request.options.mapPath, "map") << shown;
    EXPECT_EQ(request.options.servePort, c.port) << shown;
    EXPECT_EQ(request.options.requestedArea, c.area) << shown;
    EXPECT_EQ(request.options.serveAddress, c.address) << shown;
  }
  struct Refused {
    std::vector<std::string> args;
    std::string error;
  };
  // Port 65536 is one more than 16 bits hold and would become 0 if it were merely narrowed.
  // Serving takes one positional argument or five, so a partial area is an error and not a usage
  // line.
  const Refused refused[] = {
      {{"--serve=65536", "map"}, "--serve: \"65536\" is not a port from 0 to 65535"},
      {{"--serve=", "map"}, "--serve: \"\" is not a port from 0 to 65535"},
      {{"--serve-address", "127.0.0.1", "map"}, "--serve-address: goes with --serve alone"},
      {{"--serve", "--check", "map"}, "--serve: cannot go with --check"},
      {{"--serve", "--why", "1,2", "map"}, "--serve: cannot go with --why: the page answers why"},
      {{"--serve"}, "--serve: takes the map path, and the area after it or none"},
      {{"--serve", "map", "1", "2"}, "--serve: takes the map path, and the area after it or none"},
      {{"--serve", "-a", "1,2,3,4", "map", "1"},
       "--area: takes the map path alone after the options"},
  };
  for (const Refused& c : refused) {
    const CommandLineRequest request = parse(c.args);
    EXPECT_EQ(request.action, CommandLineRequest::Action::kError) << testing::PrintToString(c.args);
    EXPECT_EQ(request.error, c.error) << testing::PrintToString(c.args);
  }
}

// "0x10x0x18" is 16 by 24: the first and third x belong to hexadecimal prefixes and the second
// separates. "0x48" fails either way, as one number without a height or as a width of 0. 65544 is
// a multiple of 8, so it is the upper limit alone that refuses it.
TEST(ParseMapSize, EdgesAreMultiplesOfEightUpTo65536) {
  struct Case {
    const char* text;
    bool valid;
    MapSize size;
  };
  const Case cases[] = {
      {"6144x4096", true, {6144, 4096}}, {"8x8", true, {8, 8}},
      {"65536X65536", true, {65536, 65536}}, {"0x10x0x18", true, {16, 24}},
      {"64x48", true, {64, 48}},
      {"", false, {}},          {"64", false, {}},        {"64x", false, {}},
      {"x48", false, {}},       {"0x48", false, {}},      {"64x48x8", false, {}},
      {"60x48", false, {}},     {"64x0", false, {}},      {"65544x8", false, {}},
      {"-8x8", false, {}},      {"+8x8", false, {}},      {" 8x8", false, {}},
      {"8 x8", false, {}},      {"64*48", false, {}},
      {"99999999999999999999999x8", false, {}},
  };
  for (const Case& c : cases) {
    const std::optional<MapSize> size = parseMapSize(c.text);
    EXPECT_EQ(size.has_value(), c.valid) << '"' << c.text << '"';
    // Guards the dereference, and skips a text accepted by mistake, which the line above has
    // already reported.
    if (size && c.valid) {
      EXPECT_EQ(*size, c.size) << c.text;
      // What toString writes must read back as the same size.
      EXPECT_EQ(parseMapSize(toString(*size)), size);
    }
  }
  const MapSize small{64, 48};
  // The file holds one block of 196 bytes for each 8 x 8 cells, here 8 columns of 6 blocks.
  EXPECT_EQ(small.fileBytes(), 8 * 6 * 196);
  // Blocks are stored column by column: x = 8 opens the second column, behind the 6 blocks of the
  // first. The cells start 4 bytes into their block.
  EXPECT_EQ(small.cellOffset(8, 0), 6 * 196 + 4);
  // A cell takes 3 bytes, so the last one ends exactly with the file: 4 + 64 * 3 is 196.
  EXPECT_EQ(small.cellOffset(63, 47), small.fileBytes() - 3);
  // The default map is 6144 x 4096: 768 * 512 blocks of 196 bytes.
  EXPECT_EQ(MapSize().fileBytes(), 77070336);
  // This product exceeds 32 bits, so the expected value is computed in 64 bits from its first
  // factor on.
  EXPECT_EQ((MapSize{65536, 65536}.fileBytes()), int64_t{8192} * 8192 * 196);
}

// Minimums are only raised to 0 and maximums only lowered to the last cell. An x_min of 7000
// therefore stays while its x_max drops from 99999 to 6143, which leaves the minimum above the
// maximum: an empty area.
TEST(ClampScanArea, ClampsEachBoundByItself) {
  struct Case {
    ScanArea requested;
    ScanArea clamped;
  };
  const Case cases[] = {
      {{-10, -1, 10, 10}, {0, 0, 10, 10}},
      {{0, 0, 7000, 5000}, {0, 0, 6143, 4095}},
      {{0, 0, 6144, 4096}, {0, 0, 6143, 4095}},
      {{0, 0, 6143, 4095}, {0, 0, 6143, 4095}},
      {{6143, 4095, 99999, 99999}, {6143, 4095, 6143, 4095}},
      // Left empty, never swapped.
      {{7000, 0, 99999, 10}, {7000, 0, 6143, 10}},
      {{0, 0, -1, 10}, {0, 0, -1, 10}},
      {{5, 9, 3, 2}, {5, 9, 3, 2}},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 6143, 4095}},
  };
  for (const Case& c : cases) {
    ScanArea got = clampScanArea(c.requested);
    EXPECT_EQ(got, c.clamped) << c.requested.x_min << ' ' << c.requested.y_min
                              << ' ' << c.requested.x_max << ' '
                              << c.requested.y_max;
  }
  EXPECT_TRUE(clampScanArea({7000, 0, 99999, 10}).isEmpty());
  // The coordinate wraps to -1, which puts x_max below x_min.
  EXPECT_TRUE(clampScanArea({0, 0, parseCoordinate("4294967295"), 5}).isEmpty());
  // Bounds are inclusive, so equal minimums and maximums still hold one cell, the map's last.
  EXPECT_FALSE(clampScanArea({6143, 4095, 99999, 99999}).isEmpty());
}

TEST(ClampScanArea, UsesTheMapSize) {
  const MapSize small{64, 48};
  EXPECT_EQ(clampScanArea({-3, -3, 99999, 99999}, small),
            (ScanArea{0, 0, 63, 47}));
  // 64 and 48 lie just past the last cell, so the area shrinks to that single cell.
  EXPECT_EQ(clampScanArea({63, 47, 64, 48}, small), (ScanArea{63, 47, 63, 47}));
  // Here x_min lies just past the map and is not pulled back to 63, so nothing remains.
  EXPECT_TRUE(clampScanArea({64, 0, 99999, 99999}, small).isEmpty());
}

}  // namespace
}  // namespace strewgen
