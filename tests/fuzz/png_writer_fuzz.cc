// Fuzzes the preview's PNG writer with pictures made of any bytes: libpng
// decodes what it writes back to exactly the picture, whether it takes a
// palette (few colours) or red, green and blue (many).
//
// Byte 0 gives the width (1 ... 64); byte 1 chooses how the rest gives the
// pixels: a byte each, picking from a few colours that byte 1 also varies,
// or three bytes each, as they stand.

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "preview/picture/image.h"
#include "preview/picture/png_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int width = data[0] % 64 + 1;
  const bool few = (data[1] & 1) != 0;
  const size_t perPixel = few ? 1 : 3;
  const int height = static_cast<int>((size - 2) / (perPixel * width));
  if (height == 0) return 0;
  strewgen::Image image(width, height, strewgen::Rgb{});
  const uint8_t* pixel = data + 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, pixel += perPixel) {
      if (few) {
        const uint8_t n = static_cast<uint8_t>(pixel[0] % (data[1] / 2 + 1));
        image.set(x, y, {n, static_cast<uint8_t>(n * 3), static_cast<uint8_t>(255 - n)});
      } else {
        image.set(x, y, {pixel[0], pixel[1], pixel[2]});
      }
    }
  }
  strewgen::Image used = image;
  const std::vector<uint8_t> png = strewgen::encodePng(&used);
  png_image decoded = {};
  decoded.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&decoded, png.data(), png.size())) std::abort();
  decoded.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(decoded));
  if (!png_image_finish_read(&decoded, nullptr, rgb.data(), 0, nullptr)) std::abort();
  if (static_cast<int>(decoded.width) != width || static_cast<int>(decoded.height) != height)
    std::abort();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const strewgen::Rgb expected = image.at(x, y);
      const uint8_t* got = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      if (got[0] != expected.r || got[1] != expected.g || got[2] != expected.b) std::abort();
    }
  }
  return 0;
}
