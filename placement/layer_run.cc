#include "placement/layer_run.h"

#include <system_error>
#include <thread>
#include <vector>

#include "map/map_reader.h"
#include "placement/handoff_ring.h"
#include "placement/layer_scanner.h"
#include "placement/run_output.h"

namespace strewgen {

namespace {

constexpr int kItemBlocks = 24;  // in flight between the scan and the writer

// Fills blocks of the ring with the scan's records, numbering them, up to
// the largest serial.
class RingSink : public PlacedItemSink {
 public:
  RingSink(HandoffRing* ring, std::vector<PlacedItemBlock>* blocks,
           int64_t firstSerial, int64_t maxSerial)
      : ring_(ring), blocks_(blocks), serial_(firstSerial),
        maxSerial_(maxSerial) {}

  bool take(const PlacedItem& item) override {
    if (serial_ > maxSerial_) {
      serialsRanOut_ = true;
      return false;
    }
    if (block_ == nullptr || block_->count == PlacedItemBlock::kCapacity) {
      if (block_ != nullptr) ring_->publish();
      int slot = 0;
      block_ = nullptr;
      if (!ring_->waitForFree(&slot)) return false;  // the writer stopped
      block_ = &(*blocks_)[slot];
      block_->items.resize(PlacedItemBlock::kCapacity);
      block_->count = 0;
    }
    block_->items[block_->count++] = item;
    ++serial_;
    return true;
  }

  // Hands on the last block and ends the ring.
  void finish() {
    if (block_ != nullptr) ring_->publish();
    ring_->finish();
  }

  bool serialsRanOut() const { return serialsRanOut_; }

 private:
  HandoffRing* ring_;
  std::vector<PlacedItemBlock>* blocks_;
  PlacedItemBlock* block_ = nullptr;
  int64_t serial_;
  const int64_t maxSerial_;
  bool serialsRanOut_ = false;
};

}  // namespace

bool runLayerPlacement(const std::string& mapPath, const ScanArea& area,
                       const LayeredRules& rules, uint32_t seed,
                       Console* console, const PlacementOptions& options) {
  MapReader map(options.mapSize);
  if (!openMapOfRun(&map, mapPath, console)) return false;

  // The scan reads the map on a thread of its own from here on, while this
  // thread opens the output and then writes what the scan placed.
  HandoffRing items(kItemBlocks);
  std::vector<PlacedItemBlock> item_blocks(kItemBlocks);
  RingSink sink(&items, &item_blocks, options.firstSerial, options.maxSerial);
  std::thread scanning;
  if (area.isEmpty()) {
    items.finish();
  } else {
    try {
      scanning = std::thread([&] {
        LayerScanner scanner(rules, seed, options.mapSize, area);
        scanner.run(&map, &sink);
        sink.finish();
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
  };
  return writeRunOutput(&map, mapPath, &items, item_blocks, join,
                        [&sink] { return sink.serialsRanOut(); }, console,
                        options);
}

}  // namespace strewgen
