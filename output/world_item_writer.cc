/*
 * Batches formatted records into the part file, where the first failure kept in error_ stops later
 * writes and makes close() abandon the part instead of committing it.
 */
#include "output/world_item_writer.h"

namespace strewgen {

bool WorldItemWriter::open(const std::string& path,
                           std::span<const FileId> mustDiffer) {
  close();
  error_.clear();
  used_ = 0;
  if (!file_.open(path, mustDiffer, &error_)) return false;
  buffer_.assign(kBufferBytes, 0);
  return true;
}

void WorldItemWriter::flush() {
  if (used_ > 0 && ok() && file_.isOpen())
    file_.write(buffer_.data(), used_, &error_);
  // Emptied even after an error, so that writeWorldItem() has room for the record it formats next.
  used_ = 0;
}

bool WorldItemWriter::finishPart(std::string* path) {
  if (!file_.isOpen() && !ok()) return false;
  flush();
  if (ok()) file_.finishPart(&error_);
  *path = file_.writtenPath();
  return ok();
}

bool WorldItemWriter::close() {
  if (!file_.isOpen()) return ok();
  flush();
  if (ok()) {
    file_.commit(&error_);
  } else {
    file_.abandon();
  }
  buffer_.clear();
  buffer_.shrink_to_fit();
  return ok();
}

void WorldItemWriter::abandon() {
  file_.abandon();
  buffer_.clear();
  buffer_.shrink_to_fit();
  used_ = 0;
}

}  // namespace strewgen
