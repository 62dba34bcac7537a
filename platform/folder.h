#ifndef STREWGEN_PLATFORM_FOLDER_H_
#define STREWGEN_PLATFORM_FOLDER_H_

#include <string>
#include <vector>

namespace strewgen {

// Folders: what a tool needs to write a folder of files whole. Each
// operation that can fail returns false with the system's reason (without
// the path) in *error.

// What a path names, without following a last symbolic link (or, on
// Windows, any reparse point): such a link is kOther, as are devices and
// pipes.
enum class PathKind { kMissing, kFile, kFolder, kOther };
PathKind pathKind(const std::string& path);

bool makeFolder(const std::string& path, std::string* error);

// The names in a folder, "." and ".." left out, in no set order.
bool listFolder(const std::string& path, std::vector<std::string>* names, std::string* error);

// Removes a file or a symbolic link (not what it points to).
bool removeFile(const std::string& path, std::string* error);

// Removes an empty folder.
bool removeFolder(const std::string& path, std::string* error);

// Gives a file or a folder a new name; `to` must not exist.
bool renamePath(const std::string& from, const std::string& to, std::string* error);

// Gives a file a new name, replacing the file of that name at once: a
// reader opens the one or the other, whole.
bool replacePath(const std::string& from, const std::string& to, std::string* error);

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_FOLDER_H_
