#ifndef STREWGEN_PLACEMENT_RUN_OPTIONS_H_
#define STREWGEN_PLACEMENT_RUN_OPTIONS_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "map/map_size.h"
#include "output/world_item_writer.h"
#include "platform/file.h"

namespace strewgen {

// What a run of either engine is told besides its rules and its area: the
// map's size, where the records go and the serials they take.
struct PlacementOptions {
  std::string outputPath = kOutputFileName;
  MapSize mapSize;
  int32_t firstSerial = 0;
  int64_t maxSerial = 2147483647;  // serials are signed 32-bit numbers
  // Files the run has read (the rule file): the output may not be one of
  // them, nor the map.
  std::vector<FileId> filesRead;
  // What each of them is ("the rule file"), for saying which one the
  // output would replace; none for a classic run, whose message names none.
  std::vector<std::string> filesReadNames;
  // Whether the output may replace only a world item script (or an empty
  // file): one named on the command line, unless --force is given.
  bool scriptOutputOnly = false;
  // Set from another thread to give the run up: a layered run then stops
  // and leaves the output as it was, saying nothing. Null for a run that
  // goes to its end.
  const std::atomic<bool>* abandon = nullptr;
  // Called once the records are written whole beside the output, with the
  // path they can be read from, before they replace it: false leaves the
  // output as it was and fails the run (the hook tells why). The served
  // loop writes the run's page from them so, and puts both in place
  // together.
  std::function<bool(const std::string& written)> beforeCommit;
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_RUN_OPTIONS_H_
