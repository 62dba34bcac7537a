#include "preview/preview_run.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "map/map_size.h"
#include "map/map_reader.h"
#include "output/world_item_script_parser.h"
#include "placement/two_part_items.h"
#include "platform/file.h"
#include "platform/start_up.h"
#include "preview/image.h"
#include "preview/item_density.h"
#include "preview/palette.h"
#include "preview/png_writer.h"
#include "preview/preview_summary.h"
#include "preview/terrain_groups.h"
#include "preview/terrain_palette.h"
#include "preview/terrain_survey.h"
#include "preview/text_font.h"

namespace strewgen {

namespace {

constexpr int kMaxPictureEdge = 4096;  // pixels of the map part, at most
constexpr int kSmallAreaPixels = 1024;  // small areas are scaled up to this
constexpr int kMaxPixelsPerCell = 16;
constexpr int kLegendWidth = 240;
constexpr Rgb kLegendBackground{32, 32, 36};
constexpr Rgb kLegendText{230, 230, 230};
constexpr Rgb kDensityBase{128, 128, 128};  // under the legend's density steps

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

// How the area maps to pixels: each cell `pixelsPerCell` wide, or each
// pixel `cellsPerPixel` cells wide; one of the two is 1.
struct Layout {
  int pixelsPerCell = 1;
  int cellsPerPixel = 1;
  int columns = 0;  // cells (or groups of cells) across
  int rows = 0;

  int mapWidth() const { return columns * pixelsPerCell; }
  int mapHeight() const { return rows * pixelsPerCell; }
};

Layout layoutFor(const ScanArea& area) {
  const int width = area.x_max - area.x_min + 1;
  const int height = area.y_max - area.y_min + 1;
  const int longest = std::max(width, height);
  Layout layout;
  if (longest <= kMaxPictureEdge) {
    layout.pixelsPerCell =
        std::clamp(kSmallAreaPixels / longest, 1, kMaxPixelsPerCell);
  } else {
    layout.cellsPerPixel = (longest + kMaxPictureEdge - 1) / kMaxPictureEdge;
  }
  layout.columns = (width + layout.cellsPerPixel - 1) / layout.cellsPerPixel;
  layout.rows = (height + layout.cellsPerPixel - 1) / layout.cellsPerPixel;
  return layout;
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

// Terrain of the area, a sample cell per pixel block, lit from the
// north-west.
// Colours the terrain at one cell's height, lit from the north-west.
class TerrainShading {
 public:
  TerrainShading(const Layout& layout, TerrainGroups* groups)
      : groups_(groups), above_(static_cast<size_t>(layout.columns), 0) {}

  // The colour of the cell at (column, row), visited row by row.
  Rgb colour(int column, int row, uint16_t tile, int altitude) {
    if (!known_[tile]) {
      colourOf_[tile] = groups_->colourOf(tile);
      known_[tile] = 1;
    }
    const int west = column == 0 ? altitude : left_;
    const int north = row == 0 ? altitude : above_[column];
    left_ = altitude;
    above_[column] = altitude;
    return shadeTerrain(colourOf_[tile], altitude, (altitude - west) + (altitude - north));
  }

 private:
  TerrainGroups* groups_;
  std::vector<Rgb> colourOf_ = std::vector<Rgb>(65536);  // each tile's, looked up once
  std::vector<uint8_t> known_ = std::vector<uint8_t>(65536, 0);
  std::vector<int> above_;
  int left_ = 0;
};

// Terrain of the area, a sample cell per pixel block.
void drawTerrain(MapReader* map, const ScanArea& area, const Layout& layout,
                 TerrainGroups* groups, Image* image) {
  TerrainShading shading(layout, groups);
  const int p = layout.pixelsPerCell;
  for (int row = 0; row < layout.rows; ++row) {
    const int y = area.y_min + row * layout.cellsPerPixel;
    for (int column = 0; column < layout.columns; ++column) {
      const uint8_t* cell = map->cellBytes(area.x_min + column * layout.cellsPerPixel, y);
      image->fillRect(column * p, row * p, p, p,
                      shading.colour(column, row, MapReader::tileIdOf(cell),
                                     MapReader::altitudeOf(cell)));
    }
  }
}

// The same from the cells the survey left in the picture, one a pixel.
void colourSamples(const Layout& layout, TerrainGroups* groups, Image* image) {
  TerrainShading shading(layout, groups);
  for (int row = 0; row < layout.rows; ++row) {
    for (int column = 0; column < layout.columns; ++column) {
      const Rgb cell = image->at(column, row);
      image->set(column, row,
                 shading.colour(column, row, static_cast<uint16_t>(cell.r | cell.g << 8),
                                static_cast<int8_t>(cell.b)));
    }
  }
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

// The legend beside the map: the terrains of the area with their colours,
// then either the most frequent items in their colours or the scale of the
// density marks. Drawing with `image` null only measures its height.
struct Legend {
  std::vector<PreviewSummary::Terrain> terrains;  // the largest first
  std::vector<Rgb> terrainColours;
  std::vector<std::pair<uint16_t, int64_t>> items;  // when marks are drawn
  const ItemDensity* density = nullptr;             // when density is

  static constexpr int kShownTerrains = 12;
  // The height of the fullest legend.
  static constexpr int kMostHeight =
      8 + 18 + kShownTerrains * 26 + 18 + 8 + 18 +
      std::max(kRankedColours, ItemDensity::kLevels) * 18 + 4;

  int draw(int left, Image* image) const {
    auto text = [&](int x, int y, const std::string& line, int scale) {
      if (image != nullptr)
        drawText(image, left + x, y, fitText(line, scale, kLegendWidth - x - 4), scale,
                 kLegendText);
    };
    auto swatch = [&](int y, Rgb colour) {
      if (image == nullptr) return;
      image->fillRect(left + 8, y, 12, 12, outlineOf(colour));
      image->fillRect(left + 9, y + 1, 10, 10, colour);
    };
    // A density step as the map shows it: its dots over grey.
    auto densitySwatch = [&](int y, int level) {
      if (image == nullptr) return;
      image->fillRect(left + 8, y, 12, 12, kLegendText);
      for (int dy = 1; dy < 11; ++dy)
        for (int dx = 1; dx < 11; ++dx)
          image->fillRect(left + 8 + dx, y + dy, 1, 1,
                          ItemDensity::shade(kDensityBase, level, left + 8 + dx, y + dy));
    };
    if (image != nullptr)
      image->fillRect(left, 0, kLegendWidth, image->height(), kLegendBackground);
    int y = 8;
    text(8, y, "TERRAIN", 2);
    y += 18;
    const size_t shown = std::min<size_t>(terrains.size(), kShownTerrains);
    for (size_t i = 0; i < shown; ++i) {
      swatch(y, terrainColours[i]);
      text(28, y + 1, terrains[i].label, 2);
      text(28, y + 14,
           std::to_string(terrains[i].cells) + " CELLS, " +
               std::to_string(terrains[i].items) + " ITEMS",
           1);
      y += 26;
    }
    if (terrains.size() > shown) {
      std::string more = "+";
      more += std::to_string(terrains.size() - shown);
      more += " MORE";
      text(28, y, more, 2);
      y += 18;
    }
    y += 8;
    if (density != nullptr) {
      text(8, y, "ITEMS PER CELL", 2);
      y += 18;
      for (int level = 1; level <= ItemDensity::kLevels; ++level) {
        densitySwatch(y, level);
        text(28, y + 1, density->upperBound(level), 2);
        y += 18;
      }
    } else {
      text(8, y, "ITEMS", 2);
      y += 18;
      for (size_t i = 0; i < items.size() && i < kRankedColours; ++i) {
        swatch(y, rankedItemColour(static_cast<int>(i)));
        text(28, y + 1, std::to_string(items[i].first), 2);
        text(80, y + 1, std::to_string(items[i].second), 2);
        y += 18;
      }
    }
    return y + 4;
  }
};

// A terrain's name, or its tile ids as ranges: "3-6 26-27".
std::string terrainLabel(const TerrainGroup& group) {
  if (!group.name.empty()) return group.name;
  std::string label;
  const std::vector<uint16_t>& ids = group.tileIds;
  for (size_t i = 0; i < ids.size();) {
    size_t last = i;
    while (last + 1 < ids.size() && ids[last + 1] == ids[last] + 1) ++last;
    if (!label.empty()) label += ' ';
    label += std::to_string(ids[i]);
    if (last > i) {
      label += '-';
      label += std::to_string(ids[last]);
    }
    i = last + 1;
  }
  return label;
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

// The terrain of an area: its survey, the map's terrain groups, and the
// picture with the terrain drawn, as high as the map part or the tallest
// legend (keepRows() cuts it to the legend it gets).
struct TerrainPicture {
  Layout layout;
  TerrainSurvey survey;
  std::optional<TerrainGroups> groups;
  Image image = Image(0, 0, kLegendBackground);
};

// Fills `out` for the area. A failed read leaves the map reader not ok().
void makeTerrainPicture(MapReader* map, const MapSize& size, const TerrainPalette& palette,
                        const ScanArea& area, TerrainPicture* out) {
  const Layout& layout = out->layout = layoutFor(area);
  out->image = Image(layout.mapWidth() + kLegendWidth,
                     std::max(layout.mapHeight(), Legend::kMostHeight), kLegendBackground);
  // At one pixel a cell or less, the survey leaves the cells to draw in the
  // picture, and the map need not be read again.
  const bool sampled = layout.pixelsPerCell == 1;
  TerrainSamples samples;
  if (sampled) samples = {&out->image, layout.cellsPerPixel};
  if (!surveyTerrain(map, size, area, &out->survey, samples)) return;
  out->groups.emplace(out->survey.neighbours, palette);
  if (sampled) {
    colourSamples(layout, &*out->groups, &out->image);
  } else {
    drawTerrain(map, area, layout, &*out->groups, &out->image);
  }
}

// The palette file's text; a file larger than any palette is refused.
bool readPaletteText(const std::string& path, std::string* text,
                     std::string* error) {
  constexpr size_t kMaxPaletteBytes = size_t{16} << 20;
  File file;
  if (!file.openForRead(path, error)) return false;
  char buffer[64 * 1024];
  for (;;) {
    size_t got = 0;
    if (!file.read(buffer, sizeof buffer, &got, error)) return false;
    if (got == 0) return true;
    text->append(buffer, got);
    if (text->size() > kMaxPaletteBytes) {
      *error = "larger than a palette can be (16 MiB)";
      return false;
    }
  }
}

}  // namespace

bool parsePreviewCommandLine(int argc, const char* const* argv,
                             PreviewOptions* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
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
        *error = "option " + std::string(arg) + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "-h" || arg == "--help") {
      options->help = true;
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
        *error = "the map size \"" + text + "\" is not " + kMapSizeForm;
        return false;
      }
      options->mapSize = *size;
    } else if (arg == "--csv") {
      options->csv = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + std::string(arg);
      return false;
    } else if (options->mapPath.empty()) {
      options->mapPath = arg;
    } else {
      *error = "more than one map path (\"" + options->mapPath + "\" and \"" +
               std::string(arg) + "\")";
      return false;
    }
    if (given) {
      *error = "option " + std::string(arg) + " takes no value";
      return false;
    }
  }
  if (options->help) return true;
  if (options->mapPath.empty()) {
    *error = "no map path given";
    return false;
  }
  // The area is read once the map's size is known, whichever came first.
  if (options->hasArea &&
      !parseArea(options->areaText, options->mapSize, &options->area)) {
    const MapSize& size = options->mapSize;
    *error = "the area \"" + options->areaText +
             "\" is not X_MIN,Y_MIN,X_MAX,Y_MAX inside the map (x 0 to " +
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
  return runPreview(options, console);
}

}  // namespace strewgen
