#ifndef STREWGEN_OUTPUT_FILE_KIND_H_
#define STREWGEN_OUTPUT_FILE_KIND_H_

#include <string>
#include <string_view>

namespace strewgen {

// What a file is, by its first bytes: enough to keep a tool from replacing
// a file of another kind than its output, or from reading a picture or a
// map as rules.
enum class FileKind {
  kMissing,          // nothing there (or nothing that can be read)
  kNotRegular,       // a device, a pipe, a folder
  kEmpty,            // 0 bytes, or white space alone
  kWorldItemScript,  // begins with a world item record
  kPng,              // begins with the PNG signature
  kBinary,           // holds NUL bytes: a map or another binary file
  kText,             // anything else
};

// The kind of a file from its first bytes (up to 4 KiB of them).
FileKind kindOfBytes(std::string_view head);

// Reads the first 4 KiB of the file, sharing it with other readers.
FileKind kindOfFile(const std::string& path);

// "a PNG picture", "a world item script", ...
std::string describeKind(FileKind kind);

// Why `tool`, whose outputs are of the kind `wanted` (`noun` for short: "a
// script"), does not replace the file at `path`, or "" when it may: a file
// of another kind named as the output by mistake would be lost. Missing
// files, devices and empty files may always be replaced.
std::string refusalToReplace(const std::string& path, FileKind wanted, std::string_view noun,
                             std::string_view tool);

}  // namespace strewgen

#endif  // STREWGEN_OUTPUT_FILE_KIND_H_
