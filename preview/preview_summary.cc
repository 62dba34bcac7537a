/*
 * Tallies placed items by item id and by tile id, and renders the tallies as aligned text or as
 * CSV. Both renderers are const and read the counters, the terrains and the layers as they stand
 * at the call, so counting, setTerrains and setLayers must come before it for their data to
 * appear. Per-id rows come from the two counter arrays through sortedCounts, while terrain and
 * layer rows use figures handed in by the caller. Shares are worked out in integers, and a whole
 * of zero gives a zero share.
 */
#include "preview/preview_summary.h"

#include <algorithm>

#include "platform/console.h"

namespace strewgen {

namespace {

// Ids are visited in ascending order and the sort is stable, so equal counts stay in id order. Ids
// with a count of zero are dropped. The narrowing of the index loses nothing, as both counter
// arrays have 65536 entries.
std::vector<std::pair<uint16_t, int64_t>> sortedCounts(
    const std::vector<int64_t>& counts) {
  std::vector<std::pair<uint16_t, int64_t>> result;
  for (size_t id = 0; id < counts.size(); ++id) {
    if (counts[id] > 0) result.emplace_back(static_cast<uint16_t>(id), counts[id]);
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return result;
}

// The share in percent with one decimal, rounded: "12.3%".
std::string percent(int64_t part, int64_t whole) {
  // Adding half the divisor before dividing rounds to the nearest tenth: 2 of 3 gives (4000 + 3) /
  // 6 = 667, shown as "66.7%".
  const int64_t tenths = whole == 0 ? 0 : (part * 2000 + whole) / (2 * whole);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

// The share as a fraction with four decimals: "0.1234".
std::string fraction(int64_t part, int64_t whole) {
  // Rounds to the nearest ten-thousandth in the same way: 1 of 16 gives 20016 / 32 = 625. The
  // digits "625" then need a leading zero to read "0.0625" and not "0.625".
  const int64_t units = whole == 0 ? 0 : (part * 20000 + whole) / (2 * whole);
  std::string digits = std::to_string(units % 10000);
  return std::to_string(units / 10000) + "." +
         std::string(4 - digits.size(), '0') + digits;
}

// Text wider than the column is kept whole, so a very large count shifts its row but loses no
// digits.
std::string padLeft(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A CSV field, quoted where it holds a comma, a quote or a line end.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    // A quote inside a quoted field is written twice, so a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Separated by spaces, not commas, so that csv() can put all four bounds in one field.
std::string areaText(const ScanArea& area) {
  return std::to_string(area.x_min) + " " + std::to_string(area.y_min) + " " +
         std::to_string(area.x_max) + " " + std::to_string(area.y_max);
}

}  // namespace

// One counter for each uint16_t value, which is why countItem and itemsOnTile can index without a
// range check.
PreviewSummary::PreviewSummary() : perItem_(65536, 0), perTile_(65536, 0) {}

// Raises the total and both tallies together, so each tally sums to items_, the whole that the
// shares are taken of.
void PreviewSummary::countItem(uint16_t itemId, uint16_t tileId) {
  ++items_;
  ++perItem_[itemId];
  ++perTile_[tileId];
}

std::vector<std::pair<uint16_t, int64_t>> PreviewSummary::itemCounts() const {
  return sortedCounts(perItem_);
}

std::vector<std::pair<uint16_t, int64_t>> PreviewSummary::tileCounts() const {
  return sortedCounts(perTile_);
}

std::string PreviewSummary::table(const ScanArea& area,
                                  const std::string& picture, int pixelsPerCell,
                                  int cellsPerPixel) const {
  // Above one cell per pixel the scale is given in cells per pixel and pixelsPerCell is ignored;
  // otherwise pixelsPerCell is shown.
  return table(area, "picture       " + picture + " (" +
                        (cellsPerPixel > 1
                             ? std::to_string(cellsPerPixel) + " x " +
                                   std::to_string(cellsPerPixel) + " cells per pixel"
                             : std::to_string(pixelsPerCell) + " x " +
                                   std::to_string(pixelsPerCell) + " pixels per cell") +
                        ")");
}

std::string PreviewSummary::table(const ScanArea& area, const std::string& writtenLine) const {
  // Both bounds belong to the area, hence the + 1: 10 to 19 is 10 cells. Widening first keeps the
  // subtraction from overflowing an int.
  const int64_t width = int64_t{area.x_max} - area.x_min + 1;
  const int64_t height = int64_t{area.y_max} - area.y_min + 1;
  std::string text;
  text += "records read  " + std::to_string(records_) + "\n";
  text += "items shown   " + std::to_string(items_) +
          " (a two-part item and its companion count once)\n";
  text += "area          " + areaText(area) + " (" + std::to_string(width) +
          " x " + std::to_string(height) + " cells)\n";
  text += writtenLine + "\n";
  // The widths 7, 9 and 8 match a seven-letter heading and the two column titles after it; change
  // them together.
  auto section = [&](const char* heading, const auto& counts) {
    text += "\n";
    text += heading;
    text += "    items   share\n";
    for (const auto& [id, count] : counts) {
      text += padLeft(std::to_string(id), 7) + padLeft(std::to_string(count), 9) +
              padLeft(percent(count, items_), 8) + "\n";
    }
  };
  section("item id", itemCounts());
  section("tile id", tileCounts());
  if (!terrains_.empty()) {
    text += "\n    cells    items  per cell  terrain\n";
    for (const Terrain& terrain : terrains_) {
      text += padLeft(std::to_string(terrain.cells), 9) +
              padLeft(std::to_string(terrain.items), 9) +
              padLeft(fraction(terrain.items, terrain.cells), 10) + "  " +
              printableText(terrain.label) + "\n";
    }
  }
  // Only the pointer is stored, so the ItemLayers object must still be alive when table() or csv()
  // runs.
  if (layers_ != nullptr) text += layerTable();
  return text;
}

// The items of each layer, of none ("other", where there are), the
// existing records drawn, and with hues each layer's items per hue.
std::string PreviewSummary::layerTable() const {
  const std::vector<ItemLayers::Shown>& shown = layers_->shown();
  size_t width = 8;  // "existing"
  // Measured on the printable text, the same form that name() pads. Were a label longer than
  // width, the unsigned subtraction there would wrap around.
  for (const ItemLayers::Shown& layer : shown)
    width = std::max(width, printableText(layer.name).size());
  auto name = [&](const std::string& label) {
    std::string cell = printableText(label);
    cell.append(width - cell.size(), ' ');
    return cell;
  };
  std::string text = "\n";
  text += name("layer");
  text += "    items   share\n";
  for (size_t l = 0; l < shown.size(); ++l) {
    // The index is kept in this loop because listed() is asked by position in shown().
    if (!layers_->listed(l)) continue;
    const ItemLayers::Shown& layer = shown[l];
    text += name(layer.name);
    text += padLeft(std::to_string(layer.items), 9);
    text += padLeft(percent(layer.items, items_), 8);
    text += '\n';
  }
  if (layers_->hasExisting) {
    text += name("existing");
    text += padLeft(std::to_string(layers_->existing), 9);
    text += '\n';
  }
  if (!hues_) return text;
  text += '\n';
  text += name("layer");
  text += "      hue    items   share of the layer\n";
  // Layers without hues add no row here. Shares are of the layer's own items, not of items_.
  for (const ItemLayers::Shown& layer : shown) {
    for (const auto& [hue, count] : layer.hues) {
      text += name(layer.name);
      text += padLeft(std::to_string(hue), 9);
      text += padLeft(std::to_string(count), 9);
      text += padLeft(percent(count, layer.items), 8);
      text += '\n';
    }
  }
  return text;
}

// Each row has four fields, so rows without an id or a share leave those fields empty but keep
// their commas.
std::string PreviewSummary::csv(const ScanArea& area) const {
  std::string text = "kind,id,count,share\n";
  text += "records,," + std::to_string(records_) + ",\n";
  text += "items,," + std::to_string(items_) + ",\n";
  text += "area," + areaText(area) + ",,\n";
  for (const auto& [id, count] : itemCounts()) {
    text += "item," + std::to_string(id) + "," + std::to_string(count) + "," +
            fraction(count, items_) + "\n";
  }
  for (const auto& [id, count] : tileCounts()) {
    text += "tile," + std::to_string(id) + "," + std::to_string(count) + "," +
            fraction(count, items_) + "\n";
  }
  // The whole for the cell shares is the sum over the terrains given, not the width times height
  // of the area.
  int64_t cells = 0;
  for (const Terrain& terrain : terrains_) cells += terrain.cells;
  for (const Terrain& terrain : terrains_) {
    text += "terrain," + csvField(printableText(terrain.label)) + "," +
            std::to_string(terrain.items) + "," + fraction(terrain.items, items_) +
            "\n";
  }
  for (const Terrain& terrain : terrains_) {
    text += "terrain cells," + csvField(printableText(terrain.label)) + "," +
            std::to_string(terrain.cells) + "," + fraction(terrain.cells, cells) +
            "\n";
  }
  if (layers_ != nullptr) {
    const std::vector<ItemLayers::Shown>& shown = layers_->shown();
    for (size_t l = 0; l < shown.size(); ++l) {
      if (!layers_->listed(l)) continue;
      const ItemLayers::Shown& layer = shown[l];
      text += "layer," + csvField(printableText(layer.name)) + "," +
              std::to_string(layer.items) + "," + fraction(layer.items, items_) + "\n";
    }
    if (layers_->hasExisting) text += "existing,," + std::to_string(layers_->existing) + ",\n";
    for (const ItemLayers::Shown& layer : shown) {
      if (!hues_) break;
      for (const auto& [hue, count] : layer.hues) {
        // Name and hue are joined before quoting, so a layer named "a,b" with hue 5 stays one
        // field, "a,b 5".
        text += "hue," + csvField(printableText(layer.name) + " " + std::to_string(hue)) + "," +
                std::to_string(count) + "," + fraction(count, layer.items) + "\n";
      }
    }
  }
  return text;
}

}  // namespace strewgen
