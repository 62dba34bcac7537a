#ifndef STREWGEN_SERVE_FILE_WATCH_H_
#define STREWGEN_SERVE_FILE_WATCH_H_

#include <cstdint>
#include <string>
#include <vector>

namespace strewgen {

// Which of a list of files changed since they were last taken in, by
// their size and time of last change, read anew at each look: an editor
// that saves by writing a new file and renaming it over the old one is
// seen as any other save. A file that is missing reads as such, and its
// coming back is a change too.
class FileWatch {
 public:
  // The files to watch from now on, as they stand now.
  void watch(std::vector<std::string> paths);
  // Whether a file differs from how it stood when last taken in.
  bool changed() const;
  // Takes the files in as they stand now.
  void takeIn();
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  struct Stamp {
    bool exists = false;
    uintmax_t size = 0;
    int64_t time = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stampOf(const std::string& path);

  std::vector<std::string> paths_;
  std::vector<Stamp> stamps_;
};

}  // namespace strewgen

#endif  // STREWGEN_SERVE_FILE_WATCH_H_
