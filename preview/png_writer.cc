#include "preview/png_writer.h"

#include <algorithm>
#include <array>
#include <span>
#include <thread>

#include "preview/deflate.h"

namespace strewgen {

namespace {

constexpr int kChannels = 3;
constexpr size_t kMaxChunkData = size_t{1} << 20;
constexpr size_t kTwoThreadBytes = size_t{4} << 20;

// The CRC-32 of PNG chunks, four bytes at a step.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc = 0) {
  static const std::array<std::array<uint32_t, 256>, 4> tables = [] {
    std::array<std::array<uint32_t, 256>, 4> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
      for (int k = 1; k < 4; ++k) t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
    return t;
  }();
  crc = ~crc;
  size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    crc ^= uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 | uint32_t{bytes[i + 2]} << 16 |
           uint32_t{bytes[i + 3]} << 24;
    crc = tables[3][crc & 0xFF] ^ tables[2][(crc >> 8) & 0xFF] ^
          tables[1][(crc >> 16) & 0xFF] ^ tables[0][crc >> 24];
  }
  for (; i < bytes.size(); ++i) crc = tables[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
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

// The filters tried on each row: None, Sub (less the byte to the left) and
// Up (less the byte above). Paeth, the fourth that readers know, was never
// chosen on maps in our measurements, and costs the most to try.
constexpr int kFilters = 3;

template <int kFilter>
uint8_t predict(const uint8_t* row, const uint8_t* above, size_t i) {
  if constexpr (kFilter == 0) return 0;
  if constexpr (kFilter == 1) return i >= kChannels ? row[i - kChannels] : 0;
  return above[i];
}

// The row's bytes less their prediction; returns their sum read as signed
// (how far from zero they lie), when `out` is null only that.
template <int kFilter>
uint64_t filterWith(const uint8_t* row, const uint8_t* above, size_t bytes, uint8_t* out) {
  uint64_t cost = 0;
  for (size_t i = 0; i < bytes; ++i) {
    const uint8_t value = static_cast<uint8_t>(row[i] - predict<kFilter>(row, above, i));
    if (out != nullptr) out[i] = value;
    cost += value < 128 ? value : 256 - value;
  }
  return cost;
}

// Writes the row's filter type and its filtered bytes to `out`, by the
// filter whose bytes lie closest to zero. `above` is the row before, or
// zeros.
void filterRow(const uint8_t* row, const uint8_t* above, size_t bytes, uint8_t* out) {
  const uint64_t cost[kFilters] = {filterWith<0>(row, above, bytes, nullptr),
                                   filterWith<1>(row, above, bytes, nullptr),
                                   filterWith<2>(row, above, bytes, nullptr)};
  const int chosen = static_cast<int>(std::min_element(cost, cost + kFilters) - cost);
  out[0] = static_cast<uint8_t>(chosen);  // the PNG numbers of the three
  switch (chosen) {
    case 0: filterWith<0>(row, above, bytes, out + 1); break;
    case 1: filterWith<1>(row, above, bytes, out + 1); break;
    default: filterWith<2>(row, above, bytes, out + 1); break;
  }
}

}  // namespace

std::vector<uint8_t> encodePng(const Image& image) {
  const size_t rowBytes = static_cast<size_t>(image.width()) * kChannels;
  std::vector<uint8_t> rows((rowBytes + 1) * static_cast<size_t>(image.height()));
  const std::vector<uint8_t> zeros(rowBytes, 0);
  auto filterRows = [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      filterRow(image.row(y), y > 0 ? image.row(y - 1) : zeros.data(), rowBytes,
                &rows[(rowBytes + 1) * static_cast<size_t>(y)]);
    }
  };
  // The rows of a large picture are filtered in two halves side by side.
  if (rows.size() >= kTwoThreadBytes) {
    std::thread lower(filterRows, image.height() / 2, image.height());
    filterRows(0, image.height() / 2);
    lower.join();
  } else {
    filterRows(0, image.height());
  }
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
