// Writes the example world: a whole-world map file of seas, beaches,
// grassland, forests, rocky mountains and snowy peaks, the same bytes on
// every run and every machine (integer arithmetic only).
//
//   make_example_map [--map-size WIDTHxHEIGHT] <output path>
//
// The map is 6144 x 4096 cells unless --map-size says otherwise; a map of
// another size shows the same landscape, cut or continued at its edges.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "map/map_size.h"
#include "platform/file.h"

namespace strewgen {
namespace {

// The example world draws each terrain the way real maps do: a base tile id
// (the one examples/strewgen.txt has rules for) on about half of its cells,
// three variants mixed in cell by cell, and along every border a band two
// cells deep on each side of transition tiles, four ids per side of each
// pair of terrains, also mixed cell by cell. Base and variants: water 2,
// 168 ... 170; sand 22 ... 25; grass 3 ... 6; forest 196 ... 199; rock
// 220 ... 223; snow 282 ... 285. A terrain's transition tiles towards
// terrain u are kTransitionIds + 24 * terrain + 4 * u ... + 3: water's
// 1000 ... 1023, sand's 1024 ... 1047, grass's 1048 ... 1071, forest's
// 1072 ... 1095, rock's 1096 ... 1119 and snow's 1120 ... 1143.
enum Terrain { kWater, kSand, kGrass, kForest, kRock, kSnow };
constexpr int kTerrains = 6;

struct TerrainTiles {
  uint16_t base;
  uint16_t variants[3];
};
constexpr TerrainTiles kTiles[kTerrains] = {
    {2, {168, 169, 170}},   {22, {23, 24, 25}},     {3, {4, 5, 6}},
    {196, {197, 198, 199}}, {220, {221, 222, 223}}, {282, {283, 284, 285}},
};
constexpr int kTransitionIds = 1000;
constexpr int kBandDepth = 2;

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// Smooth value noise in 0 ... 255 over a lattice of the given spacing.
int valueNoise(int x, int y, int spacing, uint32_t seed) {
  const int ix = x / spacing, iy = y / spacing;
  const int fx = (x % spacing) * 256 / spacing;  // 0 ... 255
  const int fy = (y % spacing) * 256 / spacing;
  // Smoothstep of the fractions, still in 0 ... 255.
  const int sx = fx * fx * (768 - 2 * fx) / 65536;
  const int sy = fy * fy * (768 - 2 * fy) / 65536;
  auto corner = [&](int dx, int dy) {
    return static_cast<int>(hash(static_cast<uint32_t>(ix + dx),
                                 static_cast<uint32_t>(iy + dy), seed) &
                            0xFF);
  };
  const int top = corner(0, 0) * (256 - sx) + corner(1, 0) * sx;
  const int bottom = corner(0, 1) * (256 - sx) + corner(1, 1) * sx;
  return (top * (256 - sy) + bottom * sy) / 65536;
}

// Height of the land: about -128 (deep sea) to 127 (peaks).
int height(int x, int y) {
  const int sum = valueNoise(x, y, 512, 1) * 8 + valueNoise(x, y, 128, 2) * 4 +
                  valueNoise(x, y, 32, 3) * 2 + valueNoise(x, y, 8, 4);
  // sum is 0 ... 3825; stretch the middle, where most values fall.
  const int centred = (sum - 1912) / 12 + 12;
  return centred < -128 ? -128 : centred > 127 ? 127 : centred;
}

// Which terrain lies at a height; forest and grass share heights and part
// by moisture.
Terrain terrainAt(int x, int y, int h) {
  if (h < -6) return kWater;
  if (h < 3) return kSand;
  if (h >= 80) return kSnow;
  if (h >= 55) return kRock;
  const int moisture = valueNoise(x, y, 256, 5) * 3 + valueNoise(x, y, 32, 6);
  return moisture > 460 ? kForest : kGrass;
}

// The terrains and heights of a column of blocks and a band's depth of
// cells around it.
class ColumnStrip {
 public:
  static constexpr int kMargin = kBandDepth;

  ColumnStrip(int left, const MapSize& size)
      : left_(left),
        terrain_(static_cast<size_t>(kBlockEdge + 2 * kMargin) *
                 (size.height + 2 * kMargin)),
        altitude_(terrain_.size()) {
    for (int y = -kMargin; y < size.height + kMargin; ++y) {
      for (int x = left - kMargin; x < left + kBlockEdge + kMargin; ++x) {
        // The landscape goes on past the map's far edges, and repeats its
        // first row and column before them.
        const int cx = x < 0 ? 0 : x, cy = y < 0 ? 0 : y;
        const int h = height(cx, cy);
        terrain_[index(x, y)] = static_cast<uint8_t>(terrainAt(cx, cy, h));
        altitude_[index(x, y)] = static_cast<int8_t>(h < -120 ? -120 : h);
      }
    }
  }

  Terrain terrain(int x, int y) const {
    return static_cast<Terrain>(terrain_[index(x, y)]);
  }
  int8_t altitude(int x, int y) const { return altitude_[index(x, y)]; }

 private:
  size_t index(int x, int y) const {
    return static_cast<size_t>(y + kMargin) * (kBlockEdge + 2 * kMargin) +
           static_cast<size_t>(x - left_ + kMargin);
  }

  int left_;
  std::vector<uint8_t> terrain_;
  std::vector<int8_t> altitude_;
};

struct Cell {
  uint16_t tile_id;
  int8_t altitude;
};

// The terrain across the nearest border within a band's depth (the ring
// of cells one step away first, then the ring two steps away, each ring
// from its top left), or the cell's own terrain where there is none.
Terrain borderingTerrain(const ColumnStrip& strip, int x, int y) {
  const Terrain own = strip.terrain(x, y);
  for (int ring = 1; ring <= kBandDepth; ++ring) {
    for (int dy = -ring; dy <= ring; ++dy) {
      const bool edge_row = dy == -ring || dy == ring;
      for (int dx = -ring; dx <= ring; dx += edge_row ? 1 : 2 * ring) {
        const Terrain other = strip.terrain(x + dx, y + dy);
        if (other != own) return other;
      }
    }
  }
  return own;
}

// A cell within two cells of another terrain takes one of its terrain's
// transition tiles towards that one; else the base tile or, on about half
// of the cells, one of the variants.
Cell cellAt(const ColumnStrip& strip, int x, int y) {
  const Terrain terrain = strip.terrain(x, y);
  const uint32_t pick = hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 7);
  const Terrain across = borderingTerrain(strip, x, y);
  if (across != terrain) {
    const int id = kTransitionIds + 24 * terrain + 4 * across + static_cast<int>(pick % 4);
    return {static_cast<uint16_t>(id), strip.altitude(x, y)};
  }
  const TerrainTiles& tiles = kTiles[terrain];
  const uint32_t share = (pick >> 8) % 100;
  const uint16_t id = share < 52 ? tiles.base : tiles.variants[share % 3];
  return {id, strip.altitude(x, y)};
}

bool writeMap(const std::string& path, const MapSize& size) {
  File file;
  std::string error;
  if (!file.openForWrite(path, {}, &error)) {
    std::fprintf(stderr, "make_example_map: %s: %s\n", path.c_str(),
                 error.c_str());
    return false;
  }
  std::vector<char> column(static_cast<size_t>(size.columnBytes()));
  for (int i = 0; i < size.blockColumns(); ++i) {
    const ColumnStrip strip(i * kBlockEdge, size);
    for (int j = 0; j < size.blocksPerColumn(); ++j) {
      char* block = &column[static_cast<size_t>(j) * kBlockBytes];
      // Block headers carry a number that no reader may use.
      const uint32_t header = hash(static_cast<uint32_t>(i),
                                   static_cast<uint32_t>(j), 99);
      for (int b = 0; b < kBlockHeaderBytes; ++b)
        block[b] = static_cast<char>(header >> (8 * b));
      for (int n = 0; n < kBlockEdge * kBlockEdge; ++n) {
        const Cell cell = cellAt(strip, i * kBlockEdge + n % kBlockEdge,
                                 j * kBlockEdge + n / kBlockEdge);
        char* bytes = block + kBlockHeaderBytes + n * kCellBytes;
        bytes[0] = static_cast<char>(cell.tile_id & 0xFF);
        bytes[1] = static_cast<char>(cell.tile_id >> 8);
        bytes[2] = static_cast<char>(cell.altitude);
      }
    }
    if (!file.write(column.data(), column.size(), &error)) break;
  }
  if (error.empty()) file.close(&error);
  if (!error.empty()) {
    std::fprintf(stderr, "make_example_map: %s: %s\n", path.c_str(),
                 error.c_str());
    return false;
  }
  return true;
}

}  // namespace
}  // namespace strewgen

int main(int argc, char** argv) {
  strewgen::MapSize size;
  int next = 1;
  if (argc == 4 && std::string_view(argv[1]) == "--map-size") {
    const auto given = strewgen::parseMapSize(argv[2]);
    if (!given) {
      std::fprintf(stderr, "make_example_map: --map-size: \"%s\" is not %s\n",
                   argv[2], strewgen::kMapSizeForm);
      return 2;
    }
    size = *given;
    next = 3;
  }
  // An option it does not know (--help, say) is a mistake, not the name of
  // the file to write.
  if (argc != next + 1 || argv[next][0] == '-') {
    std::fprintf(stderr,
                 "usage: make_example_map [--map-size WIDTHxHEIGHT] "
                 "<output path>\n");
    return 2;
  }
  return strewgen::writeMap(argv[next], size) ? 0 : 1;
}
