#ifndef STREWGEN_PLATFORM_FILE_H_
#define STREWGEN_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace strewgen {

// Where a file lives on its file system: two paths name the same file
// exactly when their ids are equal (links and other spellings included).
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// An open file. A regular file opened for writing is held for exclusive
// use: while one File holds it so, any other open of it, by this process or
// another strewgen process, fails. Files opened for reading are shared
// among readers, and only kept from a writer. (A device or a pipe is not
// held.)
// Every operation that can fail returns false and puts the operating
// system's reason (without the file name) into *error.
// Why a file is not opened for writing: it is one of those being read.
inline constexpr char kSameFileAsRead[] = "is the same file as the one being read";

// What File::openForWrite does with what the path names.
enum class WriteOpen {
  kEmpty,  // creates a missing file; empties an existing one once it is held
  kKeep,   // opens an existing file as it is; a missing one is a failure
  kNew,    // creates the file; one that is there already is a failure
};

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file for reading. A folder is refused.
  bool openForRead(const std::string& path, std::string* error);

  // Opens a file for writing, creating it when it is missing. The file is
  // locked before anything else happens to it, and emptied only then, so a
  // file held elsewhere is never truncated. When the path names one of the
  // files in `mustDiffer` (by any name or link), the open fails with
  // kSameFileAsRead, *sameAs (where given) is that one's index, and the
  // file is untouched.
  bool openForWrite(const std::string& path, std::span<const FileId> mustDiffer,
                    std::string* error, size_t* sameAs = nullptr,
                    WriteOpen mode = WriteOpen::kEmpty);

  // Cuts an open file to 0 bytes (a device or a pipe is left alone).
  bool empty(std::string* error);

  // Gives `other` the access rights of this file, where the system has
  // them, so that a file written anew in its place keeps them.
  void sharePermissionsWith(const File& other) const;

  bool isOpen() const { return handle_ != kNoHandle; }
  // A regular file on a disk, not a device, a pipe or a terminal.
  bool isRegular() const { return regular_; }
  FileId id() const { return id_; }
  // The size of the file when it was opened.
  uint64_t sizeAtOpen() const { return size_; }

  // Reads up to n bytes from the given offset. *got is smaller than n only
  // when the end of the file comes first. Several threads may read at once.
  bool readAt(uint64_t offset, char* buffer, size_t n, size_t* got,
              std::string* error) const;

  // Reads up to n bytes from where the previous read() ended (the start of
  // the file at first), whatever readAt() did; *got is 0 at the end.
  bool read(char* buffer, size_t n, size_t* got, std::string* error);

  // Writes all n bytes at the current position; a write taken only in part
  // is retried, and one that makes no progress is a failure.
  bool write(const char* data, size_t n, std::string* error);

  // Closes the file. Closing a File that holds nothing succeeds.
  bool close(std::string* error);

  // Closes a file whose last name is gone (replaced by another file) in a
  // way that does not wait for the system to free its space: that work,
  // long for a large file, goes on in a helper process where the system
  // has one, while this one goes on at once.
  void closeReplaced();

 private:
  static constexpr intptr_t kNoHandle = -1;
  intptr_t handle_ = kNoHandle;
  FileId id_;
  uint64_t size_ = 0;
  uint64_t readPosition_ = 0;  // where read() goes on
  bool regular_ = false;
};

// Which of `files` the path names, by any name or link, as an index into
// them; files.size() when none (or nothing is there). A tool asks before
// its work whether its output would replace a file it reads.
size_t indexOfSameFile(const std::string& path, std::span<const FileId> files);

// The path of `relative` as seen from the folder that holds `file`; an
// absolute `relative` stays as it is.
std::string pathBeside(const std::string& file, const std::string& relative);

// The path that symbolic links at `path` lead to in the end: `path` itself
// when it is no link. A link that leads nowhere gives the path it names.
std::string followLinks(const std::string& path);

// Puts the file `from` in the place of `to`, replacing what is there in one
// step: a reader sees either the old file or the new one, never a part.
// `held`, the old file held open (or a File that holds nothing), is let go
// of: before the replacing where the system replaces no open file, after
// it elsewhere, by closeReplaced().
bool replaceFile(const std::string& from, const std::string& to, File* held,
                 std::string* error);

// Writes `text` as the whole of a file, made or emptied, that may not be
// one of `mustDiffer` (as File::openForWrite).
inline bool writeWholeFile(const std::string& path, std::string_view text,
                           std::span<const FileId> mustDiffer, std::string* error) {
  File file;
  return file.openForWrite(path, mustDiffer, error) &&
         file.write(text.data(), text.size(), error) && file.close(error);
}

// Reads an open file from where read() stands to its end, handing its bytes
// on in chunks of up to 4 KiB until `feed` returns false. Returns false when
// a read fails; *error says why.
inline bool readChunks(File* file, const std::function<bool(std::string_view)>& feed,
                       std::string* error) {
  char buffer[4096];
  for (;;) {
    size_t got = 0;
    if (!file->read(buffer, sizeof buffer, &got, error)) return false;
    if (got == 0 || !feed(std::string_view(buffer, got))) return true;
  }
}

// Reads an open file from where read() stands to its end, appending its
// bytes to *text, at most `limit` of them. Returns false when a read fails
// (*error says why) or when the file holds more than `limit` bytes
// (*tooLarge is then true, and the caller says so in its own words).
inline bool readToEnd(File* file, size_t limit, std::string* text, bool* tooLarge,
                      std::string* error) {
  *tooLarge = false;
  const bool read = readChunks(
      file,
      [&](std::string_view bytes) {
        *tooLarge = text->size() + bytes.size() > limit;
        if (!*tooLarge) text->append(bytes);
        return !*tooLarge;
      },
      error);
  return read && !*tooLarge;
}

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_FILE_H_
