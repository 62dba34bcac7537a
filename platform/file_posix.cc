// Files on POSIX systems. Use is guarded by an advisory flock() taken on
// the open file: a reader takes a shared one, a writer an exclusive one,
// which conflicts with every other flock() of the same file, from this
// process or another. So runs read one map side by side, but no run writes
// a file that another one reads or writes.

#include "platform/file.h"
#include "platform/folder.h"

#include <algorithm>
#include <vector>

#include <dirent.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace strewgen {

namespace {

std::string errnoText(int error_number) { return strerror(error_number); }

// Opens without blocking (a FIFO would wait for a writer), then makes the
// descriptor blocking again for the reads and writes that follow.
int openNonBlocking(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// Opens the path and reads its status; returns the descriptor, or -1 with
// the reason in *error.
int openAndStat(const std::string& path, int flags, struct stat* info,
                std::string* error) {
  int fd = openNonBlocking(path, flags);
  if (fd < 0) {
    *error = errnoText(errno);
    return -1;
  }
  if (fstat(fd, info) != 0) {
    *error = errnoText(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

FileId idOf(const struct stat& info) {
  return FileId{static_cast<uint64_t>(info.st_dev),
                static_cast<uint64_t>(info.st_ino)};
}

// Takes the lock of a regular file: LOCK_SH to read, LOCK_EX to write. A
// device (/dev/null, /dev/full, a terminal) or a pipe is not held: it is no
// file that two runs could spoil, and a lock on a device holds it for every
// process on the system. File systems without locks are used unlocked: the
// tool then relies on the file id checks alone.
bool lock(int fd, const struct stat& info, int kind, std::string* error) {
  if (!S_ISREG(info.st_mode)) return true;
  int result;
  do {
    result = flock(fd, kind | LOCK_NB);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return true;
  if (errno == EWOULDBLOCK) {
    *error = "file is in use by another process";
    return false;
  }
  if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return true;
  *error = errnoText(errno);
  return false;
}

}  // namespace

File::~File() {
  std::string ignored;
  close(&ignored);
}

bool File::openForRead(const std::string& path, std::string* error) {
  std::string ignored;
  close(&ignored);
  struct stat info;
  int fd = openAndStat(path, O_RDONLY, &info, error);
  if (fd < 0) return false;
  if (S_ISDIR(info.st_mode)) {
    *error = errnoText(EISDIR);
    ::close(fd);
    return false;
  }
  if (!lock(fd, info, LOCK_SH, error)) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  id_ = idOf(info);
  size_ = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
  regular_ = S_ISREG(info.st_mode);
  return true;
}

bool File::openForWrite(const std::string& path,
                        std::span<const FileId> mustDiffer,
                        std::string* error, size_t* sameAs, WriteOpen mode) {
  std::string ignored;
  close(&ignored);
  // No O_TRUNC: the file is emptied only after the checks below.
  const int flags = mode == WriteOpen::kKeep  ? O_WRONLY
                    : mode == WriteOpen::kNew ? O_WRONLY | O_CREAT | O_EXCL
                                              : O_WRONLY | O_CREAT;
  struct stat info;
  int fd = openAndStat(path, flags, &info, error);
  if (fd < 0) return false;
  const FileId id = idOf(info);
  const auto same = std::find(mustDiffer.begin(), mustDiffer.end(), id);
  if (same != mustDiffer.end()) {
    *error = kSameFileAsRead;
    if (sameAs != nullptr) *sameAs = static_cast<size_t>(same - mustDiffer.begin());
    ::close(fd);
    return false;
  }
  if (!lock(fd, info, LOCK_EX, error)) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  id_ = id;
  size_ = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
  regular_ = S_ISREG(info.st_mode);
  if (mode == WriteOpen::kEmpty && !empty(error)) {
    close(&ignored);
    return false;
  }
  return true;
}

bool File::empty(std::string* error) {
  // Devices such as /dev/null cannot be truncated and need not be.
  if (!regular_) return true;
  if (ftruncate(static_cast<int>(handle_), 0) != 0) {
    *error = errnoText(errno);
    return false;
  }
  size_ = 0;
  return true;
}

void File::sharePermissionsWith(const File& other) const {
  struct stat info;
  if (fstat(static_cast<int>(handle_), &info) == 0)
    fchmod(static_cast<int>(other.handle_), info.st_mode & 07777);
}

bool File::readAt(uint64_t offset, char* buffer, size_t n, size_t* got,
                  std::string* error) const {
  int fd = static_cast<int>(handle_);
  size_t done = 0;
  while (done < n) {
    ssize_t result = pread(fd, buffer + done, n - done,
                           static_cast<off_t>(offset + done));
    if (result < 0) {
      if (errno == EINTR) continue;
      *error = errnoText(errno);
      *got = done;
      return false;
    }
    if (result == 0) break;
    done += static_cast<size_t>(result);
  }
  *got = done;
  return true;
}

bool File::read(char* buffer, size_t n, size_t* got, std::string* error) {
  int fd = static_cast<int>(handle_);
  ssize_t result;
  do {
    result = ::read(fd, buffer, n);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    *error = errnoText(errno);
    *got = 0;
    return false;
  }
  *got = static_cast<size_t>(result);
  readPosition_ += *got;  // as the kernel's own position
  return true;
}

bool File::write(const char* data, size_t n, std::string* error) {
  int fd = static_cast<int>(handle_);
  while (n > 0) {
    ssize_t result = ::write(fd, data, n);
    if (result < 0) {
      if (errno == EINTR) continue;
      *error = errnoText(errno);
      return false;
    }
    if (result == 0) {
      *error = errnoText(EIO);
      return false;
    }
    data += result;
    n -= static_cast<size_t>(result);
  }
  return true;
}

bool File::close(std::string* error) {
  if (handle_ == kNoHandle) return true;
  int fd = static_cast<int>(handle_);
  handle_ = kNoHandle;
  id_ = FileId{};
  size_ = 0;
  readPosition_ = 0;
  regular_ = false;
  // The descriptor is gone after close() even when it reports an error,
  // so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) {
    *error = errnoText(errno);
    return false;
  }
  return true;
}

namespace {

// The helpers that closeReplaced() started and that may not have ended.
std::vector<pid_t> helpers;

void reapEndedHelpers() {
  std::erase_if(helpers, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace

void File::closeReplaced() {
  if (handle_ == kNoHandle) return;
  // Freeing a file of many megabytes takes the file system tens of
  // milliseconds. The last one to let go of the file frees it: a child
  // process holds it until this one has closed it, then lets go itself.
  constexpr uint64_t kLargeFile = uint64_t{16} << 20;
  std::string ignored;
  int ends[2];
  if (size_ < kLargeFile || pipe2(ends, O_CLOEXEC) != 0) {
    close(&ignored);
    return;
  }
  reapEndedHelpers();
  const pid_t child = fork();
  if (child == 0) {
    // Only calls that are safe after a fork of a threaded process. The
    // helper lets go of everything else at once (a pipe that a reader of
    // standard output waits on, above all).
    const int file = static_cast<int>(handle_);
    for (int fd = 0; fd < 1024; ++fd)
      if (fd != file && fd != ends[0]) ::close(fd);
    char byte;
    while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(&ignored);
  ::close(ends[0]);
  ::close(ends[1]);  // the child's read ends: it lets go of the file
  if (child > 0) helpers.push_back(child);
}

size_t indexOfSameFile(const std::string& path, std::span<const FileId> files) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return files.size();
  return static_cast<size_t>(std::find(files.begin(), files.end(), idOf(info)) -
                             files.begin());
}

std::string pathBeside(const std::string& file, const std::string& relative) {
  if (!relative.empty() && relative[0] == '/') return relative;
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return relative;
  return file.substr(0, slash + 1) + relative;
}

std::string followLinks(const std::string& path) {
  std::string at = path;
  // As many links as the system itself follows before it gives up.
  for (int links = 0; links < 40; ++links) {
    char target[4096];
    const ssize_t length = readlink(at.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) break;
    at = pathBeside(at, std::string(target, static_cast<size_t>(length)));
  }
  return at;
}

bool replaceFile(const std::string& from, const std::string& to, File* held,
                 std::string* error) {
  if (rename(from.c_str(), to.c_str()) != 0) {
    *error = errnoText(errno);
    std::string ignored;
    held->close(&ignored);
    return false;
  }
  held->closeReplaced();
  return true;
}

PathKind pathKind(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return PathKind::kMissing;
  if (S_ISREG(info.st_mode)) return PathKind::kFile;
  if (S_ISDIR(info.st_mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

bool makeFolder(const std::string& path, std::string* error) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  *error = errnoText(errno);
  return false;
}

bool listFolder(const std::string& path, std::vector<std::string>* names, std::string* error) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) {
    *error = errnoText(errno);
    return false;
  }
  names->clear();
  errno = 0;
  while (const struct dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  const int failure = errno;
  closedir(folder);
  if (failure == 0) return true;
  *error = errnoText(failure);
  return false;
}

bool removeFile(const std::string& path, std::string* error) {
  if (unlink(path.c_str()) == 0) return true;
  *error = errnoText(errno);
  return false;
}

bool removeFolder(const std::string& path, std::string* error) {
  if (rmdir(path.c_str()) == 0) return true;
  *error = errnoText(errno);
  return false;
}

bool replacePath(const std::string& from, const std::string& to, std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = errnoText(errno);
  return false;
}

bool renamePath(const std::string& from, const std::string& to, std::string* error) {
  // rename() would replace an empty folder or a file at `to`.
  if (pathKind(to) != PathKind::kMissing) {
    *error = errnoText(EEXIST);
    return false;
  }
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = errnoText(errno);
  return false;
}

}  // namespace strewgen
