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
// three variants mixed in cell by cell, and edge tiles where it borders a
// lower terrain. The variants and edges follow the base id in the id
// table: water 2, 168 ... 170 (the lowest, so without edges); sand 22 ... 25 with shore edges 51 ... 54;
// grass 3 ... 6 with edges 26 ... 27 towards sand; forest 196 ... 199 with
// edges 200 ... 203; rock 220 ... 223 with edges 224 ... 227; snow 282 ...
// 285 with edges 286 ... 287.
enum Terrain { kWater, kSand, kGrass, kForest, kRock, kSnow };

struct TerrainTiles {
  uint16_t base;
  uint16_t variants[3];
  uint16_t edges[4];  // where the terrain meets a lower one
};
constexpr TerrainTiles kTiles[] = {
    {2, {168, 169, 170}, {2, 2, 2, 2}},
    {22, {23, 24, 25}, {51, 52, 53, 54}},
    {3, {4, 5, 6}, {26, 27, 26, 27}},
    {196, {197, 198, 199}, {200, 201, 202, 203}},
    {220, {221, 222, 223}, {224, 225, 226, 227}},
    {282, {283, 284, 285}, {286, 287, 286, 287}},
};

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

// The terrains and heights of a column of blocks and one cell around it.
class ColumnStrip {
 public:
  ColumnStrip(int left, const MapSize& size)
      : left_(left),
        terrain_(static_cast<size_t>(kBlockEdge + 2) * (size.height + 2)),
        altitude_(terrain_.size()) {
    for (int y = -1; y <= size.height; ++y) {
      for (int x = left - 1; x <= left + kBlockEdge; ++x) {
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
    return static_cast<size_t>(y + 1) * (kBlockEdge + 2) +
           static_cast<size_t>(x - left_ + 1);
  }

  int left_;
  std::vector<uint8_t> terrain_;
  std::vector<int8_t> altitude_;
};

struct Cell {
  uint16_t tile_id;
  int8_t altitude;
};

// A cell next to a lower terrain (in the order water, sand, grass, forest,
// rock, snow) takes an edge tile; else the base tile or, on about half of
// the cells, one of the variants.
Cell cellAt(const ColumnStrip& strip, int x, int y) {
  const Terrain terrain = strip.terrain(x, y);
  const TerrainTiles& tiles = kTiles[terrain];
  const uint32_t pick = hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 7);
  const Terrain around[4] = {strip.terrain(x - 1, y), strip.terrain(x + 1, y),
                             strip.terrain(x, y - 1), strip.terrain(x, y + 1)};
  for (const Terrain neighbour : around) {
    if (neighbour < terrain) return {tiles.edges[pick % 4], strip.altitude(x, y)};
  }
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
  if (argc != next + 1) {
    std::fprintf(stderr,
                 "usage: make_example_map [--map-size WIDTHxHEIGHT] "
                 "<output path>\n");
    return 2;
  }
  return strewgen::writeMap(argv[next], size) ? 0 : 1;
}
