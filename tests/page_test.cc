#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/preview_driver.h"
#include "preview/page/block_leads.h"
#include "preview/page/page_blocks.h"
#include "preview/page/page_folder.h"
#include "preview/terrain/palette.h"
#include "tests/page_script.h"
#include "tests/png_fixture.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

namespace fs = std::filesystem;

// A map of 600 x 304 cells: grass west of x 300, water east of it, each of
// four ids mixed cell by cell, with an edge id on the grass beside the
// water, and ponds of one cell in the grass at (40 + 4k, 40) and
// (45 + 4k, 41); levels 1 and 2 above its cells.
constexpr MapSize kPageMap{600, 304};
bool isPond(int x, int y) {
  return x < 200 && ((y == 40 && x >= 40 && x % 4 == 0) || (y == 41 && x >= 45 && x % 4 == 1));
}
test::TestCell pageCell(int x, int y) {
  const uint32_t mix = test::cellHash(x, y) % 4;
  const auto tile = static_cast<uint16_t>(x >= 300 || isPond(x, y) ? 10 + mix
                                          : x >= 298               ? 25
                                                                   : 20 + mix);
  return {tile, static_cast<int8_t>((x + y) % 50 - 25)};
}

// The shade of relief the page gives cell (x, y) of the map: by its
// altitude and its rise from the cells west and north of it.
uint8_t pageShade(int x, int y) {
  const int here = pageCell(x, y).altitude;
  const int west = x > 0 ? pageCell(x - 1, y).altitude : here;
  const int north = y > 0 ? pageCell(x, y - 1).altitude : here;
  return static_cast<uint8_t>(shadeOf(here, (here - west) + (here - north)));
}

// The shade of item i of n from two planes of two bits a value, heights
// then slopes, from `at`.
uint8_t shadeAt(const std::vector<uint8_t>& bytes, size_t at, size_t n, size_t i) {
  const int shift = 2 * static_cast<int>(i % 4);
  return static_cast<uint8_t>(3 * (bytes.at(at + i / 4) >> shift & 3) +
                              (bytes.at(at + (n + 3) / 4 + i / 4) >> shift & 3));
}
size_t shadeBytes(size_t n) { return 2 * ((n + 3) / 4); }

// The bytes of a block's script, as the page decodes them.
std::vector<uint8_t> blockBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(test::pageScriptBytes(test::readFile(path), &bytes)) << path;
  return bytes;
}

// Checks each cell of a level 0 block of w x h cells, through the block's
// table of ids, and its shade against the map's cell (x0 + x, y0 + y).
// Returns where the block's items begin.
size_t expectBlockTiles(const std::vector<uint8_t>& bytes, int w, int h, int x0, int y0) {
  const size_t ids = bytes[0] | bytes[1] << 8;
  EXPECT_GT(ids, 0u);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t place = bytes[2 + 2 * ids + static_cast<size_t>(y) * w + x];
      const auto tile = static_cast<uint16_t>(bytes[2 + 2 * place] | bytes[3 + 2 * place] << 8);
      if (place >= ids || tile != pageCell(x0 + x, y0 + y).tileId) {
        ADD_FAILURE() << "cell " << x << "," << y << " of the block shows tile " << tile;
        return 0;
      }
    }
  }
  const size_t shades = 2 + 2 * ids + static_cast<size_t>(w) * h;
  const size_t n = static_cast<size_t>(w) * h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t shade = shadeAt(bytes, shades, n, static_cast<size_t>(y) * w + x);
      if (shade != pageShade(x0 + x, y0 + y)) {
        ADD_FAILURE() << "cell " << x << "," << y << " of the block has shade " << int{shade};
        return 0;
      }
    }
  }
  return shades + shadeBytes(n);
}

uint32_t countAt(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// A level 0 block as the page's script reads it: each cell's tile id and
// shade, then the items (cells relative to the block's corner).
struct DecodedCells {
  std::vector<uint16_t> tiles;
  std::vector<uint8_t> shades;
  std::vector<PageItem> items;
};
bool decodeCellBlock(const std::vector<uint8_t>& bytes, int w, int h, DecodedCells* out) {
  const size_t n = static_cast<size_t>(w) * h;
  const size_t ids = bytes.at(0) | bytes.at(1) << 8;
  size_t at = 2;
  out->tiles.assign(n, 0);
  if (ids == 0) {
    for (size_t i = 0; i < n; ++i)
      out->tiles[i] = static_cast<uint16_t>(bytes.at(at + i) | bytes.at(at + n + i) << 8);
    at += 2 * n;
  } else {
    for (size_t i = 0; i < n; ++i) {
      const size_t place = bytes.at(at + 2 * ids + i);
      if (place >= ids) return false;
      out->tiles[i] = static_cast<uint16_t>(bytes.at(at + 2 * place) | bytes.at(at + 2 * place + 1) << 8);
    }
    at += 2 * ids + n;
  }
  out->shades.resize(n);
  for (size_t i = 0; i < n; ++i) out->shades[i] = shadeAt(bytes, at, n, i);
  at += shadeBytes(n);
  const uint32_t count = countAt(bytes, at);
  at += 4;
  out->items.clear();
  uint16_t cell = 0;
  for (uint32_t i = 0; i < count; ++i) {
    cell = static_cast<uint16_t>(cell + (bytes.at(at + 2 * i) | bytes.at(at + 2 * i + 1) << 8));
    PageItem item;
    item.x = static_cast<uint16_t>(cell % w);
    item.y = static_cast<uint16_t>(cell / w);
    item.id = static_cast<uint16_t>(bytes.at(at + 2 * count + i) | bytes.at(at + 3 * count + i) << 8);
    item.kind = static_cast<uint16_t>(bytes.at(at + 4 * count + i) | bytes.at(at + 5 * count + i) << 8);
    item.z = static_cast<int8_t>(bytes.at(at + 6 * count + i));
    out->items.push_back(item);
  }
  return at + 7 * count == bytes.size();
}

// The files under a folder, as paths from it.
std::set<std::string> filesUnder(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).generic_string());
  return files;
}

// A block's table holds up to 256 ids: with 256 distinct ids every cell
// reads through it, with 257 the ids are stored whole; either way every
// cell decodes to its own id and the items after them to theirs.
TEST(PageBlocksTest, EveryCellKeepsItsIdAtTheTablesLimit) {
  constexpr int w = 17, h = 16;
  for (const int distinct : {1, 255, 256, 257, w * h}) {
    SCOPED_TRACE(distinct);
    std::vector<uint16_t> tiles(w * h);
    // Ids far from their places in the table, the first cells each its
    // own, the rest repeating them.
    std::vector<uint8_t> shades(w * h);
    for (int i = 0; i < w * h; ++i) {
      tiles[i] = static_cast<uint16_t>(65535 - 251 * (i % distinct));
      shades[i] = static_cast<uint8_t>(i * 7 % kShades);
    }
    const std::vector<PageItem> items = {
        {16, 15, 65535, 300, -128}, {0, 0, 1, 0, 127}, {5, 3, 4000, 2, 0}, {5, 3, 4001, 1, -1}};
    DecodedCells decoded;
    ASSERT_TRUE(decodeCellBlock(cellBlockBytes(tiles, shades, {}, w, h, items), w, h, &decoded));
    EXPECT_EQ(decoded.tiles, tiles);
    EXPECT_EQ(decoded.shades, shades);
    ASSERT_EQ(decoded.items.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      // Sorted by cell, those of one cell in their order.
      const PageItem& want = items[std::array<size_t, 4>{1, 2, 3, 0}[i]];
      const PageItem& got = decoded.items[i];
      EXPECT_EQ(std::tie(got.x, got.y, got.id, got.kind, got.z),
                std::tie(want.x, want.y, want.id, want.kind, want.z)) << i;
    }
  }
}

// The scripts' text: four bytes as five digits of base 85 in Z85's
// alphabet (its reference vector reads "HelloWorld"), the last k < 4 bytes
// as k + 1 digits, which a reader padding them with the highest digit
// reads back whole.
TEST(PageBlocksTest, TextHoldsFourBytesInFiveDigits) {
  EXPECT_EQ(pageText(std::vector<uint8_t>{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}),
            "HelloWorld");
  EXPECT_EQ(pageText(std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
  EXPECT_EQ(pageText({}), "");
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0, 0, 0, 0, 1},
        {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7}}) {
    const std::string text = pageText(bytes);
    ASSERT_EQ(text.size(), bytes.size() / 4 * 5 + (bytes.size() % 4 ? bytes.size() % 4 + 1 : 0));
    // Read back as the page does.
    static constexpr std::string_view kDigits =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::vector<uint8_t> back;
    for (size_t i = 0; i < text.size(); i += 5) {
      const size_t n = std::min<size_t>(5, text.size() - i);
      uint64_t value = 0;
      for (size_t j = 0; j < 5; ++j) value = value * 85 + (j < n ? kDigits.find(text[i + j]) : 84);
      for (size_t j = 0; j + 1 < n; ++j) back.push_back(static_cast<uint8_t>(value >> (24 - 8 * j)));
    }
    EXPECT_EQ(back, bytes) << text;
  }
}

// Served page after page, a block keeps its deflated lead (what its cells
// show) while that stays as it was: the script must inflate to the block's
// bytes whether the lead was kept, deflated anew because it changed, or is
// all or none of the block, and be the script a fresh start would write.
TEST(PageBlocksTest, ALeadKeptFromTheLastPageJoinsTheRestIntoOneStream) {
  constexpr int w = 256, h = 40;
  std::vector<uint16_t> tiles, moved;
  std::vector<uint8_t> shades;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      tiles.push_back(pageCell(x, y).tileId);
      moved.push_back(pageCell(x + 1, y).tileId);  // the same count of bytes
      shades.push_back(pageShade(x, y));
    }
  }
  auto items = [](int n) {
    std::vector<PageItem> out;
    for (int i = 0; i < n; ++i)
      out.push_back({static_cast<uint16_t>(i * 7 % w), static_cast<uint16_t>(i % h),
                     static_cast<uint16_t>(3000 + i), static_cast<uint16_t>(i % 3),
                     static_cast<int8_t>(i % 9)});
    return out;
  };
  struct Case {
    const char* what;
    const std::vector<uint16_t>* tiles;
    int items;
  };
  const Case cases[] = {
      {"first page", &tiles, 50},
      {"other items, the lead kept", &tiles, 900},
      {"no items", &tiles, 0},
      {"the tiles changed", &moved, 900},
      {"back again", &tiles, 50},
  };
  BlockLeads leads;
  for (const Case& c : cases) {
    size_t lead = 0;
    const std::vector<uint8_t> bytes =
        cellBlockBytes(*c.tiles, shades, {}, w, h, items(c.items), {}, &lead);
    ASSERT_LT(lead, bytes.size());
    for (const size_t split : {lead, size_t{0}, bytes.size()}) {
      const std::string script = leads.script(0, 1, 2, bytes, split, 1);
      std::vector<uint8_t> back;
      ASSERT_TRUE(test::pageScriptBytes(script, &back)) << c.what << ", split " << split;
      EXPECT_EQ(back, bytes) << c.what << ", split " << split;
      EXPECT_EQ(script, BlockLeads().script(0, 1, 2, bytes, split, 1)) << c.what;
      EXPECT_EQ(script.substr(0, 21), "strewgenBlock(0,1,2,\"");
    }
  }
  // An overview block's lead is its pixels' terrains, shades and keeps.
  size_t lead = 0;
  const std::vector<uint8_t> overview = overviewBlockBytes(
      tiles, shades, {}, w, h, 2, {{1u << 16 | 4, 9u << 16 | 2}, {}}, {}, &lead);
  EXPECT_EQ(lead, 2 * tiles.size() + shadeBytes(tiles.size()));
  std::vector<uint8_t> back;
  ASSERT_TRUE(test::pageScriptBytes(leads.script(3, 0, 0, overview, lead, 1), &back));
  EXPECT_EQ(back, overview);
}

class PageTest : public testing::Test {
 protected:
  void SetUp() override {
    test::writeMap(dir_.file("world.map"), kPageMap, pageCell);
    // A two-part tree (3277 and its companion 3278), items on the edge of
    // level 0 blocks, and one outside the area that -a asks for below.
    test::writeFile(dir_.file("items.wsc"),
                    test::worldItemRecord(10, 20, 5, 3277, 0) +
                        test::worldItemRecord(10, 20, 5, 3278, 1) +
                        test::worldItemRecord(255, 255, -7, 700, 2) +
                        test::worldItemRecord(256, 255, 3, 700, 3) +
                        test::worldItemRecord(256, 255, 4, 9, 4) +
                        test::worldItemRecord(599, 303, 0, 9, 5) +
                        test::worldItemRecord(200, 5, 1, 5000, 6));
  }

  int preview(std::vector<std::string> args) {
    args.insert(args.begin(), {"strewgen-preview", "--map-size", "600x304"});
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    console_ = test::CapturedConsole();
    const std::string cwd = fs::current_path().string();
    fs::current_path(dir_.path());
    const int status = previewMain(static_cast<int>(argv.size()), argv.data(), &console_);
    fs::current_path(cwd);
    return status;
  }

  test::TempDir dir_;
  test::CapturedConsole console_;
};

TEST_F(PageTest, WritesEveryBlockOfEveryLevelAndTheSummary) {
  ASSERT_EQ(preview({"--html", "page", "world.map"}), 0) << console_.err;
  EXPECT_EQ(console_.err, "");
  EXPECT_EQ(console_.out.substr(0, console_.out.find("\n\n")),
            "records read  7\n"
            "items shown   6 (a two-part item and its companion count once)\n"
            "area          0 0 599 303 (600 x 304 cells)\n"
            "page          page/index.html (1/4 to 16 pixels a cell)");
  std::set<std::string> expected = {
      "index.html", "strewgen-page.txt", "leaflet/leaflet.js", "leaflet/leaflet.css",
      "leaflet/LICENSE", "page/page.js", "page/page.css", "data/world.js",
      "data/1/0-0.js", "data/1/1-0.js", "data/2/0-0.js"};
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 3; ++column)
      expected.insert("data/0/" + std::to_string(column) + "-" + std::to_string(row) + ".js");
  EXPECT_EQ(filesUnder(dir_.file("page")), expected);

  // Level 0: every cell's tile id, through the block's table of them, and
  // the block's items at their cells in order of cells (the companion left
  // out, two items of one cell in the script's order). Without rules, an
  // item's kind is its id's rank: 9 and 700 twice each, then 3277 and 5000.
  struct Item {
    int x, y, id, kind, z;
  };
  struct Block {
    int column, row, w, h;
    std::vector<Item> items;
  };
  const Block blocks[] = {
      {0, 0, 256, 256, {{200, 5, 5000, 3, 1}, {10, 20, 3277, 2, 5}, {255, 255, 700, 1, -7}}},
      {1, 0, 256, 256, {{256, 255, 700, 1, 3}, {256, 255, 9, 0, 4}}},
      {2, 1, 88, 48, {{599, 303, 9, 0, 0}}},
  };
  for (const Block& block : blocks) {
    const std::vector<uint8_t> bytes =
        blockBytes(dir_.file("page/data/0/" + std::to_string(block.column) + "-" +
                             std::to_string(block.row) + ".js"));
    const size_t at =
        expectBlockTiles(bytes, block.w, block.h, block.column * 256, block.row * 256);
    ASSERT_GT(at, 0u);
    const uint32_t count = countAt(bytes, at);
    ASSERT_EQ(count, block.items.size());
    const size_t cells = at + 4, id_low = cells + 2 * count, kinds = id_low + 2 * count;
    const size_t altitudes = kinds + 2 * count;
    int cell = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const Item& item = block.items[i];
      cell += bytes[cells + 2 * i] | bytes[cells + 2 * i + 1] << 8;
      EXPECT_EQ(cell, (item.y - block.row * 256) * block.w + item.x - block.column * 256);
      EXPECT_EQ(bytes[id_low + i] | bytes[id_low + count + i] << 8, item.id);
      EXPECT_EQ(bytes[kinds + i] | bytes[kinds + count + i] << 8, item.kind);
      EXPECT_EQ(static_cast<int8_t>(bytes[altitudes + i]), item.z);
    }
    EXPECT_EQ(altitudes + count, bytes.size());
  }

  // Level 2, 4 x 4 cells a pixel: the terrain and shade of each pixel's
  // top left cell (the ponds at (40 + 4k, 40) show, those beside them do
  // not), and for each kind the pixels that hold its items, with how many.
  const std::vector<uint8_t> top = blockBytes(dir_.file("page/data/2/0-0.js"));
  constexpr int w = 150, h = 76;
  const uint8_t grass = top[0], water = top[w - 1];
  EXPECT_NE(grass, water);
  const size_t shades = static_cast<size_t>(w) * h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint16_t tile = pageCell(4 * x, 4 * y).tileId;
      ASSERT_EQ(top[static_cast<size_t>(y) * w + x], tile >= 10 && tile <= 13 ? water : grass)
          << x << "," << y;
      ASSERT_EQ(shadeAt(top, shades, w * h, static_cast<size_t>(y) * w + x), pageShade(4 * x, 4 * y))
          << x << "," << y;
    }
  }
  EXPECT_EQ(top[10 * w + 10], water);
  const std::vector<std::vector<int>> marks = {
      {63 * w + 64, 75 * w + 149}, {63 * w + 63, 63 * w + 64}, {5 * w + 2}, {1 * w + 50}};
  size_t at = shades + shadeBytes(w * h);
  for (const std::vector<int>& kind : marks) {
    const uint32_t count = countAt(top, at);
    ASSERT_EQ(count, kind.size());
    at += 4;
    int pixel = 0;
    for (uint32_t i = 0; i < count; ++i) {
      pixel += top[at + 2 * i] | top[at + 2 * i + 1] << 8;
      EXPECT_EQ(pixel, kind[i]);
      EXPECT_EQ(top[at + 2 * count + i] | top[at + 3 * count + i] << 8, 1);
    }
    at += 4 * count;
  }
  EXPECT_EQ(at, top.size());
  // The density steps come from level 2's pixels with items: at most two
  // items on 16 cells, 0.125 an item a cell, whose eight steps of 0.02
  // reach it.
  EXPECT_NE(test::readFile(dir_.file("page/data/world.js")).find("\"densityStep\":20000,"),
            std::string::npos);
}

// A pixel above the cells holds how many items of each kind lie on its
// cells, summed from the pixels below it however many; a count stops at
// the most two bytes hold.
TEST_F(PageTest, APixelCountsTheItemsOfItsCells) {
  std::string script;
  int serial = 0;
  for (const auto& [x, y, n] : {std::tuple{0, 0, 3}, std::tuple{1, 1, 2}, std::tuple{3, 3, 1},
                                std::tuple{4, 0, 1}}) {
    for (int i = 0; i < n; ++i) script += test::worldItemRecord(x, y, 0, 9, serial++);
  }
  script += test::worldItemRecord(2, 2, 0, 700, serial++);
  test::writeFile(dir_.file("items.wsc"), script);
  ASSERT_EQ(preview({"--html", "page", "world.map"}), 0) << console_.err;
  const std::vector<uint8_t> top = blockBytes(dir_.file("page/data/2/0-0.js"));
  const size_t pixels = 150 * 76;
  // Kind 0 (id 9, the most items): 6 on pixel 0, 1 on pixel 1; kind 1: 1.
  const std::vector<uint8_t> kinds(top.begin() + pixels + 2 * ((pixels + 3) / 4), top.end());
  EXPECT_EQ(kinds, (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 1, 0, 6, 1, 0, 0,
                                         1, 0, 0, 0, 0, 0, 1, 0}));

  PixelCounts counts = {5u << 16 | 0xffff, 2u << 16 | 3, 5u << 16 | 1, 2u << 16 | 4};
  mergePixelCounts(&counts);
  EXPECT_EQ(counts, (PixelCounts{2u << 16 | 7, 5u << 16 | 0xffff}));
}

// An area that starts inside a stored block of the map: a page's cells
// count from the area's corner, and only the records inside it show.
TEST_F(PageTest, AnAreaOffTheMapsBlocks) {
  ASSERT_EQ(preview({"--html", "page", "world.map", "3", "5", "299", "203"}), 0) << console_.err;
  EXPECT_NE(console_.out.find("records read  7\nitems shown   2 "), std::string::npos)
      << console_.out;
  // 297 x 199 cells: one level above the cells, at 2 x 2 cells a pixel.
  EXPECT_NE(console_.out.find("\npage          page/index.html (1/2 to 16 pixels a cell)\n"),
            std::string::npos)
      << console_.out;
  EXPECT_NE(test::readFile(dir_.file("page/data/world.js")).find("\"area\":[3,5,299,203]"),
            std::string::npos);
  for (const auto& [column, w] : {std::pair{0, 256}, std::pair{1, 41}}) {
    const std::vector<uint8_t> bytes =
        blockBytes(dir_.file("page/data/0/" + std::to_string(column) + "-0.js"));
    const size_t at = expectBlockTiles(bytes, w, 199, 3 + column * 256, 5);
    ASSERT_GT(at, 0u);
    // Block 0 holds (10, 20) and (200, 5), block 1 none.
    const uint32_t count = countAt(bytes, at);
    EXPECT_EQ(count, column == 0 ? 2u : 0u);
  }
  EXPECT_FALSE(test::fileExists(dir_.file("page/data/0/0-1.js")));
}

// A rule file may have more layers than a byte counts: an item of the
// 300th is of kind 299, and the page lists every layer.
TEST_F(PageTest, MoreLayersThanAByteCounts) {
  std::string rules;
  for (int layer = 0; layer < 300; ++layer) {
    rules += "[[layer]]\nname = \"l" + std::to_string(layer) + "\"\n[[layer.rule]]\n" +
             "tiles = [20]\nchance = 1\nitems = [[" + std::to_string(1000 + layer) + ", 1]]\n";
  }
  test::writeFile(dir_.file("many.toml"), rules);
  test::writeFile(dir_.file("items.wsc"), test::worldItemRecord(10, 20, 5, 1299, 0) +
                                              test::worldItemRecord(11, 20, 5, 1003, 1));
  ASSERT_EQ(preview({"-r", "many.toml", "--html", "page", "world.map"}), 0) << console_.err;
  const std::vector<uint8_t> bytes = blockBytes(dir_.file("page/data/0/0-0.js"));
  const size_t at = expectBlockTiles(bytes, 256, 256, 0, 0);
  ASSERT_GT(at, 0u);
  ASSERT_EQ(countAt(bytes, at), 2u);
  const size_t kinds = at + 4 + 2 * 2 + 2 * 2;
  EXPECT_EQ(bytes[kinds] | bytes[kinds + 2] << 8, 299);
  EXPECT_EQ(bytes[kinds + 1] | bytes[kinds + 3] << 8, 3);
  const std::string world = test::readFile(dir_.file("page/data/world.js"));
  EXPECT_NE(world.find("[\"l299\",\""), std::string::npos);
}

// With more terrains than a byte counts, each zoomed-out pixel keeps its
// terrain (of its top left cell) in two bytes: terrain t is the rule
// file's t-th, which holds tile id t alone.
TEST_F(PageTest, MoreTerrainsThanAByteCounts) {
  constexpr int kTerrains = 300;
  const auto tileAt = [](int x, int y) { return (x * 7 + y * 13) % kTerrains; };
  test::writeMap(dir_.file("world.map"), kPageMap, [&](int x, int y) {
    return test::TestCell{static_cast<uint16_t>(tileAt(x, y)), 0};
  });
  std::string rules = "[terrains]\n";
  for (int t = 0; t < kTerrains; ++t) {
    const std::string id = std::to_string(t);
    rules.append("t").append(id).append(" = { tiles = [").append(id).append("] }\n");
  }
  rules.append("[[layer]]\nname = \"a\"\n[[layer.rule]]\ntiles = [\"t0\"]\nchance = 1\n"
               "items = [[5, 1]]\n");
  test::writeFile(dir_.file("many.toml"), rules);
  ASSERT_EQ(preview({"-r", "many.toml", "--html", "page", "world.map"}), 0) << console_.err;
  const std::string world = test::readFile(dir_.file("page/data/world.js"));
  EXPECT_NE(world.find("\"terrainBytes\":2,"), std::string::npos);
  EXPECT_NE(world.find("\"terrains\":[\n[\"t0\",\"#"), std::string::npos);
  EXPECT_NE(world.find("\n[\"t299\",\"#"), std::string::npos);
  struct Block {
    int level, column, w, h;
  };
  for (const Block& block : {Block{1, 0, 256, 152}, Block{1, 1, 44, 152}, Block{2, 0, 150, 76}}) {
    SCOPED_TRACE(block.level * 10 + block.column);
    const std::vector<uint8_t> bytes =
        blockBytes(dir_.file("page/data/" + std::to_string(block.level) + "/" +
                             std::to_string(block.column) + "-0.js"));
    const size_t n = static_cast<size_t>(block.w) * block.h;
    ASSERT_GE(bytes.size(), 2 * n);
    int wrong = 0;
    for (int y = 0; y < block.h; ++y) {
      for (int x = 0; x < block.w; ++x) {
        const size_t i = static_cast<size_t>(y) * block.w + x;
        const int scale = 1 << block.level;
        const int want = tileAt((block.column * 256 + x) * scale, y * scale);
        if ((bytes[i] | bytes[n + i] << 8) != want && wrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " shows terrain "
                        << (bytes[i] | bytes[n + i] << 8) << ", not " << want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A page goes only where a page was or nothing is, and is written whole:
// anything else of its name, or a folder that holds a file the preview
// reads, is refused and left as it was; a failed write leaves the page
// before it whole.
TEST_F(PageTest, TheFolderIsReplacedWholeOrLeftAlone) {
  const std::string script = test::readFile(dir_.file("items.wsc"));
  const std::set<std::string> page_files = [&] {
    EXPECT_EQ(preview({"--html", "first", "world.map"}), 0) << console_.err;
    return filesUnder(dir_.file("first"));
  }();
  const std::string not_ours =
      "is a folder that strewgen-preview did not write (it has no strewgen-page.txt); give the "
      "name of a new folder";
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<std::string> args;
    std::string err;  // empty when the page is written
    std::vector<std::string> kept;  // files that must stay as they were
  };
  const auto page = [&] { ASSERT_EQ(preview({"--html", "page", "world.map"}), 0); };
  const Case cases[] = {
      {"nothing there", [] {}, {"--html", "page", "world.map"}, "", {}},
      {"a page written before, with a file added", [&] {
         page();
         test::writeFile(dir_.file("page/added.txt"), "added");
       }, {"--html", "page", "world.map"}, "", {}},
      {"named with a slash after it", page, {"--html", "page/", "world.map"}, "", {}},
      {"named with slashes after it", [] {}, {"--html", "page//", "world.map"}, "", {}},
      {"a page half written before", [&] {
         fs::create_directory(dir_.file("page.part"));
         test::writeFile(dir_.file("page.part/strewgen-page.txt"), "");
         test::writeFile(dir_.file("page.part/data.js"), "half");
       }, {"--html", "page", "world.map"}, "", {}},
      {"a file", [&] { test::writeFile(dir_.file("page"), "mine"); },
       {"--html", "page", "world.map"},
       "page: is not a folder; --html writes a folder of its own", {"page"}},
      {"in a folder that does not exist", [] {}, {"--html", "none/page", "world.map"},
       "none/page: cannot be made: the folder \"none\" does not exist", {}},
      {"someone's folder", [&] {
         fs::create_directory(dir_.file("page"));
         test::writeFile(dir_.file("page/notes.txt"), "mine");
       }, {"--html", "page", "world.map"}, "page: " + not_ours, {"page/notes.txt"}},
      {"someone's folder holding a folder named like the page's marker", [&] {
         fs::create_directories(dir_.file("page/strewgen-page.txt"));
         test::writeFile(dir_.file("page/strewgen-page.txt/notes.txt"), "mine");
       }, {"--html", "page", "world.map"}, "page: " + not_ours,
       {"page/strewgen-page.txt/notes.txt"}},
      {"someone's folder of the name the page is written in first", [&] {
         fs::create_directory(dir_.file("page.part"));
         test::writeFile(dir_.file("page.part/notes.txt"), "mine");
       }, {"--html", "page", "world.map"}, "page.part: " + not_ours, {"page.part/notes.txt"}},
      {"a page that holds the script", [&] {
         page();
         fs::rename(dir_.file("items.wsc"), dir_.file("page/items.wsc"));
       }, {"-s", "page/items.wsc", "--html", "page", "world.map"},
       "page/items.wsc: is the same file as the one being read: the script",
       {"page/items.wsc", "page/index.html"}},
      {"a page that holds a link to the map", [&] {
         page();
         fs::create_hard_link(dir_.file("world.map"), dir_.file("page/data/map"));
       }, {"--html", "page", "world.map"},
       "page/data/map: is the same file as the one being read: the map",
       {"page/data/map", "page/index.html"}},
      {"a page and a malformed script", [&] {
         page();
         test::writeFile(dir_.file("items.wsc"), "SECTION WORLDITEM 0\n{\n");
       }, {"--html", "page", "world.map"},
       "items.wsc: line 3: the script ends inside the record that begins on line 1 (expected "
       "\"SERIAL <number>\")",
       {"page/index.html", "page/data/0/0-0.js"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"page", "page.part"}) fs::remove_all(dir_.file(name));
    test::writeFile(dir_.file("items.wsc"), script);
    c.setUp();
    std::vector<std::string> kept;
    for (const std::string& file : c.kept) kept.push_back(test::readFile(dir_.file(file)));
    const int status = preview(c.args);
    if (c.err.empty()) {
      EXPECT_EQ(status, 0) << console_.err;
      EXPECT_EQ(filesUnder(dir_.file("page")), page_files);
      EXPECT_EQ(test::readFile(dir_.file("page/data/world.js")),
                test::readFile(dir_.file("first/data/world.js")));
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(console_.err, "strewgen-preview: " + c.err + "\n");
      EXPECT_EQ(console_.out, "");
    }
    for (size_t i = 0; i < kept.size(); ++i) {
      ASSERT_TRUE(test::fileExists(dir_.file(c.kept[i]))) << c.kept[i];
      EXPECT_EQ(test::readFile(dir_.file(c.kept[i])), kept[i]) << c.kept[i];
    }
    if (c.err.find("page.part") == std::string::npos) {
      EXPECT_FALSE(fs::exists(dir_.file("page.part")));
    }
  }
}

// A symbolic link of the page's name is not the page's folder, whatever
// it points to: the page does not replace it.
TEST_F(PageTest, ALinkOfThePagesNameIsLeftAlone) {
  if (!test::kPosixSystem) GTEST_SKIP() << "symbolic links";
  ASSERT_EQ(preview({"--html", "first", "world.map"}), 0) << console_.err;
  fs::create_directory_symlink("first", dir_.file("page"));
  EXPECT_EQ(preview({"--html", "page", "world.map"}), 1);
  EXPECT_EQ(console_.err,
            "strewgen-preview: page: is not a folder; --html writes a folder of its own\n");
  EXPECT_TRUE(fs::is_symlink(dir_.file("page")));
  EXPECT_TRUE(test::fileExists(dir_.file("first/index.html")));
}

// Symbolic links in or beside a page: a link is never what it points to.
// A link named like the marker does not make a folder the tool's; a link
// in an earlier page goes with it, the folder it points to stays whole;
// a link to a file the preview reads keeps the page from being replaced.
TEST_F(PageTest, LinksInAPageAreOnlyLinks) {
  if (!test::kPosixSystem) GTEST_SKIP() << "symbolic links";
  const std::string not_ours =
      "strewgen-preview: page: is a folder that strewgen-preview did not write (it has no "
      "strewgen-page.txt); give the name of a new folder\n";
  fs::create_directory(dir_.file("mine"));
  test::writeFile(dir_.file("mine/strewgen-page.txt"), "mine");
  test::writeFile(dir_.file("mine/notes.txt"), "notes");

  // A marker that is a link to another folder's marker.
  fs::create_directory(dir_.file("page"));
  fs::create_symlink("../mine/strewgen-page.txt", dir_.file("page/strewgen-page.txt"));
  test::writeFile(dir_.file("page/notes.txt"), "page notes");
  EXPECT_EQ(preview({"--html", "page", "world.map"}), 1);
  EXPECT_EQ(console_.err, not_ours);
  EXPECT_EQ(test::readFile(dir_.file("page/notes.txt")), "page notes");
  EXPECT_TRUE(fs::is_symlink(dir_.file("page/strewgen-page.txt")));
  fs::remove_all(dir_.file("page"));

  // An earlier page with links to a folder and a file of another's.
  ASSERT_EQ(preview({"--html", "page", "world.map"}), 0) << console_.err;
  fs::create_directory_symlink("../../mine", dir_.file("page/data/mine"));
  fs::create_symlink("../mine/notes.txt", dir_.file("page/notes.txt"));
  ASSERT_EQ(preview({"--html", "page", "world.map"}), 0) << console_.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.file("page/data/mine"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.file("page/notes.txt"))));
  EXPECT_EQ(test::readFile(dir_.file("mine/notes.txt")), "notes");
  EXPECT_EQ(test::readFile(dir_.file("mine/strewgen-page.txt")), "mine");

  // A link in the page to the script the preview reads.
  fs::create_symlink("../../items.wsc", dir_.file("page/data/items.wsc"));
  const std::string script = test::readFile(dir_.file("items.wsc"));
  EXPECT_EQ(preview({"--html", "page", "world.map"}), 1);
  EXPECT_EQ(console_.err,
            "strewgen-preview: page/data/items.wsc: is the same file as the one being read: "
            "the script\n");
  EXPECT_TRUE(fs::is_symlink(dir_.file("page/data/items.wsc")));
  EXPECT_EQ(test::readFile(dir_.file("items.wsc")), script);
  EXPECT_TRUE(test::fileExists(dir_.file("page/index.html")));
  EXPECT_FALSE(fs::exists(dir_.file("page.part")));
}

// What stands at the page's name is looked at again when the page is
// done: a folder made there meanwhile is not the tool's, and stays.
TEST_F(PageTest, AFolderMadeWhileThePageIsWrittenStays) {
  PageFolder folder(dir_.file("page"));
  const std::vector<FileId> inputs;
  const std::vector<std::string> names;
  std::string file, error;
  ASSERT_TRUE(folder.prepare(inputs, names, &file, &error)) << error;
  EXPECT_TRUE(test::fileExists(dir_.file("page.part/strewgen-page.txt")));
  fs::create_directory(dir_.file("page"));
  test::writeFile(dir_.file("page/notes.txt"), "mine");
  EXPECT_FALSE(folder.commit(&file, &error));
  EXPECT_EQ(file, dir_.file("page"));
  EXPECT_EQ(error,
            "is a folder that strewgen-preview did not write (it has no strewgen-page.txt); give "
            "the name of a new folder");
  EXPECT_EQ(test::readFile(dir_.file("page/notes.txt")), "mine");
}

// With --masks, each cell of a block holds what the masks of its tile's
// rules keep there (a byte, 255 for all), and each pixel above the cells
// that of its top left cell: a mask of rows from white down over the grass,
// none over the water or the edge id, which no masked rule places on. Each
// fade follows, by its share at the cell's distance: the grass rule's from
// the edge id (none on it, all from 4 cells), the water layer's from the
// grass layer's items (half on one, all from 2 cells), each on its own
// rules' tiles alone.
TEST_F(PageTest, WithMasksEachCellKeepsWhatTheMasksAndFadesKeep) {
  test::writeFile(dir_.file("masked.toml"),
                  "[[layer]]\nname = \"grass\"\n"
                  "mask = { file = \"rows.png\", area = [8, 4, 17, 13] }\n"
                  "[[layer.rule]]\ntiles = [\"20-23\"]\nchance = 1\nitems = [[9, 1]]\n"
                  "fade = { tiles = [25], curve = [[0, 0], [4, 1]] }\n"
                  "[[layer]]\nname = \"water\"\n"
                  "fade = { layer = \"grass\", curve = [[0, 0.5], [2, 1]] }\n"
                  "[[layer.rule]]\ntiles = [\"10-13\"]\nchance = 1\nitems = [[700, 1]]\n");
  test::writeFile(dir_.file("rows.png"),
                  test::greyPng(10, 10, [](int, int y) { return 255 - 28 * y; }));
  auto masked = [](int x, int y) {
    const uint16_t tile = pageCell(x, y).tileId;
    const bool grass = tile >= 20 && tile <= 23;
    return grass && x >= 8 && x <= 17 && y >= 4 && y <= 13 ? 255 - 28 * (y - 4) : 255;
  };
  ASSERT_EQ(preview({"--html", "page", "-r", "masked.toml", "--masks", "world.map"}), 0)
      << console_.err;
  EXPECT_NE(test::readFile(dir_.file("page/data/world.js"))
                .find("\"shadings\":[\"masks\",\"fade of grass, rule 1\",\"fade of water\"],"),
            std::string::npos);
  // The three planes of a level 0 block, each a byte a cell.
  auto planes = [&](int column, int row, int w, int h) {
    const std::vector<uint8_t> bytes = blockBytes(
        dir_.file("page/data/0/" + std::to_string(column) + "-" + std::to_string(row) + ".js"));
    const size_t at = expectBlockTiles(bytes, w, h, column * 256, row * 256);
    EXPECT_GT(at, 0u);
    return [bytes, at, w, h](int plane, int x, int y) {
      return int{bytes.at(at + static_cast<size_t>(plane) * w * h + static_cast<size_t>(y) * w + x)};
    };
  };
  const auto first = planes(0, 0, 256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      ASSERT_EQ(first(0, x, y), masked(x, y)) << x << "," << y;
  // Along row 100, from the grass up to the edge ids at 298 and 299.
  const auto second = planes(1, 0, 256, 256);
  // x 292 ... 299: 4 cells or more from the edge, 3, 2, 1, then the edge
  // ids, which the rule does not place on; 300 is water.
  const int edge[] = {255, 255, 255, 191, 128, 64, 255, 255};
  for (int x = 292; x <= 300; ++x) {
    const int want = x < 300 ? edge[x - 292] : 255;
    EXPECT_EQ(second(1, x - 256, 100), want) << x;
    EXPECT_EQ(second(2, x - 256, 100), 255) << x;
  }
  // Round the grass layer's item at (599, 303), on the water.
  const auto corner = planes(2, 1, 88, 48);
  const std::pair<std::pair<int, int>, int> near[] = {
      {{599, 303}, 128}, {{598, 303}, 191}, {{598, 302}, 218}, {{597, 303}, 255},
      {{590, 290}, 255}};
  for (const auto& [cell, want] : near) {
    EXPECT_EQ(corner(2, cell.first - 512, cell.second - 256), want)
        << cell.first << "," << cell.second;
    EXPECT_EQ(corner(1, cell.first - 512, cell.second - 256), 255);
  }
  constexpr int w = 150, h = 76;
  const std::vector<uint8_t> top = blockBytes(dir_.file("page/data/2/0-0.js"));
  const size_t pixels = static_cast<size_t>(w) * h, keptAt = pixels + shadeBytes(pixels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(top[keptAt + static_cast<size_t>(y) * w + x], masked(4 * x, 4 * y)) << x << "," << y;
  // Without --masks, none.
  ASSERT_EQ(preview({"--html", "page", "-r", "masked.toml", "world.map"}), 0) << console_.err;
  EXPECT_NE(test::readFile(dir_.file("page/data/world.js")).find("\"shadings\":[],"),
            std::string::npos);
}

TEST_F(PageTest, WhatThePageDoesNotTake) {
  const std::string try_help = "Try 'strewgen-preview --help'.\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--html", "page", "-o", "x.png", "world.map"}, "it takes no --output"},
      {{"--html=page", "--plain", "world.map"}, "it takes no --plain"},
      {{"--html", "page", "-r", "rules.toml", "--layer", "trees", "world.map"},
       "it takes no --layer"},
  };
  for (const auto& [args, reason] : cases) {
    EXPECT_EQ(preview(args), 2) << reason;
    EXPECT_EQ(console_.err,
              "strewgen-preview: --html writes a folder for a browser: " + reason + "\n" +
                  try_help);
  }
  EXPECT_EQ(preview({"--html=", "world.map"}), 2);
  EXPECT_EQ(console_.err, "strewgen-preview: --html needs the name of a folder\n" + try_help);
  EXPECT_FALSE(fs::exists(dir_.file("page")));
}

}  // namespace
}  // namespace strewgen
