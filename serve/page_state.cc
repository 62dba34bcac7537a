#include "serve/page_state.h"

#include <zlib.h>

#include "platform/console.h"

namespace strewgen {

namespace {

// Two sums of zlib's that differ in kind, CRC-32 and Adler-32, and many
// times faster than a hash a byte at a time over a page's 60 MB: with the
// count, bytes that changed and keep all three do not come by chance.
uint64_t hashOf(std::string_view text) {
  const auto* bytes = reinterpret_cast<const Bytef*>(text.data());
  const auto n = static_cast<uInt>(text.size());
  return uint64_t{crc32(0, bytes, n)} << 32 | adler32(1, bytes, n);
}

}  // namespace

void PageState::setRunning(bool running) {
  std::lock_guard lock(mutex_);
  running_ = running;
}

void PageState::setFault(std::string fault) {
  std::lock_guard lock(mutex_);
  fault_ = std::move(fault);
}

bool PageState::sameAsLast(std::string_view path, std::string_view source) {
  const uint64_t hash = hashOf(source);
  std::lock_guard lock(mutex_);
  const auto found = files_.find(path);
  if (found == files_.end()) {
    files_.emplace(std::string(path), Seen{hash, source.size(), version_ + 1});
    return false;
  }
  if (found->second.hash == hash && found->second.size == source.size()) return true;
  found->second = {hash, source.size(), version_ + 1};
  return false;
}

int64_t PageState::pageWritten() {
  std::lock_guard lock(mutex_);
  fault_.clear();
  return ++version_;
}

void PageState::pageFailed() {
  std::lock_guard lock(mutex_);
  files_.clear();
}

int64_t PageState::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

std::string PageState::json(int64_t since) const {
  std::lock_guard lock(mutex_);
  std::string out = "{\"version\":" + std::to_string(version_) +
                    ",\"running\":" + (running_ ? "true" : "false") +
                    ",\"fault\":" + jsonText(fault_) + ",\"changed\":[";
  bool first = true;
  for (const auto& [path, seen] : files_) {
    if ((since > 0 && seen.version <= since) || seen.version > version_) continue;
    if (!first) out += ',';
    first = false;
    out += jsonText(path);
  }
  out += "]}";
  return out;
}

}  // namespace strewgen
