/*
 * Sets up the pixel rows and paints rectangles into them, the background among them.
 */
#include "preview/picture/image.h"

#include <algorithm>

namespace strewgen {

Image::Image(int width, int height, Rgb background)
    : width_(width), height_(height),
      pixels_(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1)) {
  // The pixels start zeroed, which is black already.
  if (background != Rgb{}) fillRect(0, 0, width, height, background);
}

void Image::fillRect(int x, int y, int width, int height, Rgb colour) {
  // Clipping: an x of -2 with width 5 gives x0 = 0 and x1 = 3, so columns 0 to 2 are painted.
  const int x0 = std::max(x, 0), x1 = std::min(x + width, width_);
  const int y0 = std::max(y, 0), y1 = std::min(y + height, height_);
  for (int row = y0; row < y1; ++row) {
    uint8_t* pixel = &pixels_[rowOffset(row) + static_cast<size_t>(x0) * 3];
    for (int column = x0; column < x1; ++column) {
      *pixel++ = colour.r;
      *pixel++ = colour.g;
      *pixel++ = colour.b;
    }
  }
}

}  // namespace strewgen
