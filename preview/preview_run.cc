#include "preview/preview_run.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "map/map_size.h"
#include "map/map_reader.h"
#include "output/world_item_script_parser.h"
#include "placement/two_part_items.h"
#include "platform/file.h"
#include "platform/start_up.h"
#include "preview/image.h"
#include "preview/item_density.h"
#include "preview/legend.h"
#include "preview/palette.h"
#include "preview/picture_layout.h"
#include "preview/png_writer.h"
#include "preview/preview_summary.h"
#include "preview/terrain_groups.h"
#include "preview/terrain_palette.h"
#include "preview/terrain_picture.h"

namespace strewgen {

namespace {

bool parseArea(std::string_view text, const MapSize& size, ScanArea* area) {
  int32_t values[4];
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    auto [next, status] = std::from_chars(at, end, values[i]);
    if (status != std::errc()) return false;
    at = next;
    if (i < 3) {
      if (at == end || *at != ',') return false;
      ++at;
    }
  }
  if (at != end) return false;
  *area = {values[0], values[1], values[2], values[3]};
  return area->x_min <= area->x_max && area->y_min <= area->y_max &&
         size.contains(area->x_min, area->y_min) &&
         size.contains(area->x_max, area->y_max);
}

ScanArea wholeMap(const MapSize& size) {
  return {0, 0, size.width - 1, size.height - 1};
}

ItemDensity densityFor(const ScanArea& area, const Layout& layout) {
  return ItemDensity(layout.columns, layout.rows, layout.cellsPerPixel,
                     area.x_max - area.x_min + 1, area.y_max - area.y_min + 1);
}

// The records' bounding box with a margin of a twentieth of its size (at
// least 4 cells), inside the map; the whole world when there is no record.
ScanArea areaAround(int32_t x_min, int32_t y_min, int32_t x_max, int32_t y_max,
                    bool any, const MapSize& size) {
  if (!any) return wholeMap(size);
  const int32_t margin =
      std::max(4, std::max(x_max - x_min, y_max - y_min) / 20);
  return {std::max(0, x_min - margin), std::max(0, y_min - margin),
          std::min(size.width - 1, x_max + margin),
          std::min(size.height - 1, y_max + margin)};
}

// A mark over the item's cell: the whole cell with a dark edge when cells
// are large, else a 3 x 3 dot, so that sparse items stay visible.
void drawItem(const WorldItem& item, Rgb colour, const ScanArea& area,
              const Layout& layout, Image* image) {
  const int p = layout.pixelsPerCell;
  const int x = (item.x - area.x_min) / layout.cellsPerPixel * p;
  const int y = (item.y - area.y_min) / layout.cellsPerPixel * p;
  if (p >= 4) {
    image->fillRect(x, y, p, p, outlineOf(colour));
    image->fillRect(x + 1, y + 1, p - 2, p - 2, colour);
  } else {
    image->fillRect(x + p / 2 - 1, y + p / 2 - 1, 3, 3, colour);
  }
}

// True when `item` is the companion record written right after `previous`.
bool isCompanionOf(const WorldItem& item, const WorldItem& previous) {
  return hasCompanion(static_cast<uint16_t>(previous.itemId)) &&
         item.itemId == previous.itemId + 1 && item.x == previous.x &&
         item.y == previous.y && item.serial == previous.serial + 1;
}

bool inside(const WorldItem& item, const ScanArea& area) {
  return item.x >= area.x_min && item.x <= area.x_max && item.y >= area.y_min &&
         item.y <= area.y_max;
}

// A script this large likely covers the whole map.
constexpr uint64_t kLargeScriptBytes = uint64_t{16} << 20;

// The palette file's text; a file larger than any palette is refused.
bool readPaletteText(const std::string& path, std::string* text,
                     std::string* error) {
  constexpr size_t kMaxPaletteBytes = size_t{16} << 20;
  File file;
  if (!file.openForRead(path, error)) return false;
  bool tooLarge = false;
  const bool read = readChunks(
      &file,
      [&](std::string_view bytes) {
        text->append(bytes);
        tooLarge = text->size() > kMaxPaletteBytes;
        return !tooLarge;
      },
      error);
  if (read && tooLarge) *error = "larger than a palette can be (16 MiB)";
  return read && !tooLarge;
}

}  // namespace

bool parsePreviewCommandLine(int argc, const char* const* argv,
                             PreviewOptions* options, std::string* error) {
  // The one map path; a second one is an error.
  auto addMapPath = [&](std::string_view path) {
    if (options->mapPath.empty()) {
      options->mapPath = path;
      return true;
    }
    *error = "more than one map path (" + quotedText(options->mapPath) + " and " +
             quotedText(path) + ")";
    return false;
  };
  bool optionsEnded = false;  // after "--" every argument is a map path
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnded) {
      if (!addMapPath(arg)) return false;
      continue;
    }
    // --name=VALUE gives the value with the option.
    std::optional<std::string_view> given;
    if (const size_t equals = arg.find('=');
        arg.starts_with("--") && equals != std::string_view::npos) {
      given = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
    auto value = [&](std::string* out) {
      if (given) {
        *out = *given;
        given.reset();
        return true;
      }
      if (i + 1 >= argc) {
        *error = "option " + printableText(arg) + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      options->help = true;
    } else if (arg == "--version") {
      options->version = true;
    } else if (arg == "-s" || arg == "--script") {
      if (!value(&options->scriptPath)) return false;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(&options->outputPath)) return false;
    } else if (arg == "-p" || arg == "--palette") {
      if (!value(&options->palettePath)) return false;
    } else if (arg == "-a" || arg == "--area") {
      if (!value(&options->areaText)) return false;
      options->hasArea = true;
    } else if (arg == "--map-size") {
      if (!value(&text)) return false;
      const std::optional<MapSize> size = parseMapSize(text);
      if (!size) {
        *error = "the map size " + quotedText(text) + " is not " + kMapSizeForm;
        return false;
      }
      options->mapSize = *size;
    } else if (arg == "--csv") {
      options->csv = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + printableText(arg);
      return false;
    } else if (!addMapPath(arg)) {
      return false;
    }
    if (given) {
      *error = "option " + printableText(arg) + " takes no value";
      return false;
    }
  }
  if (options->help || options->version) return true;
  if (options->mapPath.empty()) {
    *error = "no map path given";
    return false;
  }
  // The area is read once the map's size is known, whichever came first.
  if (options->hasArea &&
      !parseArea(options->areaText, options->mapSize, &options->area)) {
    const MapSize& size = options->mapSize;
    *error = "the area " + quotedText(options->areaText) +
             " is not X_MIN,Y_MIN,X_MAX,Y_MAX inside the map (x 0 to " +
             std::to_string(size.width - 1) + ", y 0 to " +
             std::to_string(size.height - 1) + ", minimums first)";
    return false;
  }
  return true;
}

int runPreview(const PreviewOptions& options, Console* console) {
  std::string error;
  TerrainPalette palette;
  if (!options.palettePath.empty()) {
    std::string text;
    if (!readPaletteText(options.palettePath, &text, &error)) {
      console->reportError(options.palettePath, error);
      return 1;
    }
    if (!parseTerrainPalette(text, &palette, &error)) {
      console->reportError(options.palettePath, error);
      return 2;
    }
  }
  File script;
  if (!script.openForRead(options.scriptPath, &error)) {
    console->reportError(options.scriptPath, error);
    return 1;
  }
  MapReader map(options.mapSize);
  if (!map.open(options.mapPath)) {
    console->reportError(options.mapPath, map.error());
    return 1;
  }
  // The records' tiles are looked up through a reader of their own, so that
  // the terrain can be read on another thread meanwhile.
  MapReader lookups(options.mapSize);
  lookups.readAlongside(map);

  // The area is known before the records are read when it is given, or
  // likely the whole map when the script is large. The terrain of that
  // area is then made on a second thread while the records are read, and,
  // where the area shows density, the items are counted per pixel in the
  // first pass, so that a second is not needed. Should the records call
  // for another area, both are made again: the picture is the same.
  const ScanArea guess = options.hasArea ? options.area : wholeMap(options.mapSize);
  const Layout guessLayout = layoutFor(guess);
  const bool speculate = options.hasArea || script.sizeAtOpen() >= kLargeScriptBytes;
  TerrainPicture terrain;
  std::jthread terrainWork;
  if (speculate) {
    terrainWork = std::jthread(
        [&] { makeTerrainPicture(&map, options.mapSize, palette, guess, &terrain); });
  }
  std::optional<ItemDensity> density;
  if (guessLayout.cellsPerPixel > 1) density.emplace(densityFor(guess, guessLayout));

  // First pass: the counts, and the records' bounding box. Each two-part
  // item is counted and drawn once, without its companion.
  PreviewSummary summary;
  int32_t x_min = options.mapSize.width, y_min = options.mapSize.height;
  int32_t x_max = -1, y_max = -1;
  WorldItem previous;
  auto isItemToShow = [&](const WorldItem& item) {
    const bool companion = isCompanionOf(item, previous);
    previous = item;
    return !companion && (!options.hasArea || inside(item, options.area));
  };
  previous.itemId = -1;
  bool read = readWorldItemScript(
      &script, options.mapSize,
      [&](const WorldItem& item) {
        summary.countRecord();
        if (!isItemToShow(item)) return;
        summary.countItem(static_cast<uint16_t>(item.itemId),
                          lookups.readTileId(item.x, item.y));
        if (density) {
          density->add((item.x - guess.x_min) / guessLayout.cellsPerPixel,
                       (item.y - guess.y_min) / guessLayout.cellsPerPixel);
        }
        x_min = std::min(x_min, item.x);
        y_min = std::min(y_min, item.y);
        x_max = std::max(x_max, item.x);
        y_max = std::max(y_max, item.y);
      },
      &error);
  if (terrainWork.joinable()) terrainWork.join();
  if (!read) {
    console->reportError(options.scriptPath, error);
    return 1;
  }
  const ScanArea area = options.hasArea
                            ? options.area
                            : areaAround(x_min, y_min, x_max, y_max, x_max >= 0,
                                         options.mapSize);
  if (!speculate || area != guess) {
    terrain = TerrainPicture();
    makeTerrainPicture(&map, options.mapSize, palette, area, &terrain);
  }
  if (!map.ok() || !lookups.ok()) {
    console->reportError(options.mapPath, map.ok() ? lookups.error() : map.error());
    return 1;
  }
  const Layout& layout = terrain.layout;
  Image& image = terrain.image;
  TerrainGroups& groups = *terrain.groups;

  // The most frequent items get the ranked colours, the rest their own.
  const auto item_counts = summary.itemCounts();
  std::vector<int8_t> rank(65536, -1);
  for (size_t i = 0; i < item_counts.size() && i < kRankedColours; ++i)
    rank[item_counts[i].first] = static_cast<int8_t>(i);

  // The terrains of the area, the largest first, with the items on them.
  std::vector<PreviewSummary::Terrain> terrains;
  std::vector<int> groupOfTerrain;
  std::vector<int> terrainOfGroup;
  for (int id = 0; id < 65536; ++id) {
    const uint16_t tile = static_cast<uint16_t>(id);
    const int64_t cells = terrain.survey.areaCells[tile];
    const int64_t items = summary.itemsOnTile(tile);
    if (cells == 0 && items == 0) continue;
    const int group = groups.groupOf(tile);
    if (group >= static_cast<int>(terrainOfGroup.size())) terrainOfGroup.resize(group + 1, -1);
    if (terrainOfGroup[group] < 0) {
      terrainOfGroup[group] = static_cast<int>(terrains.size());
      terrains.push_back({terrainLabel(groups.groups()[group]), 0, 0});
      groupOfTerrain.push_back(group);
    }
    terrains[terrainOfGroup[group]].cells += cells;
    terrains[terrainOfGroup[group]].items += items;
  }
  std::vector<size_t> order(terrains.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return terrains[a].cells > terrains[b].cells;
  });
  Legend legend;
  for (const size_t i : order) {
    legend.terrains.push_back(terrains[i]);
    legend.terrainColours.push_back(groups.groups()[groupOfTerrain[i]].colour);
  }
  summary.setTerrains(legend.terrains);

  const bool densityView = layout.cellsPerPixel > 1;
  const bool counted = densityView && area == guess;
  if (!counted) density.reset();
  if (densityView) {
    if (!counted) density.emplace(densityFor(area, layout));
    legend.density = &*density;
  } else {
    legend.items = item_counts;
  }
  image.keepRows(std::max(layout.mapHeight(), legend.draw(0, nullptr)));

  // Second pass: a mark per item, or the items per pixel.
  previous.itemId = -1;
  read = counted || readWorldItemScript(
      &script, options.mapSize,
      [&](const WorldItem& item) {
        if (!isItemToShow(item) || !inside(item, area)) return;
        if (densityView) {
          density->add((item.x - area.x_min) / layout.cellsPerPixel,
                       (item.y - area.y_min) / layout.cellsPerPixel);
          return;
        }
        const uint16_t id = static_cast<uint16_t>(item.itemId);
        drawItem(item, rank[id] >= 0 ? rankedItemColour(rank[id]) : itemColour(id),
                 area, layout, &image);
      },
      &error);
  if (!read) {
    console->reportError(options.scriptPath, error);
    return 1;
  }
  if (!map.ok()) {
    console->reportError(options.mapPath, map.error());
    return 1;
  }
  if (densityView) {
    density->finish();
    density->drawOver(&image);
  }
  legend.draw(layout.mapWidth(), &image);

  // The picture never replaces the map or the script.
  const FileId inputs[] = {script.id(), map.fileId()};
  File output;
  if (!output.openForWrite(options.outputPath, inputs, &error) ||
      !writePng(&image, &output, &error) || !output.close(&error)) {
    console->reportError(options.outputPath, error);
    return 1;
  }
  console->print(options.csv ? summary.csv(area)
                             : summary.table(area, options.outputPath,
                                             layout.pixelsPerCell,
                                             layout.cellsPerPixel));
  return 0;
}

int previewMain(int argc, const char* const* argv, Console* console) {
  console->setProgramName("strewgen-preview");
  if (!startUp()) {
    console->printErrorLine("strewgen-preview: cannot prepare the process");
    return 1;
  }
  PreviewOptions options;
  std::string error;
  if (!parsePreviewCommandLine(argc, argv, &options, &error)) {
    console->printErrorLine("strewgen-preview: " + error);
    console->printErrorLine("Try 'strewgen-preview --help'.");
    return 2;
  }
  if (options.help) {
    console->print(kPreviewUsage);
    return 0;
  }
  if (options.version) {
    console->printLine("strewgen-preview " STREWGEN_VERSION);
    return 0;
  }
  return runPreview(options, console);
}

}  // namespace strewgen
