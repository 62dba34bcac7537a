#include "placement/layered_run/layer_run.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "map/map_reader.h"
#include "placement/handoff_ring.h"
#include "placement/layered_run/layered_scan.h"
#include "placement/placed_item_queue.h"
#include "placement/run_output.h"

namespace strewgen {

namespace {

// Hands the scan's records to the writer through the ring.
class RingSink : public PlacedItemSink {
 public:
  explicit RingSink(PlacedItemQueue* queue) : queue_(queue) {}
  bool take(const PlacedItem& item) override { return queue_->add(item); }

 private:
  PlacedItemQueue* queue_;
};

// The same, for a run that may be given up.
class AbandoningSink : public PlacedItemSink {
 public:
  AbandoningSink(PlacedItemQueue* queue, const std::atomic<bool>* abandon)
      : queue_(queue), abandon_(abandon) {}
  bool take(const PlacedItem& item) override {
    // The flag is looked at only when a record arrives. Relaxed order is enough, as it carries no
    // other data between the threads.
    return !abandon_->load(std::memory_order_relaxed) && queue_->add(item);
  }

 private:
  PlacedItemQueue* queue_;
  const std::atomic<bool>* abandon_;
};

}  // namespace

bool runLayerPlacement(const std::string& mapPath, const ScanArea& area,
                       const LayeredRules& rules,
                       const ExistingItems& existing, const RuleMasks& masks,
                       uint32_t seed,
                       Console* console, const PlacementOptions& options) {
  MapReader map(options.mapSize);
  if (!openMapOfRun(&map, mapPath, console)) return false;

  // The scan reads the map on a thread of its own from here on, while this
  // thread opens the output and then writes what the scan placed.
  HandoffRing items(kPlacedItemBlocks);
  std::vector<PlacedItemBlock> item_blocks(kPlacedItemBlocks);
  PlacedItemQueue queue(&items, &item_blocks, options.firstSerial,
                        options.maxSerial);
  RingSink ring_sink(&queue);
  AbandoningSink abandoning_sink(&queue, options.abandon);
  PlacedItemSink& sink = options.abandon != nullptr ? static_cast<PlacedItemSink&>(abandoning_sink)
                                                    : ring_sink;
  std::thread scanning;
  std::exception_ptr thrown;
  if (area.isEmpty()) {
    items.finish();
  } else {
    try {
      scanning = std::thread([&] {
        try {
          scanLayeredRules(rules, existing, seed, options.mapSize, area, &map,
                           &sink, nullptr, &masks);
        } catch (...) {
          // Thrown again where the writer waits for the scan.
          thrown = std::current_exception();
        }
        queue.finish();
      });
    } catch (const std::system_error& error) {
      map.close();
      console->reportError(mapPath, std::string("cannot start a thread: ") +
                                        error.code().message());
      return false;
    }
  }
  auto join = [&] {
    if (scanning.joinable()) scanning.join();
    if (thrown) std::rethrow_exception(std::exchange(thrown, nullptr));
  };
  return writeRunOutput(&map, mapPath, &items, item_blocks, join,
                        [&queue] { return queue.serialsRanOut(); }, console,
                        options);
}

}  // namespace strewgen
