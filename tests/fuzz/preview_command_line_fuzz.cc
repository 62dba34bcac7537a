// Fuzzes the preview's command-line reader with any argument list (the
// input's bytes, split at NUL): it either gives one line of error, or
// options inside the map that the reader gives back unchanged when they are
// written out as arguments again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/preview_command_line.h"
#include "tests/fuzz/fuzz_arguments.h"

namespace {

// Aborts instead of using assert, so a failed check still ends the process, and is seen by the
// fuzzer, when NDEBUG is defined.
void check(bool condition) {
  if (!condition) std::abort();
}

// Lays the arguments out as main() gets them: a program name first and a null pointer last, which
// the count leaves out. Two arguments make four entries and a count of 3. The pointers borrow from
// `args`, which must stay unchanged during the call.
bool parse(const std::vector<std::string>& args, strewgen::PreviewOptions* options,
           std::string* error) {
  std::vector<const char*> argv = {"strewgen-preview"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return strewgen::parsePreviewCommandLine(static_cast<int>(argv.size() - 1),
                                           argv.data(), options, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strewgen;
  const std::vector<std::string> args = fuzz::splitArguments(data, size);
  PreviewOptions options;
  std::string error;
  if (!parse(args, &options, &error)) {
    check(!error.empty());
    // A line break is below 0x20, so this also holds the error to one line. Without the cast,
    // bytes from 0x80 up would be negative where char is signed, and would fail.
    for (char c : error) check(static_cast<unsigned char>(c) >= 0x20);
    return 0;
  }
  // A request for help or the version need not name a map, so nothing below is asked of it.
  if (options.help || options.version) return 0;

  const MapSize& map = options.mapSize;
  check(!options.mapPath.empty());
  check(options.rulesPath.size() > 0 || (!options.hasLayer && !options.hues));
  check(map.width >= 8 && map.width <= 65536 && map.width % 8 == 0);
  check(map.height >= 8 && map.height <= 65536 && map.height % 8 == 0);
  if (options.hasArea) {
    const ScanArea& area = options.area;
    check(area.x_min >= 0 && area.y_min >= 0);
    check(area.x_min <= area.x_max && area.y_min <= area.y_max);
    // The area's corners are inclusive, so the largest must be below the size: a map 8 wide allows
    // x_max up to 7.
    check(area.x_max < map.width && area.y_max < map.height);
  }

  // Written out in canonical form, the same options come back.
  std::vector<std::string> canonical = {"--script", options.scriptPath,
                                        "--output=" + options.outputPath,
                                        "--map-size", toString(map)};
  if (!options.palettePath.empty()) {
    canonical.push_back("-p");
    canonical.push_back(options.palettePath);
  }
  if (options.hasArea) {
    const ScanArea& area = options.area;
    canonical.push_back("--area=" + std::to_string(area.x_min) + "," +
                        std::to_string(area.y_min) + "," + std::to_string(area.x_max) +
                        "," + std::to_string(area.y_max));
  }
  if (options.csv) canonical.push_back("--csv");
  // Ends the options, so that a map path such as "-p" is read back as a path.
  canonical.push_back("--");
  canonical.push_back(options.mapPath);
  PreviewOptions again;
  check(parse(canonical, &again, &error));
  check(again.mapPath == options.mapPath);
  check(again.scriptPath == options.scriptPath);
  check(again.outputPath == options.outputPath);
  check(again.palettePath == options.palettePath);
  check(again.mapSize == map);
  check(again.hasArea == options.hasArea);
  // Without an area the corners mean nothing, so they are compared only when one was given.
  check(!options.hasArea || again.area == options.area);
  check(again.csv == options.csv);
  return 0;
}
