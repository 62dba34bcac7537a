#ifndef STREWGEN_PREVIEW_PAGE_PAGE_ITEMS_H_
#define STREWGEN_PREVIEW_PAGE_PAGE_ITEMS_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "map/scan_area.h"
#include "platform/file.h"
#include "preview/page/page_blocks.h"

namespace strewgen {

// The items of a world page, filed by the level 0 block they lie in.
//
// A whole world's script may hold tens of millions of records, so the
// items are not held: each block gathers a few (kChunkItems) at a time and
// hands them on, a chunk, to a file beside the page (spilled, a few
// hundred chunks a write), to be read back a block at a time. Memory is a
// chunk a block with items, and the chunks' places: a fortieth of the ten
// bytes an item the file takes.
class PageItems {
 public:
  static constexpr size_t kChunkItems = 64;
  // An item whose kind is its id's (setKinds()), known once all are read.
  static constexpr uint16_t kKindOfId = 0xffff;

  explicit PageItems(const ScanArea& area);
  ~PageItems();
  PageItems(const PageItems&) = delete;
  PageItems& operator=(const PageItems&) = delete;

  // Makes the file the items go to. It may not be one of `inputs`.
  bool open(const std::string& path, std::span<const FileId> inputs, std::string* error);
  // An item at (x, y) of the map, inside the area.
  bool add(int32_t x, int32_t y, uint16_t id, uint16_t kind, int8_t z, std::string* error);
  // The kind of each id, for the items added with kKindOfId.
  void setKinds(std::vector<uint16_t> kindOfId) { kindOfId_ = std::move(kindOfId); }
  // Writes what is gathered, and opens the file for reading.
  bool finish(std::string* error);
  // The items of a block, cells relative to the area, in the order added.
  // Several threads may read at once.
  bool read(int column, int row, std::vector<PageItem>* out, std::string* error) const;
  // Closes and removes the file.
  bool remove(std::string* error);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  const std::string& path() const { return path_; }

 private:
  struct Chunk {
    uint64_t offset;
    uint32_t count;
  };
  bool spill(size_t block, std::string* error);
  bool flush(std::string* error);

  ScanArea area_;
  int columns_;
  int rows_;
  std::vector<std::vector<PageItem>> gathering_;  // per block, a chunk at most
  std::vector<std::vector<Chunk>> chunks_;        // per block, in the file
  std::vector<uint16_t> kindOfId_;
  std::vector<PageItem> unwritten_;  // chunks not yet written, in order
  uint64_t written_ = 0;             // bytes in the file
  std::string path_;
  File file_;
};

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PAGE_PAGE_ITEMS_H_
