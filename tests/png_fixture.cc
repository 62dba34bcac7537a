/*
 * Builds a complete PNG file in memory: bytes() puts a filter byte before each row, compresses the
 * result with zlib and has pngChunk() frame each part after the signature.
 */
#include "tests/png_fixture.h"

#include <zlib.h>

namespace strewgen::test {

namespace {

std::string bigEndian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

}  // namespace

std::string pngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  // The checksum covers the type and the data but not the length, which counts the data alone:
  // IEND has length 0.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0),
                          reinterpret_cast<const Bytef*>(body.data()),
                          static_cast<uInt>(body.size()));
  return bigEndian(static_cast<uint32_t>(data.size())) + body +
         bigEndian(static_cast<uint32_t>(crc));
}

std::string PngFixture::bytes() const {
  // The row length comes from rows, not from width, so the two may disagree; the zero check avoids
  // a division by zero.
  const size_t row_bytes = height == 0 ? 0 : rows.size() / static_cast<size_t>(height);
  std::string filtered;
  for (int y = 0; y < height; ++y) {
    filtered += '\0';
    filtered += rows.substr(static_cast<size_t>(y) * row_bytes, row_bytes);
  }
  // size goes in as the buffer's capacity and comes back as the packed length, hence the resize
  // below.
  uLongf size = compressBound(static_cast<uLong>(filtered.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(filtered.data()),
            static_cast<uLong>(filtered.size()), 6);
  packed.resize(size);
  std::string header = bigEndian(static_cast<uint32_t>(width)) +
                       bigEndian(static_cast<uint32_t>(height));
  header += static_cast<char>(bitDepth);
  header += static_cast<char>(colourType);
  header += std::string(3, '\0');
  std::string out = "\x89PNG\r\n\x1a\n";
  out += pngChunk("IHDR", header);
  // PNG wants PLTE before tRNS, and both before IDAT.
  if (!palette.empty()) out += pngChunk("PLTE", palette);
  if (!transparency.empty()) out += pngChunk("tRNS", transparency);
  out += pngChunk("IDAT", packed);
  out += pngChunk("IEND", "");
  return out;
}

}  // namespace strewgen::test
