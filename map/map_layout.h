#ifndef STREWGEN_MAP_MAP_LAYOUT_H_
#define STREWGEN_MAP_MAP_LAYOUT_H_

#include <cstdint>

namespace strewgen {

// The world map file: blocks of 8 x 8 cells, stored column of blocks after
// column of blocks (each column top to bottom). A block is a 4-byte header,
// never used, and 64 cells row by row; a cell is a little-endian 16-bit tile
// id and a signed 8-bit altitude. How many blocks there are follows from the
// map's size (map/map_size.h).
inline constexpr int kBlockEdge = 8;
inline constexpr int kBlockHeaderBytes = 4;
inline constexpr int kCellBytes = 3;
inline constexpr int kBlockBytes =
    kBlockHeaderBytes + kBlockEdge * kBlockEdge * kCellBytes;  // 196

}  // namespace strewgen

#endif  // STREWGEN_MAP_MAP_LAYOUT_H_
