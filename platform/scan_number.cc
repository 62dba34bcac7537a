#include "platform/scan_number.h"

#include <cstddef>

namespace strewgen {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// The value of c as a digit of `base`, or -1.
int digitValue(char c, unsigned base) {
  int value;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else {
    return -1;
  }
  return value < static_cast<int>(base) ? value : -1;
}

// A 0x or 0X prefix with a hexadecimal digit after it. Without such a digit
// the 0 is read as a number of its own and the x ends it.
bool isHexPrefix(std::string_view text, size_t at) {
  return at + 2 < text.size() && text[at] == '0' &&
         (text[at + 1] == 'x' || text[at + 1] == 'X') &&
         digitValue(text[at + 2], 16) >= 0;
}

// Reads white space and a sign; returns the position after them.
size_t skipSpaceAndSign(std::string_view text, bool* negative) {
  size_t at = 0;
  while (at < text.size() && isSpace(text[at])) ++at;
  *negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    *negative = (text[at] == '-');
    ++at;
  }
  return at;
}

// Reads the digits of `base` from `at` on, as far as they go.
NumberScan readDigits(std::string_view text, size_t at, unsigned base,
                      bool negative) {
  NumberScan scan;
  scan.negative = negative;
  scan.base = base;
  scan.digitsFrom = at;
  uint32_t wrapped = 0;
  for (; at < text.size(); ++at) {
    const int digit = digitValue(text[at], base);
    if (digit < 0) break;
    wrapped = wrapped * base + static_cast<uint32_t>(digit);
    const uint64_t limit = (UINT64_MAX - static_cast<uint64_t>(digit)) / base;
    scan.magnitude = scan.magnitude > limit
                         ? UINT64_MAX
                         : scan.magnitude * base + static_cast<uint64_t>(digit);
  }
  scan.end = at;
  scan.found = at > scan.digitsFrom;
  scan.value = negative ? 0u - wrapped : wrapped;
  return scan;
}

}  // namespace

NumberScan readIntegerForm(std::string_view text) {
  bool negative;
  const size_t at = skipSpaceAndSign(text, &negative);
  if (isHexPrefix(text, at)) return readDigits(text, at + 2, 16, negative);
  if (at < text.size() && text[at] == '0')
    return readDigits(text, at, 8, negative);
  return readDigits(text, at, 10, negative);
}

NumberScan readHexForm(std::string_view text) {
  bool negative;
  size_t at = skipSpaceAndSign(text, &negative);
  if (isHexPrefix(text, at)) at += 2;
  return readDigits(text, at, 16, negative);
}

bool scanIntegerForm(std::string_view text, uint32_t* value) {
  const NumberScan scan = readIntegerForm(text);
  if (scan.found) *value = scan.value;
  return scan.found;
}

bool scanHexForm(std::string_view text, uint32_t* value) {
  const NumberScan scan = readHexForm(text);
  if (scan.found) *value = scan.value;
  return scan.found;
}

size_t scanPlainNumber(std::string_view text, uint64_t* value) {
  const bool hex = isHexPrefix(text, 0);
  const NumberScan scan = readDigits(text, hex ? 2 : 0, hex ? 16 : 10, false);
  if (!scan.found) return 0;
  *value = scan.magnitude;
  return scan.end;
}

bool parsePlainNumber(std::string_view text, uint64_t max, uint64_t* value) {
  uint64_t number = 0;
  if (text.empty() || scanPlainNumber(text, &number) != text.size() ||
      number > max)
    return false;
  *value = number;
  return true;
}

}  // namespace strewgen
