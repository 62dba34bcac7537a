#ifndef STREWGEN_TESTS_PAGE_SCRIPT_H_
#define STREWGEN_TESTS_PAGE_SCRIPT_H_

#include <zlib.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace strewgen::test {

// The bytes a world page's script holds, as the page decodes them: its
// quoted base64 text, inflated. False when the script holds none, or they
// are not base64 of a zlib stream of at most a megabyte.
inline bool pageScriptBytes(std::string_view script, std::vector<uint8_t>* bytes) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t open = script.find('"'), close = script.rfind('"');
  if (open == std::string_view::npos || open == close) return false;
  std::vector<uint8_t> packed;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : script.substr(open + 1, close - open - 1)) {
    if (c == '=') break;
    const size_t value = kAlphabet.find(c);
    if (value == std::string_view::npos) return false;
    bits = bits << 6 | static_cast<uint32_t>(value);
    if ((count += 6) >= 8) packed.push_back(static_cast<uint8_t>(bits >> (count -= 8)));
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
