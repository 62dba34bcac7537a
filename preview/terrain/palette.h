#ifndef STREWGEN_PREVIEW_TERRAIN_PALETTE_H_
#define STREWGEN_PREVIEW_TERRAIN_PALETTE_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "preview/picture/image.h"

namespace strewgen {

// Colours that depend on the id alone, so the same id looks the same in
// every picture. Terrain hues step by the golden ratio, so neighbouring tile
// ids lie far apart on the colour wheel; item hues are hashed (for the items
// beyond the ranked ones below). Terrain is muted, items bright.
Rgb terrainColour(uint16_t tileId);
Rgb itemColour(uint16_t itemId);

// Twelve muted colours far apart, for the largest terrains of a map, given
// from low ground to high: water blue, sand, light and dark green, brown,
// pale grey, then colours that suggest no ground of their own.
inline constexpr int kTerrainColours = 12;
Rgb terrainColourByHeight(int rank);

// Colours for the terrains a rule file names without a colour, by what
// their names say: water, sea, lake, river and ocean in blues, grass and
// meadow light green, forest and wood dark green, sand, beach and desert
// tan, rock, stone, cliff and mountain grey-brown, snow and ice white,
// swamp and marsh olive, each further terrain of a kind a shade apart; a
// name that says none of these takes the next of some distinct hues. A
// word of the name that begins with the key counts ("Woodland", "deep
// sea"), so one colouring is the same for the same names in any order of
// kinds.
class TerrainColoursByName {
 public:
  Rgb colourOf(std::string_view name);

 private:
  static constexpr int kKinds = 7;
  std::array<int, kKinds> seen_{};  // terrains of each kind so far
  int others_ = 0;
};

// Darkens or lightens a terrain colour a little: higher ground is lighter,
// and a slope facing the light (rising towards the north-west) lighter
// still. The steps are few and small, so a terrain still reads as one area
// (and its picture compresses well).
//
// The shade is one of kShades: four steps of height, 88 % at the lowest
// ground to 100 % at the highest, each with a slope towards the light (5 %
// more), level ground, or a slope away from it (5 % less).
inline constexpr int kShades = 12;
inline int shadeOf(int altitude, int risePerCell) {
  const int height = (altitude + 128) >> 6;  // 0 ... 3
  const int slope = risePerCell > 1 ? 2 : risePerCell < -1 ? 0 : 1;
  return height * 3 + slope;
}
inline Rgb shadedColour(Rgb colour, int shade) {
  const int percent = 88 + shade / 3 * 4 + (shade % 3 - 1) * 5;
  auto scaled = [percent](uint8_t channel) {
    const int value = channel * percent / 100;
    return static_cast<uint8_t>(value > 255 ? 255 : value);
  };
  return {scaled(colour.r), scaled(colour.g), scaled(colour.b)};
}
inline Rgb shadeTerrain(Rgb colour, int altitude, int risePerCell) {
  return shadedColour(colour, shadeOf(altitude, risePerCell));
}

// Twelve bright colours far apart from each other, for the most frequent
// items of a picture (rank 0 is the most frequent).
inline constexpr int kRankedColours = 12;
Rgb rankedItemColour(int rank);

// A darker edge for item marks.
Rgb outlineOf(Rgb colour);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_TERRAIN_PALETTE_H_
