#ifndef STREWGEN_PLATFORM_OUTPUT_FILE_H_
#define STREWGEN_PLATFORM_OUTPUT_FILE_H_

#include <cstddef>
#include <span>
#include <string>

#include "platform/file.h"

namespace strewgen {

// The name of the part of `output` that a run writes before it replaces
// the output: ".<name>.strewgen-part" in the same folder. Nothing reads a
// file of that name; a run that meets one that no live run holds removes
// it.
std::string partPathOf(const std::string& output);

// An output written whole or not at all. Its bytes go to a part beside it,
// which takes the output's place only when commit() succeeds; until then,
// and after a failure or a stop, the output keeps its old bytes. While it
// is written the old output is held as File::openForWrite holds it, so the
// failures of opening it (no access, held by another program, one of the
// files read) are those of an output written in place.
//
// An output that is not a regular file (/dev/null, a pipe, a terminal) is
// written directly, and so is a file in a folder that lets its files be
// changed but no file be added (no part can be made beside it there). A
// symbolic link keeps its place: the file it leads to is replaced.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { abandon(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // As File::openForWrite with WriteOpen::kEmpty, but the output itself is
  // not touched before commit().
  bool open(const std::string& path, std::span<const FileId> mustDiffer, std::string* error,
            size_t* sameAs = nullptr);

  // Until commit() or abandon(), also once the part is finished.
  bool isOpen() const { return target_.isOpen() || part_.isOpen() || !partPath_.empty(); }

  bool write(const char* data, size_t n, std::string* error) {
    return (part_.isOpen() ? part_ : target_).write(data, n, error);
  }

  // Closes what was written, without putting it in the output's place
  // yet, so that it can be read from writtenPath() before commit().
  bool finishPart(std::string* error);
  // Where the bytes written are: the part, or the output itself when it is
  // written directly.
  const std::string& writtenPath() const { return partPath_.empty() ? place_ : partPath_; }

  // Closes what was written and puts it in the output's place. On a
  // failure the output keeps its old bytes (unless it is written directly).
  bool commit(std::string* error);

  // Drops what was written: the output keeps its old bytes.
  void abandon();

 private:
  File target_;  // the output as it was, held until the part replaces it
  File part_;    // the new bytes; not open when the output is written directly
  std::string partPath_;
  std::string place_;  // where the part goes: the output, links followed
  int stopTicket_ = -1;
};

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_OUTPUT_FILE_H_
