#ifndef STREWGEN_OUTPUT_WORLD_ITEM_WRITER_H_
#define STREWGEN_OUTPUT_WORLD_ITEM_WRITER_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "output/world_item_format.h"
#include "platform/file.h"
#include "platform/output_file.h"

namespace strewgen {

inline constexpr char kOutputFileName[] = "items.wsc";

// Writes world item records to the output script through a fixed buffer,
// whole or not at all: the records go to a part beside the output, which
// replaces it only at close(). The first error it meets, from a write or
// from close, is kept: records after it are dropped, ok() turns false,
// error() says why and the output keeps its old bytes.
class WorldItemWriter {
 public:
  static constexpr size_t kBufferBytes = 64 * 1024;

  WorldItemWriter() = default;
  ~WorldItemWriter() { close(); }
  WorldItemWriter(const WorldItemWriter&) = delete;
  WorldItemWriter& operator=(const WorldItemWriter&) = delete;

  // Holds the output for exclusive use and starts its part. When the
  // path names one of the files in `mustDiffer` (the map and the rule file
  // being read, say), the open fails and the file is left as it was.
  bool open(const std::string& path = kOutputFileName,
            std::span<const FileId> mustDiffer = {});

  // Appends one record.
  void writeWorldItem(int32_t x, int32_t y, int32_t z, int32_t itemId,
                      int32_t colour, int32_t serial) {
    if (buffer_.empty()) return;  // not open
    if (kBufferBytes - used_ < kMaxWorldItemBytes) flush();
    serial_.set(serial);
    used_ += formatWorldItem(&buffer_[used_], x, y, z, itemId, colour, serial_);
  }

  // Writes out what is buffered and closes it, the output as it was, so
  // that the records can be read from *path before close() puts them in
  // the output's place. Returns ok().
  bool finishPart(std::string* path);

  // Writes out what is buffered and puts the records in the output's
  // place. Returns ok(); after a failure the output is as it was.
  bool close();

  // Drops the records: the output keeps its old bytes.
  void abandon();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  void flush();

  OutputFile file_;
  std::string error_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  SerialText serial_;
};

}  // namespace strewgen

#endif  // STREWGEN_OUTPUT_WORLD_ITEM_WRITER_H_
