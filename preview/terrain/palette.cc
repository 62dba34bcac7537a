/*
 * Turns tile ids, item ids, ranks and terrain names into RGB colours. Ids reach a hue by
 * multiplication or hashing and pass through one integer HSV conversion, while ranks and names
 * pick from fixed tables. Only the lookup by name keeps state: it counts the terrains met so far,
 * so its result depends on the order of calls.
 */
#include "preview/terrain/palette.h"

#include <algorithm>

namespace strewgen {

namespace {

// hue 0 ... 65535 around the wheel; saturation and value 0 ... 255.
Rgb fromHsv(uint32_t hue, int saturation, int value) {
  // Six sectors of the wheel: in each, one channel stays at value, one at low, and the third rises
  // or falls with the position inside the sector. Hue 40503 gives 243018, so sector 3 and within
  // 181.
  const int sector = static_cast<int>(hue * 6 / 65536);            // 0 ... 5
  const int within = static_cast<int>((hue * 6) % 65536) >> 8;     // 0 ... 255
  const int low = value * (255 - saturation) / 255;
  const int falling = value * (255 - saturation * within / 255) / 255;
  const int rising = value * (255 - saturation * (255 - within) / 255) / 255;
  auto rgb = [](int r, int g, int b) {
    return Rgb{static_cast<uint8_t>(r), static_cast<uint8_t>(g),
               static_cast<uint8_t>(b)};
  };
  switch (sector) {
    case 0: return rgb(value, rising, low);
    case 1: return rgb(falling, value, low);
    case 2: return rgb(low, value, rising);
    case 3: return rgb(low, falling, value);
    case 4: return rgb(rising, low, value);
    default: return rgb(value, low, falling);
  }
}

// Odd, so multiplying by it modulo 65536 gives each 16-bit id a hue of its own.
constexpr uint32_t kGoldenStep = 40503;  // 65536 / golden ratio

uint8_t scaled(int channel, int percent) {
  return static_cast<uint8_t>(std::clamp(channel * percent / 100, 0, 255));
}

}  // namespace

// Tile 1 has hue 40503 and saturation 115, which gives {109, 136, 200}.
Rgb terrainColour(uint16_t tileId) {
  const uint32_t hue = (tileId * kGoldenStep) % 65536;
  return fromHsv(hue, 90 + (tileId % 3) * 25, 200);
}

Rgb terrainColourByHeight(int rank) {
  static constexpr Rgb kColours[kTerrainColours] = {
      {52, 98, 168},   {214, 196, 140}, {134, 178, 84},  {46, 112, 60},
      {140, 108, 76},  {200, 200, 206}, {128, 96, 160},  {64, 150, 150},
      {210, 140, 60},  {150, 60, 60},   {128, 128, 56},  {90, 100, 120},
  };
  // Rank 12 wraps round to the colour of rank 0; a rank must not be negative.
  return kColours[rank % kTerrainColours];
}

namespace {

struct TerrainKind {
  std::array<std::string_view, 5> keys;  // beginnings of words; "" ends
  Rgb colour;
};

// Checked in this order: "ice" before the waters, so that "ice sea" is ice.
constexpr TerrainKind kTerrainKinds[] = {
    {{"snow", "ice", "glacier"}, {236, 238, 242}},
    {{"swamp", "marsh", "bog", "fen"}, {112, 122, 62}},
    {{"water", "sea", "lake", "river", "ocean"}, {52, 98, 168}},
    {{"forest", "wood", "jungle"}, {46, 112, 60}},
    {{"grass", "meadow", "field", "pasture"}, {134, 178, 84}},
    {{"sand", "beach", "desert", "dune"}, {214, 196, 140}},
    {{"rock", "stone", "cliff", "mountain"}, {140, 126, 108}},
};

// Hues that no kind above takes.
constexpr Rgb kOtherTerrainColours[] = {
    {128, 96, 160}, {64, 150, 150}, {210, 140, 60}, {150, 60, 60},
    {90, 100, 120}, {196, 120, 168}, {170, 150, 60}, {100, 70, 140},
};

bool hasWordBeginningWith(std::string_view name, std::string_view key) {
  for (size_t at = 0; at + key.size() <= name.size(); ++at) {
    // Setting bit 0x20 folds ASCII capitals to lower case, so keys must be lower case. Anything
    // but a letter ends a word: "Deep Sea" matches "sea", "undersea" does not.
    const bool startsWord = at == 0 || !((name[at - 1] | 0x20) >= 'a' && (name[at - 1] | 0x20) <= 'z');
    if (!startsWord) continue;
    bool same = true;
    for (size_t i = 0; i < key.size() && same; ++i)
      same = (name[at + i] | 0x20) == key[i];
    if (same) return true;
  }
  return false;
}

// The n-th terrain of a kind: its colour, then a shade lighter, darker,
// lighter still ...
Rgb shadeApart(Rgb colour, int n) {
  if (n == 0) return colour;
  // n = 1, 2, 3, 4 gives steps of 16, -16, 32, -32.
  const int step = (n + 1) / 2 * 16 * (n % 2 == 1 ? 1 : -1);
  auto moved = [step](uint8_t channel) {
    const int value = channel + step;
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
  };
  return {moved(colour.r), moved(colour.g), moved(colour.b)};
}

}  // namespace

// The first kind in table order wins, not the first word: "Rocky meadow" is grass. Each call
// advances a counter, so ask once per terrain and keep the result; a second meadow gets {150, 194,
// 100}.
Rgb TerrainColoursByName::colourOf(std::string_view name) {
  for (int kind = 0; kind < kKinds; ++kind) {
    for (std::string_view key : kTerrainKinds[kind].keys) {
      // An empty key would match any name, so unused slots are skipped.
      if (key.empty() || !hasWordBeginningWith(name, key)) continue;
      return shadeApart(kTerrainKinds[kind].colour, seen_[kind]++);
    }
  }
  constexpr int kOthers = static_cast<int>(std::size(kOtherTerrainColours));
  const int n = others_++;
  // After eight names the hues repeat a shade apart: the ninth is {144, 112, 176}.
  return shadeApart(kOtherTerrainColours[n % kOthers], n / kOthers);
}

Rgb itemColour(uint16_t itemId) {
  // Item ids of one kind tend to lie close together without being
  // neighbours, so the hue comes from a hash of the id.
  uint32_t h = itemId * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  // The remainders keep saturation within 200 ... 255 and value within 215 ... 255, so items stay
  // bright.
  return fromHsv(h & 0xFFFF, 200 + static_cast<int>((h >> 16) % 56),
                 215 + static_cast<int>((h >> 24) % 41));
}

Rgb rankedItemColour(int rank) {
  static constexpr Rgb kColours[kRankedColours] = {
      {230, 25, 75},   {60, 200, 75},   {255, 225, 25},  {0, 130, 200},
      {245, 130, 48},  {145, 30, 180},  {70, 240, 240},  {240, 50, 230},
      {210, 245, 60},  {250, 190, 212}, {0, 128, 128},   {255, 255, 255},
  };
  return kColours[rank % kRankedColours];
}

Rgb outlineOf(Rgb colour) {
  return {scaled(colour.r, 35), scaled(colour.g, 35), scaled(colour.b, 35)};
}

}  // namespace strewgen
