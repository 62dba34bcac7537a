#include "preview/picture/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace strewgen {

namespace {

// A large picture, of a whole world say, compresses about as well at
// zlib's fastest level as at its usual one, in a fraction of the time; a
// small one is quick at any level, and takes the usual one.
constexpr int kLargeLevel = 1;
constexpr int kSmallLevel = 6;

// Raw deflate data (no header, no checksum) of `data`, appended to *out:
// the last part ends the stream, any other ends on a byte boundary with a
// full flush, so that the next part's data can follow it. The output grows
// as it comes, a piece at a time, so memory is what the stream takes.
void deflatePart(std::span<const uint8_t> data, int level, bool last,
                 std::vector<uint8_t>* out) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    std::abort();  // only with no memory, which the vectors would not survive
  constexpr size_t kPiece = size_t{1} << 18;  // of output
  constexpr size_t kChunk = size_t{1} << 30;  // of input: zlib counts in 32 bits
  size_t at = 0;
  int result = Z_OK;
  for (;;) {
    if (stream.avail_in == 0 && at < data.size()) {
      const size_t take = std::min(kChunk, data.size() - at);
      stream.next_in = const_cast<Bytef*>(data.data() + at);
      stream.avail_in = static_cast<uInt>(take);
      at += take;
    }
    const int flush = at < data.size() ? Z_NO_FLUSH : last ? Z_FINISH : Z_FULL_FLUSH;
    const size_t used = out->size();
    out->resize(used + kPiece);
    stream.next_out = out->data() + used;
    stream.avail_out = static_cast<uInt>(kPiece);
    result = deflate(&stream, flush);
    out->resize(used + kPiece - stream.avail_out);
    if (result == Z_STREAM_ERROR) std::abort();
    // Done once all input is in and the flush had room to finish.
    if (at == data.size() && stream.avail_in == 0 && stream.avail_out != 0 &&
        (last ? result == Z_STREAM_END : true))
      break;
  }
  deflateEnd(&stream);
}

uint32_t adler32Of(std::span<const uint8_t> data) {
  uLong check = adler32(0, nullptr, 0);
  constexpr size_t kChunk = size_t{1} << 30;
  for (size_t at = 0; at < data.size(); at += kChunk) {
    const size_t take = std::min(kChunk, data.size() - at);
    check = adler32(check, data.data() + at, static_cast<uInt>(take));
  }
  return static_cast<uint32_t>(check);
}

}  // namespace

std::vector<uint8_t> zlibCompress(std::span<const uint8_t> data) {
  // The header: deflate with a 32 KiB window, and the level's mark.
  std::vector<uint8_t> out = {0x78, 0x01};
  uint32_t check = 0;
  if (data.size() >= kTwoPartBytes) {
    const size_t half = data.size() / 2;
    std::vector<uint8_t> second;
    uint32_t second_check = 0;
    std::thread worker([&] {
      deflatePart(data.subspan(half), kLargeLevel, true, &second);
      second_check = adler32Of(data.subspan(half));
    });
    deflatePart(data.first(half), kLargeLevel, false, &out);
    const uint32_t first_check = adler32Of(data.first(half));
    worker.join();
    out.insert(out.end(), second.begin(), second.end());
    check = static_cast<uint32_t>(adler32_combine(
        first_check, second_check, static_cast<z_off_t>(data.size() - half)));
  } else {
    out[1] = 0x9C;  // the usual level
    deflatePart(data, kSmallLevel, true, &out);
    check = adler32Of(data);
  }
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(check >> shift));
  return out;
}

}  // namespace strewgen
