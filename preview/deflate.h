#ifndef STREWGEN_PREVIEW_DEFLATE_H_
#define STREWGEN_PREVIEW_DEFLATE_H_

#include <cstdint>
#include <span>
#include <vector>

namespace strewgen {

// Compresses bytes into a zlib stream: a two-byte header, deflate blocks
// with Huffman codes of their own, and the Adler-32 of the bytes. Matches
// are found greedily through a short hash chain, which is quick and, on
// pictures of maps, close in size to the usual zlib settings. An input of
// 4 MiB or more is compressed in two halves on two threads. The same bytes
// give the same stream on every system.
std::vector<uint8_t> zlibCompress(std::span<const uint8_t> data);

// The Adler-32 checksum of zlib streams.
uint32_t adler32(std::span<const uint8_t> data);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_DEFLATE_H_
