#include "platform/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

// Readers share a file; a writer holds it alone, and waits for no reader.
TEST(File, ReadersShareAFileAndAWriterHoldsItAlone) {
  test::TempDir dir;
  const std::string path = dir.file("data");
  test::writeFile(path, "keep me");
  File first;
  std::string error;
  ASSERT_TRUE(first.openForRead(path, &error)) << error;
  EXPECT_EQ(first.sizeAtOpen(), 7u);

  File second;
  EXPECT_TRUE(second.openForRead(path, &error)) << error;
  File writer;
  for (WriteOpen mode : {WriteOpen::kEmpty, WriteOpen::kKeep}) {
    EXPECT_FALSE(writer.openForWrite(path, {}, &error, nullptr, mode));
    EXPECT_EQ(error, "file is in use by another process");
  }
  ASSERT_TRUE(first.close(&error));
  ASSERT_TRUE(second.close(&error));
  EXPECT_EQ(test::readFile(path), "keep me");  // never emptied

  ASSERT_TRUE(writer.openForWrite(path, {}, &error, nullptr, WriteOpen::kKeep)) << error;
  EXPECT_EQ(writer.sizeAtOpen(), 7u);
  EXPECT_FALSE(first.openForRead(path, &error));
  EXPECT_EQ(error, "file is in use by another process");
  ASSERT_TRUE(writer.close(&error));
  EXPECT_EQ(test::readFile(path), "keep me");
}

TEST(File, WriteOpenModes) {
  test::TempDir dir;
  const std::string path = dir.file("out");
  File file;
  std::string error;
  EXPECT_FALSE(file.openForWrite(path, {}, &error, nullptr, WriteOpen::kKeep));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(test::fileExists(path));
  ASSERT_TRUE(file.openForWrite(path, {}, &error, nullptr, WriteOpen::kNew)) << error;
  ASSERT_TRUE(file.write("abc", 3, &error));
  ASSERT_TRUE(file.close(&error));
  EXPECT_FALSE(file.openForWrite(path, {}, &error, nullptr, WriteOpen::kNew));
  EXPECT_EQ(error, "File exists");
  EXPECT_EQ(test::readFile(path), "abc");
}

TEST(File, WriteOpenRefusesTheFileItMustDifferFrom) {
  test::TempDir dir;
  const std::string path = dir.file("items.wsc");
  test::writeFile(path, "records");
  std::filesystem::create_hard_link(path, dir.file("hard"));
  std::vector<std::string> names = {"items.wsc", "hard"};
  if (test::kPosixSystem) {
    std::filesystem::create_symlink(path, dir.file("soft"));
    names.push_back("soft");
  }
  File reading;
  std::string error;
  ASSERT_TRUE(reading.openForRead(dir.file("hard"), &error)) << error;
  const FileId held = reading.id();
  ASSERT_TRUE(reading.close(&error));  // no lock: only the id check is left

  for (const std::string& name : names) {
    File writing;
    EXPECT_FALSE(writing.openForWrite(dir.file(name), {&held, 1}, &error)) << name;
    EXPECT_EQ(error, "is the same file as the one being read");
  }
  EXPECT_EQ(test::readFile(path), "records");
}

TEST(File, WriteOpenCreatesOrEmpties) {
  test::TempDir dir;
  const std::string path = dir.file("out");
  std::string error;
  {
    File file;
    ASSERT_TRUE(file.openForWrite(path, {}, &error)) << error;
    ASSERT_TRUE(file.write("abc", 3, &error));
    ASSERT_TRUE(file.close(&error));
  }
  EXPECT_EQ(test::readFile(path), "abc");
  {
    File file;
    ASSERT_TRUE(file.openForWrite(path, {}, &error)) << error;
  }
  EXPECT_EQ(test::readFile(path), "");
}

TEST(File, RefusesFoldersAndMissingFiles) {
  test::TempDir dir;
  File file;
  std::string error;
  EXPECT_FALSE(file.openForRead(dir.path(), &error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_FALSE(file.openForWrite(dir.path(), {}, &error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_FALSE(file.openForRead(dir.file("missing"), &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(file.openForRead("", &error));
  EXPECT_FALSE(test::fileExists(dir.file("missing")));
}

TEST(File, ReadsAtOffsetsAndStopsAtTheEnd) {
  test::TempDir dir;
  const std::string path = dir.file("data");
  test::writeFile(path, "0123456789");
  File file;
  std::string error;
  ASSERT_TRUE(file.openForRead(path, &error));
  char buffer[8];
  size_t got = 0;
  ASSERT_TRUE(file.readAt(7, buffer, 8, &got, &error));
  EXPECT_EQ(std::string(buffer, got), "789");
  ASSERT_TRUE(file.readAt(20, buffer, 8, &got, &error));
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(file.read(buffer, 4, &got, &error));
  EXPECT_EQ(std::string(buffer, got), "0123");
}

// A device is not held: two opens of it at once, as two runs (or two
// tests) writing to /dev/full or /dev/null make, both succeed.
TEST(File, WriteToAFullDeviceFails) {
  if (!test::kPosixSystem) GTEST_SKIP() << "needs /dev/full";
  File file, second;
  std::string error;
  ASSERT_TRUE(file.openForWrite("/dev/full", {}, &error)) << error;
  ASSERT_TRUE(second.openForWrite("/dev/full", {}, &error)) << error;
  EXPECT_FALSE(file.write("x", 1, &error));
  EXPECT_EQ(error, "No space left on device");
  File reading;
  EXPECT_TRUE(reading.openForRead("/dev/null", &error)) << error;
  EXPECT_TRUE(second.openForRead("/dev/null", &error)) << error;
}

// An output is replaced only by commit(): until then, after abandon() and
// after a failed commit, it keeps its bytes, and no part stays beside it.
TEST(OutputFile, ReplacesTheOutputOnlyWhenWhole) {
  test::TempDir dir;
  const std::string path = dir.file("items.wsc");
  test::writeFile(path, "old");
  const std::string part = dir.file(".items.wsc.strewgen-part");
  EXPECT_EQ(partPathOf(path), part);
  std::string error;
  {
    OutputFile output;
    ASSERT_TRUE(output.open(path, {}, &error)) << error;
    ASSERT_TRUE(output.write("new", 3, &error));
    if (test::kPosixSystem) {  // Windows lets no one read what is held
      EXPECT_EQ(test::readFile(path), "old");
      EXPECT_EQ(test::readFile(part), "new");
    }
    output.abandon();
  }
  {
    OutputFile output;  // dropped without commit()
    ASSERT_TRUE(output.open(path, {}, &error)) << error;
    ASSERT_TRUE(output.write("new", 3, &error));
  }
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"items.wsc"});
  EXPECT_EQ(test::readFile(path), "old");
  {
    OutputFile output;
    ASSERT_TRUE(output.open(path, {}, &error)) << error;
    ASSERT_TRUE(output.write("new", 3, &error));
    ASSERT_TRUE(output.commit(&error)) << error;
  }
  EXPECT_EQ(test::readFile(path), "new");
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"items.wsc"});

  // A large output, whose freeing the system does apart, is replaced all
  // the same, and in time a new run replaces the new one.
  const std::string large(size_t{17} << 20, 'o');
  test::writeFile(path, large);
  for (const char* bytes : {"newer", "newest"}) {
    OutputFile output;
    ASSERT_TRUE(output.open(path, {}, &error)) << error;
    ASSERT_TRUE(output.write(bytes, strlen(bytes), &error));
    ASSERT_TRUE(output.commit(&error)) << error;
    EXPECT_EQ(test::readFile(path), bytes);
    test::writeFile(path, large);
  }
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"items.wsc"});

  // A new output appears only when whole, too.
  const std::string fresh = dir.file("fresh.png");
  OutputFile output;
  ASSERT_TRUE(output.open(fresh, {}, &error)) << error;
  EXPECT_FALSE(test::fileExists(fresh));
  ASSERT_TRUE(output.commit(&error)) << error;
  EXPECT_EQ(test::readFile(fresh), "");
}

// Opening an output fails as writing it in place would, and leaves no part.
TEST(OutputFile, RefusesWhatAnOutputInPlaceWouldRefuse) {
  test::TempDir dir;
  const std::string path = dir.file("items.wsc");
  test::writeFile(path, "keep");
  std::string error;
  OutputFile output;
  File reader;
  ASSERT_TRUE(reader.openForRead(path, &error));
  EXPECT_FALSE(output.open(path, {}, &error));
  EXPECT_EQ(error, "file is in use by another process");
  const FileId read = reader.id();
  reader.close(&error);
  size_t same = 9;
  EXPECT_FALSE(output.open(path, {&read, 1}, &error, &same));
  EXPECT_EQ(error, kSameFileAsRead);
  EXPECT_EQ(same, 0u);
  EXPECT_FALSE(output.open(dir.path(), {}, &error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_FALSE(output.open(dir.file("no/such/folder"), {}, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"items.wsc"});
  EXPECT_EQ(test::readFile(path), "keep");
}

// A part that a run stopped by SIGKILL left is removed by the next one; a
// part that a live run holds means that run writes the output now.
TEST(OutputFile, LeftOverPartsAndLiveOnes) {
  test::TempDir dir;
  const std::string path = dir.file("items.wsc");
  test::writeFile(path, "old");
  test::writeFile(partPathOf(path), "cut short");
  std::string error;
  {
    OutputFile output;
    ASSERT_TRUE(output.open(path, {}, &error)) << error;
    if (test::kPosixSystem) {  // Windows lets no one read what is held
      EXPECT_EQ(test::readFile(partPathOf(path)), "");
    }
    ASSERT_TRUE(output.write("whole", 5, &error));
    OutputFile second;
    EXPECT_FALSE(second.open(dir.file("items.wsc"), {}, &error));
    EXPECT_EQ(error, "file is in use by another process");
    ASSERT_TRUE(output.commit(&error)) << error;
  }
  EXPECT_EQ(test::readFile(path), "whole");
  // The same for an output that does not exist yet.
  OutputFile first, second;
  ASSERT_TRUE(first.open(dir.file("new.wsc"), {}, &error)) << error;
  EXPECT_FALSE(second.open(dir.file("new.wsc"), {}, &error));
  EXPECT_EQ(error, "file is in use by another process");
  first.abandon();
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"items.wsc"});
}

// A symbolic link stays and the file it leads to is replaced, keeping its
// access rights; a device is written as it goes.
TEST(OutputFile, LinksAndDevices) {
  if (!test::kPosixSystem) GTEST_SKIP() << "needs symbolic links and /dev/null";
  test::TempDir dir;
  std::filesystem::create_directories(dir.file("runs"));
  const std::string target = dir.file("runs/items.wsc");
  test::writeFile(target, "old");
  std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
  std::filesystem::create_symlink("runs/items.wsc", dir.file("link.wsc"));
  std::string error;
  OutputFile output;
  ASSERT_TRUE(output.open(dir.file("link.wsc"), {}, &error)) << error;
  ASSERT_TRUE(output.write("new", 3, &error));
  ASSERT_TRUE(output.commit(&error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.wsc")));
  EXPECT_EQ(test::readFile(target), "new");
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  EXPECT_EQ(test::namesIn(dir.file("runs")), std::vector<std::string>{"items.wsc"});

  // A link that leads nowhere yet: the file it names is made.
  std::filesystem::create_symlink("runs/later.wsc", dir.file("later.wsc"));
  ASSERT_TRUE(output.open(dir.file("later.wsc"), {}, &error)) << error;
  ASSERT_TRUE(output.commit(&error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("later.wsc")));
  EXPECT_TRUE(test::fileExists(dir.file("runs/later.wsc")));

  ASSERT_TRUE(output.open("/dev/null", {}, &error)) << error;
  ASSERT_TRUE(output.write("x", 1, &error));
  EXPECT_TRUE(output.commit(&error)) << error;
  ASSERT_TRUE(output.open("/dev/full", {}, &error)) << error;
  EXPECT_FALSE(output.write("x", 1, &error));
  EXPECT_EQ(error, "No space left on device");
}

}  // namespace
}  // namespace strewgen
