#include "map/map_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/tile_census.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

class MapReaderTest : public testing::Test {
 protected:
  void SetUp() override { test::makeSparseMap(path_); }
  test::TempDir dir_;
  const std::string path_ = dir_.file("world.map");
};

TEST_F(MapReaderTest, CellsStandWhereTheLayoutSays) {
  struct Case {
    int x;
    int y;
    int64_t tile_byte;  // the altitude follows at +2
  };
  const Case cases[] = {
      {0, 0, 4},          {1, 0, 7},           {7, 0, 25},
      {0, 1, 28},         {7, 7, 4 + 63 * 3},  {0, 8, 200},
      {8, 0, 100356},     {9, 9, 100352 + 196 + 4 + 9 * 3},
      {6143, 4095, 77070333},
  };
  // Give every cell under test its own bytes, and fill the block headers
  // around them, which must change nothing.
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    const int64_t block = c.tile_byte - (c.tile_byte % kBlockBytes);
    test::putBytes(path_, block, "\xFF\xFF\xFF\xFF");
    const char bytes[3] = {static_cast<char>(n), static_cast<char>(0x10 + n),
                           static_cast<char>(-n)};
    test::putBytes(path_, c.tile_byte, std::string_view(bytes, 3));
  }
  MapReader reader;
  ASSERT_TRUE(reader.open(path_)) << reader.error();
  const int count = static_cast<int>(std::size(cases));
  for (int round = 0; round < 2; ++round) {  // again, backwards
    for (int i = 0; i < count; ++i) {
      const int k = round == 0 ? i : count - 1 - i;
      const Case& c = cases[k];
      EXPECT_EQ(reader.readTileId(c.x, c.y), (k + 1) + 256 * (0x10 + k + 1))
          << c.x << ',' << c.y;
      EXPECT_EQ(reader.readAltitude(c.x, c.y), -(k + 1)) << c.x << ',' << c.y;
      // Neighbours in the same block that are not under test stay zero.
      const bool neighbour_under_test = std::any_of(
          std::begin(cases), std::end(cases),
          [&c](const Case& o) { return o.x == c.x + 1 && o.y == c.y; });
      if (c.x % 8 != 7 && !neighbour_under_test) {
        EXPECT_EQ(reader.readTileId(c.x + 1, c.y), 0);
      }
    }
  }
  EXPECT_TRUE(reader.ok());
  EXPECT_TRUE(reader.close());
}

TEST_F(MapReaderTest, TileIdIsLittleEndianAndAltitudeSigned) {
  struct Case {
    std::string bytes;
    uint16_t tile_id;
    int8_t altitude;
  };
  const Case cases[] = {
      {std::string("\x34\x12\xFF", 3), 4660, -1},
      {std::string("\xFF\xFF\x80", 3), 65535, -128},
      {std::string("\x00\x01\x7F", 3), 256, 127},
      {std::string("\x01\x00\x00", 3), 1, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    test::putBytes(path_, MapSize().cellOffset(100 + static_cast<int>(i), 2000),
                   cases[i].bytes);
  MapReader reader;
  ASSERT_TRUE(reader.open(path_));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int x = 100 + static_cast<int>(i);
    EXPECT_EQ(reader.readTileId(x, 2000), cases[i].tile_id);
    EXPECT_EQ(reader.readAltitude(x, 2000), cases[i].altitude);
  }
}

TEST_F(MapReaderTest, WholeRowsAcrossBandsReadBack) {
  // A diagonal pattern over many bands and columns of blocks.
  for (int y = 0; y < 40; ++y) {
    for (int x = 6100; x < 6144; ++x) {
      if ((x + y) % 5 == 0)
        test::putCell(path_, x, y, static_cast<uint16_t>(x + y),
                      static_cast<int8_t>(y - 20));
    }
  }
  MapReader reader;
  ASSERT_TRUE(reader.open(path_));
  for (int y = 0; y < 40; ++y) {
    for (int x = 6100; x < 6144; ++x) {
      const bool set = (x + y) % 5 == 0;
      EXPECT_EQ(reader.readTileId(x, y), set ? x + y : 0);
      EXPECT_EQ(reader.readAltitude(x, y), set ? y - 20 : 0);
    }
  }
}

TEST_F(MapReaderTest, RefusesWhatCannotBeAWorldMap) {
  const std::string short_map = dir_.file("short.map");
  test::makeSparseMap(short_map, MapSize().fileBytes() - 1);
  const std::string empty_map = dir_.file("empty.map");
  test::writeFile(empty_map, "");
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {dir_.file("missing.map"), "No such file or directory"},
      {dir_.path(), "Is a directory"},
      {short_map,
       "file is 77070335 bytes, a whole world map needs 77070336 bytes"},
      {empty_map, "file is 0 bytes, a whole world map needs 77070336 bytes"},
  };
  for (const Case& c : cases) {
    MapReader reader;
    EXPECT_FALSE(reader.open(c.path)) << c.path;
    EXPECT_EQ(reader.error(), c.reason);
  }
  EXPECT_FALSE(test::fileExists(dir_.file("missing.map")));

  // Another reader shares the map; a program writing it holds it alone.
  MapReader holder;
  ASSERT_TRUE(holder.open(path_));
  MapReader second;
  EXPECT_TRUE(second.open(path_)) << second.error();
  holder.close();
  second.close();
  File writer;
  std::string error;
  ASSERT_TRUE(writer.openForWrite(path_, {}, &error, nullptr, WriteOpen::kKeep)) << error;
  EXPECT_FALSE(second.open(path_));
  EXPECT_EQ(second.error(), "file is in use by another process");
  writer.close(&error);
  EXPECT_TRUE(second.open(path_));
}

TEST_F(MapReaderTest, LongerFileIsAccepted) {
  test::makeSparseMap(path_, MapSize().fileBytes() + 1000);
  test::putCell(path_, 6143, 4095, 77, 5);
  MapReader reader;
  ASSERT_TRUE(reader.open(path_));
  EXPECT_EQ(reader.readTileId(6143, 4095), 77);
  EXPECT_EQ(reader.readAltitude(6143, 4095), 5);
}

// A size given on the command line must be the file's own: read as another
// size, a map comes out in stripes. The message names the sizes that fit.
TEST_F(MapReaderTest, AGivenSizeMustBeTheFilesSize) {
  struct Case {
    const char* size;
    int64_t bytes;
    std::string reason;  // "" when the map opens
  };
  const Case cases[] = {
      {"6144x4000", MapSize().fileBytes(),
       "file is 77070336 bytes, a world map of 6144x4000 cells is 75264000 bytes; maps of "
       "usual widths that fit the file: 6144x4096, 8192x3072"},
      {"6144x4096", MapSize().fileBytes() + 196,
       "file is 77070532 bytes, a world map of 6144x4096 cells is 77070336 bytes; no map of "
       "a usual width fits the file"},
      {"6144x4096", MapSize().fileBytes(), ""},
      {"200x104", 200 / 8 * 104 / 8 * 196, ""},
      {"64x48", 200 / 8 * 104 / 8 * 196,
       "file is 63700 bytes, a world map of 64x48 cells is 9408 bytes; no map of a usual "
       "width fits the file"},
  };
  for (const Case& c : cases) {
    test::makeSparseMap(path_, c.bytes);
    MapReader reader(*parseMapSize(c.size));
    EXPECT_EQ(reader.open(path_), c.reason.empty()) << c.size;
    EXPECT_EQ(reader.error(), c.reason);
  }
  EXPECT_EQ(sizesThatFit(uint64_t{2560 / 8} * (2048 / 8) * 196), "2560x2048, 4096x1280, 5120x1024, 8192x640");
}

// Maps of other sizes: 48 and 136 rows are no whole number of the reader's
// bands, 8 x 8 is a single block.
TEST(MapReaderSizes, EveryCellOfSmallMapsReadsBack) {
  const MapSize sizes[] = {{64, 48}, {24, 136}, {8, 8}, {16, 8}};
  auto cellAt = [](int x, int y) {
    return test::TestCell{static_cast<uint16_t>(x * 300 + y),
                          static_cast<int8_t>(x - y)};
  };
  for (const MapSize& size : sizes) {
    const std::string shown = toString(size);
    test::TempDir dir;
    const std::string path = dir.file("world.map");
    test::writeMap(path, size, cellAt);
    MapReader reader(size);
    ASSERT_TRUE(reader.open(path)) << shown << ": " << reader.error();
    // Row by row, then backwards from the last cell, so that bands are
    // loaded in both orders.
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < size.width * size.height; ++i) {
        const int n = round == 0 ? i : size.width * size.height - 1 - i;
        const int x = n % size.width, y = n / size.width;
        ASSERT_EQ(reader.readTileId(x, y), cellAt(x, y).tileId)
            << shown << " at " << x << ',' << y;
        ASSERT_EQ(reader.readAltitude(x, y), cellAt(x, y).altitude)
            << shown << " at " << x << ',' << y;
      }
    }
    EXPECT_TRUE(reader.ok()) << shown << ": " << reader.error();

    // One byte short is refused with the size the map needs.
    test::makeSparseMap(dir.file("short.map"), size.fileBytes() - 1);
    MapReader short_reader(size);
    EXPECT_FALSE(short_reader.open(dir.file("short.map")));
    EXPECT_EQ(short_reader.error(),
              "file is " + std::to_string(size.fileBytes() - 1) +
                  " bytes, a whole world map of " + shown + " cells needs " +
                  std::to_string(size.fileBytes()) + " bytes");
  }
}

// The census of an area that starts and ends inside blocks, across the
// digit lengths of X and Y, against the cells one at a time.
TEST(TileCensus, CountsEveryCellOfTheArea) {
  test::TempDir dir;
  const std::string path = dir.file("world.map");
  const MapSize size{1040, 136};
  auto cellAt = [](int x, int y) {
    return test::TestCell{static_cast<uint16_t>((x / 3 + y / 5) % 4),
                          static_cast<int8_t>((x * 7 + y * 13) % 256 - 128)};
  };
  test::writeMap(path, size, cellAt);
  const uint16_t tiles[] = {1, 3, 3, 9};
  for (const ScanArea& area : {ScanArea{5, 3, 1030, 130}, ScanArea{0, 0, 1039, 135},
                               ScanArea{9, 9, 9, 9}, ScanArea{20, 10, 10, 20}}) {
    TileCensus census(tiles);
    MapReader map(size);
    ASSERT_TRUE(map.open(path));
    ASSERT_TRUE(census.count(&map, area));
    int64_t cells[4] = {}, bytes[4] = {};
    for (int y = area.y_min; y <= area.y_max; ++y) {
      for (int x = area.x_min; x <= area.x_max; ++x) {
        const test::TestCell cell = cellAt(x, y);
        ++cells[cell.tileId];
        bytes[cell.tileId] += static_cast<int64_t>(
            std::to_string(x).size() + std::to_string(y).size() +
            std::to_string(cell.altitude).size());
      }
    }
    for (const uint16_t tile : {uint16_t{1}, uint16_t{3}}) {
      EXPECT_EQ(census.cells(tile), cells[tile]) << tile;
      EXPECT_EQ(census.placeBytes(tile), bytes[tile]) << tile;
    }
    EXPECT_EQ(census.cells(9), 0);  // asked for, not on the map
    EXPECT_EQ(census.cells(0), 0);  // on the map, not asked for
    EXPECT_EQ(census.cells(2), 0);
  }
}

TEST_F(MapReaderTest, AFailedReadIsReportedNotHidden) {
  test::putCell(path_, 0, 0, 9, 9);
  test::putCell(path_, 6000, 0, 9, 9);
  MapReader reader;
  ASSERT_TRUE(reader.open(path_));
  EXPECT_EQ(reader.readTileId(0, 0), 9);
  // Another program cuts the file short while the reader holds it (where
  // the system lets it: Windows does not, for a file held exclusively).
  std::error_code error;
  std::filesystem::resize_file(path_, 1000, error);
  if (error) GTEST_SKIP() << "the held file cannot be cut: " << error.message();
  EXPECT_EQ(reader.readTileId(6000, 0), 0);
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.error(), "unexpected end of file: the map has shrunk");
}

}  // namespace
}  // namespace strewgen
