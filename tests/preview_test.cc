#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/preview_command_line.h"
#include "app/preview_driver.h"
#include "preview/item_density.h"
#include "preview/item_layers.h"
#include "preview/mask_shade.h"
#include "preview/picture/image.h"
#include "preview/picture/text_font.h"
#include "preview/terrain/palette.h"
#include "tests/png_fixture.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

// A PNG decoded with libpng.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  Rgb at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Decoded decodePng(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  Decoded decoded;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return decoded;
  image.format = PNG_FORMAT_RGB;
  decoded.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr))
    return decoded;
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  return decoded;
}

// True when the picture shows `text` in the legend's colour with its top
// left corner at (x, y): every pixel of the text, drawn apart, matches.
bool showsText(const Decoded& png, int x, int y, const std::string& text, int scale) {
  const Rgb ink{230, 230, 230};
  const int width = textWidth(text, scale);
  Image expected(width, kGlyphHeight * scale, Rgb{1, 2, 3});
  drawText(&expected, 0, 0, text, scale, ink);
  for (int dy = 0; dy < expected.height(); ++dy) {
    for (int dx = 0; dx < width; ++dx) {
      if ((expected.at(dx, dy) == ink) != (png.at(x + dx, y + dy) == ink)) return false;
    }
  }
  return true;
}

// Items over the 64 rows of a map 8192 cells across, evenly spread: item
// 700 on one cell in `westEvery` of x 1000 ... 1999, item 9 on one in 5
// of x 4000 ... 4999.
std::string twoStrips(int westEvery) {
  std::string script;
  int32_t serial = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 1000; x < 2000; ++x)
      if ((x * 7 + y * 13) % westEvery == 0)
        script += test::worldItemRecord(x, y, 0, 700, serial++);
    for (int x = 4000; x < 5000; ++x)
      if ((x * 7 + y * 13) % 5 == 0) script += test::worldItemRecord(x, y, 0, 9, serial++);
  }
  return script;
}

class PreviewTest : public testing::Test {
 protected:
  void SetUp() override {
    test::makeSparseMap(map_);
    // A hill of tile 5 at (15, 15) on flat ground of tile 0.
    test::putCell(map_, 15, 15, 5, 10);
    test::writeFile(script_,
                    test::worldItemRecord(12, 12, 0, 3277, 0) + test::worldItemRecord(12, 12, 0, 3278, 1) +
                        test::worldItemRecord(17, 11, 0, 700, 2) + test::worldItemRecord(15, 15, 10, 700, 3) +
                        test::worldItemRecord(100, 100, 0, 9, 4));  // outside the area
  }

  int preview(std::vector<std::string> args) {
    args.insert(args.begin(), "strewgen-preview");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return previewMain(static_cast<int>(argv.size()), argv.data(), &console_);
  }

  test::TempDir dir_;
  const std::string map_ = dir_.file("world.map");
  const std::string script_ = dir_.file("items.wsc");
  const std::string picture_ = dir_.file("preview.png");
  test::CapturedConsole console_;
};

// A legend's line too wide is cut to the most whole characters that leave
// room for "..", in one pass: a name of megabytes is cut as fast as a
// short one.
TEST(TextFontTest, FitsTextByWholeCharacters) {
  const int scale = 2;
  const int dots = textWidth("..", scale);
  const struct {
    std::string text;
    int width;
    std::string fitted;
  } cases[] = {
      {"forest", 1000, "forest"},
      {"forestwww", textWidth("fores", scale) + dots, "fores.."},
      {"forestwww", textWidth("fores", scale) + dots - 1, "fore.."},
      {"forestwww", dots - 1, ".."},
      // An accented letter is one character (drawn as one sign): kept or
      // cut whole, never split into bytes.
      {"pr\xC3\xA9swww", textWidth("pr\xC3\xA9", scale) + dots, "pr\xC3\xA9.."},
      {"pr\xC3\xA9swww", textWidth("pr\xC3\xA9", scale) + dots - 1, "pr.."},
  };
  for (const auto& c : cases) EXPECT_EQ(fitText(c.text, scale, c.width), c.fitted) << c.text;
  const std::string huge(10'000'000, 'w');
  const std::string fitted = fitText(huge, scale, 300);
  EXPECT_LE(textWidth(fitted, scale), 300);
  EXPECT_GT(textWidth(fitted.substr(0, fitted.size() - 2) + "w..", scale), 300);
}

TEST_F(PreviewTest, DrawsTerrainItemsAndLegend) {
  ASSERT_EQ(preview({map_, "-s", script_, "-o", picture_, "--area",
                     "10,10,19,19"}),
            0)
      << console_.err;
  const Decoded png = decodePng(picture_);
  // 10 x 10 cells at 16 pixels each, and the legend beside them.
  EXPECT_EQ(png.width, 160 + 240);
  EXPECT_EQ(png.height, 160);

  auto centre = [](int cell) { return (cell - 10) * 16 + 8; };
  // The whole map is one terrain, of the first terrain colour (the hill's
  // one cell joins the ground around it).
  const Rgb flat = shadeTerrain(terrainColourByHeight(0), 0, 0);
  EXPECT_EQ(png.at(centre(11), centre(18)), flat);
  EXPECT_EQ(png.at(0, 0), flat);
  // Item 700 (two marks) ranks before 3277 (one mark, its companion not
  // counted).
  EXPECT_EQ(png.at(centre(17), centre(11)), rankedItemColour(0));
  EXPECT_EQ(png.at(centre(15), centre(15)), rankedItemColour(0));
  EXPECT_EQ(png.at(centre(12), centre(12)), rankedItemColour(1));
  EXPECT_EQ(png.at((12 - 10) * 16, centre(12)), outlineOf(rankedItemColour(1)));
  // The hill's east neighbour lies lower and faces away from the light.
  EXPECT_EQ(png.at(centre(16), centre(15)), shadeTerrain(terrainColourByHeight(0), 0, -10));
  // The legend: the terrains, named by their ids, then the items, the
  // most frequent first. (On a map this large the groups come from a
  // sample of its blocks, which leaves out the hill's: tile 5 stands alone.)
  EXPECT_EQ(png.at(160 + 14, 26 + 6), terrainColourByHeight(0));
  EXPECT_TRUE(showsText(png, 160 + 28, 26 + 1, "0", 2));
  EXPECT_TRUE(showsText(png, 160 + 8, 26 + 14, "99 CELLS, 2 ITEMS", 2));
  EXPECT_EQ(png.at(160 + 14, 56 + 6), terrainColour(5));
  EXPECT_TRUE(showsText(png, 160 + 8, 56 + 14, "1 CELLS, 1 ITEMS", 2));
  EXPECT_TRUE(showsText(png, 160 + 8, 94, "ITEMS", 2));
  EXPECT_EQ(png.at(160 + 14, 112 + 6), rankedItemColour(0));
  EXPECT_TRUE(showsText(png, 160 + 28, 112 + 1, "700", 2));
  EXPECT_EQ(png.at(160 + 14, 130 + 6), rankedItemColour(1));
  EXPECT_TRUE(showsText(png, 160 + 80, 130 + 1, "1", 2));

  EXPECT_EQ(console_.out,
            "records read  5\n"
            "items shown   3 (a two-part item and its companion count once)\n"
            "area          10 10 19 19 (10 x 10 cells)\n"
            "picture       " + picture_ + " (16 x 16 pixels per cell)\n"
            "\n"
            "item id    items   share\n"
            "    700        2   66.7%\n"
            "   3277        1   33.3%\n"
            "\n"
            "tile id    items   share\n"
            "      0        2   66.7%\n"
            "      5        1   33.3%\n"
            "\n"
            "    cells    items  per cell  terrain\n"
            "       99        2    0.0202  0\n"
            "        1        1    1.0000  5\n");
}

TEST_F(PreviewTest, DefaultAreaIsTheRecordsWithAMarginAndCsvSummary) {
  ASSERT_EQ(preview({map_, "--script", script_, "--output", picture_, "--csv"}),
            0)
      << console_.err;
  EXPECT_EQ(console_.out,
            "kind,id,count,share\n"
            "records,,5,\n"
            "items,,4,\n"
            "area,8 7 104 104,,\n"
            "item,700,2,0.5000\n"
            "item,9,1,0.2500\n"
            "item,3277,1,0.2500\n"
            "tile,0,3,0.7500\n"
            "tile,5,1,0.2500\n"
            "terrain,0,3,0.7500\n"
            "terrain,5,1,0.2500\n"
            "terrain cells,0,9505,0.9999\n"
            "terrain cells,5,1,0.0001\n");
  const Decoded png = decodePng(picture_);
  EXPECT_EQ(png.width, 97 * 10 + 240);  // 97 x 98 cells at 10 pixels
  EXPECT_EQ(png.height, 98 * 10);
}

// Where a pixel covers several cells the items show as density: the
// denser ground has more of its pixels dotted, ground without items none,
// and the legend gives the scale in items per cell.
TEST_F(PreviewTest, DensityWhereAPixelCoversSeveralCells) {
  // 8192 cells across: 2 x 2 cells to a pixel.
  const MapSize size{8192, 64};
  test::makeSparseMap(map_, size);
  // One item per 50 cells on x 1000 ... 1999 and one per 5 on x 4000 ...
  // 4999, evenly spread.
  test::writeFile(script_, twoStrips(50));
  ASSERT_EQ(preview({"--map-size", "8192x64", map_, "-s", script_, "-o", picture_,
                     "-a", "0,0,8191,63"}),
            0)
      << console_.err;
  const Decoded png = decodePng(picture_);
  ASSERT_EQ(png.width, 4096 + 240);
  const Rgb ground = shadeTerrain(terrainColourByHeight(0), 0, 0);
  // The share of dotted pixels in columns [from, to) of the map part, away
  // from the ends of the strips, where the window reaches past them.
  auto dotted = [&](int from, int to) {
    int dots = 0, pixels = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = from; x < to; ++x, ++pixels) {
        const Rgb pixel = png.at(x, y);
        if (pixel == ItemDensity::kDensityColour) {
          ++dots;
        } else {
          EXPECT_EQ(pixel, ground) << x << ',' << y;
        }
      }
    }
    return static_cast<double>(dots) / pixels;
  };
  EXPECT_EQ(dotted(0, 400), 0.0);
  const double sparse = dotted(520, 980), dense = dotted(2020, 2480);
  // The step is 0.05 items per cell: 0.02 is the first step (2 of 16
  // pixels dotted), 0.2 the fourth (6 of 16).
  EXPECT_NEAR(sparse, 2.0 / 16, 0.02);
  EXPECT_NEAR(dense, 6.0 / 16, 0.02);

  // The legend's scale, under its heading, after the one terrain.
  const int scale_top = 8 + 18 + 30 + 8;
  EXPECT_TRUE(showsText(png, 4096 + 8, scale_top, "ITEMS PER CELL", 2));
  const char* const bounds[8] = {"<= 0.05", "<= 0.1",  "<= 0.15", "<= 0.2",
                                 "<= 0.25", "<= 0.3", "<= 0.35", "> 0.35"};
  for (int level = 1; level <= 8; ++level) {
    const int y = scale_top + 18 * level;
    EXPECT_TRUE(showsText(png, 4096 + 28, y + 1, bounds[level - 1], 2)) << level;
    // Each step's swatch is its dot pattern at three times its size, so
    // that its dots can be counted: 2, 3, 5, 6, 8, 9, 11 and 12 of 16, the
    // share its step dots on the map.
    int dots = 0;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        const Rgb first = png.at(4096 + 8 + 3 * column, y + 3 * row);
        for (int d = 0; d < 9; ++d)
          EXPECT_EQ(png.at(4096 + 8 + 3 * column + d % 3, y + 3 * row + d / 3), first);
        if (first == ItemDensity::kDensityColour) {
          ++dots;
        } else {
          EXPECT_EQ(first, (Rgb{128, 128, 128}));
        }
      }
    }
    constexpr int kDots[8] = {2, 3, 5, 6, 8, 9, 11, 12};
    EXPECT_EQ(dots, kDots[level - 1]) << level;
  }
}

// A 64 x 48 map: its cells stand where --map-size says, its records may
// lie anywhere inside it and nowhere outside.
TEST_F(PreviewTest, MapOfAnotherSize) {
  const MapSize size{64, 48};
  test::makeSparseMap(map_, size);
  test::putCell(map_, 63, 47, 5, 10, size);
  test::writeFile(script_, test::worldItemRecord(63, 47, 10, 700, 0) +
                               test::worldItemRecord(60, 40, 0, 9, 1));
  ASSERT_EQ(preview({"--map-size", "64x48", map_, "-s", script_, "-o", picture_,
                     "--csv"}),
            0)
      << console_.err;
  // The default area is the records with a margin, cut at the map's edge.
  EXPECT_EQ(console_.out,
            "kind,id,count,share\n"
            "records,,2,\n"
            "items,,2,\n"
            "area,56 36 63 47,,\n"
            "item,9,1,0.5000\n"
            "item,700,1,0.5000\n"
            "tile,0,1,0.5000\n"
            "tile,5,1,0.5000\n"
            "terrain,0 5,2,1.0000\n"
            "terrain cells,0 5,96,1.0000\n");
  const Decoded png = decodePng(picture_);
  ASSERT_EQ(png.width, 8 * 16 + 240);
  EXPECT_EQ(png.at(7 * 16 + 8, 11 * 16 + 8), rankedItemColour(1));

  const std::string try_help = "Try 'strewgen-preview --help'.\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{map_, "--map-size", "64x48", "-a", "0,0,64,10"}, 2,
       "strewgen-preview: the area \"0,0,64,10\" is not "
       "X_MIN,Y_MIN,X_MAX,Y_MAX inside the map (x 0 to 63, y 0 to 47, "
       "minimums first)\n" + try_help},
      {{map_, "--csv=yes"}, 2,
       "strewgen-preview: option --csv takes no value\n" + try_help},
      {{map_, "--map-size", "64x50"}, 2,
       "strewgen-preview: the map size \"64x50\" is not WIDTHxHEIGHT with "
       "each a multiple of 8 from 8 to 65536\n" + try_help},
      {{map_, "-s", script_}, 1,
       "strewgen-preview: " + map_ +
           ": file is 9408 bytes, a whole world map needs 77070336 bytes\n"},
  };
  for (const Case& c : cases) {
    console_ = test::CapturedConsole();
    EXPECT_EQ(preview(c.args), c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(console_.err, c.err);
  }
  // A record outside the map is a malformed script.
  test::writeFile(script_, test::worldItemRecord(64, 0, 0, 700, 0));
  console_ = test::CapturedConsole();
  EXPECT_EQ(preview({"--map-size=64x48", map_, "-s", script_, "-o", picture_}),
            1);
  EXPECT_EQ(console_.err, "strewgen-preview: " + script_ +
                              ": line 5: 64 is out of range for X (0 to 63)\n");
}

// A script that begins with a byte-order mark reads as one without it.
TEST_F(PreviewTest, AScriptWithAByteOrderMarkReadsAsWithout) {
  ASSERT_EQ(preview({map_, "-s", script_, "-o", picture_, "-a", "10,10,19,19"}), 0);
  const std::string summary = console_.out;
  const std::string picture = test::readFile(picture_);
  test::writeFile(script_, "\xEF\xBB\xBF" + test::readFile(script_));
  console_ = test::CapturedConsole();
  ASSERT_EQ(preview({map_, "-s", script_, "-o", picture_, "-a", "10,10,19,19"}), 0)
      << console_.err;
  EXPECT_EQ(console_.out, summary);
  EXPECT_TRUE(test::readFile(picture_) == picture);
}

// An area one cell wide, or one cell high, is drawn like any other.
TEST_F(PreviewTest, AnAreaOneCellAcrossIsDrawn) {
  struct Case {
    const char* area;
    int width, height;  // of the map part, 16 pixels a cell
  };
  for (const Case& c : {Case{"12,10,12,19", 16, 160}, Case{"10,12,19,12", 160, 16}}) {
    console_ = test::CapturedConsole();
    ASSERT_EQ(preview({map_, "-s", script_, "-o", picture_, "-a", c.area}), 0) << console_.err;
    const Decoded png = decodePng(picture_);
    EXPECT_EQ(png.width, c.width + 240) << c.area;
    EXPECT_GE(png.height, c.height) << c.area;  // or as high as the legend
    EXPECT_EQ(png.at(8, 8), shadeTerrain(terrainColourByHeight(0), 0, 0)) << c.area;
  }
}

// --plain draws the terrain alone, a pixel a cell, whatever the area:
// the terrain of the usual picture without its items and legend.
TEST_F(PreviewTest, PlainPictureIsTheTerrainAtAPixelACell) {
  ASSERT_EQ(preview({map_, "-s", script_, "-o", picture_, "--area", "10,10,19,19"}), 0);
  const Decoded full = decodePng(picture_);
  console_ = test::CapturedConsole();
  const std::string plain = dir_.file("plain.png");
  ASSERT_EQ(preview({map_, "--plain", "-o", plain, "--area", "10,10,19,19"}), 0) << console_.err;
  // With an area, the line that lays a mask painted over it on its cells.
  EXPECT_EQ(console_.out,
            plain + ": the terrain of 10,10,19,19, 10 x 10 pixels, a pixel a cell\n"
                    "a mask painted over it lies on the same cells with:\n"
                    "mask = { file = \"masks/painted.png\", area = [10, 10, 19, 19] }\n");
  const Decoded png = decodePng(plain);
  ASSERT_EQ(png.width, 10);
  ASSERT_EQ(png.height, 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      // Cells without an item in the usual picture show their terrain.
      if ((x + 10 == 12 && y + 10 == 12) || (x + 10 == 17 && y + 10 == 11) ||
          (x + 10 == 15 && y + 10 == 15))
        continue;
      EXPECT_EQ(png.at(x, y), full.at(x * 16 + 8, y * 16 + 8)) << x << " " << y;
    }
  }
  // The whole map by default: 6144 x 4096 pixels.
  console_ = test::CapturedConsole();
  ASSERT_EQ(preview({map_, "--plain", "-o", plain}), 0);
  EXPECT_EQ(console_.out,
            plain + ": the terrain of 0,0,6143,4095, 6144 x 4096 pixels, a pixel a cell\n");
  const Decoded whole = decodePng(plain);
  EXPECT_EQ(whole.width, 6144);
  EXPECT_EQ(whole.height, 4096);
  EXPECT_EQ(whole.at(16, 15), shadeTerrain(terrainColourByHeight(0), 0, -10));
}

// The area may follow the map as strewgen takes it, four numbers: the
// same picture and summary as -a gives.
TEST_F(PreviewTest, TheAreaAfterTheMapIsTheAreaOfTheOption) {
  ASSERT_EQ(preview({map_, "-s", script_, "-o", picture_, "-a", "10,10,19,19"}), 0);
  const std::string by_option = test::readFile(picture_);
  const std::string summary = console_.out;
  const std::string second = dir_.file("second.png");
  console_ = test::CapturedConsole();
  ASSERT_EQ(preview({"-s", script_, "-o", second, map_, "10", "10", "19", "19"}), 0)
      << console_.err;
  EXPECT_TRUE(test::readFile(second) == by_option);
  std::string expected = summary;
  expected.replace(expected.find(picture_), picture_.size(), second);
  EXPECT_EQ(console_.out, expected);
}

// The preview replaces a PNG only when it drew it (its mark), or with
// --force: a painting saved over a base, or a mask, is kept, even one
// written with no chunk but the picture's own.
TEST_F(PreviewTest, ReplacesOnlyPicturesItDrew) {
  ASSERT_EQ(preview({map_, "-s", script_, "-a", "10,10,20,20", "-o", picture_}), 0);
  const std::string drawn = test::readFile(picture_);
  ASSERT_NE(drawn.find("stRWdrawn by strewgen-preview"), std::string::npos);
  // The same picture unmarked, as a plain encoder writes a mask: no chunk
  // but IHDR, PLTE, IDAT and IEND.
  std::string unmarked = drawn;
  const size_t mark = unmarked.find("stRW") - 4;
  unmarked.erase(mark, 12 + 25);
  // A painting saved over it: a paint program's own chunk.
  std::string painted = unmarked;
  painted.insert(33, test::pngChunk("tEXt", std::string("Software\0paint", 14)));
  const std::string refused = "strewgen-preview: " + picture_ +
                              ": is a PNG picture that strewgen-preview did not draw (a "
                              "painting, a mask?); strewgen-preview replaces only its own "
                              "pictures: give --force to replace it\n";
  const struct {
    const char* name;
    std::string before;
    std::vector<std::string> more;
    bool replaced;
  } cases[] = {
      {"its own picture", drawn, {}, true},
      {"a mask of no chunk but its own", unmarked, {}, false},
      {"a painting over its picture", painted, {}, false},
      {"a mask painted elsewhere", test::greyPng(8, 8, [](int x, int) { return x * 30; }), {},
       false},
      {"a painting, with --force", painted, {"--force"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFile(picture_, c.before);
    console_ = test::CapturedConsole();
    std::vector<std::string> args = {map_, "-s", script_, "-a", "10,10,20,21", "-o", picture_};
    args.insert(args.end(), c.more.begin(), c.more.end());
    EXPECT_EQ(preview(args), c.replaced ? 0 : 1);
    if (c.replaced) {
      EXPECT_NE(test::readFile(picture_), c.before);
    } else {
      EXPECT_EQ(console_.err, refused);
      EXPECT_EQ(test::readFile(picture_), c.before);
    }
  }
  // The same for the base to paint on.
  test::writeFile(picture_, painted);
  console_ = test::CapturedConsole();
  EXPECT_EQ(preview({map_, "--plain", "-a", "10,10,20,21", "-o", picture_}), 1);
  EXPECT_EQ(console_.err, refused);
  EXPECT_EQ(test::readFile(picture_), painted);
}

TEST_F(PreviewTest, CommandLineAndFileErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::string missing = dir_.file("missing.wsc");
  const std::string try_help = "Try 'strewgen-preview --help'.\n";
  const Case cases[] = {
      {{}, 2, "strewgen-preview: no map path given\n" + try_help},
      {{map_, "--area", "1,2,3"}, 2,
       "strewgen-preview: the area \"1,2,3\" is not X_MIN,Y_MIN,X_MAX,Y_MAX "
       "inside the map (x 0 to 6143, y 0 to 4095, minimums first)\n" + try_help},
      {{map_, "--area", "5,0,4,0"}, 2,
       "strewgen-preview: the area \"5,0,4,0\" is not X_MIN,Y_MIN,X_MAX,Y_MAX "
       "inside the map (x 0 to 6143, y 0 to 4095, minimums first)\n" + try_help},
      {{map_, "--bogus"}, 2, "strewgen-preview: unknown option --bogus\n" + try_help},
      // Control characters are written out, so that the message stays one line.
      {{map_, "--bo\ngus"}, 2, "strewgen-preview: unknown option --bo\\x0Agus\n" + try_help},
      {{map_, "-a", "1,2,3,4\r"}, 2,
       "strewgen-preview: the area \"1,2,3,4\\x0D\" is not X_MIN,Y_MIN,X_MAX,Y_MAX "
       "inside the map (x 0 to 6143, y 0 to 4095, minimums first)\n" + try_help},
      {{map_, "-o"}, 2, "strewgen-preview: option -o needs a value\n" + try_help},
      {{map_, map_}, 2,
       "strewgen-preview: more than one map path (\"" + map_ + "\" and \"" +
           map_ + "\")\n" + try_help},
      {{map_, "1", "2", "3", "4", "-a", "1,2,3,4"}, 2,
       "strewgen-preview: the area is given twice: by --area and after the map\n" + try_help},
      {{map_, "1", "2", "3"}, 2,
       "strewgen-preview: more than one map path (\"" + map_ + "\" and \"1\")\n" + try_help},
      {{map_, "1", "2", "3", "0x4"}, 2,
       "strewgen-preview: the area \"1 2 3 0x4\" is not X_MIN Y_MIN X_MAX Y_MAX inside the "
       "map (x 0 to 6143, y 0 to 4095, minimums first)\n" + try_help},
      // After "--" an argument that begins with "-" is a map path.
      {{map_, "--", "-o"}, 2,
       "strewgen-preview: more than one map path (\"" + map_ + "\" and \"-o\")\n" +
           try_help},
      {{"--"}, 2, "strewgen-preview: no map path given\n" + try_help},
      {{map_, "--version=1"}, 2,
       "strewgen-preview: option --version takes no value\n" + try_help},
      {{map_, "-s", missing}, 1,
       "strewgen-preview: " + missing + ": No such file or directory\n"},
      {{map_, "-s", script_, "-o", script_}, 1,
       "strewgen-preview: " + script_ +
           ": is the same file as the one being read: the script\n"},
      {{map_, "-s", script_, "-o", map_}, 1,
       "strewgen-preview: " + map_ + ": is the same file as the one being read: the map\n"},
      {{map_, "--plain", "-s", script_}, 2,
       "strewgen-preview: --plain draws the terrain alone: it takes no --script\n" + try_help},
      {{map_, "--plain", "--csv"}, 2,
       "strewgen-preview: --plain draws the terrain alone: it takes no --csv\n" + try_help},
      {{map_, "--plain", "-o", map_}, 1,
       "strewgen-preview: " + map_ + ": is the same file as the one being read: the map\n"},
  };
  const uint64_t script_before = test::fileChecksum(script_);
  const uint64_t map_before = test::fileChecksum(map_);
  for (const Case& c : cases) {
    console_ = test::CapturedConsole();
    EXPECT_EQ(preview(c.args), c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(console_.err, c.err);
    EXPECT_EQ(console_.out, "");
  }
  EXPECT_EQ(test::fileChecksum(script_), script_before);
  EXPECT_EQ(test::fileChecksum(map_), map_before);

  test::writeFile(script_, "SECTION WORLDITEM 0\r\n{\r\nSERIAL 0\r\nID x\r\n");
  console_ = test::CapturedConsole();
  EXPECT_EQ(preview({map_, "-s", script_, "-o", picture_}), 1);
  EXPECT_EQ(console_.err, "strewgen-preview: " + script_ +
                              ": line 4: expected a whole number after \"ID \", "
                              "found \"ID x\"\n");
  EXPECT_FALSE(test::fileExists(picture_));
  // A file of NUL bytes is binary data, not a script of no records.
  test::writeFile(script_, std::string(512, '\0'));
  console_ = test::CapturedConsole();
  EXPECT_EQ(preview({map_, "-s", script_, "-o", picture_}), 1);
  EXPECT_EQ(console_.err, "strewgen-preview: " + script_ +
                              ": line 1: a NUL byte: binary data, not a world item script\n");
  EXPECT_FALSE(test::fileExists(picture_));

  console_ = test::CapturedConsole();
  EXPECT_EQ(preview({"--help"}), 0);
  EXPECT_EQ(console_.out, kPreviewUsage);
  console_ = test::CapturedConsole();
  EXPECT_EQ(preview({"--version", map_}), 0);
  EXPECT_EQ(console_.out, "strewgen-preview " STREWGEN_VERSION "\n");
  EXPECT_EQ(console_.err, "");
}

// A rule file of two layers over the fixture: the terrains named and one
// coloured, item 700 placed by both layers (it belongs to the first),
// item 800 by neither, and an existing script with a record at (18, 18).
class PreviewRulesTest : public PreviewTest {
 protected:
  void SetUp() override {
    PreviewTest::SetUp();
    test::writeFile(script_,
                    test::worldItemRecord(12, 12, 0, 3277, 0) + test::worldItemRecord(12, 12, 0, 3278, 1) +
                        test::worldItemRecord(17, 11, 0, 700, 2, 5) +
                        test::worldItemRecord(15, 15, 10, 700, 3) +
                        test::worldItemRecord(13, 17, 0, 9, 4, 7) +
                        test::worldItemRecord(11, 13, 0, 800, 5));
    test::writeFile(dir_.file("town.wsc"), test::worldItemRecord(18, 18, 0, 1, 0));
    test::writeFile(rules_, R"(existing = ["town.wsc"]
[terrains]
ground = { tiles = [0], colour = "#406080" }
hill = { tiles = [5] }
[[layer]]
name = "trees"
colour = "#112233"
  [[layer.rule]]
  tiles = ["ground"]
  chance = 1
  items = [[3277, 1], [700, 1]]
[[layer]]
name = "rocks"
  [[layer.rule]]
  tiles = ["hill", "ground"]
  chance = 1
  items = [[700, 1], [9, 1]]
)");
  }
  static int centre(int cell) { return (cell - 10) * 16 + 8; }
  const std::string rules_ = dir_.file("rules.toml");
  static constexpr Rgb kTrees{0x11, 0x22, 0x33};
};

// Items show in their layer's colour, whatever the area, with the
// existing records in theirs and the terrains named and coloured by the
// rule file; the legend lists the layers and the summary counts them.
TEST_F(PreviewRulesTest, ItemsShowByLayer) {
  for (const std::string area : {"10,10,19,19", "11,11,18,18"}) {
    console_ = test::CapturedConsole();
    ASSERT_EQ(preview({map_, "-s", script_, "-o", picture_, "-a", area, "-r", rules_}), 0)
        << console_.err;
    const Decoded png = decodePng(picture_);
    const int pixels = 16;  // the most a cell gets
    const int first = area[1] == '0' ? 10 : 11;
    auto at = [&](int x, int y) {
      return png.at((x - first) * pixels + pixels / 2, (y - first) * pixels + pixels / 2);
    };
    EXPECT_EQ(at(12, 12), kTrees) << area;
    EXPECT_EQ(at(17, 11), kTrees) << area;
    EXPECT_EQ(at(15, 15), kTrees) << area;
    EXPECT_EQ(at(13, 17), rankedItemColour(1)) << area;
    EXPECT_EQ(at(11, 13), ItemLayers::kOtherColour) << area;
    EXPECT_EQ(at(18, 18), ItemLayers::kExistingColour) << area;
    EXPECT_EQ(at(14, 12), shadeTerrain(Rgb{0x40, 0x60, 0x80}, 0, 0)) << area;
  }
  const Decoded png = decodePng(picture_);  // of the smaller area, 8 cells across
  const int left = 8 * 16;
  EXPECT_TRUE(showsText(png, left + 28, 26 + 1, "ground", 2));
  EXPECT_EQ(png.at(left + 14, 26 + 6), (Rgb{0x40, 0x60, 0x80}));
  EXPECT_TRUE(showsText(png, left + 28, 56 + 1, "hill", 2));
  EXPECT_TRUE(showsText(png, left + 8, 94, "LAYERS", 2));
  const struct {
    const char* name;
    Rgb colour;
    const char* count;
  } rows[] = {{"trees", kTrees, "3"},
              {"rocks", rankedItemColour(1), "1"},
              {"other", ItemLayers::kOtherColour, "1"},
              {"existing", ItemLayers::kExistingColour, "1"}};
  for (int i = 0; i < 4; ++i) {
    const int y = 112 + 18 * i;
    EXPECT_EQ(png.at(left + 14, y + 6), rows[i].colour) << rows[i].name;
    EXPECT_TRUE(showsText(png, left + 28, y + 1, rows[i].name, 2)) << rows[i].name;
    EXPECT_TRUE(showsText(png, left + 150, y + 1, rows[i].count, 2)) << rows[i].name;
  }
  EXPECT_NE(console_.out.find("\n"
                              "layer       items   share\n"
                              "trees           3   60.0%\n"
                              "rocks           1   20.0%\n"
                              "other           1   20.0%\n"
                              "existing        1\n"),
            std::string::npos)
      << console_.out;

  // One layer alone: the others' items are not drawn, the counts stay; with
  // --hues each layer's items per hue.
  console_ = test::CapturedConsole();
  ASSERT_EQ(preview({map_, "-s", script_, "-o", picture_, "-a", "10,10,19,19", "-r", rules_,
                     "--layer", "rocks", "--hues", "--csv"}),
            0)
      << console_.err;
  const Decoded alone = decodePng(picture_);
  EXPECT_EQ(alone.at(centre(13), centre(17)), rankedItemColour(1));
  EXPECT_EQ(alone.at(centre(17), centre(11)), shadeTerrain(Rgb{0x40, 0x60, 0x80}, 0, 0));
  EXPECT_EQ(alone.at(centre(11), centre(13)), shadeTerrain(Rgb{0x40, 0x60, 0x80}, 0, 0));
  EXPECT_EQ(alone.at(centre(18), centre(18)), ItemLayers::kExistingColour);
  EXPECT_TRUE(showsText(alone, 160 + 28, 112 + 1, "rocks", 2));
  EXPECT_TRUE(showsText(alone, 160 + 28, 130 + 1, "existing", 2));
  const std::string csv = console_.out;
  EXPECT_NE(csv.find("layer,trees,3,0.6000\nlayer,rocks,1,0.2000\nlayer,other,1,0.2000\n"
                     "existing,,1,\n"
                     "hue,trees 0,2,0.6667\nhue,trees 5,1,0.3333\nhue,rocks 7,1,1.0000\n"
                     "hue,other 0,1,1.0000\n"),
            std::string::npos)
      << csv;

  // A palette given as well takes the ids it names from the terrains.
  test::writeFile(dir_.file("palette.txt"), "0 #A00000 flat\n");
  ASSERT_EQ(preview({map_, "-s", script_, "-o", picture_, "-a", "10,10,19,19", "-r", rules_,
                     "-p", dir_.file("palette.txt")}),
            0)
      << console_.err;
  const Decoded painted = decodePng(picture_);
  EXPECT_EQ(painted.at(centre(14), centre(12)), shadeTerrain(Rgb{0xA0, 0, 0}, 0, 0));
  EXPECT_TRUE(showsText(painted, 160 + 28, 26 + 1, "flat", 2));
  EXPECT_TRUE(showsText(painted, 160 + 28, 56 + 1, "hill", 2));
}

// How the rule file's terrains and layers colour and count what the
// preview shows: a tile of two terrains is the first's; terrains without a
// colour take the muted ones in order among themselves; a palette line of
// a terrain's name gives it its colour; "existing" counts the records in
// the area shown; a hue's share is of its own layer's items.
TEST_F(PreviewRulesTest, TerrainsAndCountsFollowTheRuleFile) {
  test::putCell(map_, 14, 18, 5, 0);  // the hill once more, away from the items
  test::putCell(map_, 16, 13, 7, 0);
  test::writeFile(dir_.file("town.wsc"), test::worldItemRecord(18, 18, 0, 1, 0) +
                                             test::worldItemRecord(30, 30, 0, 1, 1));
  // The fixture's layers over terrains of its own.
  std::string text = test::readFile(rules_);
  text.replace(text.find("[terrains]"), text.find("[[layer]]") - text.find("[terrains]"),
               "[terrains]\nhill = { tiles = [5] }\nground = { tiles = [0], colour = "
               "\"#406080\" }\nrise = { tiles = [5, 7] }\nslope = { tiles = [7] }\n");
  test::writeFile(dir_.file("terrains.toml"), text);
  const std::string rules = dir_.file("terrains.toml");
  ASSERT_EQ(preview({map_, "-s", script_, "-o", picture_, "-a", "10,10,19,19", "-r", rules,
                     "--hues"}),
            0)
      << console_.err;
  Decoded png = decodePng(picture_);
  // Tile 5 is the hill's (first in the file), not the rise's; the rise,
  // though third, is the second without a colour of its own; tile 7 is the
  // rise's too, as it comes before the slope.
  TerrainColoursByName byName;
  const Rgb hill = byName.colourOf("hill");
  const Rgb rise = byName.colourOf("rise");
  EXPECT_EQ(png.at(centre(14), centre(18)), shadeTerrain(hill, 0, 0));
  EXPECT_EQ(png.at(centre(16), centre(13)), shadeTerrain(rise, 0, 0));
  const std::string& out = console_.out;
  EXPECT_NE(out.find("        1        0    0.0000  rise\n"), std::string::npos) << out;
  EXPECT_NE(out.find("        2        1    0.5000  hill\n"), std::string::npos) << out;
  // The town's second record lies outside the area.
  EXPECT_NE(out.find("\nexisting        1\n"), std::string::npos) << out;
  // Item 700 is the trees' (3 items: hues 0, 0 and 5), 9 the rocks' (hue 7).
  EXPECT_NE(out.find("layer         hue    items   share of the layer\n"
                     "trees           0        2   66.7%\n"
                     "trees           5        1   33.3%\n"
                     "rocks           7        1  100.0%\n"),
            std::string::npos)
      << out;
  console_ = test::CapturedConsole();
  ASSERT_EQ(preview({map_, "-s", script_, "-o", picture_, "-a", "10,10,17,17", "-r", rules}), 0);
  EXPECT_NE(console_.out.find("\nexisting        0\n"), std::string::npos) << console_.out;

  // A palette line named as a terrain colours it; its ids join the terrain.
  test::writeFile(dir_.file("palette.txt"), "1000 #A01020 rise\n");
  ASSERT_EQ(preview({map_, "-s", script_, "-o", picture_, "-a", "10,10,19,19", "-r", rules, "-p",
                     dir_.file("palette.txt")}),
            0)
      << console_.err;
  png = decodePng(picture_);
  EXPECT_EQ(png.at(centre(16), centre(13)), shadeTerrain(Rgb{0xA0, 0x10, 0x20}, 0, 0));
  EXPECT_EQ(png.at(centre(14), centre(18)), shadeTerrain(hill, 0, 0));
}

// Where items show as density, --layer counts the one layer's items alone.
TEST_F(PreviewRulesTest, DensityOfOneLayer) {
  const MapSize size{8192, 64};
  test::makeSparseMap(map_, size);
  test::writeFile(script_, twoStrips(5));
  for (const bool alone : {false, true}) {
    std::vector<std::string> args = {"--map-size", "8192x64", map_, "-s", script_, "-o",
                                     picture_, "-a", "0,0,8191,63", "-r", rules_};
    if (alone) args.insert(args.end(), {"--layer", "rocks"});
    ASSERT_EQ(preview(args), 0) << console_.err;
    const Decoded png = decodePng(picture_);
    auto dots = [&](int from, int to) {
      int count = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = from; x < to; ++x) count += png.at(x, y) == ItemDensity::kDensityColour;
      return count;
    };
    EXPECT_EQ(dots(520, 980) > 0, !alone);  // trees: 700
    EXPECT_GT(dots(2020, 2480), 0);         // rocks: 9
  }
}

TEST_F(PreviewRulesTest, Faults) {
  const std::string try_help = "Try 'strewgen-preview --help'.\n";
  const std::string bad = dir_.file("bad.toml");
  test::writeFile(bad, "[[layer]]\nname = \"a\"\ncolour = \"red\"\n");
  const std::string classic = dir_.file("rules.txt");
  test::writeFile(classic, "0, 100, 700, 1\n");
  const std::string missing = dir_.file("missing.toml");
  const std::string lost = dir_.file("lost.toml");
  test::writeFile(lost, "existing = [\"gone.wsc\"]\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{map_, "--layer", "trees"}, 2,
       "strewgen-preview: --layer shows the layers of a rule file: it needs --rules\n" +
           try_help},
      {{map_, "--hues"}, 2,
       "strewgen-preview: --hues shows the layers of a rule file: it needs --rules\n" +
           try_help},
      {{map_, "--plain", "-r", rules_, "--layer", "trees"}, 2,
       "strewgen-preview: --plain draws the terrain alone: it takes no --layer\n" + try_help},
      {{map_, "-s", script_, "-r", rules_, "--layer", "tree"}, 2,
       "strewgen-preview: " + rules_ +
           ": no layer is named \"tree\"; its layers are \"trees\", \"rocks\"\n"},
      {{map_, "-s", script_, "-r", bad}, 2,
       "strewgen-preview: " + bad +
           ":3:10: \"colour\" must be \"#RRGGBB\" (red, green and blue in hexadecimal), not "
           "\"red\"\n"},
      {{map_, "-s", script_, "-r", classic}, 2,
       "strewgen-preview: " + classic +
           ": not a layered rule file: --rules reads the layers of a .toml file\n"},
      {{map_, "-s", script_, "-r", missing}, 1,
       "strewgen-preview: " + missing + ": No such file or directory\n"},
      {{map_, "-s", script_, "-r", lost}, 1,
       "strewgen-preview: " + lost + ":1:13: cannot read the existing script \"" +
           dir_.file("gone.wsc") + "\": No such file or directory\n"},
      {{map_, "-s", script_, "-r", rules_, "-o", rules_}, 1,
       "strewgen-preview: " + rules_ + ": is the same file as the one being read: the rule "
       "file\n"},
      {{map_, "-s", script_, "-r", rules_, "-o", dir_.file("town.wsc")}, 1,
       "strewgen-preview: " + dir_.file("town.wsc") +
           ": is the same file as the one being read: the existing script \"town.wsc\"\n"},
  };
  const uint64_t rules_before = test::fileChecksum(rules_);
  for (const Case& c : cases) {
    console_ = test::CapturedConsole();
    EXPECT_EQ(preview(c.args), c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(console_.err, c.err);
    EXPECT_EQ(console_.out, "");
    EXPECT_FALSE(test::fileExists(picture_));
  }
  EXPECT_EQ(test::fileChecksum(rules_), rules_before);
}

// Colour distance, squared.
int distance2(Rgb a, Rgb b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// On a map whose terrains each mix four tile ids, every cell of a terrain
// is drawn in nearly one colour, far from every other terrain's; a palette
// gives its terrains its colours and names.
TEST_F(PreviewTest, MixedTerrainsReadAsOneColourEach) {
  test::writeMap(map_, test::kSmallMap, test::mixedTerrainCell);
  test::writeFile(script_, "");
  const std::string palette = dir_.file("palette.txt");
  test::writeFile(palette, "# the sea\n10-13 #2050C0 sea\n");
  for (const bool named : {false, true}) {
    std::vector<std::string> args = {"--map-size", "64x48", map_, "-s", script_, "-o",
                                     picture_, "-a", "0,0,63,47"};
    if (named) args.insert(args.end(), {"--palette", palette});
    console_ = test::CapturedConsole();
    ASSERT_EQ(preview(args), 0) << console_.err;
    const Decoded png = decodePng(picture_);
    // The colour of each cell (16 x 16 pixels), by terrain; the edge
    // columns 20 and 44 may go to either side.
    std::vector<Rgb> cells[3];
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        if (x == 20 || x == 44) continue;
        cells[x < 20 ? 0 : x < 44 ? 1 : 2].push_back(png.at(x * 16 + 8, y * 16 + 8));
      }
    }
    int within = 0, between = INT32_MAX;
    for (int t = 0; t < 3; ++t) {
      for (const Rgb& a : cells[t]) within = std::max(within, distance2(a, cells[t][0]));
      for (int u = t + 1; u < 3; ++u) {
        for (size_t i = 0; i < cells[t].size(); i += 37)
          for (size_t j = 0; j < cells[u].size(); j += 41)
            between = std::min(between, distance2(cells[t][i], cells[u][j]));
      }
    }
    // Shading may vary a terrain's colour a little; terrains stay apart by
    // three times as much.
    EXPECT_LT(9 * within, between) << within << " " << between;
    if (named) {
      // Water is flat, so its shading is that of its height alone.
      EXPECT_EQ(png.at(5 * 16 + 8, 5 * 16 + 8), shadeTerrain(Rgb{0x20, 0x50, 0xC0}, -10, 0));
      // Second in the legend, after the grass of 24 columns.
      EXPECT_TRUE(showsText(png, 1024 + 28, 56 + 1, "sea", 2));
      EXPECT_NE(console_.out.find("      960        0    0.0000  sea\n"), std::string::npos)
          << console_.out;
    }
  }
}

TEST_F(PreviewTest, PaletteErrors) {
  const std::string palette = dir_.file("palette.txt");
  const std::string missing = dir_.file("missing.txt");
  test::writeFile(palette, "# terrains\n2 #2050C0 sea\n3-2 #00FF00 grass\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{map_, "-s", script_, "-o", picture_, "--palette", palette}, 2,
       "strewgen-preview: " + palette + ": line 3: the range 3-2 runs backwards\n"},
      {{map_, "-s", script_, "-o", picture_, "-p", missing}, 1,
       "strewgen-preview: " + missing + ": No such file or directory\n"},
      {{map_, "-s", script_, "-o", picture_, "--palette=" + dir_.path()}, 1,
       "strewgen-preview: " + dir_.path() + ": Is a directory\n"},
  };
  for (const Case& c : cases) {
    console_ = test::CapturedConsole();
    EXPECT_EQ(preview(c.args), c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(console_.err, c.err);
    EXPECT_EQ(console_.out, "");
    EXPECT_FALSE(test::fileExists(picture_));
  }
}

// The built binary, run in a folder of its own, prints and writes what the
// preview does in this process, byte for byte; a malformed palette stops it
// before it writes anything.
TEST(PreviewBinary, WritesThePictureAndRefusesAMalformedPalette) {
  test::TempDir dir;
  test::writeMap(dir.file("world.map"), test::kSmallMap, test::mixedTerrainCell);
  test::writeFile(dir.file("items.wsc"), test::worldItemRecord(30, 10, 5, 700, 0) +
                                             test::worldItemRecord(50, 20, 30, 3277, 1) +
                                             test::worldItemRecord(50, 20, 30, 3278, 2));
  test::writeFile(dir.file("palette.txt"), "10-13 #2050C0 sea\n30-35 #206020 forest\n");
  const std::vector<std::string> args = {"--map-size", "64x48", "-p", "palette.txt",
                                         "world.map"};
  const test::RunResult run = test::runPreviewBinary(dir.path(), args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string picture = test::readFile(dir.file("preview.png"));

  // The same in this process, in the same folder's files.
  test::TempDir here;
  for (const char* name : {"world.map", "items.wsc", "palette.txt"})
    test::writeFile(here.file(name), test::readFile(dir.file(name)));
  std::vector<std::string> local = {"strewgen-preview", "--map-size", "64x48", "-p",
                                    here.file("palette.txt"), "-s", here.file("items.wsc"),
                                    "-o", "preview.png", here.file("world.map")};
  std::vector<const char*> argv;
  for (const std::string& arg : local) argv.push_back(arg.c_str());
  test::CapturedConsole console;
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(here.path());
  const int status = previewMain(static_cast<int>(argv.size()), argv.data(), &console);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run.out, console.out);
  EXPECT_EQ(picture, test::readFile(here.file("preview.png")));
  EXPECT_NE(run.out.find("  forest\n"), std::string::npos) << run.out;

  test::writeFile(dir.file("palette.txt"), "# colours\n10-13 #2050C0 sea\n\n14 2050C0 land\n");
  std::filesystem::remove(dir.file("preview.png"));
  const test::RunResult bad = test::runPreviewBinary(dir.path(), args);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "strewgen-preview: palette.txt: line 4: expected a colour #RRGGBB, "
                     "found \"2050C0\"\n");
  EXPECT_FALSE(test::fileExists(dir.file("preview.png")));
}

TEST(Palette, StableAndDistinctForNeighbours) {
  for (int id = 0; id < 65535; ++id) {
    const uint16_t tile = static_cast<uint16_t>(id);
    ASSERT_NE(terrainColour(tile), terrainColour(static_cast<uint16_t>(tile + 1)))
        << id;
  }
  for (int rank = 0; rank < kRankedColours; ++rank) {
    for (int other = rank + 1; other < kRankedColours; ++other)
      EXPECT_NE(rankedItemColour(rank), rankedItemColour(other));
  }
}

// Terrains without a colour take one their names suggest, judged by hue
// and lightness rather than exact values: water blue, grass light green
// and forest dark green, never the other way round, and names that say
// nothing in hues apart from all of those.
TEST(Palette, TerrainColoursFollowTheirNames) {
  enum Look { kBlue, kLightGreen, kDarkGreen, kTan, kGreyBrown, kWhite, kOlive, kOther };
  auto lookOf = [](Rgb c) {
    const int r = c.r, g = c.g, b = c.b;
    if (r > 220 && g > 220 && b > 220) return kWhite;
    if (b > r + 40 && b > g + 20) return kBlue;
    if (g > r + 30 && g > b + 30) return g > 150 ? kLightGreen : kDarkGreen;
    if (r > 180 && g > 160 && b < g && b > 100) return kTan;
    if (r > b && g > b && r - b < 45 && r < 180) return kGreyBrown;
    if (r > b + 40 && g > b + 40 && std::abs(r - g) < 20 && r < 140) return kOlive;
    return kOther;
  };
  const std::pair<const char*, Look> cases[] = {
      {"water", kBlue},         {"Deep Sea", kBlue},         {"lake", kBlue},
      {"river-bank-water", kBlue}, {"ocean", kBlue},         {"grass", kLightGreen},
      {"Meadow", kLightGreen},  {"forest", kDarkGreen},      {"woodland", kDarkGreen},
      {"sand", kTan},           {"beach", kTan},             {"desert", kTan},
      {"rock", kGreyBrown},     {"stone", kGreyBrown},       {"cliffs", kGreyBrown},
      {"mountain", kGreyBrown}, {"snow", kWhite},            {"ice", kWhite},
      {"swamp", kOlive},        {"marsh", kOlive},           {"lava", kOther},
      {"cave", kOther},         {"farmland", kOther},        {"dungeon", kOther},
  };
  TerrainColoursByName byName;
  std::vector<Rgb> given;
  for (const auto& [name, look] : cases) {
    const Rgb colour = byName.colourOf(name);
    EXPECT_EQ(lookOf(colour), look) << name << " " << int{colour.r} << "," << int{colour.g}
                                    << "," << int{colour.b};
    // Two terrains never share a colour.
    EXPECT_EQ(std::count(given.begin(), given.end(), colour), 0) << name;
    given.push_back(colour);
  }
}

// No picture replaces a file that the preview reads or that its rule file
// names, in any mode and by any name: as given, through "..", through a
// symbolic link or as a hard link. Each is refused with both named, and
// every file stays as it was.
TEST_F(PreviewRulesTest, NeverWritesOverAFileItReadsOrItsRulesName) {
  std::string text = test::readFile(rules_);
  text.insert(text.find("name = \"rocks\"\n") + 15,
              "mask = \"m.png\"\nspacing = { file = \"sp.png\", white = 1, black = 3 }\n");
  text.insert(text.find("  items = [[3277, 1], [700, 1]]\n"), "  mask = \"rm.png\"\n");
  const std::string masked = dir_.file("masked.toml");
  test::writeFile(masked, text);
  for (const char* picture : {"m.png", "rm.png", "sp.png"})
    test::writeFile(dir_.file(picture), test::greyPng(8, 8, [](int, int) { return 200; }));
  const std::string palette = dir_.file("palette.txt");
  test::writeFile(palette, "0 #102030 ground\n");
  std::filesystem::create_directory(dir_.file("sub"));

  struct Input {
    std::string path;
    std::string name;
    bool ofRules;   // read only with --rules
    bool isScript;  // read only when items are drawn
  };
  const Input inputs[] = {
      {map_, "the map", false, false},
      {script_, "the script", false, true},
      {palette, "the palette", false, false},
      {masked, "the rule file", true, false},
      {dir_.file("town.wsc"), "the existing script \"town.wsc\"", true, false},
      {dir_.file("m.png"), "the mask \"m.png\"", true, false},
      {dir_.file("rm.png"), "the mask \"rm.png\"", true, false},
      {dir_.file("sp.png"), "the spacing picture \"sp.png\"", true, false},
  };
  const std::vector<std::vector<std::string>> modes = {
      {"-s", script_, "-p", palette},
      {"--plain", "-p", palette},
      {"-s", script_, "-p", palette, "-r", masked},
      {"-s", script_, "-p", palette, "-r", masked, "--layer", "rocks"},
      {"-s", script_, "-p", palette, "-r", masked, "--hues", "--csv"},
      {"--plain", "-p", palette, "-r", masked},
  };
  std::vector<uint64_t> before;
  for (const Input& input : inputs) before.push_back(test::fileChecksum(input.path));
  int links = 0;
  for (const std::vector<std::string>& mode : modes) {
    const bool rules = std::find(mode.begin(), mode.end(), "-r") != mode.end();
    const bool plain = mode.front() == "--plain";
    for (const Input& input : inputs) {
      if ((input.ofRules && !rules) || (input.isScript && plain)) continue;
      const std::string base = std::filesystem::path(input.path).filename().string();
      std::vector<std::string> outputs = {input.path, dir_.file("sub/../" + base)};
      if (STREWGEN_TEST_POSIX) {
        const std::string soft = dir_.file("soft" + std::to_string(links));
        const std::string hard = dir_.file("hard" + std::to_string(links++));
        std::filesystem::create_symlink(input.path, soft);
        std::filesystem::create_hard_link(input.path, hard);
        outputs.push_back(soft);
        outputs.push_back(hard);
      }
      for (const std::string& output : outputs) {
        std::vector<std::string> args = {map_, "-o", output};
        args.insert(args.end(), mode.begin(), mode.end());
        console_ = test::CapturedConsole();
        EXPECT_EQ(preview(args), 1) << testing::PrintToString(args);
        EXPECT_EQ(console_.err, "strewgen-preview: " + output +
                                    ": is the same file as the one being read: " +
                                    input.name + "\n");
      }
    }
  }
  for (size_t i = 0; i < std::size(inputs); ++i)
    EXPECT_EQ(test::fileChecksum(inputs[i].path), before[i]) << inputs[i].path;
  EXPECT_FALSE(test::fileExists(picture_));
}

// The picture replaces only a PNG picture (or an empty file), unless
// --force says so: a script or a rule file given as -o would be lost.
TEST_F(PreviewTest, ReplacesOnlyAPictureUnlessForced) {
  const std::string other = dir_.file("other.wsc");
  const std::string notes = dir_.file("notes.toml");
  test::writeFile(other, test::worldItemRecord(1, 1, 0, 5, 0));
  test::writeFile(notes, "[[layer]]\n");
  for (const std::string& output : {other, notes}) {
    console_ = test::CapturedConsole();
    EXPECT_EQ(preview({map_, "-s", script_, "-o", output, "-a", "0,0,31,31"}), 1);
    const std::string kind = output == other ? "a world item script" : "a text file";
    EXPECT_EQ(console_.err, "strewgen-preview: " + output + ": is " + kind +
                                ", not a PNG picture; strewgen-preview replaces only a picture "
                                "(or an empty file): give --force to replace it\n");
  }
  EXPECT_EQ(test::readFile(notes), "[[layer]]\n");
  EXPECT_EQ(test::readFile(other), test::worldItemRecord(1, 1, 0, 5, 0));
  test::writeFile(dir_.file("empty.png"), "");
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-o", picture_}, {"-o", picture_},
        {"-o", dir_.file("empty.png")}, {"--force", "-o", notes}}) {
    args.insert(args.end(), {map_, "-s", script_, "-a", "0,0,31,31"});
    EXPECT_EQ(preview(args), 0) << testing::PrintToString(args) << console_.err;
    EXPECT_TRUE(test::readFile(args[args[0] == "--force" ? 2 : 1]).starts_with("\x89PNG"));
  }
}

// On an area taller than it is wide each row of cells is shaded by the
// mask's own row: a mask darker row by row down the area.
TEST_F(PreviewRulesTest, MasksShadeEachRowOfATallArea) {
  std::string text = test::readFile(rules_);
  text.insert(text.find("name = \"trees\"\n") + 15,
              "mask = { file = \"rows.png\", area = [10, 10, 19, 19] }\n");
  const std::string masked = dir_.file("masked.toml");
  test::writeFile(masked, text);
  test::writeFile(dir_.file("rows.png"),
                  test::greyPng(10, 10, [](int, int y) { return 255 - 28 * y; }));
  auto draw = [&](const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> args = {map_, "-s", script_, "-a", "10,10,14,19", "-r", masked,
                                     "-o", out};
    args.insert(args.end(), more.begin(), more.end());
    console_ = test::CapturedConsole();
    EXPECT_EQ(preview(args), 0) << console_.err;
    return decodePng(out);
  };
  const Decoded plain = draw(dir_.file("plain.png"), {});
  const Decoded shaded = draw(dir_.file("shaded.png"), {"--masks"});
  const std::set<std::pair<int, int>> marked = {{12, 12}, {13, 17}, {11, 13}};
  for (int y = 10; y <= 19; ++y) {
    for (int x = 10; x <= 14; ++x) {
      if (marked.count({x, y}) > 0) continue;
      const Rgb before = plain.at(centre(x), centre(y));
      EXPECT_EQ(shaded.at(centre(x), centre(y)),
                maskShaded(before, static_cast<uint32_t>(255 - 28 * (y - 10)) * 257))
          << x << "," << y;
    }
  }
}

// --masks darkens the ground where the masks thin the items, the more the
// fewer they keep, cell by cell: a mask black on the west half of the
// area shades that half where its rules' tiles lie (not a cell of the
// hill, which the masked layer does not place on), and a white one
// changes no pixel of the map. With one layer alone, only its masks count.
TEST_F(PreviewRulesTest, MasksShadeTheGroundTheyThin) {
  test::putCell(map_, 13, 19, 5, 0);
  std::string text = test::readFile(rules_);
  text.insert(text.find("name = \"trees\"\n") + 15,
              "mask = { file = \"m.png\", area = [10, 10, 19, 19] }\n");
  const std::string masked = dir_.file("masked.toml");
  test::writeFile(masked, text);
  auto paint = [&](int west) {
    test::writeFile(dir_.file("m.png"),
                    test::greyPng(10, 10, [&](int x, int) { return x < 5 ? west : 255; }));
  };
  const std::vector<std::string> area = {map_, "-s", script_, "-a", "10,10,19,19"};
  auto draw = [&](const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> args = area;
    args.insert(args.end(), {"-r", masked, "-o", out});
    args.insert(args.end(), more.begin(), more.end());
    console_ = test::CapturedConsole();
    EXPECT_EQ(preview(args), 0) << console_.err;
    return decodePng(out);
  };
  paint(0);
  const Decoded plain = draw(dir_.file("plain.png"), {});
  const Decoded shaded = draw(dir_.file("shaded.png"), {"--masks"});
  const Decoded rocks = draw(dir_.file("rocks.png"), {"--masks", "--layer", "rocks"});
  const Decoded rocks_plain = draw(dir_.file("rocks-plain.png"), {"--layer", "rocks"});
  paint(255);
  const Decoded white = draw(dir_.file("white.png"), {"--masks"});
  const std::set<std::pair<int, int>> marked = {{12, 12}, {17, 11}, {15, 15}, {13, 17},
                                                {11, 13}, {18, 18}};
  int darker = 0;
  for (int y = 10; y <= 19; ++y) {
    for (int x = 10; x <= 19; ++x) {
      if (marked.count({x, y}) > 0) continue;
      const Rgb before = plain.at(centre(x), centre(y));
      const bool thinned = x < 15 && !(x == 13 && y == 19);
      const Rgb expected = thinned ? maskShaded(before, 0) : before;
      EXPECT_EQ(shaded.at(centre(x), centre(y)), expected) << x << "," << y;
      EXPECT_EQ(white.at(centre(x), centre(y)), before) << x << "," << y;
      EXPECT_EQ(rocks.at(centre(x), centre(y)), rocks_plain.at(centre(x), centre(y)));
      darker += expected != before;
    }
  }
  EXPECT_GT(darker, 40);
  // The legend says what the shading means, and only with --masks.
  auto tellsOfMasks = [](const Decoded& png) {
    for (int y = 0; y + 14 < png.height; ++y)
      if (showsText(png, 160 + 8, y, "MASKS", 2)) return true;
    return false;
  };
  EXPECT_TRUE(tellsOfMasks(shaded));
  EXPECT_FALSE(tellsOfMasks(plain));
  EXPECT_EQ(maskShaded(Rgb{100, 150, 200}, kFullMask), (Rgb{100, 150, 200}));
  EXPECT_EQ(maskShaded(Rgb{100, 150, 200}, 0),
            (Rgb{static_cast<uint8_t>((100 * 3 + 28 * 7 + 5) / 10),
                 static_cast<uint8_t>((150 * 3 + 18 * 7 + 5) / 10),
                 static_cast<uint8_t>((200 * 3 + 46 * 7 + 5) / 10)}));

  // Without a rule file there are no masks; a mask it cannot read fails.
  console_ = test::CapturedConsole();
  EXPECT_EQ(preview({map_, "--masks"}), 2);
  EXPECT_EQ(console_.err,
            "strewgen-preview: --masks shows the masks of a rule file: it needs --rules\n"
            "Try 'strewgen-preview --help'.\n");
  std::filesystem::remove(dir_.file("m.png"));
  console_ = test::CapturedConsole();
  std::vector<std::string> args = area;
  args.insert(args.end(), {"-r", masked, "-o", picture_, "--masks"});
  EXPECT_EQ(preview(args), 1);
  EXPECT_EQ(console_.err.rfind("strewgen-preview: " + masked + ":7:1: mask \"m.png\": cannot read", 0),
            0u)
      << console_.err;
  EXPECT_FALSE(test::fileExists(picture_));
}

}  // namespace
}  // namespace strewgen
