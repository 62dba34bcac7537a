#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "preview/picture/deflate.h"
#include "preview/picture/image.h"
#include "preview/picture/png_writer.h"

namespace strewgen {
namespace {

uint32_t nextRandom(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

// Streams that zlib itself inflates back to the bytes given: runs longer
// than a match, repeats at the window's far end, bytes that do not repeat,
// and enough symbols for several blocks.
TEST(Deflate, ZlibInflatesWhatItCompresses) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  uint32_t state = 7;
  std::vector<Case> cases = {{"empty", {}}, {"one byte", {42}}, {"three bytes", {1, 2, 3}}};
  cases.push_back({"a long run", std::vector<uint8_t>(1000000, 9)});
  std::vector<uint8_t> noise(300000);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(nextRandom(&state));
  cases.push_back({"noise", noise});
  std::vector<uint8_t> far(32768 + 4000);
  for (size_t i = 0; i < 4000; ++i) far[i] = far[i + 32768] = static_cast<uint8_t>(nextRandom(&state));
  for (size_t i = 4000; i < 32768; ++i) far[i] = static_cast<uint8_t>(i % 7);
  cases.push_back({"repeats 32768 back", far});
  std::vector<uint8_t> text;
  for (int i = 0; i < 400000; ++i) text.push_back(static_cast<uint8_t>("ab c"[nextRandom(&state) % 4]));
  cases.push_back({"few symbols, many blocks", text});
  std::vector<uint8_t> mixed;
  for (int i = 0; i < 200000; ++i) {
    const uint32_t r = nextRandom(&state);
    mixed.push_back(static_cast<uint8_t>(r % 5 == 0 ? r >> 8 : i % 300));
  }
  cases.push_back({"matches of every length and distance", mixed});
  // From kTwoPartBytes on, the input is compressed in two halves; an odd
  // size makes them uneven.
  std::vector<uint8_t> large;
  for (size_t i = 0; i < kTwoPartBytes + 1; ++i) {
    const uint32_t r = nextRandom(&state);
    large.push_back(static_cast<uint8_t>(r % 3 == 0 ? r >> 8 : i % 1000));
  }
  cases.push_back({"two halves", large});
  large.resize(kTwoPartBytes - 1);
  cases.push_back({"one part, just", large});

  for (const Case& c : cases) {
    const std::vector<uint8_t> stream = zlibCompress(c.bytes);
    std::vector<uint8_t> back(c.bytes.size() + 1);
    uLongf size = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &size, stream.data(), static_cast<uLong>(stream.size())),
              Z_OK)
        << c.name;
    back.resize(size);
    EXPECT_TRUE(back == c.bytes) << c.name;
  }
  // What repeats compresses.
  EXPECT_LT(zlibCompress(std::vector<uint8_t>(1000000, 9)).size(), 5000u);
}

// Encodes the picture and checks that libpng decodes it, pixel for pixel,
// to what was drawn; returns the PNG's colour type.
int expectDecodes(const Image& image, const std::string& name) {
  Image used = image;
  const std::vector<uint8_t> png = encodePng(&used);
  png_image decoded = {};
  decoded.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&decoded, png.data(), png.size())) << name;
  decoded.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(decoded));
  EXPECT_TRUE(png_image_finish_read(&decoded, nullptr, rgb.data(), 0, nullptr)) << name;
  EXPECT_EQ(static_cast<int>(decoded.width), image.width()) << name;
  EXPECT_EQ(static_cast<int>(decoded.height), image.height()) << name;
  if (rgb.size() != static_cast<size_t>(image.width()) * image.height() * 3) return -1;
  for (int y = 0; y < image.height(); ++y) {
    const bool same = std::equal(image.row(y), image.row(y) + image.width() * 3,
                                 rgb.begin() + static_cast<ptrdiff_t>(y) * image.width() * 3);
    EXPECT_TRUE(same) << name << ": row " << y << " of " << image.width() << " x "
                      << image.height();
    if (!same) break;
  }
  return png[25];  // the colour type, in the header chunk
}

// Pictures decode, pixel for pixel, to what was drawn: flat areas, noise
// (every filter has rows it wins) and a picture one pixel wide.
TEST(PngWriter, DecodesToThePicture) {
  uint32_t state = 11;
  std::vector<Image> images;
  images.emplace_back(1, 1, Rgb{1, 2, 3});
  images.emplace_back(1, 300, Rgb{200, 10, 10});
  Image blocks(300, 200, Rgb{30, 60, 90});
  for (int y = 0; y < 200; y += 10)
    for (int x = 0; x < 300; x += 10)
      blocks.fillRect(x, y, 10, 10, Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7});
  images.push_back(blocks);
  Image noise(257, 129, Rgb{});
  for (int y = 0; y < 129; ++y)
    for (int x = 0; x < 257; ++x) {
      const uint32_t r = nextRandom(&state);
      noise.fillRect(x, y, 1, 1, Rgb{static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8),
                                     static_cast<uint8_t>(x + y)});
    }
  images.push_back(noise);
  // Past 4 MiB of rows, filtered and compressed in two halves, and just
  // below (1397 x 3 + 1 bytes a row, 1000 rows), in one.
  for (const int width : {1500, 1397}) {
    Image wide(width, 1000, Rgb{9, 9, 9});
    for (int y = 0; y < 1000; y += 3)
      wide.fillRect(y % 700, y, 600, 2,
                    Rgb{static_cast<uint8_t>(y), 100, static_cast<uint8_t>(y / 4)});
    images.push_back(wide);
  }

  for (const Image& image : images)
    expectDecodes(image, std::to_string(image.width()) + " x " + std::to_string(image.height()));
}

// A picture of at most 256 colours is written with a palette, a larger
// one (of more than 2^20 pixels) indexed in two halves whose colours are
// joined; one of more colours, also where each half alone has few enough,
// as red, green and blue.
TEST(PngWriter, FewColoursTakeAPalette) {
  constexpr int kIndexed = 3, kTrueColour = 2;
  auto colour = [](int i) {
    return Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i / 3)};
  };
  // The n-th pixel of a half takes colour first + n % count of the half.
  struct Half {
    int first, count;
  };
  struct Case {
    const char* name;
    int width, height;
    Half upper, lower;
    int colourType;
  };
  const Case cases[] = {
      {"256 colours", 64, 64, {0, 256}, {0, 256}, kIndexed},
      {"257 colours", 64, 64, {0, 257}, {0, 257}, kTrueColour},
      {"halves of the same colours", 1200, 1000, {0, 200}, {0, 200}, kIndexed},
      {"a lower half with colours of its own", 1200, 1000, {0, 150}, {100, 150}, kIndexed},
      {"halves of 256 colours together", 1200, 1000, {0, 128}, {128, 128}, kIndexed},
      {"halves that fit apart, not together", 1200, 1000, {0, 200}, {57, 200}, kTrueColour},
      {"a lower half of too many colours", 1200, 1000, {0, 256}, {0, 300}, kTrueColour},
  };
  for (const Case& c : cases) {
    Image image(c.width, c.height, Rgb{});
    for (int y = 0; y < c.height; ++y) {
      const Half& half = y < c.height / 2 ? c.upper : c.lower;
      for (int x = 0; x < c.width; ++x)
        image.set(x, y, colour(half.first + (x + y * c.width) % half.count));
    }
    EXPECT_EQ(expectDecodes(image, c.name), c.colourType) << c.name;
  }
}

}  // namespace
}  // namespace strewgen
