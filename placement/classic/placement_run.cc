#include "placement/classic/placement_run.h"

#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "map/map_reader.h"
#include "placement/classic/cell_band.h"
#include "placement/classic/scanner.h"
#include "placement/classic/slot_index.h"
#include "placement/handoff_ring.h"
#include "placement/placed_item.h"
#include "placement/placed_item_queue.h"
#include "placement/run_output.h"

namespace strewgen {

namespace {

// Bands in flight between the map reader and the scan: one being read while
// the other is scanned.
constexpr int kBandBuffers = 2;

// The map reading thread: reads the area's bands in order until they end,
// the scan stops, or a read fails (the map reader keeps why).
void readBands(MapReader* map, const SlotIndex& slots, const ScanArea& area,
               HandoffRing* ring, std::vector<CellBand>* buffers) {
  CellBandReader reader(map, slots, area);
  int slot = 0;
  for (int index = 0; index < reader.bandCount(); ++index) {
    if (!ring->waitForFree(&slot)) break;
    if (!reader.read(index, &(*buffers)[slot])) break;
    ring->publish();
  }
  ring->finish();
}

}  // namespace

bool runPlacement(const std::string& mapPath, const ScanArea& area,
                  const RuleTable& rules, RandomSource* random,
                  Console* console, const PlacementOptions& options) {
  MapReader map(options.mapSize);
  if (!openMapOfRun(&map, mapPath, console)) return false;

  // The map is read and scanned on threads of their own from here on,
  // while this thread opens the output (emptying an old one takes a while)
  // and then formats and writes what the scan placed.
  const SlotIndex slots(rules);
  HandoffRing bands(kBandBuffers);
  std::vector<CellBand> band_buffers(kBandBuffers);
  HandoffRing items(kPlacedItemBlocks);
  std::vector<PlacedItemBlock> item_blocks(kPlacedItemBlocks);
  Scanner scanner(slots, area.x_min, area.x_max - area.x_min + 1,
                  options.firstSerial, options.maxSerial,
                  {&bands, &band_buffers, &items, &item_blocks});
  std::thread reading;
  std::thread scanning;
  auto join = [&] {
    if (reading.joinable()) reading.join();
    if (scanning.joinable()) scanning.join();
  };
  if (area.isEmpty()) {
    items.finish();
  } else {
    try {
      reading = std::thread(readBands, &map, std::cref(slots),
                            std::cref(area), &bands, &band_buffers);
      scanning = std::thread([&scanner, random] { scanner.run(random); });
    } catch (const std::system_error& error) {
      // The system is out of threads: stop what did start, and leave the
      // output untouched.
      bands.stop();
      items.stop();
      join();
      map.close();
      console->reportError(mapPath, std::string("cannot start a thread: ") +
                                        error.code().message());
      return false;
    }
  }

  return writeRunOutput(&map, mapPath, &items, item_blocks, join,
                        [&scanner] { return scanner.serialsRanOut(); }, console,
                        options);
}

}  // namespace strewgen
