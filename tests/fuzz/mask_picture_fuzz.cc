// Fuzzes the mask picture decoder with any bytes: it must decode them or
// say why, never crash, and a decoded picture must read inside its values
// wherever it is stretched over a map.
//
// With byte 0 odd, the rest has its chunks' checksums made right first, so
// that the fuzzer reaches past them into the header and the pixels.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "map/map_size.h"
#include "masks/mask_picture.h"

namespace {

uint32_t bigEndian32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Writes each whole chunk's checksum in place.
void fixChecksums(std::string* bytes) {
  auto* data = reinterpret_cast<unsigned char*>(bytes->data());
  size_t at = 8;
  while (bytes->size() >= at + 12) {
    const uint32_t length = bigEndian32(data + at);
    if (length > bytes->size() - at - 12) break;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), data + at + 4, length + 4);
    unsigned char* end = data + at + 8 + length;
    end[0] = static_cast<unsigned char>(crc >> 24);
    end[1] = static_cast<unsigned char>(crc >> 16);
    end[2] = static_cast<unsigned char>(crc >> 8);
    end[3] = static_cast<unsigned char>(crc);
    at += 12 + size_t{length};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) fixChecksums(&bytes);
  // Pictures past a few million pixels only cost the fuzzer memory.
  if (bytes.size() >= 24 && static_cast<uint64_t>(bigEndian32(
                                reinterpret_cast<const unsigned char*>(bytes.data()) + 16)) *
                                    bigEndian32(reinterpret_cast<const unsigned char*>(
                                                    bytes.data()) + 20) >
                                uint64_t{1} << 22)
    return 0;
  strewgen::MaskPicture picture;
  std::string error;
  if (!strewgen::decodeMaskPicture(bytes, &picture, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (picture.width() <= 0 || picture.height() <= 0) std::abort();
  const bool invert = (data[0] & 2) != 0;
  for (const strewgen::MapSize map : {strewgen::MapSize{8, 8}, strewgen::MapSize{40, 24}}) {
    const strewgen::MaskSampler sampler(picture, 0, 0, map.width - 1, map.height - 1, invert);
    for (int y = 0; y < map.height; ++y)
      for (int x = 0; x < map.width; ++x)
        if (sampler.valueAt(x, y) > strewgen::kFullMask) std::abort();
  }
  // Laid over a region, and cut down to what a part of the map reads, it
  // reads there as it did whole, and keeps every item outside its region.
  const strewgen::MapSize map{40, 24};
  const strewgen::MaskSampler whole(picture, 3, 2, 30, 20, invert);
  std::vector<uint32_t> before;
  for (int y = 0; y < map.height; ++y)
    for (int x = 0; x < map.width; ++x) before.push_back(whole.valueAt(x, y));
  strewgen::MaskPicture cut = picture;
  const strewgen::MaskSampler part(cut, 3, 2, 30, 20, invert);
  int32_t x0, y0, x1, y1;
  part.pixelsRead(10, 5, 35, 12, &x0, &y0, &x1, &y1);
  cut.keep(x0, y0, x1, y1);
  for (int y = 0; y < map.height; ++y) {
    for (int x = 0; x < map.width; ++x) {
      const bool inside = x >= 3 && x <= 30 && y >= 2 && y <= 20;
      if (!inside && before[static_cast<size_t>(y * map.width + x)] != strewgen::kFullMask)
        std::abort();
      if (x >= 10 && x <= 35 && y >= 5 && y <= 12 &&
          part.valueAt(x, y) != before[static_cast<size_t>(y * map.width + x)])
        std::abort();
    }
  }
  return 0;
}
