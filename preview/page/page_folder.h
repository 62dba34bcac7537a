#ifndef STREWGEN_PREVIEW_PAGE_PAGE_FOLDER_H_
#define STREWGEN_PREVIEW_PAGE_PAGE_FOLDER_H_

#include <span>
#include <string>
#include <vector>

#include "platform/file.h"

namespace strewgen {

// The folder a world page is written to, written whole or not at all.
//
// The page is written into a folder beside it (its name and ".part"), and
// takes the folder's name only once complete, replacing what stood there.
// A folder is only ever replaced when this tool wrote it: its marker file
// says so. Anything else of that name is refused, as is a folder that
// holds (by any name or link) one of the files read.
// While strewgen --serve serves a page folder, it holds a file beside it
// ("page.serving" for "page") that says where. The server holds it open
// to read, so that no other can open it to write: a second server of the
// folder, or a page written into it, is refused, naming the first.
std::string servingMarkOf(const std::string& folder);

// Takes the folder for a server at `address`: the mark, written and held
// in *mark. False when a live server holds it (*servedBy then says where),
// or it cannot be written (*error says why).
bool takeServedFolder(const std::string& folder, const std::string& address, File* mark,
                      std::string* servedBy, std::string* error);

// Whether a live server serves the folder; *servedBy then says where.
bool isServedFolder(const std::string& folder, std::string* servedBy);

class PageFolder {
 public:
  static constexpr char kMarker[] = "strewgen-page.txt";

  explicit PageFolder(std::string path);
  ~PageFolder();
  PageFolder(const PageFolder&) = delete;
  PageFolder& operator=(const PageFolder&) = delete;

  // Checks that the page may take the folder's name, then makes the folder
  // it is written in, with the marker in it. On failure, *file is the path
  // at fault and *error why. The inputs and their names must outlive the
  // object.
  bool prepare(std::span<const FileId> inputs, const std::vector<std::string>& inputNames,
               std::string* file, std::string* error);

  // Writes over the page the folder holds already (else as above): only
  // the files that change, into the folder beside it, each then moved into
  // the page by commit(). An open page goes on reading the files that did
  // not change, and reads each of the others old or new, never cut short.
  // Before prepare().
  void writeInPlace() { inPlace_ = true; }
  // Whether prepare() found a page to write over.
  bool inPlace() const { return inPlace_; }
  // Where the page's files go until commit().
  const std::string& writing() const { return part_; }
  const std::string& path() const { return path_; }

  // Puts the written page in the folder's place, once the folder is
  // checked again: it may have changed while the page was written. Over a
  // page, moves each file written into it, and then removes the folder
  // they were written in.
  bool commit(std::string* file, std::string* error);

 private:
  bool mayReplace(const std::string& path, std::span<const FileId> inputs,
                  const std::vector<std::string>& inputNames, std::string* file,
                  std::string* error) const;

  std::string path_;
  std::string part_;
  std::span<const FileId> inputs_;
  const std::vector<std::string>* inputNames_ = nullptr;
  bool made_ = false;  // the .part folder is this object's to remove
  bool inPlace_ = false;
};

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PAGE_PAGE_FOLDER_H_
