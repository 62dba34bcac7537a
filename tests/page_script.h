#ifndef STREWGEN_TESTS_PAGE_SCRIPT_H_
#define STREWGEN_TESTS_PAGE_SCRIPT_H_

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace strewgen::test {

// The bytes a world page's script holds, as the page decodes them: its
// quoted text (four bytes as five digits of base 85, Z85's alphabet, a last
// k < 4 bytes as k + 1 digits), inflated. False when the script holds none,
// or they are not the text of a zlib stream of at most a megabyte.
inline bool pageScriptBytes(std::string_view script, std::vector<uint8_t>* bytes) {
  constexpr std::string_view kDigits =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  const size_t open = script.find('"'), close = script.rfind('"');
  if (open == std::string_view::npos || open == close) return false;
  const std::string_view text = script.substr(open + 1, close - open - 1);
  if (text.size() % 5 == 1) return false;
  std::vector<uint8_t> packed;
  for (size_t i = 0; i < text.size(); i += 5) {
    const size_t n = std::min<size_t>(5, text.size() - i);
    uint64_t value = 0;
    for (size_t j = 0; j < 5; ++j) {
      const size_t digit = j < n ? kDigits.find(text[i + j]) : 84;
      if (digit == std::string_view::npos) return false;
      value = value * 85 + digit;
    }
    if (value >> 32 != 0) return false;
    for (size_t j = 0; j + 1 < n; ++j) packed.push_back(static_cast<uint8_t>(value >> (24 - 8 * j)));
  }
  bytes->resize(size_t{1} << 20);
  uLongf size = static_cast<uLongf>(bytes->size());
  if (uncompress(bytes->data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK)
    return false;
  bytes->resize(size);
  return true;
}

}  // namespace strewgen::test

#endif  // STREWGEN_TESTS_PAGE_SCRIPT_H_
