#include "preview/preview_run.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "map/map_reader.h"
#include "map/map_size.h"
#include "masks/rule_masks.h"
#include "output/file_kind.h"
#include "output/two_part_items.h"
#include "output/world_item_script_parser.h"
#include "placement/existing_items.h"
#include "platform/file.h"
#include "platform/output_file.h"
#include "preview/item_density.h"
#include "preview/item_layers.h"
#include "preview/legend.h"
#include "preview/mask_shade.h"
#include "preview/page_shades.h"
#include "preview/page/page_folder.h"
#include "preview/page/page_writer.h"
#include "preview/picture/image.h"
#include "preview/picture/picture_layout.h"
#include "preview/picture/picture_mark.h"
#include "preview/picture/png_writer.h"
#include "preview/preview_summary.h"
#include "preview/terrain/palette.h"
#include "preview/terrain/terrain_groups.h"
#include "preview/terrain/terrain_palette.h"
#include "preview/terrain/terrain_survey.h"
#include "preview/terrain_picture.h"
#include "rules/layered/toml_rule_reader.h"

namespace strewgen {

namespace {

// `work` as the body of a thread: what it throws (memory it cannot have)
// is kept in *thrown, to be thrown again where the thread is joined.
template <typename Work>
auto caught(std::exception_ptr* thrown, Work work) {
  return [thrown, work] {
    try {
      work();
    } catch (...) {
      *thrown = std::current_exception();
    }
  };
}

// A path as a word of a shell's command line: as it is when it holds no
// character a shell reads otherwise, else in single quotes.
std::string shellWord(const std::string& path) {
  bool plain = !path.empty();
  for (const char c : path) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '/' || c == '-' || c == '_' || c == ',' || c == '+' ||
                      c == ':' || c == '@' || c == '%';
    plain = plain && safe;
  }
  if (plain) return path;
  std::string quoted = "'";
  for (const char c : path) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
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

// The terrains of a rule file as a palette: a tile id of two terrains
// goes to the first in the file. A terrain without a colour of its own
// takes one its name suggests.
TerrainPalette paletteOfTerrains(const std::vector<Terrain>& terrains) {
  TerrainPalette palette;
  TerrainColoursByName byName;
  for (const Terrain& terrain : terrains) {
    const int index = static_cast<int>(palette.terrains.size());
    const Rgb colour = terrain.colour ? rgbOf(*terrain.colour) : byName.colourOf(terrain.name);
    palette.terrains.push_back({terrain.name, colour, static_cast<int>(terrain.place.line)});
    for (int id = 0; id < 65536; ++id) {
      if (palette.terrainOf[id] < 0 && terrain.tiles.contains(static_cast<uint16_t>(id)))
        palette.terrainOf[id] = index;
    }
  }
  return palette;
}

// A palette file over the terrains of a rule file: it takes the ids it
// names, and a terrain of the same name takes its colour.
void overlay(const TerrainPalette& file, TerrainPalette* palette) {
  std::vector<int32_t> index(file.terrains.size());
  for (size_t t = 0; t < file.terrains.size(); ++t) {
    const PaletteTerrain& terrain = file.terrains[t];
    auto same = std::find_if(palette->terrains.begin(), palette->terrains.end(),
                             [&](const PaletteTerrain& p) { return p.name == terrain.name; });
    if (same != palette->terrains.end()) {
      same->colour = terrain.colour;
      index[t] = static_cast<int32_t>(same - palette->terrains.begin());
    } else {
      index[t] = static_cast<int32_t>(palette->terrains.size());
      palette->terrains.push_back(terrain);
    }
  }
  for (int id = 0; id < 65536; ++id) {
    if (file.terrainOf[id] >= 0) palette->terrainOf[id] = index[file.terrainOf[id]];
  }
}

// A terrain of the area shown, as the legend and the summary list it: its
// group of tile ids, its cells there and the items on them.
struct AreaTerrain {
  int group;
  PreviewSummary::Terrain terrain;
};

// The groups with cells or items in the area, the largest first (ties in
// the order of their first tile id).
std::vector<AreaTerrain> areaTerrains(const TerrainSurvey& survey, TerrainGroups* groups,
                                      const PreviewSummary& summary) {
  std::vector<AreaTerrain> terrains;
  std::vector<int> terrain_of_group;
  for (int id = 0; id < 65536; ++id) {
    const uint16_t tile = static_cast<uint16_t>(id);
    const int64_t cells = survey.areaCells[tile];
    const int64_t items = summary.itemsOnTile(tile);
    if (cells == 0 && items == 0) continue;
    const int group = groups->groupOf(tile);
    if (group >= static_cast<int>(terrain_of_group.size()))
      terrain_of_group.resize(group + 1, -1);
    if (terrain_of_group[group] < 0) {
      terrain_of_group[group] = static_cast<int>(terrains.size());
      terrains.push_back({group, {terrainLabel(groups->groups()[group]), 0, 0}});
    }
    terrains[terrain_of_group[group]].terrain.cells += cells;
    terrains[terrain_of_group[group]].terrain.items += items;
  }
  std::stable_sort(terrains.begin(), terrains.end(),
                   [](const AreaTerrain& a, const AreaTerrain& b) {
                     return a.terrain.cells > b.terrain.cells;
                   });
  return terrains;
}

// A script this large likely covers the whole map.
constexpr uint64_t kLargeScriptBytes = uint64_t{16} << 20;

// The palette file's text, and its id; a file larger than any palette is
// refused.
bool readPaletteText(const std::string& path, std::string* text, FileId* id,
                     std::string* error) {
  constexpr size_t kMaxPaletteBytes = size_t{16} << 20;
  File file;
  if (!file.openForRead(path, error)) return false;
  *id = file.id();
  bool tooLarge = false;
  if (readToEnd(&file, kMaxPaletteBytes, text, &tooLarge, error)) return true;
  if (tooLarge) *error = "larger than a palette can be (16 MiB)";
  return false;
}

// One preview, step by step. Each step returns 0 to go on, or the exit
// status to end with, once standard error says why.
class PreviewRun {
 public:
  PreviewRun(const PreviewOptions& options, Console* console)
      : options_(options),
        console_(console),
        map_(options.mapSize),
        lookups_(options.mapSize) {}

  int run() {
    if (options_.plain) return runPlain();
    if (!options_.htmlFolder.empty()) return runPage();
    if (const int status = readPalette()) return status;
    if (const int status = openInputs()) return status;
    if (const int status = refuseToReplaceAnInput()) return status;
    if (const int status = countRecords()) return status;
    if (const int status = drawTerrain()) return status;
    if (const int status = shadeTheMasks()) return status;
    rankItems();
    buildLegend();
    if (const int status = drawItems()) return status;
    if (const int status = writePicture()) return status;
    printSummary();
    return 0;
  }

 private:
  int fail(const std::string& file, const std::string& reason, int status = 1) {
    console_->reportError(file, reason);
    return status;
  }

  // The terrain of the area (the whole map by default) at a pixel a cell,
  // and a line saying what was written.
  int runPlain() {
    if (const int status = readPalette()) return status;
    if (!map_.open(options_.mapPath)) return fail(options_.mapPath, map_.error());
    noteRead(map_.fileId(), "the map");
    if (const int status = refuseToReplaceAnInput()) return status;
    area_ = options_.hasArea ? options_.area : wholeMap(options_.mapSize);
    makeTerrainPicture(&map_, options_.mapSize, palette_, area_, &terrain_, true);
    if (!map_.ok()) return fail(options_.mapPath, map_.error());
    const int width = terrain_.image.width(), height = terrain_.image.height();
    if (const int status = writePicture()) return status;
    console_->printLine(options_.outputPath + ": the terrain of " +
                        std::to_string(area_.x_min) + "," + std::to_string(area_.y_min) + "," +
                        std::to_string(area_.x_max) + "," + std::to_string(area_.y_max) +
                        ", " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels, a pixel a cell");
    if (options_.hasArea) {
      // The rule file's line that lays a mask painted over this base on
      // the same cells.
      console_->printLine("a mask painted over it lies on the same cells with:");
      console_->printLine("mask = { file = \"masks/painted.png\", area = [" +
                          std::to_string(area_.x_min) + ", " + std::to_string(area_.y_min) +
                          ", " + std::to_string(area_.x_max) + ", " +
                          std::to_string(area_.y_max) + "] }");
    }
    return 0;
  }

  // The world page of the area (the whole map by default): every record
  // in it, at every zoom, in a folder written whole.
  int runPage() {
    if (const int status = readPalette()) return status;
    if (const int status = openInputs()) return status;
    std::string served_by;
    if (!options_.htmlServing && isServedFolder(options_.htmlFolder, &served_by))
      return fail(options_.htmlFolder,
                  "is the page that strewgen --serve serves at " + served_by +
                      ": a page written into it would mix with the served one; give another "
                      "folder, or end that server first");
    PageFolder folder(options_.htmlFolder);
    if (options_.htmlInPlace) folder.writeInPlace();
    std::string file;
    if (!folder.prepare(readIds_, readNames_, &file, &error_)) return fail(file, error_);
    area_ = options_.hasArea ? options_.area : wholeMap(options_.mapSize);
    PageItems items(area_);
    const std::string spill = folder.writing() + "/items.spill";
    if (!items.open(spill, readIds_, &error_)) return fail(spill, error_);
    // The terrain is surveyed on a second thread while the records are read.
    TerrainSurvey survey;
    bool surveyed = false;
    std::exception_ptr thrown;
    std::jthread terrain_work(caught(&thrown, [&] {
      surveyed = surveyTerrain(&map_, options_.mapSize, area_, &survey);
    }));
    previous_.itemId = -1;
    std::string spillError;
    const bool read = readWorldItemScript(
        &script_, options_.mapSize,
        [&](const WorldItem& item) {
          summary_.countRecord();
          if (!isItemToShow(item) || !spillError.empty()) return;
          const auto id = static_cast<uint16_t>(item.itemId);
          summary_.countItem(id, lookups_.readTileId(item.x, item.y));
          if (layers_) layers_->count(id, item.colour, options_.hues);
          items.add(item.x, item.y, id, PageItems::kKindOfId, static_cast<int8_t>(item.z),
                    &spillError);
        },
        &error_);
    terrain_work.join();
    if (thrown) std::rethrow_exception(thrown);
    if (!read) return fail(options_.scriptPath, error_);
    if (!spillError.empty()) return fail(items.path(), spillError);
    if (!lookups_.ok()) return fail(options_.mapPath, lookups_.error());
    if (!surveyed) return fail(options_.mapPath, map_.error());
    TerrainGroups groups(survey.neighbours, palette_);
    PageContent content = pageContent(survey, &groups, &items, &spillError);
    content.leads = options_.htmlLeads;
    // Only over a page: a new folder gets every file, whose bytes are
    // noted still.
    if (options_.htmlUnchanged) {
      content.unchanged = options_.htmlUnchanged;
      if (!folder.inPlace()) {
        content.unchanged = [noted = options_.htmlUnchanged](std::string_view path,
                                                             std::string_view bytes) {
          noted(path, bytes);
          return false;
        };
      }
    }
    // With --masks, what the masks and each fade keep on each cell, each
    // for a box of the page.
    RuleMasks masks;
    std::optional<MaskKeep> keeps;
    std::optional<PageShadeList> shadings;
    if (options_.masks) {
      if (!loadRuleMasks(options_.rulesPath, rules_, options_.mapSize, &masks, &error_, &area_)) {
        console_->printErrorLine(console_->programName() + ": " + error_);
        return 1;
      }
      keeps.emplace(rules_, masks, SIZE_MAX);
      shadings.emplace(rules_, &*keeps, content.existingKind);
      content.shadings = shadings->names();
      content.shading = [&] {
        return std::make_unique<PageShades>(*shadings, map_, options_.mapSize, area_, items,
                                            options_.mapPath);
      };
    }
    if (!spillError.empty() || !items.finish(&spillError)) return fail(items.path(), spillError);
    if (!writePage(map_, options_.mapSize, content, items, folder.writing(), readIds_, &file,
                   &error_))
      return fail(file, error_);
    if (!items.remove(&spillError)) return fail(items.path(), spillError);
    bool taken = false;
    auto commit = [&] {
      taken = true;
      return folder.commit(&file, &error_);
    };
    if (!(options_.htmlCommit ? options_.htmlCommit(commit) : commit()))
      return taken ? fail(file, error_) : 1;
    console_->print(options_.csv ? summary_.csv(area_)
                                 : summary_.table(area_, pageLine(folder.path())));
    return 0;
  }

  // What the page shows besides the cells: the terrains of the area, the
  // largest first, and the kinds of items, each with a box: the layers of
  // the rule file, other ids and the existing records; without rules, the
  // most frequent ids and the other ones. Gives each item its kind.
  PageContent pageContent(const TerrainSurvey& survey, TerrainGroups* groups, PageItems* items,
                          std::string* spillError) {
    PageContent content;
    content.title = options_.mapPath;
    content.area = area_;
    if (!options_.rulesPath.empty()) {
      content.whyBefore = "strewgen --why ";
      content.whyAfter = " -r " + shellWord(options_.rulesPath);
      if (!options_.mapSize.isDefault())
        content.whyAfter += " --map-size " + std::to_string(options_.mapSize.width) + "x" +
                            std::to_string(options_.mapSize.height);
      content.whyAfter += " " + shellWord(options_.mapPath);
    }
    for (int id = 0; id < 65536; ++id) {
      if (survey.areaCells[id] > 0)
        content.terrainOfTile[id] = groups->groupOf(static_cast<uint16_t>(id));
    }
    const std::vector<AreaTerrain> shown = areaTerrains(survey, groups, summary_);
    for (const TerrainGroup& group : groups->groups())
      content.terrains.push_back({terrainLabel(group), group.colour, 0, 0});
    std::vector<PreviewSummary::Terrain> listed;
    for (const AreaTerrain& terrain : shown) {
      content.terrains[terrain.group].cells = terrain.terrain.cells;
      content.terrains[terrain.group].items = terrain.terrain.items;
      content.legend.push_back(static_cast<size_t>(terrain.group));
      listed.push_back(terrain.terrain);
    }
    summary_.setTerrains(listed);

    std::vector<uint16_t> kindOf(65536);
    if (layers_) {
      for (const ItemLayers::Shown& layer : layers_->shown())
        content.kinds.push_back({layer.name, layer.colour, layer.items});
      for (int id = 0; id < 65536; ++id)
        kindOf[id] = static_cast<uint16_t>(layers_->layerOf(static_cast<uint16_t>(id)));
    } else {
      rankItems();
      for (size_t i = 0; i < itemCounts_.size() && i < kRankedColours; ++i) {
        content.kinds.push_back({"item " + std::to_string(itemCounts_[i].first),
                                 rankedItemColour(static_cast<int>(i)), itemCounts_[i].second});
      }
      int64_t others = 0;
      for (size_t i = kRankedColours; i < itemCounts_.size(); ++i) others += itemCounts_[i].second;
      const auto other = static_cast<uint16_t>(content.kinds.size());
      if (others > 0) content.kinds.push_back({"other ids", ItemLayers::kOtherColour, others});
      for (int id = 0; id < 65536; ++id)
        kindOf[id] = rank_[id] >= 0 ? static_cast<uint16_t>(rank_[id]) : other;
    }
    items->setKinds(std::move(kindOf));
    if (layers_ && layers_->hasExisting) {
      summary_.setLayers(&*layers_, options_.hues);
      content.existingKind = static_cast<int>(content.kinds.size());
      for (const ExistingItems::Cell& cell : existing_.cells) {
        if (!area_.contains(cell.x, cell.y)) continue;
        ++layers_->existing;
        if (!items->add(cell.x, cell.y, cell.id, static_cast<uint16_t>(content.existingKind),
                        cell.z, spillError))
          break;
      }
      content.kinds.push_back({"existing", ItemLayers::kExistingColour, layers_->existing});
    } else if (layers_) {
      summary_.setLayers(&*layers_, options_.hues);
    }
    content.records = summary_.records();
    return content;
  }

  // The summary's line for the page in place of the picture.
  std::string pageLine(const std::string& folder) const {
    const int levels = pageLevels(area_);
    return "page          " + folder + "/index.html (" +
           (levels > 0 ? "1/" + std::to_string(1 << levels) + " to " : std::string("1 to ")) +
           "16 pixels a cell)";
  }

  // The palette: the rule file's terrains, then a palette file's. A file
  // it cannot read ends the run with 1, a malformed one with 2.
  int readPalette() {
    if (!options_.rulesPath.empty()) {
      if (const int status = readRules()) return status;
    }
    if (options_.palettePath.empty()) return 0;
    std::string text;
    FileId id;
    if (!readPaletteText(options_.palettePath, &text, &id, &error_))
      return fail(options_.palettePath, error_);
    noteRead(id, "the palette");
    TerrainPalette file;
    if (!parseTerrainPalette(text, &file, &error_))
      return fail(options_.palettePath, error_, 2);
    overlay(file, &palette_);
    return 0;
  }

  // The rule file: its terrains, its layers, and with a script to show,
  // its existing scripts. A fault of the file ends the run with 2, as does
  // a layer it lacks; a file or an existing script it cannot read with 1.
  int readRules() {
    const std::string& path = options_.rulesPath;
    if (!isLayeredRuleFile(path)) {
      return fail(path, "not a layered rule file: --rules reads the layers of a .toml file",
                  2);
    }
    File file;
    if (!file.openForRead(path, &error_)) return fail(path, error_);
    noteRead(file.id(), "the rule file");
    if (!readOpenRuleFile(&file, path, &rules_, &error_)) {
      console_->printErrorLine(console_->programName() + ": " + error_);
      return 2;
    }
    noteFilesNamed();
    palette_ = paletteOfTerrains(rules_.terrains);
    if (options_.plain) return 0;
    layers_.emplace(rules_);
    if (options_.hasLayer) {
      onlyLayer_ = layers_->find(options_.layerName);
      if (onlyLayer_ == layers_->other()) {
        std::string names;
        for (const Layer& layer : rules_.layers)
          names += (names.empty() ? "" : ", ") + quotedText(layer.name);
        return fail(path,
                    "no layer is named " + quotedText(options_.layerName) +
                        (names.empty() ? std::string("; the file has no layer")
                                       : "; its layers are " + names),
                    2);
      }
    }
    if (!loadExistingItems(path, rules_, options_.mapSize, &existing_, &error_)) {
      console_->printErrorLine(console_->programName() + ": " + error_);
      return 1;
    }
    layers_->hasExisting = !rules_.existing.empty();
    return 0;
  }

  // Whether the item's marks or density are drawn: with one layer alone,
  // only its items are.
  bool drawn(uint16_t itemId) const {
    return onlyLayer_ == SIZE_MAX || layers_->layerOf(itemId) == onlyLayer_;
  }
  Rgb colourOf(uint16_t id) const {
    if (layers_) return layers_->colourOf(id);
    return rank_[id] >= 0 ? rankedItemColour(rank_[id]) : itemColour(id);
  }

  // The existing records in the area, in their colour.
  void drawExisting() {
    if (!layers_) return;
    const Layout& layout = terrain_.layout;
    for (const ExistingItems::Cell& cell : existing_.cells) {
      if (!area_.contains(cell.x, cell.y)) continue;
      WorldItem item;
      item.x = cell.x;
      item.y = cell.y;
      drawItem(item, ItemLayers::kExistingColour, area_, layout, &terrain_.image);
    }
  }

  // A file the picture may not replace, by any name or link, and what it
  // is for the message that refuses it.
  void noteRead(FileId id, std::string name) {
    readIds_.push_back(id);
    readNames_.push_back(std::move(name));
  }

  // The files that the rule file names, those that are there: its existing
  // scripts, its mask pictures and its spacing pictures, in every mode.
  void noteFilesNamed() {
    auto note = [&](const std::string& named, const std::string& what) {
      File file;
      std::string unused;
      if (file.openForRead(pathBeside(options_.rulesPath, named), &unused))
        noteRead(file.id(), what + " " + quotedText(named));
    };
    for (const ExistingScript& script : rules_.existing) note(script.path, "the existing script");
    for (const Layer& layer : rules_.layers) {
      if (layer.mask) note(layer.mask->path, "the mask");
      if (layer.spacingPicture) note(layer.spacingPicture->source.path, "the spacing picture");
      for (const LayerRule& rule : layer.rules)
        if (rule.mask) note(rule.mask->path, "the mask");
    }
  }

  int openInputs() {
    if (!script_.openForRead(options_.scriptPath, &error_))
      return fail(options_.scriptPath, error_);
    noteRead(script_.id(), "the script");
    if (!map_.open(options_.mapPath)) return fail(options_.mapPath, map_.error());
    noteRead(map_.fileId(), "the map");
    // The records' tiles are looked up through a reader of their own, so
    // that the terrain can be read on another thread meanwhile.
    lookups_.readAlongside(map_);
    return 0;
  }

  // A record to count and draw: not a companion (a two-part item is one
  // item), and inside the area when one was given.
  bool isItemToShow(const WorldItem& item) {
    const bool companion = isCompanionOf(item, previous_);
    previous_ = item;
    return !companion && (!options_.hasArea || options_.area.contains(item.x, item.y));
  }

  // The first pass over the records: the counts, and their bounding box.
  //
  // The area is known before the records are read when it is given, or
  // likely the whole map when the script is large. The terrain of that
  // area is then made on a second thread while the records are read, and,
  // where the area shows density, the items are counted per pixel in this
  // pass, so that a second is not needed. Should the records call for
  // another area, both are made again: the picture is the same.
  int countRecords() {
    guess_ = options_.hasArea ? options_.area : wholeMap(options_.mapSize);
    const Layout guess_layout = layoutFor(guess_);
    speculated_ = options_.hasArea || script_.sizeAtOpen() >= kLargeScriptBytes;
    std::jthread terrain_work;
    std::exception_ptr thrown;
    if (speculated_) {
      terrain_work = std::jthread(caught(&thrown, [&] {
        makeTerrainPicture(&map_, options_.mapSize, palette_, guess_, &terrain_);
      }));
    }
    if (guess_layout.cellsPerPixel > 1) density_.emplace(densityFor(guess_, guess_layout));
    int32_t x_min = options_.mapSize.width, y_min = options_.mapSize.height;
    int32_t x_max = -1, y_max = -1;
    previous_.itemId = -1;
    const bool read = readWorldItemScript(
        &script_, options_.mapSize,
        [&](const WorldItem& item) {
          summary_.countRecord();
          if (!isItemToShow(item)) return;
          summary_.countItem(static_cast<uint16_t>(item.itemId),
                             lookups_.readTileId(item.x, item.y));
          if (layers_) layers_->count(static_cast<uint16_t>(item.itemId), item.colour, options_.hues);
          if (density_ && drawn(static_cast<uint16_t>(item.itemId))) {
            density_->add((item.x - guess_.x_min) / guess_layout.cellsPerPixel,
                          (item.y - guess_.y_min) / guess_layout.cellsPerPixel);
          }
          x_min = std::min(x_min, item.x);
          y_min = std::min(y_min, item.y);
          x_max = std::max(x_max, item.x);
          y_max = std::max(y_max, item.y);
        },
        &error_);
    if (terrain_work.joinable()) terrain_work.join();
    if (thrown) std::rethrow_exception(thrown);
    if (!read) return fail(options_.scriptPath, error_);
    area_ = options_.hasArea ? options_.area
                             : areaAround(x_min, y_min, x_max, y_max, x_max >= 0,
                                          options_.mapSize);
    return 0;
  }

  // The terrain of the area, unless the first pass made it already.
  int drawTerrain() {
    if (!speculated_ || area_ != guess_) {
      terrain_ = TerrainPicture();
      makeTerrainPicture(&map_, options_.mapSize, palette_, area_, &terrain_);
    }
    if (!map_.ok() || !lookups_.ok())
      return fail(options_.mapPath, map_.ok() ? lookups_.error() : map_.error());
    return 0;
  }

  // With --masks, the ground darker where the rule file's masks thin the
  // items; each picture keeps only the part the area reads.
  int shadeTheMasks() {
    if (!options_.masks) return 0;
    RuleMasks masks;
    if (!loadRuleMasks(options_.rulesPath, rules_, options_.mapSize, &masks, &error_, &area_)) {
      console_->printErrorLine(console_->programName() + ": " + error_);
      return 1;
    }
    shadeMasks(rules_, masks, area_, terrain_.layout, onlyLayer_, &lookups_, &terrain_.image);
    if (!lookups_.ok()) return fail(options_.mapPath, lookups_.error());
    legend_.masks = true;
    return 0;
  }

  // The most frequent items get the ranked colours, the rest their own.
  void rankItems() {
    itemCounts_ = summary_.itemCounts();
    rank_.assign(65536, -1);
    for (size_t i = 0; i < itemCounts_.size() && i < kRankedColours; ++i)
      rank_[itemCounts_[i].first] = static_cast<int8_t>(i);
  }

  // The terrains of the area, the largest first, with the items on them;
  // with density, its scale in place of the items.
  void buildLegend() {
    TerrainGroups& groups = *terrain_.groups;
    for (const AreaTerrain& shown : areaTerrains(terrain_.survey, &groups, summary_)) {
      legend_.terrains.push_back(shown.terrain);
      legend_.terrainColours.push_back(groups.groups()[shown.group].colour);
    }
    summary_.setTerrains(legend_.terrains);
    if (layers_) {
      summary_.setLayers(&*layers_, options_.hues);
      legend_.layers = &*layers_;
      legend_.onlyLayer = onlyLayer_;
      // The existing records in the area, which the legend and the
      // summary count.
      for (const ExistingItems::Cell& cell : existing_.cells)
        layers_->existing += area_.contains(cell.x, cell.y) ? 1 : 0;
    }

    const Layout& layout = terrain_.layout;
    densityView_ = layout.cellsPerPixel > 1;
    counted_ = densityView_ && area_ == guess_;
    if (!counted_) density_.reset();
    if (densityView_) {
      if (!counted_) density_.emplace(densityFor(area_, layout));
      legend_.density = &*density_;
    } else {
      legend_.items = itemCounts_;
    }
    terrain_.image.keepRows(std::max(layout.mapHeight(), legend_.draw(0, nullptr)));
  }

  // The second pass over the records, unless the first counted them: a
  // mark per item, or the items per pixel; then the legend.
  int drawItems() {
    const Layout& layout = terrain_.layout;
    previous_.itemId = -1;
    if (!densityView_) drawExisting();
    const bool read = counted_ || readWorldItemScript(
        &script_, options_.mapSize,
        [&](const WorldItem& item) {
          if (!isItemToShow(item) || !area_.contains(item.x, item.y)) return;
          if (!drawn(static_cast<uint16_t>(item.itemId))) return;
          if (densityView_) {
            density_->add((item.x - area_.x_min) / layout.cellsPerPixel,
                          (item.y - area_.y_min) / layout.cellsPerPixel);
            return;
          }
          drawItem(item, colourOf(static_cast<uint16_t>(item.itemId)), area_, layout,
                   &terrain_.image);
        },
        &error_);
    if (!read) return fail(options_.scriptPath, error_);
    if (!map_.ok()) return fail(options_.mapPath, map_.error());
    if (densityView_) {
      density_->finish();
      density_->drawOver(&terrain_.image);
      drawExisting();
    }
    legend_.draw(layout.mapWidth(), &terrain_.image);
    return 0;
  }

  // The picture never replaces a file read: the map, the script, the
  // palette, the rule file and the files it names. Told before the work,
  // and held to when the picture is written.
  // Nor a file of another kind than a picture, unless --force says so: a
  // script or a rule file given as -o by mistake would be lost.
  int refuseToReplaceAnInput() {
    const size_t same = indexOfSameFile(options_.outputPath, readIds_);
    if (same < readIds_.size())
      return fail(options_.outputPath, std::string(kSameFileAsRead) + ": " + readNames_[same]);
    if (options_.force) return 0;
    const std::string refusal = refusalToReplace(options_.outputPath, FileKind::kPng,
                                                 "a picture", "strewgen-preview");
    if (!refusal.empty()) return fail(options_.outputPath, refusal);
    // A picture it did not draw may be a painting, or a mask.
    if (kindOfFile(options_.outputPath) == FileKind::kPng && !drawnByPreview(options_.outputPath))
      return fail(options_.outputPath,
                  "is a PNG picture that strewgen-preview did not draw (a painting, a mask?); "
                  "strewgen-preview replaces only its own pictures: give --force to replace it");
    return 0;
  }

  int writePicture() {
    OutputFile output;
    size_t same = readIds_.size();
    if (!output.open(options_.outputPath, readIds_, &error_, &same)) {
      if (same < readNames_.size()) error_ += ": " + readNames_[same];
      return fail(options_.outputPath, error_);
    }
    if (!writePng(&terrain_.image, &output, &error_, PngMark::kPreview) || !output.commit(&error_))
      return fail(options_.outputPath, error_);
    return 0;
  }

  void printSummary() {
    const Layout& layout = terrain_.layout;
    console_->print(options_.csv ? summary_.csv(area_)
                                 : summary_.table(area_, options_.outputPath,
                                                  layout.pixelsPerCell,
                                                  layout.cellsPerPixel));
  }

  const PreviewOptions& options_;
  Console* console_;
  std::string error_;
  TerrainPalette palette_;
  LayeredRules rules_;
  std::vector<FileId> readIds_;  // the files read, which the picture may not replace
  std::vector<std::string> readNames_;
  std::optional<ItemLayers> layers_;
  size_t onlyLayer_ = SIZE_MAX;
  ExistingItems existing_;
  File script_;
  MapReader map_;
  MapReader lookups_;
  ScanArea guess_;          // the area the first pass drew for
  bool speculated_ = false;  // whether it drew the terrain of guess_
  ScanArea area_;           // the area shown
  TerrainPicture terrain_;
  std::optional<ItemDensity> density_;
  PreviewSummary summary_;
  WorldItem previous_;
  std::vector<std::pair<uint16_t, int64_t>> itemCounts_;
  std::vector<int8_t> rank_;
  Legend legend_;
  bool densityView_ = false;
  bool counted_ = false;  // the first pass counted the items per pixel
};

}  // namespace

int runPreview(const PreviewOptions& options, Console* console) {
  return PreviewRun(options, console).run();
}

}  // namespace strewgen
