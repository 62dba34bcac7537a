#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <zlib.h>

#include "map/map_reader.h"
#include "masks/mask_picture.h"
#include "masks/rule_masks.h"
#include "placement/cell_random.h"
#include "placement/layered_run/layered_scan.h"
#include "tests/png_fixture.h"
#include "tests/scan_test_support.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

using test::Placed;
using test::PngFixture;

std::string be16(uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

MaskPicture decoded(const std::string& bytes) {
  MaskPicture picture;
  std::string error;
  EXPECT_TRUE(decodeMaskPicture(bytes, &picture, &error)) << error;
  return picture;
}

// Each kind of picture reads as its grey level (a colour pixel as its
// luma) times its alpha, out of 65535.
TEST(MaskPictureTest, ReadsEveryKindOfPictureAsLevelTimesAlpha) {
  struct Case {
    const char* name;
    PngFixture png;
    std::vector<uint32_t> levels;  // of the pixels, left to right
  };
  const std::string palette = std::string("\x00\x00\x00\x80\x80\x80\xFF\x00\x00", 9);
  const std::vector<Case> cases = {
      {"grey 8", {3, 1, 0, 8, std::string("\x00\x80\xFF", 3), {}, {}}, {0, 128 * 257, 65535}},
      {"grey 16 keeps its 16 bits",
       {3, 1, 0, 16, be16(0) + be16(0x1234) + be16(0xFFFF), {}, {}},
       {0, 0x1234, 65535}},
      {"grey 1 bit", {8, 1, 0, 1, std::string("\xA0", 1), {}, {}},
       {65535, 0, 65535, 0, 0, 0, 0, 0}},
      {"grey and alpha: a transparent pixel is black",
       {3, 1, 4, 8, std::string("\xFF\xFF\xFF\x00\xFF\x80", 6), {}, {}},
       {65535, 0, 128 * 257}},
      {"RGB: R = G = B is that level, a colour its luma",
       {3, 1, 2, 8, std::string("\x40\x40\x40\xFF\x00\x00\x00\x00\xFF", 9), {}, {}},
       {64 * 257, 76 * 257, 29 * 257}},
      {"RGB 16", {1, 1, 2, 16, be16(0x1234) + be16(0x1234) + be16(0x1234), {}, {}}, {0x1234}},
      {"grey and alpha 16: level times alpha out of 65535",
       {3, 1, 4, 16, be16(0xFFFF) + be16(0xFFFF) + be16(0xFFFF) + be16(0x8000) + be16(0x1234) +
                         be16(0x4000), {}, {}},
       {65535, 32768, (0x1234 * 0x4000 + 32767) / 65535}},
      {"RGBA: luma times alpha",
       {2, 1, 6, 8, std::string("\xFF\xFF\xFF\x80\x80\x80\x80\xFF", 8), {}, {}},
       {128 * 257, 128 * 257}},
      {"palette", {3, 1, 3, 8, std::string("\x00\x01\x02", 3), palette, {}},
       {0, 128 * 257, 76 * 257}},
      {"palette with transparency",
       {3, 1, 3, 8, std::string("\x00\x01\x02", 3), palette, std::string("\xFF\x00\xFF", 3)},
       {0, 0, 76 * 257}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MaskPicture picture = decoded(c.png.bytes());
    ASSERT_EQ(picture.width(), static_cast<int32_t>(c.levels.size()));
    ASSERT_EQ(picture.height(), 1);
    for (size_t x = 0; x < c.levels.size(); ++x)
      EXPECT_EQ(picture.levelAt(static_cast<int32_t>(x), 0), c.levels[x]) << x;
  }
  // A byte a pixel for 8-bit pictures, two for 16-bit ones, whatever
  // their channels.
  EXPECT_EQ(decoded(cases[7].png.bytes()).memoryBytes(), 2u);
  EXPECT_EQ(decoded(cases[5].png.bytes()).memoryBytes(), 2u);

  // 65536 pixels on a side is the most a picture may have.
  const PngFixture widest{65536, 1, 0, 8, std::string(65536, '\x10'), {}, {}};
  const MaskPicture wide = decoded(widest.bytes());
  ASSERT_EQ(wide.width(), 65536);
  EXPECT_EQ(wide.levelAt(65535, 0), 16u * 257);

  // An empty IDAT chunk before the pixels' own is no fault.
  std::string split = cases[0].png.bytes();
  split.insert(split.find("IDAT") - 4, test::pngChunk("IDAT", ""));
  EXPECT_EQ(decoded(split).levelAt(1, 0), 128u * 257);
}

// A damaged or cut picture is refused, never read as some other picture.
TEST(MaskPictureTest, RefusesWhatIsNoSoundPicture) {
  const std::string good = test::greyPng(16, 8, [](int x, int y) { return x * 16 + y; });
  const size_t idat = good.find("IDAT");
  std::string bad_crc = good;
  bad_crc[idat + 10] ^= 0x10;
  // Damaged compressed data under a checksum made to match: the zlib
  // stream's own checksum catches it.
  PngFixture fixture{16, 8, 0, 8, std::string(128, '\x40'), {}, {}};
  std::string bad_data = fixture.bytes();
  {
    const size_t at = bad_data.find("IDAT");
    const uint32_t length = static_cast<uint32_t>(
        static_cast<unsigned char>(bad_data[at - 2]) << 8 | static_cast<unsigned char>(bad_data[at - 1]));
    std::string data = bad_data.substr(at + 4, length);
    data[data.size() - 2] ^= 0x01;  // in the stream's checksum
    bad_data = bad_data.substr(0, at - 4) + test::pngChunk("IDAT", data) +
               bad_data.substr(at + 4 + length + 4);
  }
  PngFixture empty{0, 4, 0, 8, {}, {}, {}};
  PngFixture huge{70000, 1, 0, 8, std::string(70000, '\x10'), {}, {}};
  PngFixture tall{1, 65537, 0, 8, std::string(65537, '\x10'), {}, {}};
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"text", "width = 3\n", "not a PNG picture"},
      {"nothing", "", "not a PNG picture"},
      {"the signature alone", good.substr(0, 8), "the picture is cut short"},
      {"cut in the header", good.substr(0, 20), "the picture is cut short"},
      {"cut in the pixels", good.substr(0, idat + 20), "the picture is cut short"},
      {"cut before its end", good.substr(0, good.size() - 12), "the picture is cut short"},
      {"a byte of its pixels changed", bad_crc,
       "the picture is damaged: the checksum of its IDAT chunk does not match"},
      {"compressed data damaged", bad_data,
       "the picture is damaged: its compressed pixels do not match their checksum"},
      {"no pixels", empty.bytes(), "the picture has no pixels"},
      {"too wide", huge.bytes(), "the picture is 70000 x 1 pixels, larger than 65536 on a side"},
      {"a pixel too tall", tall.bytes(),
       "the picture is 1 x 65537 pixels, larger than 65536 on a side"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MaskPicture picture;
    std::string error;
    EXPECT_FALSE(decodeMaskPicture(c.bytes, &picture, &error));
    EXPECT_EQ(error, c.reason);
  }
}

// Raw scanlines (each with its filter byte) as a PNG picture of one grey
// byte a pixel, interlaced or not.
std::string scanlinesPng(int width, int height, bool interlaced, const std::string& lines) {
  uLongf size = compressBound(static_cast<uLong>(lines.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(lines.data()), static_cast<uLong>(lines.size()), 6);
  packed.resize(size);
  std::string header;
  for (const int side : {width, height})
    for (const int shift : {24, 16, 8, 0}) header += static_cast<char>(side >> shift);
  header += {8, 0, 0, 0, static_cast<char>(interlaced ? 1 : 0)};
  return std::string("\x89PNG\r\n\x1A\n", 8) + test::pngChunk("IHDR", header) +
         test::pngChunk("IDAT", packed) + test::pngChunk("IEND", "");
}

// Rows stored with each of PNG's filters, and pictures stored in the seven
// passes of interlacing, read as the same picture stored plainly; a part
// of a picture decoded alone reads as it does in the whole.
TEST(MaskPictureTest, ReadsFilteredAndInterlacedRowsAndParts) {
  const int width = 11, height = 7;
  auto level = [](int x, int y) { return static_cast<uint8_t>((x * 37 + y * 91 + x * y) & 255); };
  const MaskPicture plain = decoded(test::greyPng(width, height, level));
  auto paeth = [](int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  // Each row filtered by its number: none, sub, up, average, Paeth, …
  // over the rows of one pass (x0, y0, dx, dy).
  auto filtered = [&](int x0, int y0, int dx, int dy) {
    std::string out;
    std::vector<int> prior;
    for (int y = y0, row = 0; y < height; y += dy, ++row) {
      std::vector<int> line;
      for (int x = x0; x < width; x += dx) line.push_back(level(x, y));
      if (line.empty()) break;
      if (prior.empty()) prior.assign(line.size(), 0);
      const int type = (row + x0 + y0) % 5;
      out += static_cast<char>(type);
      for (size_t i = 0; i < line.size(); ++i) {
        const int a = i > 0 ? line[i - 1] : 0, b = prior[i], c = i > 0 ? prior[i - 1] : 0;
        const int predicted[5] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
        out += static_cast<char>((line[i] - predicted[type]) & 255);
      }
      prior = line;
    }
    return out;
  };
  std::string passes;
  for (const auto& [x0, y0, dx, dy] : std::vector<std::tuple<int, int, int, int>>{
           {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
           {0, 1, 1, 2}})
    passes += filtered(x0, y0, dx, dy);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"filtered", scanlinesPng(width, height, false, filtered(0, 0, 1, 1))},
               {"interlaced", scanlinesPng(width, height, true, passes)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MaskPicture picture = decoded(c.bytes);
    ASSERT_EQ(picture.width(), width);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) EXPECT_EQ(picture.levelAt(x, y), plain.levelAt(x, y));
    MaskPicture part;
    PngReader reader;
    std::string error;
    ASSERT_TRUE(readMaskPictureHeader(c.bytes, kMaxMaskPixels, "", &reader, &part, &error))
        << error;
    ASSERT_TRUE(decodeMaskPixels(reader, 3, 2, 8, 5, &part, &error)) << error;
    EXPECT_EQ(part.memoryBytes(), 6u * 4u);
    for (int y = 2; y <= 5; ++y)
      for (int x = 3; x <= 8; ++x) EXPECT_EQ(part.levelAt(x, y), plain.levelAt(x, y));
  }
}

// A picture of the map's size reads a pixel a cell; a smaller one is read
// between its pixels' centres, and reads a region of one level as that
// level away from the region's edges.
TEST(MaskSamplerTest, StretchesThePictureOverTheMap) {
  const MaskPicture same = decoded(test::greyPng(16, 8, [](int x, int y) { return x * 13 + y; }));
  const MaskSampler exact(same, 0, 0, 15, 7, false);
  const MaskSampler inverted(same, 0, 0, 15, 7, true);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(exact.valueAt(x, y), static_cast<uint32_t>((x * 13 + y) * 257));
      EXPECT_EQ(inverted.valueAt(x, y), kFullMask - static_cast<uint32_t>((x * 13 + y) * 257));
    }
  }

  // A sketch of 12 x 8 pixels over a map of 96 x 64 cells: left half
  // 200, right half 40.
  const MaskPicture sketch =
      decoded(test::greyPng(12, 8, [](int x, int) { return x < 6 ? 200 : 40; }));
  const MaskSampler stretched(sketch, 0, 0, 95, 63, false);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) {
      const double u = (x + 0.5) * 12 / 96 - 0.5;  // between pixel centres
      const double t = std::clamp(u - 5, 0.0, 1.0);
      const double expected = (200 * (1 - t) + 40 * t) * 257;
      EXPECT_NEAR(stretched.valueAt(x, y), expected, 1.0) << x << " " << y;
      if (x < 40) {
        EXPECT_EQ(stretched.valueAt(x, y), 200u * 257) << x;
      }
      if (x >= 52) {
        EXPECT_EQ(stretched.valueAt(x, y), 40u * 257) << x;
      }
    }
  }
  // Between two pixels on both axes: a 2 x 2 picture over 8 x 8 cells.
  const MaskPicture corners = decoded(test::greyPng(2, 2, [](int x, int y) {
    return x == 1 && y == 1 ? 255 : 0;
  }));
  const MaskSampler bilinear(corners, 0, 0, 7, 7, false);
  EXPECT_EQ(bilinear.valueAt(0, 0), 0u);
  EXPECT_EQ(bilinear.valueAt(7, 7), kFullMask);
  EXPECT_NEAR(bilinear.valueAt(4, 4), 65535 * 0.625 * 0.625, 1.0);
  EXPECT_NEAR(bilinear.valueAt(3, 5), 65535 * 0.375 * 0.875, 1.0);
}

// A 192 x 128 map, three tiles of the choice by two: forest of four ids
// mixed cell by cell, a band of meadow through it with two edge ids on
// each side, the ground rising eastward.
constexpr MapSize kMap{192, 128};

test::TestCell maskMapCell(int x, int y) {
  const uint32_t h = test::cellHash(x, y);
  uint16_t tile = static_cast<uint16_t>(30 + h % 4);
  if (x >= 110 && x < 150) tile = static_cast<uint16_t>(20 + h % 4);
  if ((x >= 108 && x < 110) || (x >= 150 && x < 152)) tile = static_cast<uint16_t>(35 + h % 2);
  if ((x >= 110 && x < 112) || (x >= 148 && x < 150)) tile = static_cast<uint16_t>(25 + h % 2);
  return {tile, static_cast<int8_t>(x / 8 + static_cast<int>(h % 3))};
}

// Black in the west, a grey of 128 in the middle, white in the east, and
// a clearing of black in the white.
int maskLevel(int x, int y) {
  if ((x - 160) * (x - 160) + (y - 64) * (y - 64) < 12 * 12) return 0;
  return x < 48 ? 0 : x < 112 ? 128 : 255;
}

class MaskPlacementTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    test::writeMap(dir_->file("map"), kMap, maskMapCell);
    test::writeFile(dir_->file("m.png"), test::greyPng(kMap.width, kMap.height, maskLevel));
    test::writeFile(dir_->file("grey.png"), test::greyPng(4, 4, [](int, int) { return 100; }));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // The items of the rules' text over the area, with their masks read.
  static std::vector<Placed> scan(const std::string& text, const ScanArea& area = kWhole,
                                  std::vector<RuleTally>* tallies = nullptr) {
    return test::scanWithPictures(dir_->file("r.toml"), dir_->file("map"), kMap,
                                  test::rulesOf(text), area, {}, tallies);
  }

  static constexpr ScanArea kWhole{0, 0, kMap.width - 1, kMap.height - 1};
  static test::TempDir* dir_;
};
test::TempDir* MaskPlacementTest::dir_ = nullptr;

// Whether the mask keeps the item of layer "l"'s rule 0 at (x, y).
bool keeps(const Placed& p, uint32_t mask) {
  return maskKeeps(cellValue(ruleKey(1, "l", 0), cellKey(p.x, p.y)), mask);
}

uint32_t pictureValue(int x, int y) { return static_cast<uint32_t>(maskLevel(x, y)) * 257; }

// A mask only takes items away: with it, a layer places exactly the items
// it places without it that the mask keeps, each kept with the mask's
// value as its chance. White keeps all, black none; for a plain layer, a
// spaced one (thinned after its spacing is settled) and one in clumps.
TEST_F(MaskPlacementTest, KeepsTheItemsWithoutItThatTheMaskKeeps) {
  const std::string layers[] = {
      "chance = 60\n",
      "chance = 100\nspacing = 2.5\n",
      "chance = 80\nclumps = { size = 16, cover = 0.5 }\n",
  };
  for (const std::string& keys : layers) {
    SCOPED_TRACE(keys);
    const std::string rule = "[[layer.rule]]\ntiles = [\"20-37\"]\nitems = [[100, 1]]\n";
    const std::string layer_keys = keys.substr(keys.find('\n') + 1);
    const std::string chance = keys.substr(0, keys.find('\n') + 1);
    const std::vector<Placed> plain =
        scan("[[layer]]\nname = \"l\"\n" + layer_keys + rule + chance);
    const std::vector<Placed> masked =
        scan("[[layer]]\nname = \"l\"\nmask = \"m.png\"\n" + layer_keys + rule + chance);
    std::vector<Placed> expected;
    int64_t grey = 0, grey_kept = 0;
    for (const Placed& p : plain) {
      const uint32_t value = pictureValue(p.x, p.y);
      if (value == 128 * 257) ++grey;
      if (!keeps(p, value)) continue;
      expected.push_back(p);
      if (value == 128 * 257) ++grey_kept;
    }
    EXPECT_EQ(masked, expected);
    ASSERT_GT(grey, 500);
    EXPECT_NEAR(static_cast<double>(grey_kept) / static_cast<double>(grey), 128.0 / 255, 0.05);
    int64_t white = 0, white_kept = 0;
    for (const Placed& p : plain) white += pictureValue(p.x, p.y) == kFullMask;
    for (const Placed& p : masked) {
      EXPECT_NE(pictureValue(p.x, p.y), 0u) << p.x << " " << p.y;
      white_kept += pictureValue(p.x, p.y) == kFullMask;
    }
    EXPECT_EQ(white_kept, white);
  }
}

// A layer's mask and a rule's multiply; `invert` reads white as none.
TEST_F(MaskPlacementTest, LayerAndRuleMasksMultiply) {
  const std::vector<Placed> plain = scan(R"(
[[layer]]
name = "l"
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[100, 1]]
)");
  const std::vector<Placed> masked = scan(R"(
[[layer]]
name = "l"
mask = "grey.png"
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[100, 1]]
mask = { file = "m.png", invert = true }
)");
  std::vector<Placed> expected;
  for (const Placed& p : plain)
    if (keeps(p, combineMasks(100 * 257, kFullMask - pictureValue(p.x, p.y))))
      expected.push_back(p);
  EXPECT_EQ(masked, expected);
  EXPECT_GT(masked.size(), 2000u);
}

// A layer that avoids a spaced, masked one keeps clear of the items the
// mask kept, not of those it took away.
TEST_F(MaskPlacementTest, AvoidersAvoidTheKeptItems) {
  const std::string leader = R"(
[[layer]]
name = "l"
spacing = 4
mask = "m.png"
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[100, 1]]
)";
  const std::string follower = R"(
[[layer]]
name = "f"
)";
  const std::string follower_rule = R"(
[[layer.rule]]
tiles = ["20-37"]
chance = 50
items = [[200, 1]]
)";
  const std::vector<Placed> alone = scan(leader + follower + follower_rule);
  const std::vector<Placed> both =
      scan(leader + follower + "avoid = { l = 3 }\n" + follower_rule);
  std::vector<uint8_t> kept(static_cast<size_t>(kMap.width * kMap.height), 0);
  for (const Placed& p : both)
    if (p.itemId == 100) kept[static_cast<size_t>(p.y * kMap.width + p.x)] = 1;
  auto clear = [&](const Placed& p) {
    for (int dy = -3; dy <= 3; ++dy) {
      for (int dx = -3; dx <= 3; ++dx) {
        if (!kMap.contains(p.x + dx, p.y + dy) || dx * dx + dy * dy >= 9) continue;
        if (kept[static_cast<size_t>((p.y + dy) * kMap.width + p.x + dx)]) return false;
      }
    }
    return true;
  };
  std::vector<Placed> expected, got;
  for (const Placed& p : alone)
    if (p.itemId == 200 && clear(p)) expected.push_back(p);
  for (const Placed& p : both)
    if (p.itemId == 200) got.push_back(p);
  EXPECT_EQ(got, expected);
  // Where the mask is black, the followers fill the ground.
  EXPECT_GT(std::count_if(got.begin(), got.end(), [](const Placed& p) { return p.x < 40; }),
            1500);
}

// One picture named twice, once inverted: each use reads it its own way,
// the inverted one keeping items where the picture is dark. `invert =
// false` thins exactly as the path alone does.
TEST_F(MaskPlacementTest, EachUseOfAPictureReadsItsOwnWay) {
  const std::string rule = "[[layer.rule]]\ntiles = [\"20-37\"]\nchance = 100\n";
  const std::vector<Placed> plain = scan("[[layer]]\nname = \"l\"\n" + rule +
                                         "items = [[100, 1]]\n[[layer]]\nname = \"i\"\n" +
                                         rule + "items = [[200, 1]]\n");
  const std::vector<Placed> both =
      scan("[[layer]]\nname = \"l\"\nmask = \"m.png\"\n" + rule +
           "items = [[100, 1]]\n[[layer]]\nname = \"i\"\nmask = { file = \"m.png\", invert = "
           "true }\n" + rule + "items = [[200, 1]]\n");
  std::vector<Placed> expected;
  int64_t dark = 0;
  for (const Placed& p : plain) {
    const std::string layer = p.itemId == 100 ? "l" : "i";
    const uint32_t value = pictureValue(p.x, p.y);
    const uint32_t mask = p.itemId == 100 ? value : kFullMask - value;
    if (!maskKeeps(cellValue(ruleKey(1, layer, 0), cellKey(p.x, p.y)), mask)) continue;
    expected.push_back(p);
    dark += p.itemId == 200 && value == 0;
  }
  EXPECT_EQ(both, expected);
  EXPECT_GT(dark, 4000);
  const std::string alone = "[[layer]]\nname = \"l\"\nmask = \"m.png\"\n" + rule + "items = [[100, 1]]\n";
  std::string not_inverted = alone;
  not_inverted.replace(not_inverted.find("\"m.png\""), 7, "{ file = \"m.png\", invert = false }");
  EXPECT_EQ(scan(not_inverted), scan(alone));
}

// A rule's mask on a spaced layer thins that rule's items once the spacing
// is settled, and no other rule's: a black one leaves none of them.
TEST_F(MaskPlacementTest, ARulesMaskOnASpacedLayerThinsItsItems) {
  test::writeFile(dir_->file("black.png"), test::greyPng(4, 4, [](int, int) { return 0; }));
  const std::string head = "[[layer]]\nname = \"s\"\nspacing = 3\n";
  const std::string first = "[[layer.rule]]\ntiles = [\"20-27\"]\nchance = 100\nitems = [[100, 1]]\n";
  const std::string second =
      "[[layer.rule]]\ntiles = [\"30-37\"]\nchance = 100\nitems = [[200, 1]]\n";
  const std::vector<Placed> plain = scan(head + first + second);
  const std::vector<Placed> masked = scan(head + first + "mask = \"black.png\"\n" + second);
  std::vector<Placed> expected;
  for (const Placed& p : plain)
    if (p.itemId == 200) expected.push_back(p);
  EXPECT_EQ(masked, expected);
  EXPECT_GT(expected.size(), 500u);
  EXPECT_GT(plain.size(), expected.size() + 300);
}

// A mask laid over an area reads its picture there, a pixel a cell when
// the sizes agree and stretched otherwise; outside the area it keeps every
// item, inverted or not. Pieces of the map get the items of the whole.
TEST_F(MaskPlacementTest, AMaskOverAnAreaThinsOnlyThere) {
  constexpr ScanArea kRegion{60, 20, 123, 83};
  auto level = [](int x, int y) { return x < 20 ? 0 : 60 + (x * 5 + y * 3) % 190; };
  test::writeFile(dir_->file("region.png"), test::greyPng(64, 64, level));
  test::writeFile(dir_->file("half.png"),
                  test::greyPng(32, 32, [&](int x, int y) { return level(2 * x, 2 * y); }));
  MaskPicture half;
  std::string error;
  ASSERT_TRUE(decodeMaskPicture(test::readFile(dir_->file("half.png")), &half, &error));
  const MaskSampler stretched(half, 60, 20, 123, 83, false);

  const std::string rule =
      "[[layer.rule]]\ntiles = [\"20-37\"]\nchance = 100\nitems = [[100, 1]]\n";
  const std::vector<Placed> plain = scan("[[layer]]\nname = \"l\"\n" + rule);
  auto exact = [&](int x, int y) {
    return static_cast<uint32_t>(level(x - kRegion.x_min, y - kRegion.y_min)) * 257;
  };
  struct Case {
    std::string mask;
    std::function<uint32_t(int, int)> inside;
  };
  const Case cases[] = {
      {"{ file = \"region.png\", area = [60, 20, 123, 83] }", exact},
      {"{ file = \"region.png\", area = [60, 20, 123, 83], invert = true }",
       [&](int x, int y) { return kFullMask - exact(x, y); }},
      {"{ file = \"half.png\", area = [60, 20, 123, 83] }",
       [&](int x, int y) { return stretched.valueAt(x, y); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    const std::string text = "[[layer]]\nname = \"l\"\nmask = " + c.mask + "\n" + rule;
    const std::vector<Placed> masked = scan(text);
    std::vector<Placed> expected;
    int64_t outside = 0;
    for (const Placed& p : plain) {
      if (!kRegion.contains(p.x, p.y)) {
        expected.push_back(p);
        ++outside;
      } else if (keeps(p, c.inside(p.x, p.y))) {
        expected.push_back(p);
      }
    }
    EXPECT_EQ(masked, expected);
    EXPECT_GT(outside, 10000);
    EXPECT_LT(expected.size(), plain.size() - 500);
    std::vector<Placed> joined;
    for (const ScanArea& piece : {ScanArea{0, 0, 90, 50}, ScanArea{91, 0, 191, 50},
                                  ScanArea{0, 51, 191, 127}}) {
      const std::vector<Placed> part = scan(text, piece);
      joined.insert(joined.end(), part.begin(), part.end());
    }
    std::sort(joined.begin(), joined.end(), [](const Placed& a, const Placed& b) {
      return std::tie(a.y, a.x) < std::tie(b.y, b.x);
    });
    EXPECT_EQ(joined, masked);
  }

  // An area that reaches outside the map is a fault at its place.
  const LayeredRules outside = test::rulesOf(
      "[[layer]]\nname = \"a\"\nmask = { file = \"region.png\", area = [100, 0, 192, 63] }\n");
  RuleMasks masks;
  EXPECT_FALSE(loadRuleMasks(dir_->file("r.toml"), outside, kMap, &masks, &error));
  EXPECT_EQ(error, dir_->file("r.toml") +
                       ":3:38: mask \"region.png\": the area 100,0,192,63 reaches outside the "
                       "map (x 0 to 191, y 0 to 127)");
}

// One picture laid over two areas reads over each by that area's own
// placement, and over an area one cell wide as over any; pieces of the
// map get the items of the whole. An area that reaches below a map wider
// than it is high is refused.
TEST_F(MaskPlacementTest, EachAreaOfAPictureIsItsOwn) {
  auto level = [](int x, int y) { return (x * 7 + y * 11) % 256; };
  test::writeFile(dir_->file("areas.png"), test::greyPng(64, 64, level));
  MaskPicture picture;
  std::string error;
  ASSERT_TRUE(decodeMaskPicture(test::readFile(dir_->file("areas.png")), &picture, &error));
  struct Use {
    const char* layer;
    int item;
    ScanArea area;
  };
  const Use uses[] = {{"l", 100, {60, 20, 123, 83}},
                      {"i", 200, {100, 40, 163, 103}},
                      {"n", 300, {70, 10, 70, 73}}};
  std::string plain_text, masked_text;
  for (const Use& use : uses) {
    const std::string head = "[[layer]]\nname = \"" + std::string(use.layer) + "\"\n";
    const std::string rule = "[[layer.rule]]\ntiles = [\"20-37\"]\nchance = 100\nitems = [[" +
                             std::to_string(use.item) + ", 1]]\n";
    const ScanArea& a = use.area;
    plain_text += head + rule;
    masked_text += head + "mask = { file = \"areas.png\", area = [" + std::to_string(a.x_min) +
                   ", " + std::to_string(a.y_min) + ", " + std::to_string(a.x_max) + ", " +
                   std::to_string(a.y_max) + "] }\n" + rule;
  }
  const std::vector<Placed> masked = scan(masked_text);
  std::vector<Placed> expected;
  int64_t thinned[3] = {};
  for (const Placed& p : scan(plain_text)) {
    const size_t u = p.itemId / 100 - 1;
    const Use& use = uses[u];
    const MaskSampler sampler(picture, use.area.x_min, use.area.y_min, use.area.x_max,
                              use.area.y_max, false);
    if (maskKeeps(cellValue(ruleKey(1, use.layer, 0), cellKey(p.x, p.y)),
                  sampler.valueAt(p.x, p.y))) {
      expected.push_back(p);
    } else {
      ++thinned[u];
    }
  }
  EXPECT_EQ(masked, expected);
  EXPECT_GT(thinned[0], 1000);
  EXPECT_GT(thinned[1], 1000);
  EXPECT_GT(thinned[2], 20);
  test::expectPiecesAsTheWhole(masked, {0, 90, 191}, {0, 50, 127},
                               [&](const ScanArea& area, std::vector<RuleTally>* tallies) {
                                 return scan(masked_text, area, tallies);
                               });

  // The map is 192 x 128: a row past 127 lies below it, though not past
  // the widest column.
  const LayeredRules below = test::rulesOf(
      "[[layer]]\nname = \"a\"\nmask = { file = \"areas.png\", area = [0, 100, 63, 130] }\n");
  RuleMasks masks;
  EXPECT_FALSE(loadRuleMasks(dir_->file("r.toml"), below, kMap, &masks, &error));
  EXPECT_EQ(error, dir_->file("r.toml") +
                       ":3:37: mask \"areas.png\": the area 0,100,63,130 reaches outside the "
                       "map (x 0 to 191, y 0 to 127)");
}

// Pieces of an area get the items of the whole, masks included, and the
// tallies count what the masks clear.
TEST_F(MaskPlacementTest, PiecesGetTheItemsOfTheWhole) {
  const std::string text = R"(
[[layer]]
name = "l"
spacing = 3
mask = "m.png"
[[layer.rule]]
tiles = ["20-37"]
chance = 100
items = [[100, 1]]
[[layer]]
name = "f"
mask = { file = "grey.png", invert = true }
avoid = { l = 2 }
[[layer.rule]]
tiles = ["30-33"]
chance = 40
items = [[200, 1]]
mask = "m.png"
)";
  std::vector<RuleTally> tallies;
  const std::vector<Placed> whole = scan(text, kWhole, &tallies);
  ASSERT_EQ(tallies.size(), 2u);
  int64_t cleared = 0, sum = 0;
  for (int y = 0; y < kMap.height; ++y) {
    for (int x = 0; x < kMap.width; ++x) {
      const uint16_t tile = maskMapCell(x, y).tileId;
      if (tile < 30 || tile > 33) continue;
      const uint32_t value = combineMasks(kFullMask - 100 * 257, pictureValue(x, y));
      cleared += value == 0;
      sum += value;
    }
  }
  EXPECT_EQ(tallies[1].maskCleared, cleared);
  EXPECT_EQ(tallies[1].maskSum, sum);
  const ScanArea pieces[] = {{0, 0, 70, 60}, {71, 0, 191, 60}, {0, 61, 130, 127},
                             {131, 61, 191, 127}};
  std::vector<Placed> joined;
  for (const ScanArea& area : pieces) {
    const std::vector<Placed> piece = scan(text, area);
    std::vector<Placed> expected;
    for (const Placed& p : whole)
      if (area.contains(p.x, p.y)) expected.push_back(p);
    EXPECT_EQ(piece, expected) << area.x_min << " " << area.y_min;
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(joined.size(), whole.size());
}

// A picture named twice is read once; faults name the rule file's
// "mask" key.
TEST_F(MaskPlacementTest, ReadsEachPictureOnceAndReportsAtTheKey) {
  const LayeredRules rules = test::rulesOf(R"(
[[layer]]
name = "a"
mask = "m.png"
[[layer.rule]]
tiles = [1]
chance = 1
items = [[1, 1]]
mask = "./m.png"
[[layer]]
name = "b"
mask = { file = "m.png", invert = true }
)");
  RuleMasks masks;
  std::string error;
  ASSERT_TRUE(loadRuleMasks(dir_->file("r.toml"), rules, kMap, &masks, &error)) << error;
  EXPECT_EQ(masks.files().size(), 1u);
  EXPECT_EQ(masks.memoryBytes(), static_cast<size_t>(kMap.width * kMap.height));
  EXPECT_EQ(masks.named().size(), 3u);
  // For a small area it keeps only the pixels that the area's cells read.
  const ScanArea small{10, 20, 29, 24};
  ASSERT_TRUE(loadRuleMasks(dir_->file("r.toml"), rules, kMap, &masks, &error, &small));
  EXPECT_EQ(masks.memoryBytes(), 20u * 5u);

  const LayeredRules missing = test::rulesOf(
      "[[layer]]\nname = \"a\"\n  mask = \"none.png\"\n");
  EXPECT_FALSE(loadRuleMasks(dir_->file("r.toml"), missing, kMap, &masks, &error));
  EXPECT_EQ(error.rfind(dir_->file("r.toml") + ":3:3: mask \"none.png\": cannot read \"" +
                            dir_->file("none.png") + "\": ",
                        0),
            0u)
      << error;
}

}  // namespace
}  // namespace strewgen
