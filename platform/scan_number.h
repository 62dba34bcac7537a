#ifndef STREWGEN_PLATFORM_SCAN_NUMBER_H_
#define STREWGEN_PLATFORM_SCAN_NUMBER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace strewgen {

// Number reading in the manner of the C library's "%i" and "%X" input
// conversions, with one difference on purpose: there is no range check and
// the value wraps. Each function reads from the start of `text` and stops at
// the first character that does not fit; the rest is ignored. The value is
// the number modulo 2^32 (negated in two's complement after a minus sign).
// Both return false, leaving *value untouched, when they find no digit.

// What a reading found, and where.
struct NumberScan {
  bool found = false;      // a digit was read
  uint32_t value = 0;      // modulo 2^32, negated after a minus sign
  bool negative = false;   // a minus sign came before the digits
  uint64_t magnitude = 0;  // the digits' value, saturated at UINT64_MAX
  unsigned base = 10;
  size_t digitsFrom = 0;   // where the digits begin in the text
  size_t end = 0;          // where the reading stopped
};

// "%i": white space, an optional sign, then 0x/0X and hexadecimal digits,
// or 0 and octal digits (the 0 being one of them), or decimal digits.
bool scanIntegerForm(std::string_view text, uint32_t* value);

// "%X": white space, an optional sign, an optional 0x/0X prefix, then
// hexadecimal digits.
bool scanHexForm(std::string_view text, uint32_t* value);

// The same two readings, telling all they found.
NumberScan readIntegerForm(std::string_view text);
NumberScan readHexForm(std::string_view text);

// Numbers in option values, which are strict where the forms above are
// lenient: decimal digits, or 0x/0X and hexadecimal digits; no space, no
// sign, no wrap. Reads from the start of `text` as far as the number goes
// and returns how many characters it took, 0 when there is none. A value
// too large for 64 bits reads as UINT64_MAX.
size_t scanPlainNumber(std::string_view text, uint64_t* value);

// The whole of `text` as one such number, no larger than `max`.
bool parsePlainNumber(std::string_view text, uint64_t max, uint64_t* value);

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_SCAN_NUMBER_H_
