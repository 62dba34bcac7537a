// Fuzzes the palette reader with any text: it either refuses it with one
// line of error that names the line, or reads terrains that, written out
// again id by id, read back to the same palette.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "preview/terrain/terrain_palette.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  strewgen::TerrainPalette palette;
  std::string error;
  if (!strewgen::parseTerrainPalette(text, &palette, &error)) {
    check(error.starts_with("line ") && error.find('\n') == std::string::npos);
    return 0;
  }
  std::string again;
  for (int id = 0; id < 65536; ++id) {
    const int32_t terrain = palette.terrainOf[id];
    if (terrain < 0) continue;
    check(terrain < static_cast<int32_t>(palette.terrains.size()));
    const strewgen::PaletteTerrain& named = palette.terrains[terrain];
    check(!named.name.empty() && named.name.find('\n') == std::string::npos);
    again += std::to_string(id) + " " + strewgen::colourText(named.colour) + " " + named.name + "\n";
  }
  strewgen::TerrainPalette reread;
  check(strewgen::parseTerrainPalette(again, &reread, &error));
  for (int id = 0; id < 65536; ++id) {
    const int32_t a = palette.terrainOf[id], b = reread.terrainOf[id];
    check((a < 0) == (b < 0));
    if (a < 0) continue;
    check(palette.terrains[a].name == reread.terrains[b].name);
    check(palette.terrains[a].colour == reread.terrains[b].colour);
  }
  return 0;
}
