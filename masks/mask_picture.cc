/*
 * Turns the bytes of a PNG file into one value per pixel, and relates a rectangle of cells to
 * those pixels. Decoding first walks the chunks to verify checksums and size, then lets stb_image
 * decode, then folds colour and alpha into a single 8-bit or 16-bit value. A sampler works out in
 * advance which two pixels each column and row of cells lies between. Its pixelsRead() gives the
 * pixels that part of the area needs, in the whole-picture coordinates that keep() takes to drop
 * the others.
 */
#include "masks/mask_picture.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <zlib.h>

// stb_image decodes the pixels: its PNG decoder alone, from memory, with
// its size limits as they are. It skips the chunks' checksums and the
// compressed data's own, which checkPngChunks() below looks at first.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#include <stb/stb_image.h>

namespace strewgen {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The bytes are widened to unsigned before shifting, since a first byte of 0x80 or more would not
// fit a signed int.
uint32_t bigEndian32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Inflates the IDAT chunks' data as it comes, only to see that it is one
// whole zlib stream whose checksum matches: the output goes nowhere.
class StreamCheck {
 public:
  StreamCheck() { ok_ = inflateInit(&stream_) == Z_OK; }
  ~StreamCheck() { inflateEnd(&stream_); }
  StreamCheck(const StreamCheck&) = delete;
  StreamCheck& operator=(const StreamCheck&) = delete;

  // Call once per IDAT chunk, in file order: zlib's state carries over, as the stream may be split
  // at any byte. A new stream has avail_out 0, so even an empty first chunk makes one inflate()
  // call, whose Z_BUF_ERROR is accepted.
  void feed(const unsigned char* data, uint32_t size) {
    stream_.next_in = const_cast<unsigned char*>(data);
    stream_.avail_in = size;
    // Until the input is used up and no output is held back (a full
    // buffer may hide more); bytes after the stream's end are ignored.
    while (ok_ && !ended_ && (stream_.avail_in > 0 || stream_.avail_out == 0)) {
      stream_.next_out = scratch_;
      stream_.avail_out = sizeof scratch_;
      const int status = inflate(&stream_, Z_NO_FLUSH);
      ended_ = status == Z_STREAM_END;
      // No progress is no fault once the input is used up.
      ok_ = ended_ || status == Z_OK || (status == Z_BUF_ERROR && stream_.avail_in == 0);
    }
  }
  // Both flags are needed: a stream that merely stops early raises no error but never reaches its
  // end.
  bool whole() const { return ok_ && ended_; }

 private:
  z_stream stream_{};
  unsigned char scratch_[1 << 16];
  bool ok_ = false;
  bool ended_ = false;
};

// Walks the chunks of a PNG file: each must be whole and match its
// checksum, the first must be the header, and the compressed pixels must
// be one sound zlib stream. Sets the picture's size from the header.
bool checkPngChunks(std::string_view bytes, int64_t* width, int64_t* height,
                    std::string* error) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < sizeof kSignature ||
      std::memcmp(data, kSignature, sizeof kSignature) != 0) {
    *error = "not a PNG picture";
    return false;
  }
  const std::string cut = "the picture is cut short";
  auto check = std::make_unique<StreamCheck>();
  // Start of the next chunk. It never passes the end of the bytes, so the unsigned subtractions
  // below cannot wrap.
  size_t at = sizeof kSignature;
  bool header = false;
  for (;;) {
    if (bytes.size() - at < 8) {
      *error = cut;
      return false;
    }
    const uint32_t length = bigEndian32(data + at);
    const unsigned char* type = data + at + 4;
    const std::string name(reinterpret_cast<const char*>(type), 4);
    if (length > 0x7FFFFFFFu) {
      *error = "the picture is damaged: a chunk's length is out of range";
      return false;
    }
    // The 4 is the checksum after the body. Once this passes, the body and its checksum can be
    // read without further tests.
    if (bytes.size() - at - 8 < uint64_t{length} + 4) {
      *error = cut;
      return false;
    }
    const unsigned char* body = type + 4;
    // A chunk's checksum covers its type and body but not its length, hence the start at the type
    // and the 4 extra bytes.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, length + 4);
    if (crc != bigEndian32(body + length)) {
      bool printable = true;
      for (const char c : name) printable = printable && c >= 0x20 && c < 0x7F;
      *error = "the picture is damaged: the checksum of its " +
               (printable ? name + " chunk" : std::string("chunk")) + " does not match";
      return false;
    }
    if (!header) {
      if (name != "IHDR" || length != 13) {
        *error = "the picture is damaged: it does not begin with its header";
        return false;
      }
      *width = bigEndian32(body);
      *height = bigEndian32(body + 4);
      header = true;
    } else if (name == "IDAT") {
      check->feed(body, length);
    } else if (name == "IEND") {
      // Bytes after IEND are not looked at; a file that ends without one is reported as cut short
      // by the tests above.
      break;
    }
    // Length, type and checksum take 4 bytes each. The 13-byte header chunk at 8 is thus followed
    // by a chunk at 33.
    at += 12 + size_t{length};
  }
  if (*width == 0 || *height == 0) {
    *error = "the picture has no pixels";
    return false;
  }
  // Refused before stb_image is called, so an oversized header never leads to an allocation for
  // its pixels.
  if (*width > kMaxMaskSide || *height > kMaxMaskSide) {
    *error = "the picture is " + std::to_string(*width) + " x " + std::to_string(*height) +
             " pixels, larger than " + std::to_string(kMaxMaskSide) + " on a side";
    return false;
  }
  if (!check->whole()) {
    *error = "the picture is damaged: its compressed pixels do not match their checksum";
    return false;
  }
  return true;
}

// A pixel's value out of `top` (255 or 65535) from its channels.
template <typename Channel>
uint32_t valueOf(const Channel* pixel, int channels, uint64_t top) {
  uint64_t level;
  switch (channels) {
    case 1:
    case 2: level = pixel[0]; break;
    default:
      // The weights add up to 1000, and 500 rounds to nearest: pure red of 255 gives (76245 + 500)
      // / 1000 = 76.
      level = (299 * uint64_t{pixel[0]} + 587 * uint64_t{pixel[1]} +
               114 * uint64_t{pixel[2]} + 500) / 1000;
  }
  // Alpha is the last channel and scales the level towards 0, so a fully transparent pixel counts
  // as black. Level 200 with alpha 128 gives (25600 + 127) / 255 = 100.
  if (channels == 2 || channels == 4) {
    level = (level * pixel[channels - 1] + top / 2) / top;
  }
  return static_cast<uint32_t>(level);
}

}  // namespace

// The picture is reset first and filled only after decoding succeeds, so a failed call leaves a
// default one. The chunk check must come before stb_image, which would accept wrong checksums.
bool decodeMaskPicture(std::string_view bytes, MaskPicture* picture,
                       std::string* error) {
  *picture = MaskPicture();
  int64_t width = 0, height = 0;
  if (!checkPngChunks(bytes, &width, &height, error)) return false;
  // stb_image takes the length as an int, so a longer file could not be passed on.
  if (bytes.size() > 0x7FFFFFFFu) {
    *error = "the picture is larger than 2 GiB";
    return false;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  const bool wide = stbi_is_16_bit_from_memory(data, size) != 0;
  int w = 0, h = 0, channels = 0;
  // The final 0 asks for the channels as they are, which survey() and valueOf() need to tell grey,
  // colour and alpha apart.
  void* pixels = wide ? static_cast<void*>(stbi_load_16_from_memory(data, size, &w, &h,
                                                                    &channels, 0))
                      : static_cast<void*>(stbi_load_from_memory(data, size, &w, &h,
                                                                 &channels, 0));
  if (pixels == nullptr) {
    *error = std::string("the picture cannot be decoded: ") + stbi_failure_reason();
    return false;
  }
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  // The kept window starts as the whole picture; keep() narrows it later.
  picture->width_ = w;
  picture->height_ = h;
  picture->keptWidth_ = w;
  picture->keptHeight_ = h;
  const size_t step = static_cast<size_t>(channels);
  // Whether any pixel has colour, or is less than opaque.
  auto survey = [&](const auto* channel, uint32_t top) {
    // One or two channels are grey, with or without alpha, so they have no colour to look for.
    // Both searches stop at the first pixel that settles the question.
    if (channels >= 3) {
      for (size_t i = 0; i < count && !picture->coloured_; ++i) {
        const auto* pixel = channel + i * step;
        picture->coloured_ = pixel[0] != pixel[1] || pixel[1] != pixel[2];
      }
    }
    if (channels == 2 || channels == 4) {
      for (size_t i = 0; i < count && !picture->transparent_; ++i)
        picture->transparent_ = channel[i * step + step - 1] != top;
    }
  };
  if (wide) {
    const auto* channel = static_cast<const uint16_t*>(pixels);
    survey(channel, 65535);
    // Only one of words_ and bytes_ is filled, according to the depth; keep() cuts whichever is
    // not empty.
    picture->words_.resize(count);
    for (size_t i = 0; i < count; ++i)
      picture->words_[i] = static_cast<uint16_t>(
          valueOf(channel + i * static_cast<size_t>(channels), channels, 65535));
  } else {
    const auto* channel = static_cast<const uint8_t*>(pixels);
    survey(channel, 255);
    picture->bytes_.resize(count);
    for (size_t i = 0; i < count; ++i)
      picture->bytes_[i] = static_cast<uint8_t>(
          valueOf(channel + i * static_cast<size_t>(channels), channels, 255));
  }
  stbi_image_free(pixels);
  return true;
}

// For each cell, gives the pixels on either side of its centre and how far it lies towards the
// second, in 65536ths. For 2 pixels over 4 cells, span is 8 and at runs -2, 2, 6, 10: the outer
// cells take pixels 0 and 1 alone, the inner ones lie 16384 and 49152 of the way from 0 to 1.
std::vector<MaskSampler::Tap> MaskSampler::tapsOf(int32_t pixels, int32_t cells) {
  std::vector<Tap> taps(static_cast<size_t>(cells));
  const int64_t span = 2 * int64_t{cells};
  for (int32_t i = 0; i < cells; ++i) {
    // The cell's centre in pixels, from the first pixel's centre: (2i + 1)
    // pixels / 2 cells - 1/2, over 2 * cells.
    const int64_t at = (2 * int64_t{i} + 1) * pixels - cells;
    Tap& tap = taps[static_cast<size_t>(i)];
    if (at <= 0) {
      tap = {0, 0, 0};
      continue;
    }
    const int64_t low = at / span;
    // At or past the last pixel's centre there is no pixel to the right, so the last one stands
    // for both.
    if (low >= pixels - 1) {
      tap = {pixels - 1, pixels - 1, 0};
      continue;
    }
    tap = {static_cast<int32_t>(low), static_cast<int32_t>(low + 1),
           static_cast<uint32_t>(((at - low * span) << 16) / span)};
  }
  return taps;
}

// The corners are inclusive. The sampler stores a pointer to the picture, which must therefore
// outlive it. When picture and area have the same size each cell has its own pixel, and the tap
// tables stay empty.
MaskSampler::MaskSampler(const MaskPicture& picture, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1, bool invert)
    : picture_(&picture),
      x0_(x0),
      y0_(y0),
      x1_(x1),
      y1_(y1),
      invert_(invert),
      exact_(picture.width() == x1 - x0 + 1 && picture.height() == y1 - y0 + 1) {
  if (!exact_) {
    columns_ = tapsOf(picture.width(), x1 - x0 + 1);
    rows_ = tapsOf(picture.height(), y1 - y0 + 1);
  }
}

void MaskSampler::pixelsRead(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* px0,
                             int32_t* py0, int32_t* px1, int32_t* py1) const {
  // Clips to the sampler's area and makes the coordinates relative to its corner, which is how the
  // tap tables are indexed.
  x0 = std::max(x0, x0_) - x0_;
  y0 = std::max(y0, y0_) - y0_;
  x1 = std::min(x1, x1_) - x0_;
  y1 = std::min(y1, y1_) - y0_;
  // An empty overlap is returned as 0 to -1 on both axes, which keep() takes as nothing to keep.
  if (x1 < x0 || y1 < y0) {
    *px0 = *py0 = 0;
    *px1 = *py1 = -1;
    return;
  }
  if (exact_) {
    *px0 = x0, *py0 = y0, *px1 = x1, *py1 = y1;
    return;
  }
  // The taps only grow from cell to cell.
  *px0 = columns_[static_cast<size_t>(x0)].low;
  *px1 = columns_[static_cast<size_t>(x1)].high;
  *py0 = rows_[static_cast<size_t>(y0)].low;
  *py1 = rows_[static_cast<size_t>(y1)].high;
}

// Coordinates are those of the whole picture, inclusive, even after an earlier cut. The window can
// only shrink: with columns 10 to 29 held, asking for 5 to 14 leaves 10 to 14.
void MaskPicture::keep(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  x0 = std::max(x0, keptX_);
  y0 = std::max(y0, keptY_);
  x1 = std::min(x1, keptX_ + keptWidth_ - 1);
  y1 = std::min(y1, keptY_ + keptHeight_ - 1);
  const bool none = x1 < x0 || y1 < y0;
  const int32_t width = none ? 0 : x1 - x0 + 1;
  const int32_t height = none ? 0 : y1 - y0 + 1;
  auto cut = [&](auto& values) {
    if (values.empty()) return;
    // Copying into a new vector and moving it in releases the old storage, which shrinking in
    // place would not promise.
    std::remove_reference_t<decltype(values)> kept(static_cast<size_t>(width) *
                                                  static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
      // keptX_, keptY_ and keptWidth_ still describe the old layout here, so they may be updated
      // only after both cuts.
      const size_t from = static_cast<size_t>(y + y0 - keptY_) * static_cast<size_t>(keptWidth_) +
                          static_cast<size_t>(x0 - keptX_);
      std::copy_n(values.begin() + static_cast<ptrdiff_t>(from), width,
                  kept.begin() + static_cast<ptrdiff_t>(y) * width);
    }
    values = std::move(kept);
  };
  cut(bytes_);
  cut(words_);
  // An empty window goes back to the origin with no width or height, so later calls find nothing
  // to keep either.
  keptX_ = none ? 0 : x0;
  keptY_ = none ? 0 : y0;
  keptWidth_ = width;
  keptHeight_ = height;
}

}  // namespace strewgen
