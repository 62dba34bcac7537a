#include "preview/picture/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <span>
#include <thread>

#include "preview/picture/colour_index.h"
#include "preview/picture/deflate.h"
#include "preview/picture/picture_mark.h"

namespace strewgen {

namespace {

constexpr int kChannels = 3;
constexpr size_t kMaxChunkData = size_t{1} << 20;
constexpr size_t kTwoThreadBytes = size_t{4} << 20;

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
  // A chunk's CRC-32 covers its type and its data (zlib's crc32, the
  // PNG's own).
  put32(out, static_cast<uint32_t>(
                 crc32(crc32(0L, Z_NULL, 0), out->data() + typeAt,
                       static_cast<uInt>(data.size() + 4))));
}

// The filters tried on each row: None, Sub (less the byte to the left) and
// Up (less the byte above). Paeth, the fourth that readers know, was never
// chosen on maps in our measurements, and costs the most to try.
constexpr int kFilters = 3;

// How far from zero the filtered bytes lie, read as signed: the measure
// by which each row takes its filter.
uint32_t distance(uint8_t filtered) {
  const int value = static_cast<int8_t>(filtered);
  return static_cast<uint32_t>(value < 0 ? -value : value);
}

uint64_t costOfNone(const uint8_t* row, size_t bytes) {
  uint64_t cost = 0;
  for (size_t i = 0; i < bytes; ++i) cost += distance(row[i]);
  return cost;
}

uint64_t costOfSub(const uint8_t* row, size_t bytes) {
  uint64_t cost = 0;
  for (size_t i = 0; i < bytes && i < kChannels; ++i) cost += distance(row[i]);
  for (size_t i = kChannels; i < bytes; ++i)
    cost += distance(static_cast<uint8_t>(row[i] - row[i - kChannels]));
  return cost;
}

uint64_t costOfUp(const uint8_t* row, const uint8_t* above, size_t bytes) {
  uint64_t cost = 0;
  for (size_t i = 0; i < bytes; ++i) cost += distance(static_cast<uint8_t>(row[i] - above[i]));
  return cost;
}

// Filters the row where it lies, by the filter whose bytes lie closest to
// zero, and puts the filter's type in the spare byte before it. `above` is
// the row before as it was drawn, or zeros.
void filterRow(uint8_t* row, const uint8_t* above, size_t bytes) {
  const uint64_t cost[kFilters] = {costOfNone(row, bytes), costOfSub(row, bytes),
                                   costOfUp(row, above, bytes)};
  const int chosen = static_cast<int>(std::min_element(cost, cost + kFilters) - cost);
  row[-1] = static_cast<uint8_t>(chosen);  // the PNG numbers of the three
  if (chosen == 1) {
    // From the last byte back, so each byte's left neighbour is still as drawn.
    for (size_t i = bytes; i-- > kChannels;) row[i] = static_cast<uint8_t>(row[i] - row[i - kChannels]);
  } else if (chosen == 2) {
    for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] - above[i]);
  }
}

// Filters the picture's rows where they lie: each against the row above as
// it was drawn; a large picture in two halves side by side, the lower half
// against a copy of the row above it.
void filterRows(Image* image) {
  const int height = image->height();
  const size_t rowBytes = static_cast<size_t>(image->width()) * kChannels;
  const std::vector<uint8_t> zeros(rowBytes, 0);
  // From the last row up, so that the row above is still as drawn.
  auto filterPart = [&](int first, int end, const uint8_t* aboveFirst) {
    for (int y = end; y-- > first;)
      filterRow(image->row(y), y > first ? image->row(y - 1) : aboveFirst, rowBytes);
  };
  const int half = height / 2;
  if ((rowBytes + 1) * static_cast<size_t>(height) >= kTwoThreadBytes && half > 0) {
    const std::vector<uint8_t> aboveHalf(image->row(half - 1), image->row(half - 1) + rowBytes);
    std::thread lower(filterPart, half, height, aboveHalf.data());
    filterPart(0, half, zeros.data());
    lower.join();
  } else {
    filterPart(0, height, zeros.data());
  }
}

// The PNG colour types written.
constexpr uint8_t kIndexed = 3;
constexpr uint8_t kTrueColour = 2;

// Writes the PNG file's bytes to `sink` (a function taking a span of
// bytes and returning false on failure), chunk by chunk: the header, the
// palette of an indexed picture, and its compressed rows.
template <typename Sink>
bool emitChunks(int width, int height, uint8_t colourType, const std::vector<Rgb>& palette,
                const std::vector<uint8_t>& compressed, PngMark mark, Sink sink) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put32(&header, static_cast<uint32_t>(width));
  put32(&header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, colourType, 0, 0, 0});  // 8 bits, no interlace
  putChunk(&out, "IHDR", header);
  if (mark == PngMark::kPreview) {
    putChunk(&out, kMarkChunkType,
             std::span(reinterpret_cast<const uint8_t*>(kMarkText.data()), kMarkText.size()));
  }
  if (colourType == kIndexed) {
    std::vector<uint8_t> entries;
    for (const Rgb& colour : palette) entries.insert(entries.end(), {colour.r, colour.g, colour.b});
    putChunk(&out, "PLTE", entries);
  }
  for (size_t at = 0; at < compressed.size(); at += kMaxChunkData) {
    const size_t size = std::min(kMaxChunkData, compressed.size() - at);
    putChunk(&out, "IDAT", std::span(compressed.data() + at, size));
    if (!sink(std::span<const uint8_t>(out))) return false;
    out.clear();
  }
  putChunk(&out, "IEND", {});
  return sink(std::span<const uint8_t>(out));
}

// A picture of few colours, as most maps are, is written with a palette:
// a byte a pixel, each row unfiltered, as filters seldom help indexes.
// Else each pixel is written as its red, green and blue, each row filtered.
template <typename Sink>
bool emitPng(Image* image, PngMark mark, Sink sink) {
  const int width = image->width(), height = image->height();
  IndexedPicture indexed;
  if (indexColours(*image, &indexed)) {
    *image = Image(0, 0, Rgb{});
    const std::vector<uint8_t> compressed =
        zlibCompress({indexed.rows.data(), indexed.rows.size()});
    indexed.rows = ZeroedArray<uint8_t>();
    return emitChunks(width, height, kIndexed, indexed.palette, compressed, mark, sink);
  }
  indexed = IndexedPicture();
  filterRows(image);
  const std::vector<uint8_t> compressed = zlibCompress(image->rowsWithSpareBytes());
  *image = Image(0, 0, Rgb{});
  return emitChunks(width, height, kTrueColour, {}, compressed, mark, sink);
}

}  // namespace

std::vector<uint8_t> encodePng(Image* image) {
  std::vector<uint8_t> png;
  emitPng(image, PngMark::kNone, [&](std::span<const uint8_t> bytes) {
    png.insert(png.end(), bytes.begin(), bytes.end());
    return true;
  });
  return png;
}

bool writePng(Image* image, OutputFile* file, std::string* error, PngMark mark) {
  return emitPng(image, mark, [&](std::span<const uint8_t> bytes) {
    return file->write(reinterpret_cast<const char*>(bytes.data()), bytes.size(), error);
  });
}

}  // namespace strewgen
