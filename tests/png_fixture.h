#ifndef STREWGEN_TESTS_PNG_FIXTURE_H_
#define STREWGEN_TESTS_PNG_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace strewgen::test {

// A PNG file's bytes, made by hand so that tests can make any kind of
// picture and damage it where they like. `rows` holds the pixels' bytes
// row by row as PNG stores them (big-endian 16-bit samples), without the
// filter bytes; each row is stored unfiltered.
struct PngFixture {
  int width = 0;
  int height = 0;
  int colourType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int bitDepth = 8;
  std::string rows;
  std::string palette;       // PLTE's data, for colour type 3
  std::string transparency;  // tRNS's data, if any

  std::string bytes() const;
};

// A chunk of a PNG file: length, type, data and checksum.
std::string pngChunk(const std::string& type, const std::string& data);

// A picture of one grey byte a pixel, from a function of the pixel.
template <typename Level>
std::string greyPng(int width, int height, Level level) {
  PngFixture png{width, height, 0, 8, {}, {}, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) png.rows += static_cast<char>(level(x, y));
  return png.bytes();
}

}  // namespace strewgen::test

#endif  // STREWGEN_TESTS_PNG_FIXTURE_H_
