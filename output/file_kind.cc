/*
 * Sorts a file by its first bytes and uses the result to decide whether an output may replace it.
 * The tests run from the most specific to the most general, and the first that fits decides.
 */
#include "output/file_kind.h"

#include "platform/file.h"

namespace strewgen {

namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kByteOrderMark("\xEF\xBB\xBF", 3);
constexpr std::string_view kRecordStart("SECTION WORLDITEM");
constexpr size_t kHeadBytes = 4096;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

FileKind kindOfBytes(std::string_view head) {
  // Must precede the NUL test, because a PNG has NUL bytes soon after its signature.
  if (head.starts_with(kPngSignature)) return FileKind::kPng;
  if (head.find('\0') != std::string_view::npos) return FileKind::kBinary;
  if (head.starts_with(kByteOrderMark)) head.remove_prefix(kByteOrderMark.size());
  size_t start = 0;
  while (start < head.size() && isSpace(head[start])) ++start;
  head.remove_prefix(start);
  // Must come before the script test: an empty string is a prefix of every string and would pass
  // as a script.
  if (head.empty()) return FileKind::kEmpty;
  // A script cut inside its first keyword still counts as one.
  if (kRecordStart.starts_with(head.substr(0, kRecordStart.size())))
    return FileKind::kWorldItemScript;
  return FileKind::kText;
}

FileKind kindOfFile(const std::string& path) {
  File file;
  std::string error;
  // A file that cannot be opened, or below cannot be read, counts as missing.
  if (!file.openForRead(path, &error)) return FileKind::kMissing;
  if (!file.isRegular()) return FileKind::kNotRegular;
  std::string head(kHeadBytes, '\0');
  size_t got = 0;
  if (!file.readAt(0, head.data(), head.size(), &got, &error)) return FileKind::kMissing;
  // Cuts off the unused NUL filling, which would make a short text file look binary.
  head.resize(got);
  return kindOfBytes(head);
}

std::string describeKind(FileKind kind) {
  switch (kind) {
    case FileKind::kMissing:
      return "no file";
    case FileKind::kNotRegular:
      return "no regular file";
    case FileKind::kEmpty:
      return "an empty file";
    case FileKind::kWorldItemScript:
      return "a world item script";
    case FileKind::kPng:
      return "a PNG picture";
    case FileKind::kBinary:
      return "binary data (a map or another binary file)";
    case FileKind::kText:
      return "a text file";
  }
  // Reached only by a value outside the enumerators.
  return "a file";
}

std::string refusalToReplace(const std::string& path, FileKind wanted, std::string_view noun,
                             std::string_view tool) {
  const FileKind kind = kindOfFile(path);
  if (kind == wanted || kind == FileKind::kMissing || kind == FileKind::kNotRegular ||
      kind == FileKind::kEmpty)
    return "";
  // Starts with a verb, so the caller can put the file's name before it.
  return "is " + describeKind(kind) + ", not " + describeKind(wanted) + "; " +
         std::string(tool) + " replaces only " + std::string(noun) +
         " (or an empty file): give --force to replace it";
}

}  // namespace strewgen
