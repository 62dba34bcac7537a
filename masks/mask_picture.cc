/*
 * Turns a PNG's bytes into mask values and works out which of its pixels each cell of a region
 * blends. Loading has two stages that share one MaskPicture: the header stage sets its size and
 * depth, then the pixel stage sizes the store and has the PNG reader push rows into MaskRows,
 * which writes straight into the picture. A MaskSampler needs only the picture's size to be built,
 * so it can stand between the stages: pixelsRead() gives the rectangle that decodeMaskPixels()
 * then has to keep. Values are read from the picture only after that.
 */
#include "masks/mask_picture.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "masks/png_reader.h"

namespace strewgen {

namespace {

// A pixel's value out of `top` (255 or 65535) from its samples.
uint32_t valueOf(const uint16_t* pixel, int channels, uint64_t top) {
  uint64_t level;
  switch (channels) {
    case 1:
    case 2: level = pixel[0]; break;
    default:
      level = (299 * uint64_t{pixel[0]} + 587 * uint64_t{pixel[1]} +
               114 * uint64_t{pixel[2]} + 500) / 1000;
  }
  if (channels == 2 || channels == 4) {
    // Half of top is added so that the division rounds to nearest: level 200 with alpha 128 of 255
    // gives (25600 + 127) / 255 = 100.
    level = (level * pixel[channels - 1] + top / 2) / top;
  }
  return static_cast<uint32_t>(level);
}

}  // namespace

// Takes a picture's rows as they are decoded: looks at every pixel for
// colour and transparency, and keeps the values of those in its rectangle.
class MaskRows : public PngRowSink {
 public:
  MaskRows(MaskPicture* picture, int channels, bool wide)
      : picture_(picture), channels_(channels), top_(wide ? 65535 : 255) {}

  // Rows outside the rectangle are still wanted while colour or transparency has not been found.
  // Both flags only go from false to true during a decode, so once they are settled the rectangle
  // alone decides.
  bool wants(int64_t y) const override {
    const MaskPicture& p = *picture_;
    return (channels_ >= 3 && !p.coloured_) ||
           ((channels_ == 2 || channels_ == 4) && !p.transparent_) ||
           (y >= p.keptY_ && y < p.keptY_ + p.keptHeight_ && p.keptWidth_ > 0);
  }

  // Sample group i belongs to pixel column x0 + i * step, so a call may bring only some of a row's
  // pixels.
  void row(int64_t y, int64_t x0, int64_t step, const uint16_t* samples,
           int64_t count) override {
    MaskPicture& p = *picture_;
    const size_t n = static_cast<size_t>(count) * static_cast<size_t>(channels_);
    if (!p.coloured_ && channels_ >= 3) {
      for (size_t i = 0; i < n && !p.coloured_; i += static_cast<size_t>(channels_))
        p.coloured_ = samples[i] != samples[i + 1] || samples[i + 1] != samples[i + 2];
    }
    if (!p.transparent_ && (channels_ == 2 || channels_ == 4)) {
      // Alpha is the last channel of each pixel, so the walk starts at index channels_ - 1.
      for (size_t i = static_cast<size_t>(channels_) - 1; i < n && !p.transparent_;
           i += static_cast<size_t>(channels_))
        p.transparent_ = samples[i] != top_;
    }
    if (y < p.keptY_ || y >= p.keptY_ + p.keptHeight_ || p.keptWidth_ == 0) return;
    // The pixels of this row that lie in the rectangle: from the first at
    // or past its left edge to the last at or before its right one.
    const int64_t left = p.keptX_, right = int64_t{p.keptX_} + p.keptWidth_ - 1;
    // Rounded up, to land inside the rectangle: with x0 = 4, step = 8 and left = 10, (6 + 7) / 8 =
    // 1, which is column 12.
    const int64_t first = x0 >= left ? 0 : (left - x0 + step - 1) / step;
    // Rounded down, and -1 when the rectangle ends before x0, which leaves the loop below with
    // nothing to do.
    const int64_t last = std::min(count - 1, right >= x0 ? (right - x0) / step : -1);
    const size_t base = static_cast<size_t>(y - p.keptY_) * static_cast<size_t>(p.keptWidth_);
    for (int64_t i = first; i <= last; ++i) {
      const size_t at = base + static_cast<size_t>(x0 + i * step - left);
      const uint32_t value =
          valueOf(samples + static_cast<size_t>(i) * static_cast<size_t>(channels_), channels_,
                  top_);
      if (p.wide_) {
        p.words_[at] = static_cast<uint16_t>(value);
      } else {
        p.bytes_[at] = static_cast<uint8_t>(value);
      }
    }
  }

 private:
  MaskPicture* picture_;
  int channels_;
  uint32_t top_;
};

namespace {

// Whether a picture of that header has at most `maxPixels` pixels.
bool fitsBound(const PngHeader& header, uint64_t maxPixels, const char* bound,
               std::string* error) {
  const uint64_t pixels = static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height);
  if (pixels <= maxPixels) return true;
  std::string reason = "the picture is " + std::to_string(header.width) + " x " +
                       std::to_string(header.height) + " pixels, more than the " +
                       std::to_string(maxPixels);
  if (*bound != 0) reason.append(" ").append(bound);
  *error = reason.append(" that a picture over this map may have");
  return false;
}

}  // namespace

bool judgeMaskPictureHead(std::string_view head, uint64_t maxPixels, const char* bound,
                          std::string* error) {
  PngHeader header;
  return readPngHeader(head, &header, error) && fitsBound(header, maxPixels, bound, error);
}

bool readMaskPictureHeader(std::string_view bytes, uint64_t maxPixels, const char* bound,
                           PngReader* reader, MaskPicture* picture, std::string* error) {
  *picture = MaskPicture();
  if (!reader->open(bytes, error)) return false;
  const PngHeader& header = reader->header();
  if (!fitsBound(header, maxPixels, bound, error)) return false;
  // Set only after both checks, so a refused picture stays 0 x 0.
  picture->width_ = static_cast<int32_t>(header.width);
  picture->height_ = static_cast<int32_t>(header.height);
  picture->wide_ = header.depth == 16;
  return true;
}

bool decodeMaskPixels(const PngReader& reader, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      MaskPicture* picture, std::string* error) {
  MaskPicture& p = *picture;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, p.width_ - 1);
  y1 = std::min(y1, p.height_ - 1);
  // An empty rectangle is stored with zero width and height, so no pixel is kept, yet rows are
  // still examined for colour and transparency.
  const bool none = x1 < x0 || y1 < y0;
  p.keptX_ = none ? 0 : x0;
  p.keptY_ = none ? 0 : y0;
  p.keptWidth_ = none ? 0 : x1 - x0 + 1;
  p.keptHeight_ = none ? 0 : y1 - y0 + 1;
  const size_t kept = static_cast<size_t>(p.keptWidth_) * static_cast<size_t>(p.keptHeight_);
  // Only the store that matches the depth gets a size. This must come before decoding, because
  // MaskRows writes by index.
  p.bytes_.assign(p.wide_ ? 0 : kept, 0);
  p.words_.assign(p.wide_ ? kept : 0, 0);
  p.coloured_ = p.transparent_ = false;
  MaskRows rows(picture, reader.channels(), p.wide_);
  // A failed decode also clears the size, so the header must be read again before another try.
  if (!reader.decode(&rows, error)) {
    *picture = MaskPicture();
    return false;
  }
  return true;
}

bool decodeMaskPicture(std::string_view bytes, MaskPicture* picture, std::string* error) {
  PngReader reader;
  return readMaskPictureHeader(bytes, kMaxMaskPixels, "", &reader, picture, error) &&
         decodeMaskPixels(reader, 0, 0, picture->width() - 1, picture->height() - 1, picture,
                          error);
}

// Works in whole numbers over 2 * cells. For 2 pixels over 4 cells, at is -2, 2, 6, 10 and span is
// 8: the outer cells take pixel 0 and pixel 1 alone, the inner ones blend both with weights 16384
// and 49152 for the second.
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
    // At or past the last pixel's centre there is no pixel at low + 1, so the last one is used
    // alone.
    if (low >= pixels - 1) {
      tap = {pixels - 1, pixels - 1, 0};
      continue;
    }
    tap = {static_cast<int32_t>(low), static_cast<int32_t>(low + 1),
           static_cast<uint32_t>(((at - low * span) << 16) / span)};
  }
  return taps;
}

// Keeps a pointer to the picture, which must outlive the sampler. The taps are built only when the
// sizes differ; otherwise both tables stay empty and must not be indexed.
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
  // Clips the cells to the region and makes them relative to its corner, as the taps are indexed.
  x0 = std::max(x0, x0_) - x0_;
  y0 = std::max(y0, y0_) - y0_;
  x1 = std::min(x1, x1_) - x0_;
  y1 = std::min(y1, y1_) - y0_;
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

}  // namespace strewgen
