#include "serve/page_state.h"

#include "platform/console.h"

namespace strewgen {

namespace {

// FNV-1a: enough to tell bytes that changed.
uint64_t hashOf(std::string_view bytes) {
  uint64_t hash = 0xCBF29CE484222325u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3u;
  }
  return hash;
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
    files_.emplace(std::string(path), Seen{hash, version_ + 1});
    return false;
  }
  if (found->second.hash == hash) return true;
  found->second = {hash, version_ + 1};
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
