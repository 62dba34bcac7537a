// Micro-benchmarks of the two hot paths: the scan of cells against the
// rules, and the formatting of records.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "map/map_size.h"
#include "output/world_item_format.h"
#include "placement/classic/placement_run.h"
#include "platform/file.h"
#include "rules/classic/rule_loader.h"

namespace strewgen {
namespace {

// Drops every message, so that text neither mixes into the benchmark's report nor costs time
// inside the timed loop.
class NullConsole : public Console {
 public:
  void print(std::string_view) override {}
  void printErrorLine(std::string_view) override {}
};

// A whole-world map of patches of six terrains, made once for all runs.
class PatchworkMap {
 public:
  // Builds one column of blocks in memory, writes it and goes on to the next, which is the order
  // the map file is stored in. Any failure aborts, as there is nothing to measure without a map.
  PatchworkMap() {
    char pattern[] = "/tmp/strewgen-bench-XXXXXX";
    // mkstemp() creates the file and so reserves its name; the descriptor is closed at once
    // because File opens by path.
    int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    close(fd);
    path_ = pattern;
    const uint16_t tiles[] = {2, 22, 3, 196, 220, 282};
    File file;
    std::string error;
    if (!file.openForWrite(path_, {}, &error)) std::abort();
    const MapSize size;
    // Reused for every column: the loops overwrite all cell bytes, while the 4 header bytes of
    // each block keep their initial zeros.
    std::vector<char> column(static_cast<size_t>(size.columnBytes()));
    for (int i = 0; i < size.blockColumns(); ++i) {
      for (int j = 0; j < size.blocksPerColumn(); ++j) {
        for (int n = 0; n < 64; ++n) {
          const int x = i * 8 + n % 8, y = j * 8 + n / 8;
          // The last term also varies the tile inside a patch. Cell (30, 20) gives 1 + 1 + 600 % 3
          // = 2, tile 3; its neighbour (31, 20) gives 1 + 1 + 620 % 3 = 4, tile 220.
          const uint16_t tile = tiles[(x / 24 + y / 16 + x * y % 3) % 6];
          char* cell = &column[static_cast<size_t>(j * kBlockBytes + 4 + n * 3)];
          cell[0] = static_cast<char>(tile & 0xFF);
          cell[1] = static_cast<char>(tile >> 8);
          // Altitudes climb from -100 to 99 and start again every 200 rows, so they fit the signed
          // byte.
          cell[2] = static_cast<char>(y % 200 - 100);
        }
      }
      if (!file.write(column.data(), column.size(), &error)) std::abort();
    }
    if (!file.close(&error)) std::abort();
  }
  ~PatchworkMap() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

constexpr char kRules[] =
    "196, 8, 0CCD, 5, 3283, 3, 3290, 2, 3305, 2\n"
    "196, 4, 3220, 0x10, 3221, 010\n"
    "3, 2, 3220, 3, 3203, 2, 3326, 1\n"
    "22, 1, 3119, 1, 3120, 1\n"
    "220, 3, 4963, 2, 4964, 1\n"
    "282, 1, 3476, 1\n";

void BM_PlacementScan(benchmark::State& state) {
  // Static, so that both area sizes share one file, which is removed when the program ends.
  static PatchworkMap map;
  auto rules = std::make_unique<RuleTable>();
  NullConsole console;
  loadRuleText(kRules, rules.get(), &console);
  const int32_t edge = static_cast<int32_t>(state.range(0));
  // Corners are inclusive, hence the - 1: an edge of 256 covers 1000 to 1255, and 2048 ends at
  // 3047, still inside the 4096 rows.
  const ScanArea area{1000, 1000, 1000 + edge - 1, 1000 + edge - 1};
  PlacementOptions options;
  options.outputPath = "/dev/null";
  for (auto _ : state) {
    RandomSource random;
    if (!runPlacement(map.path(), area, *rules, &random, &console, options))
      state.SkipWithError("run failed");
  }
  state.SetItemsProcessed(state.iterations() * int64_t{edge} * edge);
  state.SetLabel("items are cells");
}
// A run reads, scans and writes on threads of their own: wall time counts.
BENCHMARK(BM_PlacementScan)
    ->Arg(256)
    ->Arg(2048)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_FormatWorldItem(benchmark::State& state) {
  char buffer[kMaxWorldItemBytes];
  int32_t serial = 0;
  for (auto _ : state) {
    // The remainders keep x, y and z inside the default map and the signed altitude byte while the
    // number of digits varies between calls.
    size_t length = formatWorldItem(buffer, serial % 6144, serial % 4096,
                                    serial % 256 - 128, 3277, 0, serial);
    // Without these two the compiler could drop the formatting, since nothing reads its result.
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(buffer);
    ++serial;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatWorldItem);

}  // namespace
}  // namespace strewgen

BENCHMARK_MAIN();
