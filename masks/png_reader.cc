/*
 * Checks the structure of a PNG file and turns its compressed pixels into rows of samples.
 * readChunk() is the one way to a chunk, and bounds and checksums it before its data is used.
 * PngReader::open() reads the header through readPngHeader(), then walks the chunks, keeping the
 * palette, the transparent colour and the range of the IDAT chunks. decode() relies on that state,
 * so it needs an open() that returned true; it walks the IDAT range again, inflates into one row
 * buffer, unfilters against the row before and hands samples to the sink.
 */
#include "masks/png_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "platform/console.h"

namespace strewgen {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// What most faults of a picture begin with.
constexpr std::string_view kDamaged = "the picture is damaged: ";
// Compressed data may run on a little past the last row (an encoder's
// padding); more than this is refused rather than inflated for nothing.
constexpr uint64_t kMaxSurplusBytes = uint64_t{1} << 20;

// Each byte is widened before its shift, as a top byte of 128 or more shifted by 24 would not fit
// a signed int.
uint32_t bigEndian32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A chunk of the file: its type, its data and where the next one begins.
struct Chunk {
  char type[5] = {};
  const unsigned char* body = nullptr;
  uint32_t length = 0;
  size_t next = 0;
};

// Compares four bytes, so `type` must have at least four characters.
bool isType(const Chunk& chunk, const char* type) { return std::memcmp(chunk.type, type, 4) == 0; }

// Whether a chunk's type can be shown in a message as it stands.
bool isPrintable(const Chunk& chunk) {
  for (int i = 0; i < 4; ++i)
    if (chunk.type[i] < 0x20 || chunk.type[i] >= 0x7F) return false;
  return true;
}

// Reads the chunk at `at`, whole and matching its checksum.
bool readChunk(std::string_view bytes, size_t at, Chunk* chunk, std::string* error) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const char* cut = "the picture is cut short";
  // `at` must not lie past the end, or this unsigned difference would wrap. Callers start at an
  // offset they have checked and go on from chunk.next, which the second size check keeps within
  // the bytes.
  if (bytes.size() - at < 8) {
    *error = cut;
    return false;
  }
  const uint32_t length = bigEndian32(data + at);
  std::memcpy(chunk->type, data + at + 4, 4);
  if (length > 0x7FFFFFFFu) {
    *error = std::string(kDamaged) + "a chunk's length is out of range";
    return false;
  }
  // The data and the 4 bytes of checksum behind it must be there. The sum is made in 64 bits so
  // that a great length cannot wrap and pass.
  if (bytes.size() - at - 8 < uint64_t{length} + 4) {
    *error = cut;
    return false;
  }
  chunk->body = data + at + 8;
  chunk->length = length;
  // The 12 bytes are the length, the type and the checksum, 4 each. An empty chunk still moves on
  // by 12, so a walk over the chunks comes to an end.
  chunk->next = at + 12 + size_t{length};
  // The checksum covers the type and the data but not the length, so it starts at at + 4 and runs
  // over length + 4 bytes.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), data + at + 4, length + 4);
  if (crc != bigEndian32(chunk->body + length)) {
    *error = std::string(kDamaged) + "the checksum of its " +
             (isPrintable(*chunk) ? std::string(chunk->type) + " chunk" : std::string("chunk")) +
             " does not match";
    return false;
  }
  return true;
}

// Whether PNG has pictures of this colour type at this depth, and how many
// samples a pixel then has in the file.
int samplesOf(int colourType, int depth) {
  // A result of 0 stands for a pair PNG does not have; readPngHeader() refuses on it, so later
  // code can count on 1 to 4 samples.
  switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 ? 1 : 0;
    case 2: return depth == 8 || depth == 16 ? 3 : 0;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8 ? 1 : 0;
    case 4: return depth == 8 || depth == 16 ? 2 : 0;
    case 6: return depth == 8 || depth == 16 ? 4 : 0;
    default: return 0;
  }
}

// The passes of a picture: one, or the seven of an interlaced one.
struct Pass {
  // The first column and row of a pass, and the steps from one of its columns and rows to the
  // next.
  int64_t x0, y0, dx, dy;
};
constexpr Pass kWhole[1] = {{0, 0, 1, 1}};
constexpr Pass kInterlaced[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Picks whichever of left (a), above (b) and above left (c) lies nearest to a + b - c. Ties go to
// a, then b, and the order of the tests matters, since the encoder chose by the same rule. With a
// = 10, b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0, and c is taken.
uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes a row's filter in place, from the row before (zeros for a pass's
// first). False for a filter PNG does not have.
bool unfilter(int type, uint8_t* row, const uint8_t* prior, size_t size, size_t step) {
  switch (type) {
    case 0: return true;
    case 1:
      // The first pixel has no left neighbour and stays as it is. Going upwards matters: row[i -
      // step] must already be unfiltered when it is added.
      for (size_t i = step; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - step]);
      return true;
    case 2:
      for (size_t i = 0; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      return true;
    case 3:
      for (size_t i = 0; i < size; ++i) {
        const int left = i >= step ? row[i - step] : 0;
        // The sum is made as int, up to 510, and halved before it is cut to a byte; a sum cut
        // first would give another mean.
        row[i] = static_cast<uint8_t>(row[i] + ((left + prior[i]) >> 1));
      }
      return true;
    case 4:
      for (size_t i = 0; i < size; ++i) {
        const int left = i >= step ? row[i - step] : 0;
        const int corner = i >= step ? prior[i - step] : 0;
        row[i] = static_cast<uint8_t>(row[i] + paeth(left, prior[i], corner));
      }
      return true;
    default: return false;
  }
}

}  // namespace

// The fields of *header are filled before they are judged, so after false they may hold the values
// of a refused picture.
bool readPngHeader(std::string_view bytes, PngHeader* header, std::string* error) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < sizeof kSignature ||
      std::memcmp(data, kSignature, sizeof kSignature) != 0) {
    *error = "not a PNG picture";
    return false;
  }
  Chunk chunk;
  if (!readChunk(bytes, sizeof kSignature, &chunk, error)) return false;
  // IHDR has a fixed 13 bytes: width and height of 4 each, then depth, colour type, compression,
  // filter and interlace. The reads up to body[12] rest on this test.
  if (!isType(chunk, "IHDR") || chunk.length != 13) {
    *error = std::string(kDamaged) + "it does not begin with its header";
    return false;
  }
  header->width = bigEndian32(chunk.body);
  header->height = bigEndian32(chunk.body + 4);
  header->depth = chunk.body[8];
  header->colourType = chunk.body[9];
  header->interlaced = chunk.body[12] == 1;
  // The size first, so that a picture too large is refused before
  // anything else is looked at.
  if (header->width == 0 || header->height == 0) {
    *error = "the picture has no pixels";
    return false;
  }
  if (header->width > kMaxPngSide || header->height > kMaxPngSide) {
    *error = "the picture is " + decimalText(header->width) + " x " + decimalText(header->height) +
             " pixels, larger than " + decimalText(kMaxPngSide) + " on a side";
    return false;
  }
  if (samplesOf(header->colourType, header->depth) == 0) {
    *error = std::string(kDamaged) + "its header gives colour type " +
             decimalText(header->colourType) + " at " + decimalText(header->depth) +
             " bits, which PNG does not have";
    return false;
  }
  if (chunk.body[10] != 0 || chunk.body[11] != 0 || chunk.body[12] > 1) {
    *error = std::string(kDamaged) +
             "its header gives a compression, filter or interlace method PNG does not have";
    return false;
  }
  return true;
}

// Starts from a fresh reader, so one object can open several files in turn. After false the
// members may be partly filled.
bool PngReader::open(std::string_view bytes, std::string* error) {
  *this = PngReader();
  bytes_ = bytes;
  if (!readPngHeader(bytes, &header_, error)) return false;
  fileChannels_ = samplesOf(header_.colourType, header_.depth);
  // The header chunk has been checked already, so the walk begins right behind it.
  size_t at = kPngHeaderBytes;
  bool transparency = false;
  // Only IEND leaves this loop without a fault. A file that lacks it runs out of bytes, and
  // readChunk() then reports it as cut short.
  for (;;) {
    Chunk chunk;
    if (!readChunk(bytes, at, &chunk, error)) return false;
    if (isType(chunk, "IDAT")) {
      // A zero idatEnd_ means that no IDAT has come yet, as chunk.next is never 0. The range grows
      // to the last IDAT; other chunks between are let through here and skipped by decode().
      if (idatEnd_ == 0) idatBegin_ = at;
      idatEnd_ = chunk.next;
      if (header_.colourType == 3 && paletteSize_ == 0) {
        *error = std::string(kDamaged) + "its pixels come before its palette";
        return false;
      }
    } else if (isType(chunk, "IEND")) {
      break;
    } else if (isType(chunk, "IHDR")) {
      *error = std::string(kDamaged) + "it has a second header";
      return false;
    } else if (isType(chunk, "PLTE")) {
      if (idatEnd_ != 0 || paletteSize_ != 0 || chunk.length % 3 != 0 || chunk.length == 0 ||
          chunk.length > 256 * 3) {
        *error = std::string(kDamaged) + "its palette is out of place or of no number of colours";
        return false;
      }
      // Three bytes a colour: 48 bytes make 16 colours. They start opaque, and a tRNS chunk may
      // lower their alpha later.
      paletteSize_ = static_cast<int>(chunk.length / 3);
      for (int i = 0; i < paletteSize_; ++i) {
        std::memcpy(palette_[i], chunk.body + 3 * i, 3);
        palette_[i][3] = 255;
      }
    } else if (isType(chunk, "tRNS")) {
      // For a palette the chunk gives one alpha for each colour from the first on and may be
      // shorter than the palette; the colours left over stay opaque. For grey or RGB it gives one
      // 16-bit value a sample. Kinds with their own alpha take none.
      const bool fits =
          header_.colourType == 3 ? paletteSize_ > 0 && chunk.length <= static_cast<uint32_t>(paletteSize_)
          : header_.colourType == 0 ? chunk.length == 2
          : header_.colourType == 2 ? chunk.length == 6
                                    : false;
      if (idatEnd_ != 0 || transparency || !fits) {
        *error = std::string(kDamaged) + "its transparency (tRNS) is out of place or of the wrong size";
        return false;
      }
      transparency = true;
      if (header_.colourType == 3) {
        for (uint32_t i = 0; i < chunk.length; ++i) palette_[i][3] = chunk.body[i];
      } else {
        keyed_ = true;
        // Matched against the decoded samples: a low depth's key scaled as
        // its samples are.
        static constexpr int kScale[9] = {0, 255, 85, 0, 17, 0, 0, 0, 1};
        // At 4 bits a grey key of 5 becomes 5 * 17 = 85, which is what expandRow() makes of a
        // sample of 5. The two scalings must stay alike, or the transparent colour would no longer
        // match.
        for (int k = 0; k < fileChannels_; ++k) {
          const int raw = chunk.body[2 * k] << 8 | chunk.body[2 * k + 1];
          key_[k] = header_.depth == 16
                        ? static_cast<uint16_t>(raw)
                        : static_cast<uint8_t>((raw & 255) * kScale[header_.depth]);
        }
      }
    } else if (chunk.type[0] >= 'A' && chunk.type[0] <= 'Z') {
      *error = "the picture has a chunk " + (isPrintable(chunk) ? std::string(chunk.type) + " " : "") +
               "that is needed to read it and that this reader does not know";
      return false;
    }
    // An upper-case first letter marks a chunk that is needed to read the picture. Those with
    // another first letter get here unread, though their checksum has been verified.
    at = chunk.next;
  }
  if (header_.colourType == 3 && paletteSize_ == 0) {
    *error = std::string(kDamaged) + "it has no palette";
    return false;
  }
  if (idatEnd_ == 0) {
    *error = std::string(kDamaged) + "it has no compressed pixels";
    return false;
  }
  // An RGB picture with a key has 3 + 1 = 4 samples; a palette has 4 as soon as a tRNS chunk came,
  // even if all its alphas are 255.
  channels_ = header_.colourType == 3 ? (transparency ? 4 : 3) : fileChannels_ + (keyed_ ? 1 : 0);
  return true;
}

// `out` needs room for width * channels_ samples. Returns false only for a palette index out of
// range; the pixels before it are then already written.
bool PngReader::expandRow(const uint8_t* in, uint16_t* out, int64_t width,
                          std::string* error) const {
  const int depth = header_.depth;
  const int top = depth == 16 ? 65535 : 255;
  for (int64_t x = 0; x < width; ++x) {
    uint16_t pixel[4];
    for (int k = 0; k < fileChannels_; ++k) {
      const size_t sample =
          static_cast<size_t>(x) * static_cast<size_t>(fileChannels_) + static_cast<size_t>(k);
      uint16_t value;
      if (depth == 16) {
        value = static_cast<uint16_t>(in[2 * sample] << 8 | in[2 * sample + 1]);
      } else if (depth == 8) {
        value = in[sample];
      } else {
        const size_t bit = sample * static_cast<size_t>(depth);
        // Samples are packed from the high bits down. At 2 bits, sample 5 starts at bit 10: byte
        // 1, shifted right by 8 - 2 - 2 = 4, then masked with 3. Low depths have one sample a
        // pixel, and none crosses a byte.
        value = static_cast<uint16_t>((in[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1));
        // A low depth's grey spans 0 to 255 as an 8-bit one does.
        if (header_.colourType == 0) value = static_cast<uint16_t>(value * (255 / ((1 << depth) - 1)));
      }
      pixel[k] = value;
    }
    if (header_.colourType == 3) {
      // A 4-bit index can reach 15 while the palette has fewer colours, so the index is checked
      // before it is used.
      if (pixel[0] >= paletteSize_) {
        *error = std::string(kDamaged) + "a pixel's colour index " + decimalText(pixel[0]) +
                 " lies past its palette of " + decimalText(paletteSize_) + " colours";
        return false;
      }
      for (int k = 0; k < channels_; ++k) out[k] = palette_[pixel[0]][k];
    } else {
      // Only a pixel whose samples all equal the key turns transparent; its colour samples are
      // still handed on unchanged.
      bool key = keyed_;
      for (int k = 0; k < fileChannels_; ++k) {
        out[k] = pixel[k];
        key = key && pixel[k] == key_[k];
      }
      if (keyed_) out[fileChannels_] = static_cast<uint16_t>(key ? 0 : top);
    }
    out += channels_;
  }
  return true;
}

// Changes nothing in the reader, so it can be called again. Rows go to the sink as they are
// decoded, so a sink may have taken many of them before a fault turns up and false is returned.
bool PngReader::decode(PngRowSink* sink, std::string* error) const {
  const int depth = header_.depth;
  const size_t bits = static_cast<size_t>(fileChannels_) * static_cast<size_t>(depth);
  // Filters work on bytes and look back one whole pixel, at least one byte: 16-bit RGB steps 6,
  // 1-bit grey steps 1.
  const size_t step = std::max<size_t>(1, bits / 8);
  // Rows are padded to whole bytes: 10 pixels of 1 bit take 2. No pass has a wider row, so these
  // buffers serve them all; `line` has one byte more for the filter type.
  const size_t widest = (static_cast<size_t>(header_.width) * bits + 7) / 8;
  std::vector<uint8_t> line(widest + 1);
  std::vector<uint8_t> prior(widest);
  std::vector<uint16_t> samples(static_cast<size_t>(header_.width) *
                                static_cast<size_t>(channels_));
  const Pass* passes = header_.interlaced ? kInterlaced : kWhole;
  const int pass_count = header_.interlaced ? 7 : 1;
  int pass = -1;
  int64_t pass_width = 0, pass_height = 0, pass_row = 0;
  size_t row_bytes = 0;
  // Moves to the next pass that has pixels; false past the last.
  auto nextPass = [&]() {
    while (++pass < pass_count) {
      const Pass& p = passes[pass];
      // Counts the columns p.x0, p.x0 + p.dx and so on within the width, rounding up. Width 10
      // with x0 = 4 and dx = 8 gives (10 - 4 + 7) / 8 = 1, column 4 alone; width 4 gives none.
      pass_width = header_.width > p.x0 ? (header_.width - p.x0 + p.dx - 1) / p.dx : 0;
      pass_height = header_.height > p.y0 ? (header_.height - p.y0 + p.dy - 1) / p.dy : 0;
      // A pass without pixels has no bytes in the stream, not even filter types, so waiting for
      // its rows would put all later ones out of step.
      if (pass_width == 0 || pass_height == 0) continue;
      pass_row = 0;
      row_bytes = (static_cast<size_t>(pass_width) * bits + 7) / 8;
      // Filters do not reach back into the pass before, so the prior row starts again as zeros.
      std::fill_n(prior.begin(), row_bytes, uint8_t{0});
      return true;
    }
    return false;
  };
  // Turns the unfiltered row into samples and hands it on, when the sink
  // wants it; a palette's indices are checked in every row.
  auto emitRow = [&]() {
    const Pass& p = passes[pass];
    const int64_t y = p.y0 + pass_row * p.dy;
    const bool palette = header_.colourType == 3;
    if (!palette && !sink->wants(y)) return true;
    const uint8_t* in = line.data() + 1;
    uint16_t* out = samples.data();
    const size_t count = static_cast<size_t>(pass_width) * static_cast<size_t>(fileChannels_);
    // Samples that need no scaling, palette or key are copied straight over; the other kinds go
    // through expandRow().
    if (!palette && !keyed_ && depth == 8) {
      std::copy_n(in, count, out);
    } else if (!palette && !keyed_ && depth == 16) {
      for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint16_t>(in[2 * i] << 8 | in[2 * i + 1]);
    } else {
      if (!expandRow(in, out, pass_width, error)) return false;
      if (!sink->wants(y)) return true;
    }
    sink->row(y, p.x0, p.dx, samples.data(), pass_width);
    return true;
  };

  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    *error = "out of memory to inflate the picture";
    return false;
  }
  // Frees the inflater's memory on each way out below, the early returns included.
  struct End {
    z_stream* stream;
    ~End() { inflateEnd(stream); }
  } end{&stream};
  bool rows_left = nextPass();
  size_t filled = 0;
  uint64_t surplus = 0;
  bool ended = false;
  unsigned char scratch[4096];
  const std::string unsound =
      std::string(kDamaged) + "its compressed pixels do not match their checksum";
  for (size_t at = idatBegin_; at < idatEnd_ && !ended;) {
    Chunk chunk;
    if (!readChunk(bytes_, at, &chunk, error)) return false;
    at = chunk.next;
    if (!isType(chunk, "IDAT")) continue;
    // The IDAT chunks form one stream, and a row may begin in one chunk and end in another. The
    // stream's state and `filled` therefore live outside this loop. inflate() does not write to
    // its input, which makes the const_cast sound.
    stream.next_in = const_cast<unsigned char*>(chunk.body);
    stream.avail_in = chunk.length;
    while (stream.avail_in > 0 && !ended) {
      const bool into_row = rows_left;
      // Asks for no more than the current row still lacks, so that the bytes of the next row never
      // land in this buffer. Once the rows are done, the output goes to scratch and is only
      // counted.
      const size_t want = into_row ? row_bytes + 1 - filled : sizeof scratch;
      stream.next_out = into_row ? line.data() + filled : scratch;
      stream.avail_out = static_cast<uInt>(want);
      const int status = inflate(&stream, Z_NO_FLUSH);
      const size_t got = want - stream.avail_out;
      // The end of the stream can come together with the last bytes of the last row, so those
      // bytes are still handled below. zlib reports it only after its own checksum over the pixels
      // has matched.
      if (status == Z_STREAM_END) {
        ended = true;
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        *error = status == Z_MEM_ERROR ? "out of memory to inflate the picture" : unsound;
        return false;
      }
      if (!into_row) {
        surplus += got;
        if (surplus > kMaxSurplusBytes) {
          *error = std::string(kDamaged) + "its compressed pixels run on far past its last row";
          return false;
        }
        continue;
      }
      filled += got;
      if (filled < row_bytes + 1) continue;
      // This is done even for rows the sink does not want, since the next row is unfiltered from
      // this one.
      if (!unfilter(line[0], line.data() + 1, prior.data(), row_bytes, step)) {
        *error = std::string(kDamaged) + "a row of its pixels has a filter PNG does not have";
        return false;
      }
      if (!emitRow()) return false;
      std::copy_n(line.begin() + 1, row_bytes, prior.begin());
      filled = 0;
      // The row must have been emitted and copied to `prior` by now: emitRow() takes its place
      // from pass and pass_row, and nextPass() clears `prior` for the new pass.
      if (++pass_row == pass_height) rows_left = nextPass();
    }
  }
  if (!ended) {
    *error = unsound;
    return false;
  }
  // The stream was sound but held too few bytes, unlike the fault above, where it never came to
  // its end.
  if (rows_left) {
    *error = std::string(kDamaged) + "its compressed pixels end before its last row";
    return false;
  }
  return true;
}

}  // namespace strewgen
