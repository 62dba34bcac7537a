#ifndef STREWGEN_MAP_MAP_SIZE_H_
#define STREWGEN_MAP_MAP_SIZE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "map/map_layout.h"

namespace strewgen {

// The size of a world map in cells, which fixes where each block stands in
// the file: a column of blocks holds height / 8 blocks, and width / 8 such
// columns follow one another. Both edges are multiples of 8 from 8 to 65536;
// the default is the 6144 x 4096 world.
struct MapSize {
  static constexpr int32_t kMinEdge = kBlockEdge;
  static constexpr int32_t kMaxEdge = 65536;

  int32_t width = 6144;
  int32_t height = 4096;
  // Given on the command line: the map file must then be exactly this size
  // (a longer file is most likely a map of another size). The default size
  // takes a longer file, reading its first bytes.
  bool exact = false;

  int blockColumns() const { return width / kBlockEdge; }
  int blocksPerColumn() const { return height / kBlockEdge; }
  int64_t columnBytes() const {
    return int64_t{blocksPerColumn()} * kBlockBytes;
  }
  // The bytes a file needs to hold the whole map.
  int64_t fileBytes() const { return columnBytes() * blockColumns(); }

  // Byte position of the tile id of cell (x, y); the altitude follows it at
  // +2.
  int64_t cellOffset(int32_t x, int32_t y) const {
    return (x / kBlockEdge) * columnBytes() +
           int64_t{y / kBlockEdge} * kBlockBytes + kBlockHeaderBytes +
           ((y % kBlockEdge) * kBlockEdge + (x % kBlockEdge)) * kCellBytes;
  }

  bool contains(int32_t x, int32_t y) const {
    return 0 <= x && x < width && 0 <= y && y < height;
  }
  bool isDefault() const { return *this == MapSize(); }
  bool operator==(const MapSize& other) const {
    return width == other.width && height == other.height;
  }
};

// What parseMapSize takes, for messages about a text it refuses.
inline constexpr char kMapSizeForm[] =
    "WIDTHxHEIGHT with each a multiple of 8 from 8 to 65536";

// Reads "WIDTHxHEIGHT" (each decimal, or hexadecimal after 0x); nothing when
// the text is not that or an edge is out of range or no multiple of 8.
std::optional<MapSize> parseMapSize(std::string_view text);

// "WIDTHxHEIGHT", as parseMapSize reads it.
std::string toString(const MapSize& size);

// The sizes, of the widths maps are usually made in and no higher than
// wide, of a map that a file of `bytes` bytes holds exactly:
// "6144x4096, 8192x3072", or "" for none.
std::string sizesThatFit(uint64_t bytes);

}  // namespace strewgen

#endif  // STREWGEN_MAP_MAP_SIZE_H_
