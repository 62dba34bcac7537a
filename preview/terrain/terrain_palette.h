#ifndef STREWGEN_PREVIEW_TERRAIN_TERRAIN_PALETTE_H_
#define STREWGEN_PREVIEW_TERRAIN_TERRAIN_PALETTE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "preview/picture/image.h"

namespace strewgen {

// A palette file names terrains and gives them colours, one range of tile
// ids per line:
//
//   # the sea
//   0xA8-0xAB  #2050C0  water
//   2          #2050C0  water
//
// A line is a tile id or FIRST-LAST (decimal, or hexadecimal after 0x), a
// colour #RRGGBB and a name, which runs to the end of the line. Lines that
// give the same name make one terrain, of one colour. Blank lines and lines
// that begin with "#" are comments; a line may end in CR LF.
struct PaletteTerrain {
  std::string name;
  Rgb colour;
  int line = 0;  // where the name first appears, from 1
};

struct TerrainPalette {
  std::vector<PaletteTerrain> terrains;  // in the order they first appear
  // For each tile id, its terrain's index in `terrains`, or -1.
  std::vector<int32_t> terrainOf = std::vector<int32_t>(65536, -1);
};

// A colour as a palette writes it: "#2050C0".
std::string colourText(Rgb colour);

// Reads a palette from its text. Returns false with "line N: <reason>" in
// *error at the first malformed line.
bool parseTerrainPalette(std::string_view text, TerrainPalette* palette,
                         std::string* error);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_TERRAIN_TERRAIN_PALETTE_H_
