#ifndef STREWGEN_TESTS_TEST_SUPPORT_H_
#define STREWGEN_TESTS_TEST_SUPPORT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "map/map_size.h"
#include "platform/console.h"

namespace strewgen::test {

// Whether the tests run on a POSIX system, with its devices (/dev/full)
// and symbolic links; some fault tests need them.
inline constexpr bool kPosixSystem = STREWGEN_TEST_POSIX;

// A console that keeps what was printed.
class CapturedConsole : public Console {
 public:
  void print(std::string_view text) override { out += text; }
  void printErrorLine(std::string_view line) override {
    err += line;
    err += '\n';
  }
  std::string out;
  std::string err;
};

// One world item record as the writer formats it.
std::string worldItemRecord(int32_t x, int32_t y, int32_t z, int32_t item_id,
                            int32_t serial, int32_t colour = 0);

// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

void writeFile(const std::string& path, std::string_view content);
std::string readFile(const std::string& path);
// A 64-bit FNV-1a checksum of a file's bytes, read without holding them.
uint64_t fileChecksum(const std::string& path);
bool fileExists(const std::string& path);
// The names in a folder, sorted: to see that a run left nothing behind.
std::vector<std::string> namesIn(const std::string& folder);

// A map file of `size` zero bytes (a whole world by default), made sparse so
// that it costs neither time nor disk.
void makeSparseMap(const std::string& path, int64_t size = -1);
// A map file of zero bytes that just holds a map of the given size.
void makeSparseMap(const std::string& path, const MapSize& size);
// A map file of the given size whose every cell is what `cellAt` says,
// block headers filled with bytes no reader may use.
struct TestCell {
  uint16_t tileId;
  int8_t altitude;
};
void writeMap(const std::string& path, const MapSize& size,
              const std::function<TestCell(int x, int y)>& cellAt);
// A 64 x 48 map (six blocks to a column, eight columns) and cells of it at
// the edges of blocks, of columns of blocks and of the map.
inline constexpr MapSize kSmallMap{64, 48};
inline constexpr int kSmallMapEdgeCells[10][2] = {
    {0, 0}, {7, 0}, {8, 0}, {63, 0}, {0, 7},
    {0, 8}, {8, 47}, {56, 40}, {0, 47}, {63, 47}};

// A hash of a cell's coordinates, for fixtures that mix tile ids cell by
// cell.
uint32_t cellHash(int x, int y);

// The example world of tools/make_example_map at `path`: a copy of the one
// the build made for the tests, or one made anew where there is none.
void makeExampleWorld(const std::string& path);

// A 64 x 48 map drawn as real maps are: water (x < 20), grass and forest
// (x >= 44) in bands, each of four tile ids mixed evenly cell by cell
// (water 10 ... 13, grass 20 ... 23, forest 30 ... 33), with edge tiles
// where one meets the next: 25 on grass beside water, 35 on forest beside
// grass. The ground rises from west to east, and a hill stands in the
// forest.
TestCell mixedTerrainCell(int x, int y);
inline constexpr uint16_t kMixedTerrainIds[3][4] = {
    {10, 11, 12, 13}, {20, 21, 22, 23}, {30, 31, 32, 33}};

// Writes bytes into an existing file at an offset.
void putBytes(const std::string& path, int64_t offset, std::string_view bytes);
// Writes one cell's tile id and altitude into a map file.
void putCell(const std::string& path, int x, int y, uint16_t tile_id,
             int8_t altitude, const MapSize& size = MapSize());

// What a run of the strewgen binary left behind.
struct RunResult {
  int status = -1;  // exit status; -1 when killed by a signal
  std::string out;
  std::string err;
};

// Runs the built strewgen binary with the given arguments (not the program
// name) in the folder `cwd`, with standard input closed. A positive
// `file_size_limit` caps, in bytes, the files the run may write; with
// `stdout_reader_gone`, standard output is a pipe nobody reads any more.
RunResult runStrewgenBinary(const std::string& cwd,
                            const std::vector<std::string>& args,
                            int64_t file_size_limit = 0,
                            bool stdout_reader_gone = false);
// The same with the process's address space capped at `memory_limit` bytes
// (not under the sanitizers, which reserve far more).
RunResult runStrewgenBinaryInMemory(const std::string& cwd, const std::vector<std::string>& args,
                                   int64_t memory_limit);
// The same for the built strewgen-preview binary.
RunResult runPreviewBinary(const std::string& cwd, const std::vector<std::string>& args);

// The strewgen binary started in `cwd`, its console thrown away, and left
// running (POSIX systems): its process id.
int startStrewgenBinary(const std::string& cwd, const std::vector<std::string>& args);
// Waits for a binary that was started: its exit status, or minus the
// number of the signal that ended it.
int waitForBinary(int pid);

}  // namespace strewgen::test

#endif  // STREWGEN_TESTS_TEST_SUPPORT_H_
