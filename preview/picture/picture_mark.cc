#include "preview/picture/picture_mark.h"

#include <cstdint>
#include <cstring>

#include "platform/file.h"

namespace strewgen {

namespace {

uint32_t bigEndian32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Reads exactly n bytes at `offset`.
bool readExactly(File* file, uint64_t offset, void* into, size_t n) {
  char* bytes = static_cast<char*>(into);
  size_t got = 0;
  std::string error;
  return file->readAt(offset, bytes, n, &got, &error) && got == n;
}

}  // namespace

bool drawnByPreview(const std::string& path) {
  File file;
  std::string error;
  if (!file.openForRead(path, &error)) return false;
  unsigned char head[8 + 8 + 13 + 4];
  if (!readExactly(&file, 0, head, sizeof head) ||
      std::memcmp(head, "\x89PNG\r\n\x1A\n", 8) != 0 || bigEndian32(head + 8) != 13 ||
      std::memcmp(head + 12, "IHDR", 4) != 0)
    return false;
  const unsigned char* header = head + 16;
  bool shaped = header[8] == 8 && (header[9] == 2 || header[9] == 3) && header[12] == 0;
  // Chunk by chunk, by their lengths and types alone.
  uint64_t at = sizeof head;
  for (int chunks = 0; chunks < (1 << 20); ++chunks) {
    unsigned char chunk[8];
    if (!readExactly(&file, at, chunk, sizeof chunk)) return false;
    const uint32_t length = bigEndian32(chunk);
    const std::string_view type(reinterpret_cast<const char*>(chunk + 4), 4);
    if (chunks == 0 && type == kMarkChunkType && length == kMarkText.size()) {
      char text[kMarkText.size()];
      return readExactly(&file, at + 8, text, sizeof text) &&
             std::string_view(text, sizeof text) == kMarkText;
    }
    if (type == "IEND") return shaped;
    shaped = shaped && (type == "PLTE" || type == "IDAT");
    if (!shaped) return false;
    at += 12 + uint64_t{length};
  }
  return false;
}

}  // namespace strewgen
