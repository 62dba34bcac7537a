/*
 * Fixtures that tests share: temporary folders, whole-file reads and writes, and map files that
 * are blank, drawn cell by cell or patched in place. A test makes a TempDir, takes paths in it
 * from file() and hands them to the writers, which throw when a write fails. writeMap builds the
 * whole map in memory and writes it once, while putCell goes through putBytes to change a file
 * that is there already. cellHash and mixedTerrainCell depend on the coordinates alone, so a map
 * drawn from them is the same on each run.
 */
#include "tests/test_support.h"

#include "map/map_layout.h"
#include "output/world_item_format.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace strewgen::test {

// The formatter takes colour before serial, the reverse of the parameters here, and its return
// value serves as the length of the string.
std::string worldItemRecord(int32_t x, int32_t y, int32_t z, int32_t item_id,
                            int32_t serial, int32_t colour) {
  char buffer[kMaxWorldItemBytes];
  return std::string(buffer, formatWorldItem(buffer, x, y, z, item_id, colour,
                                             serial));
}

TempDir::TempDir() {
  static std::atomic<uint64_t> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  const uint64_t clock = static_cast<uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate =
        base / ("strewgen-test-" + std::to_string(clock % 1000000007) + "-" +
                std::to_string(counter++));
    // False means the folder exists already, so the next counter value is tried; adopting it would
    // let the destructor delete another run's files. Other failures throw.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  // With an error code, a file that cannot be removed does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void writeFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string content(static_cast<size_t>(std::filesystem::file_size(path)),
                      '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  // Cuts off the zero filler when fewer bytes came than file_size() had promised.
  content.resize(static_cast<size_t>(in.gcount()));
  return content;
}

uint64_t fileChecksum(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  char buffer[1 << 16];
  // A last block shorter than the buffer makes read() fail but still counts in gcount(), so it is
  // hashed before the loop ends.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      // Without the cast, a byte above 0x7F could be sign-extended and change the upper bits of
      // the hash too.
      hash ^= static_cast<unsigned char>(buffer[i]);
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  // Asks about the link itself, so a dangling symbolic link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void makeSparseMap(const std::string& path, int64_t size) {
  writeFile(path, "");
  std::filesystem::resize_file(
      path, static_cast<uintmax_t>(size < 0 ? MapSize().fileBytes() : size));
}

void makeSparseMap(const std::string& path, const MapSize& size) {
  makeSparseMap(path, size.fileBytes());
}

void writeMap(const std::string& path, const MapSize& size,
              const std::function<TestCell(int x, int y)>& cellAt) {
  std::string bytes(static_cast<size_t>(size.fileBytes()), '\xA5');
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const TestCell cell = cellAt(x, y);
      char* at = &bytes[static_cast<size_t>(size.cellOffset(x, y))];
      // Low byte first: tile id 0x1234 is stored as 0x34, 0x12.
      at[0] = static_cast<char>(cell.tileId & 0xFF);
      at[1] = static_cast<char>(cell.tileId >> 8);
      at[2] = static_cast<char>(cell.altitude);
    }
  }
  writeFile(path, bytes);
}

uint32_t cellHash(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  return h ^ (h >> 16);
}

void makeExampleWorld(const std::string& path) {
  std::error_code error;
  if (std::filesystem::copy_file(STREWGEN_EXAMPLE_WORLD, path,
                                 std::filesystem::copy_options::overwrite_existing, error))
    return;
  const std::string command = std::string(STREWGEN_MAKE_EXAMPLE_MAP) + " " + path;
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("cannot make the example world: " + command);
}

TestCell mixedTerrainCell(int x, int y) {
  const int terrain = x < 20 ? 0 : x < 44 ? 1 : 2;
  const uint32_t h = cellHash(x, y);
  // The peak is at (54, 24), where the altitude is 54 - 20 + 30 = 64, well inside int8_t.
  const int hill = std::max(0, 30 - std::abs(x - 54) * 3 - std::abs(y - 24) * 2);
  const int8_t altitude = static_cast<int8_t>(terrain == 0 ? -10 : x - 20 + hill);
  if (x == 20) return {25, altitude};
  if (x == 44) return {35, altitude};
  return {kMixedTerrainIds[terrain][h % 4], altitude};
}

void putBytes(const std::string& path, int64_t offset, std::string_view bytes) {
  // Opening for reading and writing keeps the old content and fails on a missing file, which the
  // check after the write reports.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write into " + path);
}

void putCell(const std::string& path, int x, int y, uint16_t tile_id,
             int8_t altitude, const MapSize& size) {
  const char cell[3] = {static_cast<char>(tile_id & 0xFF),
                        static_cast<char>(tile_id >> 8),
                        static_cast<char>(altitude)};
  putBytes(path, size.cellOffset(x, y), std::string_view(cell, 3));
}

}  // namespace strewgen::test
