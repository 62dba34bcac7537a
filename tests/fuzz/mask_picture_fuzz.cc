// Fuzzes the mask picture decoder with any bytes: it must decode them or
// say why, never crash, whatever size the header claims; a part of a
// picture must read as the whole does there, and a decoded picture must
// read inside its values wherever it is stretched over a map.
//
// With byte 0 odd, the rest has its chunks' checksums made right first, so
// that the fuzzer reaches past them into the header and the pixels.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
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
  // Any header is judged, however large the picture it claims; its rows
  // are decoded a row at a time, and a corner of them kept.
  strewgen::MaskPicture picture;
  strewgen::PngReader reader;
  std::string error;
  if (!strewgen::readMaskPictureHeader(bytes, strewgen::kMaxMaskPixels, "", &reader, &picture,
                                       &error) ||
      !strewgen::decodeMaskPixels(reader, 0, 0, 15, 15, &picture, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  // Past a few million pixels, keeping them all only costs the fuzzer
  // memory.
  if (uint64_t{static_cast<uint32_t>(picture.width())} * static_cast<uint32_t>(picture.height()) >
      uint64_t{1} << 22)
    return 0;
  const strewgen::MaskPicture corner = picture;
  if (!strewgen::decodeMaskPicture(bytes, &picture, &error)) std::abort();
  for (int y = 0; y < std::min(16, picture.height()); ++y)
    for (int x = 0; x < std::min(16, picture.width()); ++x)
      if (corner.levelAt(x, y) != picture.levelAt(x, y)) std::abort();
  if (corner.coloured() != picture.coloured() || corner.transparent() != picture.transparent())
    std::abort();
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
  strewgen::MaskPicture cut;
  if (!strewgen::readMaskPictureHeader(bytes, strewgen::kMaxMaskPixels, "", &reader, &cut,
                                       &error))
    std::abort();
  const strewgen::MaskSampler part(cut, 3, 2, 30, 20, invert);
  int32_t x0, y0, x1, y1;
  part.pixelsRead(10, 5, 35, 12, &x0, &y0, &x1, &y1);
  if (!strewgen::decodeMaskPixels(reader, x0, y0, x1, y1, &cut, &error)) std::abort();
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
