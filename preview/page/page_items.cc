/*
 * Sorts items into blocks through a temporary file. add() gathers them by block, spill() queues a
 * full chunk and notes where it will lie, and flush() writes the queue; finish() empties both
 * stages and reopens the file, after which read() follows a block's chunks. The calls must come in
 * the order open(), add(), finish(), read(), with setKinds() before read() if items carry
 * kKindOfId.
 */
#include "preview/page/page_items.h"

#include "platform/folder.h"

namespace strewgen {

namespace {

constexpr size_t kWriteItems = 64 * 1024;  // half a megabyte a write

}  // namespace

// The area's bounds are inclusive, hence the + 1: x from 0 to 256 is 257 cells, so 2 columns.
PageItems::PageItems(const ScanArea& area)
    : area_(area),
      columns_(pageBlocksOver(area.x_max - area.x_min + 1)),
      rows_(pageBlocksOver(area.y_max - area.y_min + 1)),
      gathering_(static_cast<size_t>(columns_) * rows_),
      chunks_(gathering_.size()) {}

PageItems::~PageItems() {
  std::string unused;
  if (!path_.empty()) remove(&unused);
}

bool PageItems::open(const std::string& path, std::span<const FileId> inputs,
                     std::string* error) {
  if (!file_.openForWrite(path, inputs, error)) return false;
  path_ = path;
  return true;
}

bool PageItems::add(int32_t x, int32_t y, uint16_t id, uint16_t kind, int8_t z,
                    std::string* error) {
  const int32_t across = x - area_.x_min, down = y - area_.y_min;
  // With 3 columns, an item 300 across and 10 down falls in block 0 * 3 + 1 = 1.
  const size_t block = static_cast<size_t>(down / kPageBlock) * columns_ + across / kPageBlock;
  std::vector<PageItem>& gathering = gathering_[block];
  // Reserved at a block's first item only; spill() clears without freeing, so this happens once a
  // block.
  if (gathering.capacity() == 0) gathering.reserve(kChunkItems);
  gathering.push_back({static_cast<uint16_t>(across), static_cast<uint16_t>(down), id, kind, z});
  return gathering.size() < kChunkItems || spill(block, error);
}

bool PageItems::spill(size_t block, std::string* error) {
  std::vector<PageItem>& gathering = gathering_[block];
  // The place is counted past the chunks still queued: with nothing written and 128 items waiting,
  // it is 1280 bytes.
  chunks_[block].push_back({written_ + unwritten_.size() * sizeof(PageItem),
                            static_cast<uint32_t>(gathering.size())});
  unwritten_.insert(unwritten_.end(), gathering.begin(), gathering.end());
  gathering.clear();
  // Flushes once another full chunk might not fit in kWriteItems.
  return unwritten_.size() + kChunkItems <= kWriteItems || flush(error);
}

bool PageItems::flush(std::string* error) {
  const size_t bytes = unwritten_.size() * sizeof(PageItem);
  if (!file_.write(reinterpret_cast<const char*>(unwritten_.data()), bytes, error)) return false;
  written_ += bytes;
  unwritten_.clear();
  return true;
}

bool PageItems::finish(std::string* error) {
  for (size_t block = 0; block < gathering_.size(); ++block) {
    if (!gathering_[block].empty() && !spill(block, error)) return false;
    // Assigning a new vector frees the memory, which clear() would keep.
    gathering_[block] = std::vector<PageItem>();
  }
  return flush(error) && file_.close(error) && file_.openForRead(path_, error);
}

bool PageItems::read(int column, int row, std::vector<PageItem>* out, std::string* error) const {
  out->clear();
  for (const Chunk& chunk : chunks_[static_cast<size_t>(row) * columns_ + column]) {
    const size_t at = out->size();
    out->resize(at + chunk.count);
    size_t got = 0;
    const size_t bytes = chunk.count * sizeof(PageItem);
    if (!file_.readAt(chunk.offset, reinterpret_cast<char*>(out->data() + at), bytes, &got, error))
      return false;
    if (got != bytes) {
      *error = "ends early";
      return false;
    }
  }
  for (PageItem& item : *out) {
    // Only the copy read changes; kindOfId_ must reach every such id.
    if (item.kind == kKindOfId) item.kind = kindOfId_[item.id];
  }
  return true;
}

bool PageItems::remove(std::string* error) {
  const bool closed = file_.close(error);
  const std::string path = std::move(path_);
  // Emptied even when closing fails, so the destructor does not try again.
  path_.clear();
  return closed && removeFile(path, error);
}

}  // namespace strewgen
