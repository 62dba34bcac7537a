#include "preview/page/page_folder.h"

#include <utility>

#include "platform/console.h"
#include "platform/folder.h"

namespace strewgen {

namespace {

constexpr char kMarkerText[] =
    "This folder holds a world page written by strewgen-preview --html: open\n"
    "index.html in a browser. Writing the page again replaces the folder whole.\n";

std::string inside(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

// Removes a file, or a folder with all it holds; a link goes, not what it
// points to.
bool removeTree(const std::string& path, std::string* file, std::string* error) {
  if (pathKind(path) != PathKind::kFolder) {
    if (removeFile(path, error)) return true;
    *file = path;
    return false;
  }
  std::vector<std::string> names;
  if (!listFolder(path, &names, error)) {
    *file = path;
    return false;
  }
  // Stops at the first failure, with *file already set by the call that met it, so what was
  // removed before stays removed.
  for (const std::string& name : names) {
    if (!removeTree(inside(path, name), file, error)) return false;
  }
  if (removeFolder(path, error)) return true;
  *file = path;
  return false;
}

// The first file under `path` (itself included) that is one of `inputs`,
// by any name or link: its path, and its index in *which.
bool findInput(const std::string& path, std::span<const FileId> inputs, std::string* found,
               size_t* which) {
  if (pathKind(path) == PathKind::kFolder) {
    std::vector<std::string> names;
    std::string unused;
    if (!listFolder(path, &names, &unused)) return false;
    for (const std::string& name : names) {
      if (findInput(inside(path, name), inputs, found, which)) return true;
    }
    return false;
  }
  *which = indexOfSameFile(path, inputs);
  // An index equal to the count of inputs means that none matched.
  if (*which == inputs.size()) return false;
  *found = path;
  return true;
}

// Moves every file under the folder `from` to the same place under `to`,
// but for one named `keep` at its top, making the folders it needs there,
// each file replacing the one of its name at once: a reader gets the old
// file or the new, whole.
bool moveInto(const std::string& from, const std::string& to, std::string_view keep,
              std::string* file, std::string* error) {
  std::vector<std::string> names;
  if (!listFolder(from, &names, error)) {
    *file = from;
    return false;
  }
  for (const std::string& name : names) {
    if (name == keep) continue;
    const std::string source = inside(from, name);
    const std::string target = inside(to, name);
    if (pathKind(source) == PathKind::kFolder) {
      if (pathKind(target) != PathKind::kFolder && !makeFolder(target, error)) {
        *file = target;
        return false;
      }
      if (!moveInto(source, target, "", file, error)) return false;
    } else if (!replacePath(source, target, error)) {
      *file = target;
      return false;
    }
  }
  return true;
}

// "out/" and "out" name one folder; the page goes beside it as "out.part".
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  // The first character is kept whatever it is: "out//" becomes "out", but "/" stays "/".
  return path;
}

}  // namespace

std::string servingMarkOf(const std::string& folder) {
  return withoutTrailingSlashes(folder) + ".serving";
}

bool isServedFolder(const std::string& folder, std::string* servedBy) {
  const std::string mark = servingMarkOf(folder);
  if (pathKind(mark) != PathKind::kFile) return false;
  // A mark no server holds is left from one stopped.
  File probe;
  std::string error;
  if (probe.openForWrite(mark, {}, &error, nullptr, WriteOpen::kKeep)) return false;
  File reading;
  std::string text;
  bool too_long = false;
  if (!reading.openForRead(mark, &error) || !readToEnd(&reading, 4096, &text, &too_long, &error))
    return false;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  *servedBy = text.empty() ? "another strewgen --serve" : text;
  return true;
}

bool takeServedFolder(const std::string& folder, const std::string& address, File* mark,
                      std::string* servedBy, std::string* error) {
  const std::string path = servingMarkOf(folder);
  if (isServedFolder(folder, servedBy)) return false;
  servedBy->clear();
  File writing;
  if (!writing.openForWrite(path, {}, error, nullptr, WriteOpen::kEmpty)) {
    // Taken meanwhile by a server starting at the same time.
    if (isServedFolder(folder, servedBy)) return false;
    *error = quotedText(path) + ": " + *error;
    return false;
  }
  const std::string text = address + "\n";
  if (!writing.write(text.data(), text.size(), error) || !writing.close(error)) {
    *error = quotedText(path) + ": " + *error;
    return false;
  }
  // Held open to read from now on.
  if (!mark->openForRead(path, error)) {
    *error = quotedText(path) + ": " + *error;
    return false;
  }
  return true;
}

// part_ is built from path_, so path_ must stay declared before it.
PageFolder::PageFolder(std::string path)
    : path_(withoutTrailingSlashes(std::move(path))), part_(path_ + ".part") {}

PageFolder::~PageFolder() {
  std::string file, error;
  if (made_) removeTree(part_, &file, &error);
}

bool PageFolder::mayReplace(const std::string& path, std::span<const FileId> inputs,
                            const std::vector<std::string>& inputNames, std::string* file,
                            std::string* error) const {
  *file = path;
  switch (pathKind(path)) {
    case PathKind::kMissing:
      return true;
    case PathKind::kFolder:
      break;
    default:
      *error = "is not a folder; --html writes a folder of its own";
      return false;
  }
  // An empty folder is refused too, as it has no marker.
  if (pathKind(inside(path, kMarker)) != PathKind::kFile) {
    *error = "is a folder that strewgen-preview did not write (it has no " +
             std::string(kMarker) + "); give the name of a new folder";
    return false;
  }
  size_t which = 0;
  // On a match *file moves from the folder to the path inside it that is the input.
  if (findInput(path, inputs, file, &which)) {
    *error = std::string(kSameFileAsRead) + ": " + inputNames[which];
    return false;
  }
  return true;
}

bool PageFolder::prepare(std::span<const FileId> inputs,
                         const std::vector<std::string>& inputNames, std::string* file,
                         std::string* error) {
  inputs_ = inputs;
  inputNames_ = &inputNames;
  if (!mayReplace(path_, inputs, inputNames, file, error)) return false;
  inPlace_ = inPlace_ && pathKind(path_) == PathKind::kFolder;
  // A .part folder is what an earlier write left when it was stopped.
  if (!mayReplace(part_, inputs, inputNames, file, error)) return false;
  if (pathKind(part_) != PathKind::kMissing && !removeTree(part_, file, error)) return false;
  if (!makeFolder(part_, error)) {
    // Said of the folder given, not of the part that was to become it.
    *file = path_;
    const size_t slash = path_.find_last_of("/\\");
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? path_.substr(0, 1)
                                                          : path_.substr(0, slash);
    *error = pathKind(parent) == PathKind::kMissing
                 ? "cannot be made: the folder " + quotedText(parent) + " does not exist"
                 : "cannot be made in the folder " + quotedText(parent) + ": " + *error;
    return false;
  }
  *file = part_;
  made_ = true;
  const std::string markerPath = inside(part_, kMarker);
  if (!writeWholeFile(markerPath, kMarkerText, inputs, error)) {
    *file = markerPath;
    return false;
  }
  return true;
}

bool PageFolder::commit(std::string* file, std::string* error) {
  if (!mayReplace(path_, inputs_, *inputNames_, file, error)) return false;
  if (inPlace_) {
    if (pathKind(path_) != PathKind::kFolder) {
      *file = path_;
      *error = "was removed while the page was written";
      return false;
    }
    // The marker stays with the folder written in, which is removed.
    if (!moveInto(part_, path_, kMarker, file, error)) return false;
    made_ = false;
    return removeTree(part_, file, error);
  }
  if (pathKind(path_) != PathKind::kMissing && !removeTree(path_, file, error)) return false;
  if (!renamePath(part_, path_, error)) {
    *file = path_;
    return false;
  }
  made_ = false;
  return true;
}

}  // namespace strewgen
