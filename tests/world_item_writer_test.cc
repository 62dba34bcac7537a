/*
 * Checks the text of a world item record and the files made of such records. The formatting tests
 * compare formatWorldItem with fixed text and with snprintf, and hold worldItemBytes to the length
 * really written. The writer tests open a WorldItemWriter, hand it records, close it and compare
 * the file's bytes with text built alongside. Records wait in a buffer, so a file is read back
 * after close, and a failed write may first show there.
 */
#include "output/world_item_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace strewgen {
namespace {

TEST(WorldItemFormat, WorkedRecord) {
  const std::string expected =
      "SECTION WORLDITEM 7\r\n"
      "{\r\n"
      "SERIAL 000007\r\n"
      "ID 3277\r\n"
      "X 100\r\n"
      "Y 200\r\n"
      "Z -5\r\n"
      "TYPE 255\r\n"
      "COLOR 0\r\n"
      "}\r\n";
  // Line by line, line ends included: 21 + 3 + 15 + 9 + 7 + 7 + 6 + 10 + 9 + 3 = 90.
  EXPECT_EQ(expected.size(), 90u);
  EXPECT_EQ(test::worldItemRecord(100, 200, -5, 3277, 7), expected);
}

TEST(WorldItemFormat, NumberForms) {
  struct Case {
    int32_t serial;
    int32_t item_id;
    int32_t z;
    std::string section;
    std::string serial_line;
    std::string id_line;
    std::string z_line;
  };
  // SERIAL is padded with zeros to six characters while the section line has the bare number. Six
  // is a least width, not a limit: 42 becomes 000042, 999999 just fills it and 1234567 is written
  // whole. The last case shows that formatting checks no range, as even INT32_MIN is written for
  // ID and Z.
  const Case cases[] = {
      {0, 0, 0, "SECTION WORLDITEM 0", "SERIAL 000000", "ID 0", "Z 0"},
      {42, 65535, -128, "SECTION WORLDITEM 42", "SERIAL 000042", "ID 65535",
       "Z -128"},
      {999999, 3278, 127, "SECTION WORLDITEM 999999", "SERIAL 999999",
       "ID 3278", "Z 127"},
      {1234567, 1, -1, "SECTION WORLDITEM 1234567", "SERIAL 1234567", "ID 1",
       "Z -1"},
      {2147483647, 2, 5, "SECTION WORLDITEM 2147483647", "SERIAL 2147483647",
       "ID 2", "Z 5"},
      // As printf's "%06i" does it: the sign counts in the width.
      {-5, 3, 0, "SECTION WORLDITEM -5", "SERIAL -00005", "ID 3", "Z 0"},
      {INT32_MIN, INT32_MIN, INT32_MIN, "SECTION WORLDITEM -2147483648",
       "SERIAL -2147483648", "ID -2147483648", "Z -2147483648"},
  };
  for (const Case& c : cases) {
    const std::string expected = c.section + "\r\n{\r\n" + c.serial_line +
                                 "\r\n" + c.id_line + "\r\nX 6143\r\nY 4095\r\n" +
                                 c.z_line + "\r\nTYPE 255\r\nCOLOR 0\r\n}\r\n";
    EXPECT_EQ(test::worldItemRecord(6143, 4095, c.z, c.item_id, c.serial),
              expected);
  }
  // Every number at its longest still fits.
  EXPECT_LE(test::worldItemRecord(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN,
                                  INT32_MIN, INT32_MIN)
                .size(),
            kMaxWorldItemBytes);
}

TEST(WorldItemFormat, EveryFieldAgreesWithPrintfAtDigitBoundaries) {
  std::vector<int32_t> values = {0, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  // The counter is 64 bits wide because the step after 1000000000 makes 10000000000, which an
  // int32_t can't hold. The values pushed do fit, up to 1000000001 and its negative.
  for (int64_t power = 1; power <= 1000000000; power *= 10) {
    for (int64_t v : {power - 1, power, power + 1}) {
      values.push_back(static_cast<int32_t>(v));
      values.push_back(static_cast<int32_t>(-v));
    }
  }
  for (int32_t v : values) {
    // The fixed text takes 70 bytes and seven numbers of at most 11 characters take 77, so 147
    // bytes is the longest record and 200 leaves room for the closing NUL.
    char text[200];
    std::snprintf(text, sizeof text,
                  "SECTION WORLDITEM %i\r\n{\r\nSERIAL %06i\r\nID %i\r\n"
                  "X %i\r\nY %i\r\nZ %i\r\nTYPE 255\r\nCOLOR %i\r\n}\r\n",
                  v, v, v, v, v, v, v);
    char out[kMaxWorldItemBytes];
    const size_t length = formatWorldItem(out, v, v, v, v, v, v);
    EXPECT_EQ(std::string(out, length), text) << v;
    // The length is known without formatting, for every field by itself.
    EXPECT_EQ(worldItemBytes(v, v, v, v, v, v), length) << v;
    // With the same value everywhere, a wrong length for one field could be made up for by
    // another. Here one field at a time takes the value while the others stay short.
    for (int field = 0; field < 6; ++field) {
      int32_t f[6] = {7, 8, -9, 10, 0, 123456};
      f[field] = v;
      EXPECT_EQ(worldItemBytes(f[0], f[1], f[2], f[3], f[4], f[5]),
                formatWorldItem(out, f[0], f[1], f[2], f[3], f[4], f[5]))
          << v << " as field " << field;
    }
  }
}

// The writer keeps a serial's digits and adds one in place when the next
// serial follows: across every carry (9 to 10, 999999 to 1000000, up to
// the largest serial) and after jumps either way it writes what printf does.
TEST(WorldItemWriter, SerialsCountedUpInPlaceAgreeWithPrintf) {
  std::vector<int32_t> serials;
  // The bound is tested as INT32_MAX - k so that start + k can't overflow. The run from 2147483640
  // ends exactly on 2147483647, and the one from -3 passes from negative numbers through 0 to 4.
  for (const int32_t start : {0, 7, 95, 99990, 999995, 9999998, 2147483640, 41, -3, 1000})
    for (int32_t k = 0; k < 8 && start <= INT32_MAX - k; ++k) serials.push_back(start + k);
  // These break the counting: the same serial twice, steps down by one, a jump up, and 0 straight
  // after the largest serial, which has no next one.
  serials.insert(serials.end(), {5, 5, 4, 10, 9, 100, INT32_MAX, 0, 1});
  test::TempDir dir;
  const std::string path = dir.file("items.wsc");
  // One writer takes the whole list, so the digits it keeps carry over from each serial to the
  // next.
  WorldItemWriter writer;
  ASSERT_TRUE(writer.open(path)) << writer.error();
  std::string expected;
  for (const int32_t serial : serials) {
    writer.writeWorldItem(1, 2, -3, 3277, 0, serial);
    char text[200];
    std::snprintf(text, sizeof text,
                  "SECTION WORLDITEM %i\r\n{\r\nSERIAL %06i\r\nID 3277\r\nX 1\r\nY 2\r\n"
                  "Z -3\r\nTYPE 255\r\nCOLOR 0\r\n}\r\n",
                  serial, serial);
    expected += text;
  }
  EXPECT_TRUE(writer.close()) << writer.error();
  EXPECT_EQ(test::readFile(path), expected);
}

TEST(WorldItemWriter, WritesRecordsBackToBack) {
  test::TempDir dir;
  const std::string path = dir.file("items.wsc");
  WorldItemWriter writer;
  ASSERT_TRUE(writer.open(path)) << writer.error();
  std::string expected;
  // Enough records to fill the buffer many times over.
  for (int32_t serial = 0; serial < 20000; ++serial) {
    // The fields wrap at different points, so neighbouring records differ: serial 300 gives X 300,
    // Y 300, Z 44 - 128 = -84 and ID 3277 + 6 = 3283.
    const int32_t x = serial % 6144, y = serial % 4096, z = serial % 256 - 128;
    writer.writeWorldItem(x, y, z, 3277 + serial % 7, 0, serial);
    expected += test::worldItemRecord(x, y, z, 3277 + serial % 7, serial);
  }
  EXPECT_TRUE(writer.close()) << writer.error();
  EXPECT_EQ(test::readFile(path), expected);
  EXPECT_TRUE(writer.close());  // closing again does nothing
}

TEST(WorldItemWriter, OpenEmptiesAnEarlierFile) {
  test::TempDir dir;
  const std::string path = dir.file("items.wsc");
  test::writeFile(path, "records of an earlier run");
  WorldItemWriter writer;
  // Nothing is written between open and close, so any byte left of the earlier text would show in
  // the file.
  ASSERT_TRUE(writer.open(path));
  EXPECT_TRUE(writer.close());
  EXPECT_EQ(test::readFile(path), "");
}

TEST(WorldItemWriter, NeverTouchesAHeldOrSameFile) {
  test::TempDir dir;
  const std::string path = dir.file("items.wsc");
  test::writeFile(path, "keep");
  File held;
  std::string error;
  ASSERT_TRUE(held.openForRead(path, &error));
  {
    // The inner scope destroys the writer before the directory is listed, so the check below also
    // covers what its destructor leaves behind.
    WorldItemWriter writer;
    EXPECT_FALSE(writer.open(path));
    EXPECT_EQ(writer.error(), "file is in use by another process");
  }
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"items.wsc"});
  // The id is taken while the file is open. The file is then closed, so that the next refusal
  // comes from the matching id and not from the file being held.
  const FileId map_id = held.id();
  held.close(&error);
  {
    WorldItemWriter writer;
    EXPECT_FALSE(writer.open(path, {&map_id, 1}));
    EXPECT_EQ(writer.error(), "is the same file as the one being read");
  }
  EXPECT_EQ(test::readFile(path), "keep");

  // For a directory the error is the system's own message.
  WorldItemWriter writer;
  EXPECT_FALSE(writer.open(dir.path()));
  EXPECT_EQ(writer.error(), "Is a directory");
}

TEST(WorldItemWriter, AFullDiskIsReported) {
  if (!test::kPosixSystem) GTEST_SKIP() << "needs /dev/full";
  test::TempDir dir;
  const std::string path = dir.file("items.wsc");
  // Linux's /dev/full can be opened but fails each write as if the disk were full; the link lets
  // the writer reach it through an ordinary path.
  std::filesystem::create_symlink("/dev/full", path);
  WorldItemWriter writer;
  ASSERT_TRUE(writer.open(path)) << writer.error();
  writer.writeWorldItem(1, 2, 3, 4, 0, 0);
  EXPECT_TRUE(writer.ok());  // still in the buffer
  // Closing sends the buffered record to the device, so the failure first appears here: a caller
  // that checks ok() alone after writing would miss it.
  EXPECT_FALSE(writer.close());
  EXPECT_EQ(writer.error(), "No space left on device");
}

}  // namespace
}  // namespace strewgen
