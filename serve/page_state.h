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
// good one), and which of the page's files each version changed, so that
// an open page reloads only those. The files are known by what each is
// made from (a block's bytes, a script's text), as the page's writer
// hands them on: a file made from the same bytes as before need not be
// made, nor read again. Shared by the loop that runs, the page's writers
// and the server's threads.
class PageState {
 public:
  // A run started, or ended without a page.
  void setRunning(bool running);
  void setFault(std::string fault);
  // A page is being written: whether the file at `path` inside its folder
  // is made from the same bytes as the last page's. Either way the bytes
  // are noted for the page to come. Called on several threads at once.
  bool sameAsLast(std::string_view path, std::string_view source);
  // The page noted since is written whole: a new version, which changed
  // the files whose bytes differ from the last page's. The fault is
  // cleared. Returns the new version.
  int64_t pageWritten();
  // The page could not be written whole: what was noted is forgotten, so
  // that the next page is made whole.
  void pageFailed();
  int64_t version() const;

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
    uint64_t hash;     // of what the file is made from
    size_t size;       // of that
    int64_t version;   // the last that changed it; version_ + 1 while a page is written
  };
  std::map<std::string, Seen, std::less<>> files_;  // by path inside the folder
};

}  // namespace strewgen

#endif  // STREWGEN_SERVE_PAGE_STATE_H_
