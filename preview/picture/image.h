#ifndef STREWGEN_PREVIEW_PICTURE_IMAGE_H_
#define STREWGEN_PREVIEW_PICTURE_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/zeroed_array.h"

namespace strewgen {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

// A colour given as 0xRRGGBB.
inline Rgb rgbOf(uint32_t rgb) {
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
          static_cast<uint8_t>(rgb)};
}

// An RGB picture in memory, rows top to bottom. Each row is kept after one
// spare byte, where a PNG writer puts the row's filter type: it can then
// compress the picture where it lies.
class Image {
 public:
  // A picture in the background colour; black costs nothing to paint.
  Image(int width, int height, Rgb background);

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const {
    const uint8_t* pixel = &pixels_[rowOffset(y) + static_cast<size_t>(x) * 3];
    return {pixel[0], pixel[1], pixel[2]};
  }
  // Paints one pixel, which must lie inside the picture.
  void set(int x, int y, Rgb colour) {
    uint8_t* pixel = &pixels_[rowOffset(y) + static_cast<size_t>(x) * 3];
    pixel[0] = colour.r;
    pixel[1] = colour.g;
    pixel[2] = colour.b;
  }
  const uint8_t* row(int y) const { return &pixels_[rowOffset(y)]; }
  uint8_t* row(int y) { return &pixels_[rowOffset(y)]; }
  // All rows with their spare bytes, as the PNG writer uses them.
  std::span<uint8_t> rowsWithSpareBytes() {
    return {pixels_.data(), rowOffset(height_) - 1};
  }

  // Keeps the top `height` rows (no more than there are) and drops the rest.
  void keepRows(int height) { height_ = height < height_ ? height : height_; }

  // Paints the rectangle, clipped to the picture.
  void fillRect(int x, int y, int width, int height, Rgb colour);

 private:
  size_t rowOffset(int y) const {
    return static_cast<size_t>(y) * (static_cast<size_t>(width_) * 3 + 1) + 1;
  }

  int width_;
  int height_;
  ZeroedArray<uint8_t> pixels_;
};

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PICTURE_IMAGE_H_
