#ifndef STREWGEN_PREVIEW_PICTURE_DEFLATE_H_
#define STREWGEN_PREVIEW_PICTURE_DEFLATE_H_

#include <cstdint>
#include <span>
#include <vector>

namespace strewgen {

// Compresses bytes into a zlib stream with zlib itself, at its usual
// level; an input of kTwoPartBytes or more at its fastest, in two halves on
// two threads: the first half's deflate data ends on a byte boundary with
// a full flush, the second half's follows it, and zlib joins their
// Adler-32 checksums. The cut depends on the size alone, so the same bytes
// give the same stream on every system with the same zlib.
inline constexpr size_t kTwoPartBytes = size_t{4} << 20;
std::vector<uint8_t> zlibCompress(std::span<const uint8_t> data);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PICTURE_DEFLATE_H_
