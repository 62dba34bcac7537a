#ifndef STREWGEN_SERVE_PAGE_STATE_H_
#define STREWGEN_SERVE_PAGE_STATE_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace strewgen {

// What a served page asks the server between runs: the number of the
// page written last (its version), whether a run is under way, the
// fault of the last run if it failed (the page then still shows the last
// good one), and which of the page's data files each version changed,
// so that an open page reloads only those. Shared by the loop that runs
// and the server's threads.
class PageState {
 public:
  // A run started, or ended without a page.
  void setRunning(bool running);
  void setFault(std::string fault);
  // A new page was written whole into `folder`: its files are read and
  // each that differs from the last version's is marked changed. The fault
  // is cleared. Returns the new version.
  int64_t pageWritten(const std::string& folder);
  int64_t version() const;
  // Whether the file at `path` inside the folder held `bytes` when the
  // last page was written, so that writing it again can be left out.
  bool holds(std::string_view path, std::string_view bytes) const;

  // The state as JSON for a page at version `since`: {"version": N,
  // "running": B, "fault": "...", "changed": ["data/0/1-2.js", ...]}, the
  // files changed after `since` (all of them for 0).
  std::string json(int64_t since) const;

 private:
  mutable std::mutex mutex_;
  int64_t version_ = 0;
  bool running_ = false;
  std::string fault_;
  struct Seen {
    uint64_t hash;
    int64_t version;  // the last that changed it
  };
  std::map<std::string, Seen> files_;  // by path inside the folder
};

}  // namespace strewgen

#endif  // STREWGEN_SERVE_PAGE_STATE_H_
