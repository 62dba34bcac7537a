// Fuzzes the command-line reader with any argument list (the input's bytes,
// split at NUL): it either gives one clear line of error naming an option,
// or a run configuration inside every option's range that the reader gives
// back unchanged when it is written out as arguments again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "tests/fuzz/fuzz_arguments.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

strewgen::CommandLineRequest parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"strewgen"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return strewgen::parseCommandLine(static_cast<int>(argv.size() - 1),
                                    argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strewgen;
  using Action = CommandLineRequest::Action;
  const std::vector<std::string> args = fuzz::splitArguments(data, size);
  const CommandLineRequest request = parse(args);
  if (request.action == Action::kError) {
    // "<option>: <reason>", on one line.
    const std::string& error = request.error;
    check(!error.empty() && error[0] == '-');
    check(error.find(": ") != std::string::npos);
    for (char c : error) check(static_cast<unsigned char>(c) >= 0x20);
    return 0;
  }
  if (request.action != Action::kRun && request.action != Action::kCheck)
    return 0;
  const bool checking = request.action == Action::kCheck;

  const RunOptions& options = request.options;
  const MapSize& map = options.mapSize;
  check(map.width >= 8 && map.width <= 65536 && map.width % 8 == 0);
  check(map.height >= 8 && map.height <= 65536 && map.height % 8 == 0);
  check(options.firstSerial >= 0);
  check(!options.rulesPath.empty() && !options.outputPath.empty());
  const ScanArea area = clampScanArea(options.requestedArea, map);
  check(area.x_min >= 0 && area.y_min >= 0);
  check(area.x_max < map.width && area.y_max < map.height);

  // Written out in canonical form, the same configuration comes back.
  const ScanArea& requested = options.requestedArea;
  std::vector<std::string> canonical = {
      "--rules", options.rulesPath, "--output=" + options.outputPath,
      "--map-size", toString(map), "--seed", std::to_string(options.seed),
      "--first-serial", std::to_string(options.firstSerial)};
  if (checking) canonical.push_back("--check");
  canonical.push_back("--");
  if (options.hasMap) {
    for (const std::string& positional :
         {options.mapPath, std::to_string(requested.x_min),
          std::to_string(requested.y_min), std::to_string(requested.x_max),
          std::to_string(requested.y_max)})
      canonical.push_back(positional);
  }
  const CommandLineRequest again = parse(canonical);
  check(again.action == request.action);
  check(again.options.rulesPath == options.rulesPath);
  check(again.options.outputPath == options.outputPath);
  check(again.options.mapSize == map);
  check(again.options.seed == options.seed);
  check(again.options.firstSerial == options.firstSerial);
  check(again.options.hasMap == options.hasMap);
  check(again.options.mapPath == options.mapPath);
  check(options.hasMap || checking);
  check(again.options.requestedArea == requested);
  return 0;
}
