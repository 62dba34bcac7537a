#ifndef STREWGEN_APP_COMMAND_LINE_H_
#define STREWGEN_APP_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "map/map_size.h"
#include "map/scan_area.h"

namespace strewgen {

inline constexpr char kUsage[] =
    "USAGE: strewgen <map_path> <x_min> <y_min> <x_max> <y_max>";

// What --help prints.
extern const char kHelpText[];

// Everything a run takes from its command line. The defaults are the run
// with no option at all.
struct RunOptions {
  std::string rulesPath = "strewgen.txt";
  std::string outputPath = "items.wsc";
  bool outputGiven = false;   // by --output: it must then be a script to replace
  bool rulesGiven = false;    // by --rules: it must then look like rules
  bool force = false;         // --force: replace an output of another kind
  MapSize mapSize;
  uint32_t seed = 1;          // the random generator's start state
  int32_t firstSerial = 0;    // 0 ... 2147483647
  bool hasMap = true;         // false for a check of the rules alone
  std::string mapPath;
  ScanArea requestedArea;     // as given, before it is pulled into the map
  bool hasAreaOption = false;  // given by --area, in areaText
  std::string areaText;
  // --serve[=PORT]: run, write the page, serve it and run again on every
  // save; port 0 takes a free one.
  bool serve = false;
  uint16_t servePort = 0;
  std::string serveAddress;   // --serve-address; empty: loopback alone
  bool whyGiven = false;
  std::string whyText;        // --why X,Y as given
  int32_t whyX = 0;           // the cell --why asks about
  int32_t whyY = 0;
};

// What the command line asks for.
struct CommandLineRequest {
  enum class Action {
    kRun,      // options holds a whole run
    kCheck,    // --check: of the rules alone, or with a map and an area
    kConvertRules,  // --convert-rules: a classic rule file as TOML
    kWhy,      // --why X,Y: what the rules give a cell, and why
    kServe,    // --serve: run, serve the page, and run again on every save
    kUsageLine,  // fewer than five positional arguments: the usage line
    kHelp,
    kVersion,
    kError,    // not understood: error holds "<option>: <reason>"
  };
  Action action = Action::kRun;
  RunOptions options;
  bool optionsGiven = false;  // any option before the map path
  std::string error;
};

// Reads the arguments (argv[0] is the program's name):
//   [options] [--] <map_path> <x_min> <y_min> <x_max> <y_max>
// Options come first, as --name VALUE, --name=VALUE or a short form; they
// end at "--" or at the first argument that does not begin with "-", which
// is the map path. Everything after it is positional, so a negative
// coordinate is never an option, and arguments past the fifth positional
// one are ignored. --help and --version act as soon as they are met.
// --check takes either no positional argument or exactly five. With
// --area X_MIN,Y_MIN,X_MAX,Y_MAX the map path stands alone.
CommandLineRequest parseCommandLine(int argc, const char* const* argv);

// Reads a coordinate argument as C's "%i" does: decimal, 0x hexadecimal or
// 0 octal, with a sign, wrapping modulo 2^32 to a signed value. An argument
// without a digit gives 0.
int32_t parseCoordinate(std::string_view argument);

// Pulls each bound into the map by itself: minimums up to 0, maximums down
// to the last column and row. Nothing else changes; the bounds are never
// swapped, so the area may come out empty.
ScanArea clampScanArea(ScanArea requested, const MapSize& size = MapSize());

}  // namespace strewgen

#endif  // STREWGEN_APP_COMMAND_LINE_H_
