#include "map/map_reader.h"

#include <algorithm>

namespace strewgen {

bool MapReader::open(const std::string& path) {
  close();
  error_.clear();
  source_ = &file_;
  if (!file_.openForRead(path, &error_)) return false;
  const int64_t needed = size_.fileBytes();
  if (file_.sizeAtOpen() < static_cast<uint64_t>(needed)) {
    // The default size goes unnamed, as it did before sizes could be given.
    const std::string map = size_.isDefault()
                                ? "a whole world map"
                                : "a whole world map of " + toString(size_) +
                                      " cells";
    error_ = "file is " + std::to_string(file_.sizeAtOpen()) + " bytes, " +
             map + " needs " + std::to_string(needed) + " bytes";
    std::string ignored;
    file_.close(&ignored);
    return false;
  }
  if (size_.exact && file_.sizeAtOpen() != static_cast<uint64_t>(needed)) {
    // Read as the size given, a map of another size comes out in stripes.
    const std::string fits = sizesThatFit(file_.sizeAtOpen());
    error_ = "file is " + std::to_string(file_.sizeAtOpen()) + " bytes, a world map of " +
             toString(size_) + " cells is " + std::to_string(needed) + " bytes; " +
             (fits.empty() ? std::string("no map of a usual width fits the file")
                           : "maps of usual widths that fit the file: " + fits);
    std::string ignored;
    file_.close(&ignored);
    return false;
  }
  return true;
}

void MapReader::readAlongside(const MapReader& opened) {
  close();
  error_.clear();
  source_ = &opened.file_;
}

void MapReader::loadBand(int column, int band) {
  // The cache is made on first use, so that a reader used only through
  // readBlocks() never holds it.
  if (buffer_.empty()) {
    buffer_.assign(static_cast<size_t>(size_.blockColumns()) * kBandBytes, 0);
    bandInColumn_.assign(static_cast<size_t>(size_.blockColumns()), -1);
  }
  bandInColumn_[column] = band;
  // The last band of a column may be short: a column need not hold a whole
  // number of bands.
  const int first = band * kBandBlockRows;
  readBlocks(column, first,
             std::min(kBandBlockRows, size_.blocksPerColumn() - first),
             &buffer_[static_cast<size_t>(column) * kBandBytes]);
}

bool MapReader::readBlocks(int column, int firstBlockRow, int blockRows,
                           uint8_t* out) {
  const size_t bytes = static_cast<size_t>(blockRows) * kBlockBytes;
  if (ok()) {
    const uint64_t offset = static_cast<uint64_t>(
        column * size_.columnBytes() + int64_t{firstBlockRow} * kBlockBytes);
    size_t got = 0;
    if (source_->readAt(offset, reinterpret_cast<char*>(out), bytes, &got,
                     &error_) &&
        got == bytes)
      return true;
    if (ok()) error_ = "unexpected end of file: the map has shrunk";
  }
  std::fill(out, out + bytes, 0);
  return false;
}

bool MapReader::close() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  bandInColumn_.clear();
  std::string error;
  if (!file_.close(&error)) {
    if (ok()) error_ = error;
    return false;
  }
  return true;
}

}  // namespace strewgen
