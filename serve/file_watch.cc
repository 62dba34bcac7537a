/*
 * Tells whether watched files have changed by comparing the time and size of each with a stamp
 * taken earlier; changed() leaves the stamps alone, and takeIn() renews them.
 */
#include "serve/file_watch.h"

#include <filesystem>
#include <system_error>

namespace strewgen {

void FileWatch::watch(std::vector<std::string> paths) {
  paths_ = std::move(paths);
  takeIn();
}

bool FileWatch::changed() const {
  for (size_t i = 0; i < paths_.size(); ++i)
    if (!(stampOf(paths_[i]) == stamps_[i])) return true;
  return false;
}

void FileWatch::takeIn() {
  stamps_.clear();
  for (const std::string& path : paths_) stamps_.push_back(stampOf(path));
}

FileWatch::Stamp FileWatch::stampOf(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The path's bytes are read as UTF-8, whatever the system's narrow encoding.
  const fs::path at(std::u8string(path.begin(), path.end()));
  Stamp stamp;
  const auto time = fs::last_write_time(at, error);
  // An unreadable file is no failure: it yields the untouched stamp.
  if (error) return stamp;
  const auto size = fs::file_size(at, error);
  if (error) return stamp;
  stamp.exists = true;
  stamp.size = size;
  stamp.time = static_cast<int64_t>(time.time_since_epoch().count());
  return stamp;
}

}  // namespace strewgen
