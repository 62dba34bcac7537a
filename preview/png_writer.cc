#include "preview/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>

#include "preview/deflate.h"

namespace strewgen {

namespace {

constexpr int kChannels = 3;
constexpr size_t kMaxChunkData = size_t{1} << 20;

// The CRC-32 of PNG chunks.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> values{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      values[n] = c;
    }
    return values;
  }();
  crc = ~crc;
  for (const uint8_t byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void put32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<uint8_t>(value >> shift));
}

void putChunk(std::vector<uint8_t>* out, const char type[4],
              std::span<const uint8_t> data) {
  put32(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  put32(out, crc32(std::span(out->data() + typeAt, data.size() + 4)));
}

uint8_t paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left);
  const int toUp = std::abs(estimate - up);
  const int toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<uint8_t>(left);
  return static_cast<uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// Appends the row's filter type and its filtered bytes: of None, Sub, Up
// and Paeth, the one whose bytes, read as signed, add up smallest.
void filterRow(const uint8_t* row, const uint8_t* above, size_t bytes,
               std::vector<uint8_t>* out) {
  std::array<std::vector<uint8_t>, 4> candidates;
  uint64_t best = UINT64_MAX;
  int chosen = 0;
  for (int type = 0; type < 4; ++type) {
    std::vector<uint8_t>& filtered = candidates[type];
    filtered.resize(bytes);
    uint64_t cost = 0;
    for (size_t i = 0; i < bytes; ++i) {
      const int left = i >= kChannels ? row[i - kChannels] : 0;
      const int up = above != nullptr ? above[i] : 0;
      const int upLeft = above != nullptr && i >= kChannels ? above[i - kChannels] : 0;
      const int predicted = type == 0 ? 0 : type == 1 ? left : type == 2 ? up
                                                          : paeth(left, up, upLeft);
      const uint8_t value = static_cast<uint8_t>(row[i] - predicted);
      filtered[i] = value;
      cost += value < 128 ? value : 256 - value;
    }
    if (cost < best) {
      best = cost;
      chosen = type;
    }
  }
  static constexpr uint8_t kPngFilterType[4] = {0, 1, 2, 4};
  out->push_back(kPngFilterType[chosen]);
  out->insert(out->end(), candidates[chosen].begin(), candidates[chosen].end());
}

}  // namespace

std::vector<uint8_t> encodePng(const Image& image) {
  const size_t rowBytes = static_cast<size_t>(image.width()) * kChannels;
  std::vector<uint8_t> rows;
  rows.reserve((rowBytes + 1) * static_cast<size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y)
    filterRow(image.row(y), y > 0 ? image.row(y - 1) : nullptr, rowBytes, &rows);
  const std::vector<uint8_t> compressed = zlibCompress(rows);
  rows = {};

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put32(&header, static_cast<uint32_t>(image.width()));
  put32(&header, static_cast<uint32_t>(image.height()));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, no interlace
  putChunk(&png, "IHDR", header);
  for (size_t at = 0; at < compressed.size(); at += kMaxChunkData) {
    const size_t size = std::min(kMaxChunkData, compressed.size() - at);
    putChunk(&png, "IDAT", std::span(compressed.data() + at, size));
  }
  putChunk(&png, "IEND", {});
  return png;
}

bool writePng(const Image& image, File* file, std::string* error) {
  const std::vector<uint8_t> png = encodePng(image);
  return file->write(reinterpret_cast<const char*>(png.data()), png.size(), error);
}

}  // namespace strewgen
