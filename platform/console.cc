/*
 * Builds the tool's console messages and turns text and numbers into the forms they need. The
 * Console methods assemble a whole piece first and then pass it to the virtual print() or
 * printErrorLine(), which StdConsole sends to the standard streams. The text functions keep no
 * state and write nothing; each returns a new string.
 */
#include "platform/console.h"

#include <charconv>
#include <cstdint>

#include "platform/std_streams.h"

namespace strewgen {

void Console::printLine(std::string_view text) {
  // The line end joins the text before print() is called, so both go out in one piece and one
  // flush.
  std::string line(text);
  line += '\n';
  print(line);
}

void Console::printOpening(std::string_view name) {
  std::string text = "opening \"";
  text += name;
  text += "\".....";
  // No line end here: printOpenResult() finishes the same line, so it has to be the next thing
  // printed.
  print(text);
}

void Console::printOpenResult(bool ok) { printLine(ok ? "ok" : "failed!"); }

void Console::reportError(std::string_view file, std::string_view reason) {
  std::string line = programName_;
  line += ": ";
  line += file;
  line += ": ";
  line += reason;
  printErrorLine(line);
}

namespace {

// A byte as \xNN.
void appendEscaped(char c, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Where char is signed, a byte from 0x80 up would be negative and index outside kHex. 0x1B gives
  // "\x1B".
  const auto byte = static_cast<unsigned char>(c);
  *out += "\\x";
  *out += kHex[byte >> 4];
  *out += kHex[byte & 0xF];
}

// How many bytes at the start of `text` show nothing, or not as they are;
// 0 for a character that shows.
size_t invisibleAt(std::string_view text) {
  // These are well-formed UTF-8, which the checks further down would let through, so they are
  // matched first.
  for (const std::string_view invisible :
       {std::string_view("\xEF\xBB\xBF"), std::string_view("\xE2\x80\x8B"),
        std::string_view("\xE2\x80\x8C"), std::string_view("\xE2\x80\x8D"),
        std::string_view("\xE2\x81\xA0"), std::string_view("\xC2\xA0")}) {
    if (text.starts_with(invisible)) return invisible.size();
  }
  // Reads the first byte unchecked, so `text` may not be empty.
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x20 || lead == 0x7F) return 1;
  if (lead < 0x80) return 0;
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (length == 0 || text.size() < length) return 1;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  return 0;
}

}  // namespace

// Bytes from 0x80 up pass unchanged, and so does a backslash: the result is for reading, not for
// decoding back.
std::string printableText(std::string_view text) {
  std::string result;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      appendEscaped(c, &result);
    } else {
      result += c;
    }
  }
  return result;
}

std::string visibleText(std::string_view text) {
  std::string result;
  for (size_t i = 0; i < text.size();) {
    size_t escaped = invisibleAt(text.substr(i));
    if (escaped == 0) result += text[i++];
    for (; escaped > 0; --escaped, ++i) appendEscaped(text[i], &result);
  }
  return result;
}

std::string quotedText(std::string_view text) {
  std::string result = "\"";
  result += printableText(text);
  result += '"';
  return result;
}

std::string decimalText(int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars() cannot run out of
  // room. It writes no terminating zero; result.ptr marks the end.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string fixedText(double value, int decimals) {
  // Whole numbers only: the floating-point forms of std::to_chars bring
  // large tables into the executable, and the C library's rounding links
  // the maths library into every run.
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Adding 0.5 before the cast cuts the fraction rounds to nearest. The scaled value must fit in
  // 64 bits.
  const auto scaled =
      static_cast<uint64_t>(value * static_cast<double>(scale) + 0.5);
  std::string text = std::to_string(scaled / scale);
  if (decimals > 0) {
    // Adding scale keeps leading zeros: 1.05 with 2 decimals is scaled to 105, the remainder 5
    // becomes 105, and "05" is left.
    const std::string fraction = std::to_string(scaled % scale + scale);
    text += '.';
    text += fraction.substr(1);  // the leading 1 of scale dropped
  }
  return text;
}

void StdConsole::print(std::string_view text) { writeStandardOutput(text); }

void StdConsole::printErrorLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  writeStandardError(text);
}

std::string jsonText(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<') {
      out += "\\u00";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace strewgen
