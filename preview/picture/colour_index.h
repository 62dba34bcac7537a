#ifndef STREWGEN_PREVIEW_PICTURE_COLOUR_INDEX_H_
#define STREWGEN_PREVIEW_PICTURE_COLOUR_INDEX_H_

#include <cstdint>
#include <vector>

#include "platform/zeroed_array.h"
#include "preview/picture/image.h"

namespace strewgen {

// A picture of at most kMostColours colours as a palette and, for each
// pixel, the index of its colour: a third of the bytes to compress. The
// palette holds the colours in the order they first appear, row by row.
struct IndexedPicture {
  static constexpr int kMostColours = 256;

  int width = 0;
  int height = 0;
  std::vector<Rgb> palette;
  // Row by row, each row after one spare byte, as in Image.
  ZeroedArray<uint8_t> rows;

  uint8_t* row(int y) {
    return &rows[static_cast<size_t>(y) * (static_cast<size_t>(width) + 1) + 1];
  }
};

// Indexes the picture's colours into *out; false, with *out left in no
// particular state, when it has more than kMostColours.
bool indexColours(const Image& image, IndexedPicture* out);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PICTURE_COLOUR_INDEX_H_
