#include "placement/run_output.h"

#include "output/file_kind.h"

namespace strewgen {

bool openMapOfRun(MapReader* map, const std::string& mapPath, Console* console) {
  console->printOpening(mapPath);
  if (!map->open(mapPath)) {
    console->printOpenResult(false);
    console->reportError(mapPath, map->error());
    return false;
  }
  console->printOpenResult(true);
  return true;
}

void writePlacedItems(HandoffRing* ring,
                      const std::vector<PlacedItemBlock>& blocks,
                      int64_t firstSerial, WorldItemWriter* writer) {
  int64_t serial = firstSerial;
  int slot = 0;
  while (ring->waitForFilled(&slot)) {
    const PlacedItemBlock& block = blocks[slot];
    for (int i = 0; i < block.count; ++i) {
      const PlacedItem& item = block.items[i];
      writer->writeWorldItem(item.x, item.y, item.z, item.itemId, item.hue,
                             static_cast<int32_t>(serial++));
    }
    ring->release();
    if (!writer->ok()) break;
  }
  ring->stop();
}

namespace {

// The writer's reason for refusing the output, and which file read it is
// where the run can tell: the output's id among those of the files read.
std::string refusal(const std::string& reason, const std::string& outputPath,
                    const PlacementOptions& options) {
  if (reason != kSameFileAsRead || options.filesReadNames.empty())
    return reason;
  const size_t same = indexOfSameFile(outputPath, options.filesRead);
  return same < options.filesReadNames.size() ? reason + ": " + options.filesReadNames[same]
                                               : reason;
}

// Why the output may not be replaced for its kind, or "". An output that
// is one of the files read is left to the writer, which says so.
std::string kindRefusal(const std::string& outputPath, const std::vector<FileId>& inputs,
                        const PlacementOptions& options) {
  if (!options.scriptOutputOnly || indexOfSameFile(outputPath, inputs) < inputs.size())
    return "";
  return refusalToReplace(outputPath, FileKind::kWorldItemScript, "a script", "strewgen");
}

}  // namespace

bool writeRunOutput(MapReader* map, const std::string& mapPath,
                    HandoffRing* items,
                    const std::vector<PlacedItemBlock>& blocks,
                    const std::function<void()>& join,
                    const std::function<bool()>& serialsRanOut,
                    Console* console, const PlacementOptions& options) {
  const std::string& outputPath = options.outputPath;
  WorldItemWriter writer;
  std::vector<FileId> inputs = options.filesRead;
  inputs.push_back(map->fileId());
  console->printOpening(outputPath);
  const std::string wrongKind = kindRefusal(outputPath, inputs, options);
  if (!wrongKind.empty() || !writer.open(outputPath, inputs)) {
    items->stop();
    join();
    console->printOpenResult(false);
    console->reportError(outputPath, !wrongKind.empty()
                                         ? wrongKind
                                         : refusal(writer.error(), outputPath, options));
    map->close();
    return false;
  }
  console->printOpenResult(true);

  try {
    writePlacedItems(items, blocks, options.firstSerial, &writer);
    join();
  } catch (...) {
    // What the scan threw (memory it could not have, say) leaves the
    // output as it was; the scan is stopped and waited for first.
    writer.abandon();
    items->stop();
    try {
      join();
    } catch (...) {
    }
    map->close();
    throw;
  }
  map->close();
  if (options.abandon != nullptr && options.abandon->load()) {
    writer.abandon();
    return false;
  }
  if (!map->ok()) {
    // The records of a scan cut short would read as a smaller whole run.
    writer.abandon();
    console->reportError(mapPath, map->error());
    return false;
  }
  if (options.beforeCommit) {
    std::string written;
    if (!writer.finishPart(&written)) {
      console->reportError(outputPath, writer.error());
      return false;
    }
    if (!options.beforeCommit(written)) {
      writer.abandon();
      return false;
    }
  }
  writer.close();
  if (!writer.ok()) {
    console->reportError(outputPath, writer.error());
    return false;
  }
  if (serialsRanOut()) {
    console->reportError(outputPath,
                         "too many records: the next serial would exceed " +
                             std::to_string(options.maxSerial) +
                             ", so the run stopped before it");
    return false;
  }
  console->printLine("finished!");
  return true;
}

}  // namespace strewgen
