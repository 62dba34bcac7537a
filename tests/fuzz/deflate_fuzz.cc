// Fuzzes the preview's compressor with any bytes: zlib inflates its stream
// back to exactly those bytes.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "preview/picture/deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> stream = strewgen::zlibCompress({data, size});
  std::vector<uint8_t> back(size + 1);
  uLongf got = static_cast<uLongf>(back.size());
  if (uncompress(back.data(), &got, stream.data(), static_cast<uLong>(stream.size())) != Z_OK ||
      got != size || (size > 0 && std::memcmp(back.data(), data, size) != 0)) {
    std::abort();
  }
  return 0;
}
