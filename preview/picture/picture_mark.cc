/*
 * Recognises a picture by its first bytes alone: one block of fixed size is read from the start of
 * the file and compared piece by piece with what the PNG writer puts there.
 */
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
  // The signature, the header and the mark right after it.
  unsigned char head[8 + 8 + 13 + 4 + 8 + kMarkText.size()];
  // Offsets into the block: the header's length at 8, its type at 12, its 13 data bytes from 16
  // and its CRC at 29, so the mark's length is at 33, its type at 37 and its text at 41. A file
  // shorter than the block fails the read and counts as not drawn here.
  return readExactly(&file, 0, head, sizeof head) &&
         std::memcmp(head, "\x89PNG\r\n\x1A\n", 8) == 0 && bigEndian32(head + 8) == 13 &&
         std::memcmp(head + 12, "IHDR", 4) == 0 &&
         bigEndian32(head + 33) == kMarkText.size() &&
         std::memcmp(head + 37, kMarkChunkType, 4) == 0 &&
         std::memcmp(head + 41, kMarkText.data(), kMarkText.size()) == 0;
}

}  // namespace strewgen
