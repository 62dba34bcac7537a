#include "serve/page_state.h"

#include "platform/console.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace strewgen {

namespace {

// FNV-1a of bytes, going on from `hash`: enough to tell a block that
// changed.
constexpr uint64_t kFirstHash = 0xCBF29CE484222325u;
uint64_t hashOf(std::string_view bytes, uint64_t hash = kFirstHash) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3u;
  }
  return hash;
}

uint64_t hashOfFile(const std::filesystem::path& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  uint64_t hash = kFirstHash;
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    hash = hashOf(std::string_view(buffer.data(), static_cast<size_t>(in.gcount())), hash);
  }
  *ok = !in.bad();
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

int64_t PageState::pageWritten(const std::string& folder) {
  namespace fs = std::filesystem;
  // Read before the lock: the server goes on answering meanwhile.
  std::map<std::string, uint64_t> hashes;
  const fs::path root(std::u8string(folder.begin(), folder.end()));
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    bool ok = true;
    const uint64_t hash = hashOfFile(it->path(), &ok);
    const std::u8string relative = it->path().lexically_relative(root).generic_u8string();
    hashes[std::string(relative.begin(), relative.end())] = ok ? hash : ~hash;
  }
  std::lock_guard lock(mutex_);
  ++version_;
  fault_.clear();
  std::map<std::string, Seen> files;
  for (const auto& [path, hash] : hashes) {
    const auto old = files_.find(path);
    const bool same = old != files_.end() && old->second.hash == hash;
    files[path] = {hash, same ? old->second.version : version_};
  }
  files_ = std::move(files);
  return version_;
}

int64_t PageState::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

bool PageState::holds(std::string_view path, std::string_view bytes) const {
  const uint64_t hash = hashOf(bytes);
  std::lock_guard lock(mutex_);
  const auto found = files_.find(std::string(path));
  return found != files_.end() && found->second.hash == hash;
}

std::string PageState::json(int64_t since) const {
  std::lock_guard lock(mutex_);
  std::string out = "{\"version\":" + std::to_string(version_) +
                    ",\"running\":" + (running_ ? "true" : "false") +
                    ",\"fault\":" + jsonText(fault_) + ",\"changed\":[";
  bool first = true;
  for (const auto& [path, seen] : files_) {
    if (since > 0 && seen.version <= since) continue;
    if (!first) out += ',';
    first = false;
    out += jsonText(path);
  }
  out += "]}";
  return out;
}

}  // namespace strewgen
