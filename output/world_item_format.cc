#include "output/world_item_format.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace strewgen {

namespace {

// A run writes millions of records, so numbers are written by hand, four
// digits at a time from a table, instead of through a general routine.
struct FourDigits {
  char text[10000][4];
};
constexpr FourDigits makeFourDigits() {
  FourDigits table{};
  for (int v = 0; v < 10000; ++v) {
    table.text[v][0] = static_cast<char>('0' + v / 1000);
    table.text[v][1] = static_cast<char>('0' + v / 100 % 10);
    table.text[v][2] = static_cast<char>('0' + v / 10 % 10);
    table.text[v][3] = static_cast<char>('0' + v % 10);
  }
  return table;
}
constexpr FourDigits kFourDigits = makeFourDigits();

template <size_t N>
char* appendText(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + (N - 1);
}

// How many digits a number below 10000 has.
int smallDigitCount(uint32_t value) {
  return value < 100 ? (value < 10 ? 1 : 2) : (value < 1000 ? 3 : 4);
}

int digitCount(uint32_t value) {
  if (value < 10000) return smallDigitCount(value);
  if (value < 100000000) return 4 + smallDigitCount(value / 10000);
  return 8 + smallDigitCount(value / 100000000);
}

// Writes the last `count` (1 ... 4) of the four digits of `value` < 10000,
// copying four characters: `out` has room for them, and a number shorter
// than four digits is below 1000, whose entry has another after it.
char* appendLastDigits(char* out, uint32_t value, int count) {
  std::memcpy(out, kFourDigits.text[value] + (4 - count), 4);
  return out + count;
}

// Writes the decimal digits of `value`, none before the first that is not
// zero.
char* appendDigits(char* out, uint32_t value) {
  if (value < 10000) return appendLastDigits(out, value, smallDigitCount(value));
  const uint32_t low = value % 10000;
  uint32_t high = value / 10000;
  if (high < 10000) {
    out = appendLastDigits(out, high, smallDigitCount(high));
  } else {
    out = appendLastDigits(out, high / 10000, smallDigitCount(high / 10000));
    high %= 10000;
    std::memcpy(out, kFourDigits.text[high], 4);
    out += 4;
  }
  std::memcpy(out, kFourDigits.text[low], 4);
  return out + 4;
}

// printf's "%i". `width` is "%0<width>i": zeros after any minus sign fill
// the number out to that many characters, the sign counting as one.
char* appendNumber(char* out, int32_t value, int width = 0) {
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0u - magnitude;
    --width;
  }
  if (width > 0) {
    for (int pad = width - digitCount(magnitude); pad > 0; --pad) *out++ = '0';
  }
  return appendDigits(out, magnitude);
}

}  // namespace

void SerialText::set(int32_t serial) {
  if (length_ > 0 && serial_ >= 0 && serial_ < INT32_MAX && serial == serial_ + 1) {
    // The last serial's digits, one more: the nines at the end turn to
    // zeros and the digit before them goes up, or a one comes first.
    int at = length_ - 1;
    while (at >= 0 && digits_[at] == '9') digits_[at--] = '0';
    if (at >= 0) {
      ++digits_[at];
    } else {
      std::memmove(digits_ + 1, digits_, static_cast<size_t>(length_));
      digits_[0] = '1';
      ++length_;
    }
  } else {
    length_ = static_cast<int>(appendNumber(digits_, serial) - digits_);
  }
  serial_ = serial;
}

size_t formatWorldItem(char* out, int32_t x, int32_t y, int32_t z,
                       int32_t itemId, int32_t colour, const SerialText& serial) {
  char* at = out;
  at = appendText(at, "SECTION WORLDITEM ");
  std::memcpy(at, serial.digits().data(), serial.digits().size());
  at += serial.digits().size();
  at = appendText(at, "\r\n{\r\nSERIAL ");
  if (serial.value() < 0) {
    at = appendNumber(at, serial.value(), 6);
  } else {
    for (size_t pad = serial.digits().size(); pad < 6; ++pad) *at++ = '0';
    std::memcpy(at, serial.digits().data(), serial.digits().size());
    at += serial.digits().size();
  }
  at = appendText(at, "\r\nID ");
  at = appendNumber(at, itemId);
  at = appendText(at, "\r\nX ");
  at = appendNumber(at, x);
  at = appendText(at, "\r\nY ");
  at = appendNumber(at, y);
  at = appendText(at, "\r\nZ ");
  at = appendNumber(at, z);
  at = appendText(at, "\r\nTYPE 255\r\nCOLOR ");
  at = appendNumber(at, colour);
  at = appendText(at, "\r\n}\r\n");
  return static_cast<size_t>(at - out);
}

size_t formatWorldItem(char* out, int32_t x, int32_t y, int32_t z,
                       int32_t itemId, int32_t colour, int32_t serial) {
  SerialText text;
  text.set(serial);
  return formatWorldItem(out, x, y, z, itemId, colour, text);
}

size_t numberBytes(int32_t value) {
  const uint32_t magnitude =
      value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return static_cast<size_t>(digitCount(magnitude)) + (value < 0 ? 1 : 0);
}

size_t worldItemBytes(int32_t x, int32_t y, int32_t z, int32_t itemId,
                      int32_t colour, int32_t serial) {
  return kWorldItemTextBytes + serialBytes(serial) + numberBytes(itemId) +
         numberBytes(x) + numberBytes(y) + numberBytes(z) + numberBytes(colour);
}

size_t serialBytes(int32_t serial) {
  const size_t digits = numberBytes(serial);
  return digits + (digits < 6 ? 6 : digits);
}

}  // namespace strewgen
