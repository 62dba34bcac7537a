// A file size limit (POSIX only): the writer reports the failed write
// instead of being killed by SIGXFSZ, and the output keeps the records of
// the earlier run, with no part of the cut one left beside it.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/world_item_writer.h"
#include "platform/start_up.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

TEST(WorldItemWriter, AFileSizeLimitIsReportedAndTheEarlierOutputKept) {
  test::TempDir dir;
  const std::string path = dir.file("items.wsc");
  test::writeFile(path, "records of an earlier run");
  constexpr rlim_t kLimit = 100000;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit = {kLimit, kLimit};
    if (!startUp() || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    WorldItemWriter writer;
    if (!writer.open(path)) _exit(3);
    for (int32_t serial = 0; serial < 5000; ++serial)
      writer.writeWorldItem(serial, 1, 2, 3, 0, serial);
    const bool failed = !writer.close();
    _exit(failed && writer.error() == "File too large" ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::readFile(path), "records of an earlier run");
  EXPECT_EQ(test::namesIn(dir.path()), std::vector<std::string>{"items.wsc"});
}

}  // namespace
}  // namespace strewgen
