// Fuzzes the layered (TOML) rule reader and the scan of what it reads: any
// bytes either read into rules that keep every bound of the format, or
// give a fault at a place in the text; rules that read scan a small map of
// mixed tiles and heights without a fault, placing only their own items,
// with a few existing records standing in for the scripts they name.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "map/map_reader.h"
#include "placement/existing_items.h"
#include "placement/layered_run/layered_scan.h"
#include "platform/file.h"
#include "platform/scan_number.h"
#include "rules/layered/toml_rule_reader.h"

namespace {

using namespace strewgen;

// Aborts instead of using assert, so a broken rule still stops the fuzzer in a build with NDEBUG,
// and libFuzzer reports it as a crash with the input that caused it.
void check(bool condition) {
  if (!condition) std::abort();
}

// Small enough for each input to afford a scan, with both sides multiples of 8 as the command line
// requires of a map size.
constexpr MapSize kMap{24, 16};

// A map of tiles 0 ... 15 and heights in steps, made once.
std::string mapPath() {
  // The static's initialiser runs once per process, on the first call; later inputs reuse the same
  // file.
  static const std::string path = [] {
    // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/strewgen-fuzz-map-XXXXXX";
    const int fd = mkstemp(pattern);
    check(fd >= 0);
    // Only the unique name is wanted: the descriptor goes before File opens the same path for
    // writing.
    close(fd);
    File file;
    std::string error;
    check(file.openForWrite(pattern, {}, &error));
    std::string bytes(static_cast<size_t>(kMap.fileBytes()), '\0');
    for (int y = 0; y < kMap.height; ++y) {
      for (int x = 0; x < kMap.width; ++x) {
        const int64_t at = kMap.cellOffset(x, y);
        // The byte after this one keeps its zero fill, so ids stay in 0 ... 15: cell (5, 2) gets
        // (35 + 6) % 16 = 9.
        bytes[static_cast<size_t>(at)] = static_cast<char>((x * 7 + y * 3) % 16);
        // Covers the signed byte range, -128 ... 127, with sudden drops for slope rules to meet:
        // on row 0, x = 6 gives 94 and x = 7 gives -125.
        bytes[static_cast<size_t>(at + 2)] = static_cast<char>((x * 37 + y * 11) % 256 - 128);
      }
    }
    check(file.write(bytes.data(), bytes.size(), &error) && file.close(&error));
    return std::string(pattern);
  }();
  return path;
}

// Checks each item as the scan hands it over. It keeps references, so both sets must outlive it
// and be filled before the scan starts.
class ItemCheck : public PlacedItemSink {
 public:
  ItemCheck(const std::set<int>& items, const std::set<int>& hues) : items_(items), hues_(hues) {}
  bool take(const PlacedItem& item) override {
    check(kMap.contains(item.x, item.y));
    // An id one above a listed one passes too: with 100 listed, 100 and 101 are accepted and 102
    // aborts unless 101 or 102 is listed.
    check(items_.count(item.itemId) > 0 || items_.count(item.itemId - 1) > 0);
    // Hue 0 needs no listing, so rules without hues pass.
    check(item.hue == 0 || hues_.count(item.hue) > 0);
    return true;
  }

 private:
  const std::set<int>& items_;
  const std::set<int>& hues_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  LayeredRules rules;
  RuleFileError error;
  if (!readLayeredRules(text, &rules, &error)) {
    check(error.place.line >= 1 && error.place.column >= 1);
    check(!error.reason.empty());
    return 0;
  }
  // Shared by all layers, so a name repeated in a later layer is caught.
  std::set<std::string> names;
  std::set<int> items, hues;
  int64_t count = 0;
  for (const Terrain& terrain : rules.terrains) {
    check(!terrain.name.empty() && !terrain.tiles.empty());
    // No name reads as a tile id or a range.
    const std::string_view name = terrain.name;
    // Without a dash, substr(0, npos) is the whole name, so "12" aborts. "12-30" aborts because
    // both halves are numbers, while "12-oak" passes.
    const size_t dash = name.find('-');
    uint64_t id = 0;
    check(!parsePlainNumber(name.substr(0, dash), 65535, &id) ||
          (dash != std::string_view::npos &&
           !parsePlainNumber(name.substr(dash + 1), 65535, &id)));
    if (terrain.colour) check(*terrain.colour <= 0xFFFFFF);
  }
  for (const ExistingScript& script : rules.existing) check(!script.path.empty());
  for (size_t l = 0; l < rules.layers.size(); ++l) {
    const Layer& layer = rules.layers[l];
    check(!layer.name.empty() && names.insert(layer.name).second);
    check(layer.spacing >= 0 && layer.spacing <= kMaxItemDistance);
    if (layer.clumps) {
      check(layer.clumps->size >= 4 && layer.clumps->size <= 2048);
      check(layer.clumps->cover > 0 && layer.clumps->cover <= 1);
    }
    // A reference must point to an earlier layer, so layer 0 can follow only existing records, and
    // those only if a script is named. The sign is tested before the cast, which would turn -1
    // into a huge index.
    auto followed = [&](const Avoidance& avoid) {
      check(avoid.distance >= 0 && avoid.distance <= kMaxItemDistance);
      check(avoid.layer == Avoidance::kExisting
                ? !rules.existing.empty()
                : avoid.layer >= 0 && static_cast<size_t>(avoid.layer) < l);
    };
    for (const Avoidance& avoid : layer.avoid) followed(avoid);
    for (const Avoidance& near : layer.nearLayers) followed(near);
    for (const LayerRule& rule : layer.rules)
      for (const Avoidance& near : rule.nearLayers) followed(near);
    if (layer.spacingPicture) {
      check(!layer.spacingPicture->source.path.empty());
      for (const double spacing : {layer.spacingPicture->white, layer.spacingPicture->black})
        check(spacing >= 0 && spacing <= kMaxItemDistance);
    }
    auto faded = [&](const std::optional<Fade>& fade) {
      if (!fade) return;
      check(!fade->curve.empty());
      for (size_t i = 0; i < fade->curve.size(); ++i) {
        const FadePoint& point = fade->curve[i];
        check(point.distance >= 0 && point.distance <= kMaxItemDistance);
        check(point.share >= 0 && point.share <= 1);
        // Strictly rising: two points at the same distance abort.
        if (i > 0) check(point.distance > fade->curve[i - 1].distance);
      }
      if (fade->byTiles) {
        check(!fade->tiles.empty());
      } else {
        followed(fade->from);
        check(fade->from.distance == fade->reach());
      }
    };
    faded(layer.fade);
    for (const LayerRule& rule : layer.rules) faded(rule.fade);
    if (layer.clumpsLike) {
      check(layer.clumps.has_value());
      check(layer.clumpsLike->layer >= 0 && static_cast<size_t>(layer.clumpsLike->layer) < l);
      // No chains: the layer whose clumps are followed may not follow another's in turn.
      check(!rules.layers[static_cast<size_t>(layer.clumpsLike->layer)].clumpsLike);
    }
    for (const LayerRule& rule : layer.rules) {
      ++count;
      check(!rule.tiles.empty());
      check(rule.chance > 0 && rule.chance <= 100);
      check(!rule.items.empty());
      // 64 bits wide, so weights of 2147483647 and 1 add up to 2147483648 and fail the limit
      // instead of overflowing.
      int64_t total = 0;
      for (const WeightedItem& item : rule.items) {
        check(item.weight >= 1);
        if (item.spacing) check(*item.spacing >= 0 && *item.spacing <= kMaxItemDistance);
        total += item.weight;
        items.insert(item.itemId);
      }
      check(total == rule.totalWeight && total <= 2147483647);
      // With no hues this stays 0, and the rule's stored total must then be 0 as well.
      total = 0;
      for (const WeightedHue& hue : rule.hues) {
        check(hue.weight >= 1);
        total += hue.weight;
        hues.insert(hue.hue);
      }
      check(total == rule.totalHueWeight && total <= 2147483647);
      if (rule.altitude) check((*rule.altitude)[0] <= (*rule.altitude)[1]);
      if (rule.slope) check(*rule.slope >= 0 && *rule.slope <= 255);
      for (const auto* filter : {&rule.near, &rule.away}) {
        if (*filter) check((*filter)->distance >= 0 && (*filter)->distance <= 64);
      }
    }
  }
  check(count <= kMaxLayeredRules);
  if (count == 0) return 0;
  MapReader map(kMap);
  check(map.open(mapPath()));
  // Area and seed come from the input's size alone, so a saved input replays the same scan. Size
  // 100 gives x 0 ... 21 and y 1 ... 15; x_min is at most 4 and x_max at least 17, so the area is
  // never empty and stays on the map.
  const auto n = static_cast<int32_t>(size % 1024);
  const ScanArea area{n % 5, n % 3, 23 - n % 7, 15};
  ExistingItems existing;
  // Given directly, so no script path from the input is opened here. Some cells can fall outside
  // the area, such as (20, 9) when x_max is 17.
  if (!rules.existing.empty()) existing.cells = {{3, 2}, {20, 9}, {4, 15}};
  std::vector<RuleTally> tallies;
  ItemCheck sink(items, hues);
  // Even sizes ask for tallies and odd ones pass null, so both ways of calling are exercised.
  check(scanLayeredRules(rules, existing, static_cast<uint32_t>(size), kMap,
                         area, &map, &sink, size % 2 == 0 ? &tallies : nullptr));
  return 0;
}
