#include "preview/page/page_blocks.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace strewgen {

namespace {

void putCount(uint32_t n, std::vector<uint8_t>* out) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>(n >> shift));
}

// Ascending cell indices as differences, two bytes each.
void putSteps(std::span<const uint16_t> ascending, std::vector<uint8_t>* out) {
  uint16_t previous = 0;
  for (const uint16_t index : ascending) {
    const uint16_t step = static_cast<uint16_t>(index - previous);
    out->push_back(static_cast<uint8_t>(step));
    out->push_back(static_cast<uint8_t>(step >> 8));
    previous = index;
  }
}

void putPlanes(std::span<const uint16_t> values, std::vector<uint8_t>* out) {
  for (const uint16_t v : values) out->push_back(static_cast<uint8_t>(v));
  for (const uint16_t v : values) out->push_back(static_cast<uint8_t>(v >> 8));
}

// A block's tile ids through the block's own table of them, which halves
// what is deflated and packs tighter.
void putTiles(std::span<const uint16_t> tiles, std::vector<uint8_t>* out) {
  // Each id's place in the table, for the ids met: a table of every id
  // made once a thread, set back after each block.
  thread_local std::vector<int16_t> place(65536, -1);
  std::vector<uint16_t> ids;
  auto forget = [&] {
    for (const uint16_t id : ids) place[id] = -1;
  };
  for (const uint16_t tile : tiles) {
    if (place[tile] >= 0) continue;
    if (ids.size() == 256) {
      forget();
      out->push_back(0);
      out->push_back(0);
      putPlanes(tiles, out);
      return;
    }
    place[tile] = static_cast<int16_t>(ids.size());
    ids.push_back(tile);
  }
  out->push_back(static_cast<uint8_t>(ids.size()));
  out->push_back(static_cast<uint8_t>(ids.size() >> 8));
  for (const uint16_t id : ids) {
    out->push_back(static_cast<uint8_t>(id));
    out->push_back(static_cast<uint8_t>(id >> 8));
  }
  for (const uint16_t tile : tiles) out->push_back(static_cast<uint8_t>(place[tile]));
  forget();
}

// Shades as two planes of two bits a cell, four cells a byte from the
// lowest bits: the heights (shade / 3), which change seldom, then the
// slopes (shade % 3), which change often: apart, the first packs to little.
void putShades(std::span<const uint8_t> shades, std::vector<uint8_t>* out) {
  static constexpr uint8_t kHeight[12] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  static constexpr uint8_t kSlope[12] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
  const size_t n = shades.size(), packed = (n + 3) / 4;
  const size_t at = out->size();
  out->resize(at + 2 * packed, 0);
  uint8_t* heights = out->data() + at;
  uint8_t* slopes = heights + packed;
  for (size_t i = 0; i < n; i += 4) {
    uint8_t height = 0, slope = 0;
    for (size_t j = i; j < std::min(i + 4, n); ++j) {
      height = static_cast<uint8_t>(height | kHeight[shades[j]] << 2 * (j - i));
      slope = static_cast<uint8_t>(slope | kSlope[shades[j]] << 2 * (j - i));
    }
    heights[i >> 2] = height;
    slopes[i >> 2] = slope;
  }
}

}  // namespace

std::vector<uint8_t> cellBlockBytes(std::span<const uint16_t> tiles,
                                    std::span<const uint8_t> shades,
                                    std::span<const uint8_t> keeps, int w, int h,
                                    std::vector<PageItem> items, std::vector<uint8_t> out,
                                    size_t* lead) {
  std::stable_sort(items.begin(), items.end(), [](const PageItem& a, const PageItem& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  const size_t cells = static_cast<size_t>(w) * h;
  out.clear();
  out.reserve(cells * 3 + 4 + items.size() * 6);
  putTiles(tiles.first(cells), &out);
  putShades(shades.first(cells), &out);
  out.insert(out.end(), keeps.begin(), keeps.end());
  if (lead != nullptr) *lead = out.size();
  putCount(static_cast<uint32_t>(items.size()), &out);
  std::vector<uint16_t> column(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    column[i] = static_cast<uint16_t>(items[i].y * w + items[i].x);
  putSteps(column, &out);
  for (size_t i = 0; i < items.size(); ++i) column[i] = items[i].id;
  putPlanes(column, &out);
  for (size_t i = 0; i < items.size(); ++i) column[i] = items[i].kind;
  putPlanes(column, &out);
  for (const PageItem& item : items) out.push_back(static_cast<uint8_t>(item.z));
  return out;
}

void mergePixelCounts(PixelCounts* counts) {
  if (!std::is_sorted(counts->begin(), counts->end())) std::sort(counts->begin(), counts->end());
  size_t kept = 0;
  for (size_t i = 0; i < counts->size(); ++i) {
    const uint32_t entry = (*counts)[i];
    if (kept > 0 && (*counts)[kept - 1] >> 16 == entry >> 16) {
      const uint32_t sum = ((*counts)[kept - 1] & 0xffff) + (entry & 0xffff);
      (*counts)[kept - 1] = (entry & 0xffff0000) | std::min<uint32_t>(sum, 0xffff);
    } else {
      (*counts)[kept++] = entry;
    }
  }
  counts->resize(kept);
}

std::vector<uint8_t> overviewBlockBytes(std::span<const uint16_t> terrains,
                                        std::span<const uint8_t> shades,
                                        std::span<const uint8_t> keeps, int w, int h,
                                        int terrainBytes, const std::vector<PixelCounts>& counts,
                                        std::vector<uint8_t> out, size_t* lead) {
  const size_t pixels = static_cast<size_t>(w) * h;
  out.clear();
  out.reserve(pixels * (terrainBytes + 1) + counts.size() * 4);
  if (terrainBytes == 1) {
    for (size_t i = 0; i < pixels; ++i) out.push_back(static_cast<uint8_t>(terrains[i]));
  } else {
    putPlanes(terrains.first(pixels), &out);
  }
  putShades(shades.first(pixels), &out);
  out.insert(out.end(), keeps.begin(), keeps.end());
  if (lead != nullptr) *lead = out.size();
  std::vector<uint16_t> column;
  for (const PixelCounts& kind : counts) {
    putCount(static_cast<uint32_t>(kind.size()), &out);
    column.resize(kind.size());
    for (size_t i = 0; i < kind.size(); ++i) column[i] = static_cast<uint16_t>(kind[i] >> 16);
    putSteps(column, &out);
    for (size_t i = 0; i < kind.size(); ++i) column[i] = static_cast<uint16_t>(kind[i]);
    putPlanes(column, &out);
  }
  return out;
}

namespace {

// A thread's deflate stream and its output, kept from block to block: a
// stream's tables are a few hundred kilobytes, which made afresh for each
// block cost more than deflating many blocks. Deflate looks for runs of a
// byte and no other repeats: the blocks' planes of tile places, shades and
// items repeat little beyond runs, and so pack within a few percent of
// its search for repeats in two thirds of the time. A stream either has
// zlib's header and trailer or is bare deflate (`bare`), the rest of a
// stream whose start was deflated apart.
class Deflater {
 public:
  explicit Deflater(bool bare) : bare_(bare) {}
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (open_) deflateEnd(&stream_);
  }

  // `bytes` deflated, to the end of the stream (Z_FINISH) or to a byte
  // boundary after which the stream looks back at nothing before it
  // (Z_FULL_FLUSH). adler() is then the Adler-32 of the bytes.
  std::span<const uint8_t> deflated(std::span<const uint8_t> bytes, int level,
                                    int flush = Z_FINISH) {
    if (open_ && level != level_) {
      deflateEnd(&stream_);
      open_ = false;
    }
    if (!open_) {
      stream_ = z_stream{};
      if (deflateInit2(&stream_, level, Z_DEFLATED, bare_ ? -15 : 15, 8, Z_RLE) != Z_OK)
        std::abort();  // only with no memory, or a level out of range
      open_ = true;
      level_ = level;
    } else if (deflateReset(&stream_) != Z_OK) {
      std::abort();
    }
    // The bound holds for Z_FINISH; a full flush adds an empty stored
    // block of a few bytes.
    const size_t bound = deflateBound(&stream_, static_cast<uLong>(bytes.size())) + 16;
    if (out_.size() < bound) out_.resize(bound);
    stream_.next_in = const_cast<Bytef*>(bytes.data());
    stream_.avail_in = static_cast<uInt>(bytes.size());
    stream_.next_out = out_.data();
    stream_.avail_out = static_cast<uInt>(bound);
    const int status = deflate(&stream_, flush);
    if (flush == Z_FINISH ? status != Z_STREAM_END
                          : status != Z_OK || stream_.avail_in != 0 || stream_.avail_out == 0)
      std::abort();
    return {out_.data(), stream_.total_out};
  }

  uint32_t adler() const { return static_cast<uint32_t>(stream_.adler); }

 private:
  const bool bare_;
  z_stream stream_{};
  bool open_ = false;
  int level_ = 0;
  std::vector<uint8_t> out_;
};

// This thread's zlib stream (with header and trailer), for whole blocks
// and for leads alike: each takes its output before the next begins.
Deflater& zlibDeflater() {
  thread_local Deflater deflater(false);
  return deflater;
}

void openBlockScript(int level, int column, int row, std::string* out) {
  *out = "strewgenBlock(";
  *out += std::to_string(level) + "," + std::to_string(column) + "," + std::to_string(row) + ",\"";
}

}  // namespace

std::string deflatedText(std::span<const uint8_t> bytes, int deflateLevel) {
  std::string out;
  appendDeflatedText(bytes, deflateLevel, &out);
  return out;
}

void appendDeflatedText(std::span<const uint8_t> bytes, int deflateLevel, std::string* out) {
  appendPageText(zlibDeflater().deflated(bytes, deflateLevel), out);
}

std::string blockScript(int level, int column, int row, std::span<const uint8_t> bytes,
                        int deflateLevel, std::string out) {
  openBlockScript(level, column, row, &out);
  appendDeflatedText(bytes, deflateLevel, &out);
  out += "\");\n";
  return out;
}

DeflatedLead deflatedLead(std::span<const uint8_t> bytes, int deflateLevel) {
  Deflater& deflater = zlibDeflater();
  const std::span<const uint8_t> deflated = deflater.deflated(bytes, deflateLevel, Z_FULL_FLUSH);
  return {std::vector<uint8_t>(deflated.begin(), deflated.end()), deflater.adler(), bytes.size()};
}

std::string blockScriptAfter(int level, int column, int row, const DeflatedLead& lead,
                             std::span<const uint8_t> rest, int deflateLevel, std::string out) {
  thread_local Deflater deflater(true);
  thread_local std::vector<uint8_t> stream;
  const std::span<const uint8_t> deflated = deflater.deflated(rest, deflateLevel);
  stream.assign(lead.deflated.begin(), lead.deflated.end());
  stream.insert(stream.end(), deflated.begin(), deflated.end());
  // zlib's trailer: the Adler-32 of all the bytes, most significant first.
  const uint32_t adler = static_cast<uint32_t>(
      adler32_combine(lead.adler, adler32(1, rest.data(), static_cast<uInt>(rest.size())),
                      static_cast<z_off_t>(rest.size())));
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<uint8_t>(adler >> shift));
  openBlockScript(level, column, row, &out);
  appendPageText(stream, &out);
  out += "\");\n";
  return out;
}

std::string pageText(std::span<const uint8_t> bytes) {
  std::string out;
  appendPageText(bytes, &out);
  return out;
}

void appendPageText(std::span<const uint8_t> bytes, std::string* out) {
  static constexpr char kDigits[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  out->reserve(out->size() + (bytes.size() + 3) / 4 * 5);
  char digits[5];
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const size_t k = std::min<size_t>(4, bytes.size() - i);
    uint32_t value = 0;
    for (size_t j = 0; j < 4; ++j) value = value << 8 | (j < k ? bytes[i + j] : 0);
    for (int d = 4; d >= 0; --d) {
      digits[d] = kDigits[value % 85];
      value /= 85;
    }
    out->append(digits, k + 1);
  }
}

}  // namespace strewgen
