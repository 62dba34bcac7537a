// Files on Windows. Use is guarded by the system's sharing modes: a reader
// shares its file with other readers alone, a writer with nobody, so runs
// read one map side by side but no run writes a file that another one
// reads or writes.

#include "platform/file.h"
#include "platform/folder.h"

#include <windows.h>

#include "platform/wide_path_windows.h"

#include <algorithm>

namespace strewgen {

namespace {

// The reason for a system error code, in the words the tool uses on every
// system where they exist, else in the system's own.
std::string errorText(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return "No such file or directory";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "file is in use by another process";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    default:
      break;
  }
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length > 0 ? std::string(text, length)
                                  : "system error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
    reason.pop_back();
  return reason;
}

bool isFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool identify(HANDLE handle, FileId* id, uint64_t* size) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id->device = info.dwVolumeSerialNumber;
  id->inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  *size = GetFileType(handle) == FILE_TYPE_DISK
              ? (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow
              : 0;
  return true;
}

// Which of `files` the path names, as an index (files.size() for none),
// asked without opening it for reading or writing, which works even while
// those are held exclusively.
size_t whichOf(const std::wstring& path, std::span<const FileId> files) {
  HANDLE handle = CreateFileW(path.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return files.size();
  FileId id;
  uint64_t size = 0;
  const bool known = identify(handle, &id, &size);
  CloseHandle(handle);
  if (!known) return files.size();
  return static_cast<size_t>(std::find(files.begin(), files.end(), id) - files.begin());
}

}  // namespace

File::~File() {
  std::string ignored;
  close(&ignored);
}

bool File::openForRead(const std::string& path, std::string* error) {
  std::string ignored;
  close(&ignored);
  const std::wstring wide = widePath(path);
  if (isFolder(wide)) {
    *error = "Is a directory";
    return false;
  }
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = errorText(GetLastError());
    return false;
  }
  if (!identify(handle, &id_, &size_)) {
    *error = errorText(GetLastError());
    CloseHandle(handle);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(handle);
  regular_ = GetFileType(handle) == FILE_TYPE_DISK;
  return true;
}

bool File::openForWrite(const std::string& path,
                        std::span<const FileId> mustDiffer,
                        std::string* error, size_t* sameAs, WriteOpen mode) {
  std::string ignored;
  close(&ignored);
  const std::wstring wide = widePath(path);
  if (isFolder(wide)) {
    *error = "Is a directory";
    return false;
  }
  // OPEN_ALWAYS creates a missing file and keeps an existing one as it is;
  // with no sharing the handle holds the file before it is emptied. A new
  // file may be deleted while it is open: that is how a stop by Ctrl-C
  // takes away the part of an output it cut short.
  const DWORD disposition = mode == WriteOpen::kKeep  ? OPEN_EXISTING
                            : mode == WriteOpen::kNew ? CREATE_NEW
                                                      : OPEN_ALWAYS;
  const DWORD sharing = mode == WriteOpen::kNew ? FILE_SHARE_DELETE : 0;
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, sharing, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // The file being read is held exclusively too: say so plainly.
    const size_t same =
        code == ERROR_SHARING_VIOLATION ? whichOf(wide, mustDiffer) : mustDiffer.size();
    *error = same < mustDiffer.size() ? kSameFileAsRead : errorText(code);
    if (same < mustDiffer.size() && sameAs != nullptr) *sameAs = same;
    return false;
  }
  FileId id;
  uint64_t size = 0;
  if (!identify(handle, &id, &size)) {
    *error = errorText(GetLastError());
    CloseHandle(handle);
    return false;
  }
  const auto same = std::find(mustDiffer.begin(), mustDiffer.end(), id);
  if (same != mustDiffer.end()) {
    *error = kSameFileAsRead;
    if (sameAs != nullptr) *sameAs = static_cast<size_t>(same - mustDiffer.begin());
    CloseHandle(handle);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(handle);
  id_ = id;
  size_ = size;
  regular_ = GetFileType(handle) == FILE_TYPE_DISK;
  if (mode == WriteOpen::kEmpty && !empty(error)) {
    close(&ignored);
    return false;
  }
  return true;
}

bool File::empty(std::string* error) {
  if (!regular_) return true;
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(handleOf(handle_), start, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(handleOf(handle_))) {
    *error = errorText(GetLastError());
    return false;
  }
  size_ = 0;
  return true;
}

// The attributes a file keeps (read-only and the like) travel with the
// new file's name; there is nothing more to share here.
void File::sharePermissionsWith(const File&) const {}

bool File::readAt(uint64_t offset, char* buffer, size_t n, size_t* got,
                  std::string* error) const {
  size_t done = 0;
  while (done < n) {
    OVERLAPPED at = {};
    const uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
    DWORD read = 0;
    if (!ReadFile(handleOf(handle_), buffer + done, want, &read, &at)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      *error = errorText(code);
      *got = done;
      return false;
    }
    if (read == 0) break;
    done += read;
  }
  *got = done;
  return true;
}

bool File::read(char* buffer, size_t n, size_t* got, std::string* error) {
  // Reads at an offset move the handle's own position, so read() keeps one.
  if (!readAt(readPosition_, buffer, n, got, error)) return false;
  readPosition_ += *got;
  return true;
}

bool File::write(const char* data, size_t n, std::string* error) {
  while (n > 0) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handleOf(handle_), data, want, &written, nullptr)) {
      *error = errorText(GetLastError());
      return false;
    }
    if (written == 0) {
      *error = "the write made no progress";
      return false;
    }
    data += written;
    n -= written;
  }
  return true;
}

bool File::close(std::string* error) {
  if (handle_ == kNoHandle) return true;
  HANDLE handle = handleOf(handle_);
  handle_ = kNoHandle;
  id_ = FileId{};
  size_ = 0;
  readPosition_ = 0;
  regular_ = false;
  if (!CloseHandle(handle)) {
    *error = errorText(GetLastError());
    return false;
  }
  return true;
}

// The system frees a replaced file as it replaces it.
void File::closeReplaced() {
  std::string ignored;
  close(&ignored);
}

// Both slashes separate folders; "C:..." and "\\..." are absolute, and so is
// "\..." (from the drive's root).
size_t indexOfSameFile(const std::string& path, std::span<const FileId> files) {
  return whichOf(widePath(path), files);
}

std::string pathBeside(const std::string& file, const std::string& relative) {
  const bool absolute =
      (!relative.empty() && (relative[0] == '/' || relative[0] == '\\')) ||
      (relative.size() >= 2 && relative[1] == ':');
  if (absolute) return relative;
  const size_t slash = file.find_last_of("/\\:");
  if (slash == std::string::npos) return relative;
  return file.substr(0, slash + 1) + relative;
}

// Links on Windows are reparse points that the system follows itself.
std::string followLinks(const std::string& path) { return path; }

bool replaceFile(const std::string& from, const std::string& to, File* held,
                 std::string* error) {
  // A file that is open, even by this process, is not replaced.
  std::string ignored;
  held->close(&ignored);
  if (MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  *error = errorText(GetLastError());
  return false;
}

PathKind pathKind(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return PathKind::kOther;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kFile;
}

bool makeFolder(const std::string& path, std::string* error) {
  if (CreateDirectoryW(widePath(path).c_str(), nullptr)) return true;
  *error = errorText(GetLastError());
  return false;
}

bool listFolder(const std::string& path, std::vector<std::string>* names, std::string* error) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(widePath(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    *error = errorText(GetLastError());
    return false;
  }
  names->clear();
  do {
    const std::wstring wide = found.cFileName;
    if (wide == L"." || wide == L"..") continue;
    const int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string name(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), name.data(),
                        count, nullptr, nullptr);
    names->push_back(name);
  } while (FindNextFileW(search, &found));
  const DWORD failure = GetLastError();
  FindClose(search);
  if (failure == ERROR_NO_MORE_FILES) return true;
  *error = errorText(failure);
  return false;
}

bool removeFile(const std::string& path, std::string* error) {
  const std::wstring wide = widePath(path);
  // A link to a folder is removed as a folder is; what it points to stays.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  const bool folderLink = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (folderLink ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str())) return true;
  *error = errorText(GetLastError());
  return false;
}

bool removeFolder(const std::string& path, std::string* error) {
  if (RemoveDirectoryW(widePath(path).c_str())) return true;
  *error = errorText(GetLastError());
  return false;
}

bool replacePath(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  *error = errorText(GetLastError());
  return false;
}

bool renamePath(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), 0)) return true;
  *error = errorText(GetLastError());
  return false;
}

}  // namespace strewgen
