#ifndef STREWGEN_MASKS_MASK_PICTURE_H_
#define STREWGEN_MASKS_MASK_PICTURE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "masks/png_reader.h"
#include "placement/cell_random.h"

namespace strewgen {

// The largest level of a mask: white, which keeps every item.
inline constexpr uint32_t kFullMask = 65535;

// The values of a painted mask, a pixel each: its grey level over the
// largest level (a colour pixel's luma, 0.299 R + 0.587 G + 0.114 B, so
// that R = G = B reads as that level), times its alpha over the largest
// alpha where it has one. A byte a pixel, two for a 16-bit picture.
class MaskPicture {
 public:
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool wide() const { return wide_; }
  // Whether some pixel has colour (its red, green and blue differ), and
  // whether some pixel is less than opaque: what --check tells of.
  bool coloured() const { return coloured_; }
  bool transparent() const { return transparent_; }
  // The pixel's value from 0 (black) to kFullMask (white); a kept pixel
  // (decodeMaskPixels()).
  uint32_t levelAt(int32_t x, int32_t y) const {
    const size_t at = static_cast<size_t>(y - keptY_) * static_cast<size_t>(keptWidth_) +
                      static_cast<size_t>(x - keptX_);
    return wide_ ? words_[at] : uint32_t{bytes_[at]} * 257;
  }
  // What its values take in memory.
  size_t memoryBytes() const { return bytes_.size() + words_.size() * 2; }

 private:
  friend bool readMaskPictureHeader(std::string_view, uint64_t, const char*, PngReader*,
                                    MaskPicture*, std::string*);
  friend bool decodeMaskPixels(const PngReader&, int32_t, int32_t, int32_t, int32_t,
                               MaskPicture*, std::string*);
  friend class MaskRows;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool wide_ = false;
  // The pixels kept: their rectangle.
  int32_t keptX_ = 0;
  int32_t keptY_ = 0;
  int32_t keptWidth_ = 0;
  int32_t keptHeight_ = 0;
  bool coloured_ = false;
  bool transparent_ = false;
  std::vector<uint8_t> bytes_;   // 8 bits a channel
  std::vector<uint16_t> words_;  // 16 bits a channel
};

// The most pixels any mask picture has: kMaxPngSide on a side.
inline constexpr uint64_t kMaxMaskPixels = uint64_t{kMaxPngSide} * kMaxPngSide;

// The bytes of a PNG file's start that tell its size.
inline constexpr size_t kMaskPictureHeadBytes = 33;

// Judges a picture by the first kMaskPictureHeadBytes of its file, before
// the rest is read: a picture that is no PNG, has a damaged header, or is
// larger than `maxPixels` (or 65536 a side) is refused with its reason, as
// readMaskPictureHeader() would.
bool judgeMaskPictureHead(std::string_view head, uint64_t maxPixels, const char* bound,
                          std::string* error);

// Reads the header of a PNG file (grey, grey with alpha, RGB, RGBA or a
// palette, 1 to 16 bits) and checks every chunk's checksum, without
// inflating its pixels: *reader is open on `bytes` (which must outlive it)
// and *picture gets its size and no pixels. A picture of more than
// `maxPixels` pixels is refused here, the message telling the bound's
// reason in `bound` ("(64 a cell of the map)"). Returns false with the
// reason in *error.
bool readMaskPictureHeader(std::string_view bytes, uint64_t maxPixels, const char* bound,
                           PngReader* reader, MaskPicture* picture, std::string* error);

// Decodes the pixels of a picture whose header was read into *picture by
// `reader`, a row at a time, keeping only those from (x0, y0) to (x1, y1),
// both included, that lie inside it: all that a run reads of it (none when
// x1 < x0). Whether it has colour or transparency is told of every pixel.
// The compressed data's checksum is checked, so that a damaged picture is
// refused rather than read as some other picture.
bool decodeMaskPixels(const PngReader& reader, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      MaskPicture* picture, std::string* error);

// Both, keeping every pixel.
bool decodeMaskPicture(std::string_view bytes, MaskPicture* picture, std::string* error);

// A mask stretched over the cells of its region (the whole map, or the
// area the rule file gives it): each cell reads the picture at its centre,
// between the four nearest pixels' centres, weighted in whole numbers (16
// bits of fraction), so that every build reads the same values. A picture
// of the region's size reads a pixel a cell; a region of one level reads
// exactly as that level away from its edges. Outside its region a mask
// keeps every item, inverted or not.
class MaskSampler {
 public:
  // The region is a rectangle of cells, both corners included.
  MaskSampler(const MaskPicture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
              bool invert);

  // The pixels of the picture that the cells from (x0, y0) to (x1, y1)
  // read, as a rectangle; x1 < x0 when they read none.
  void pixelsRead(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* px0,
                  int32_t* py0, int32_t* px1, int32_t* py1) const;

  // The cell's value from 0 to kFullMask.
  uint32_t valueAt(int32_t x, int32_t y) const {
    if (x < x0_ || x > x1_ || y < y0_ || y > y1_) return kFullMask;
    x -= x0_;
    y -= y0_;
    uint32_t level;
    if (exact_) {
      level = picture_->levelAt(x, y);
    } else {
      const Tap& c = columns_[static_cast<size_t>(x)];
      const Tap& r = rows_[static_cast<size_t>(y)];
      const uint64_t top = uint64_t{picture_->levelAt(c.low, r.low)} * (65536 - c.weight) +
                           uint64_t{picture_->levelAt(c.high, r.low)} * c.weight;
      const uint64_t bottom =
          uint64_t{picture_->levelAt(c.low, r.high)} * (65536 - c.weight) +
          uint64_t{picture_->levelAt(c.high, r.high)} * c.weight;
      level = static_cast<uint32_t>(
          (top * (65536 - r.weight) + bottom * r.weight + (uint64_t{1} << 31)) >> 32);
    }
    return invert_ ? kFullMask - level : level;
  }

 private:
  // The two pixels a cell's column (or row) lies between, and the second
  // one's weight out of 65536.
  struct Tap {
    int32_t low;
    int32_t high;
    uint32_t weight;
  };
  static std::vector<Tap> tapsOf(int32_t pixels, int32_t cells);

  const MaskPicture* picture_;
  int32_t x0_, y0_, x1_, y1_;  // the region
  bool invert_;
  bool exact_;  // a pixel a cell
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
};

// Two mask values as one: their product, rounded.
inline uint32_t combineMasks(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>((uint64_t{a} * b + kFullMask / 2) / kFullMask);
}

// Whether a mask of value `mask` keeps the item whose rule drew `value` on
// its cell: with the probability mask / kFullMask, from a random value of
// the item's own (a hash of `value`, which comes from the seed, the layer,
// the rule and the cell). White keeps all, black none.
inline uint64_t maskDraw(uint64_t value) { return mixBits(value ^ 0xD1B54A32D192ED03u) >> 32; }
inline bool maskKeeps(uint64_t value, uint32_t mask) {
  return maskDraw(value) * kFullMask < uint64_t{mask} << 32;
}

}  // namespace strewgen

#endif  // STREWGEN_MASKS_MASK_PICTURE_H_
