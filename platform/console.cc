#include "platform/console.h"

#include <charconv>
#include <cstdint>

#include "platform/std_streams.h"

namespace strewgen {

void Console::printLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  print(line);
}

void Console::printOpening(std::string_view name) {
  std::string text = "opening \"";
  text += name;
  text += "\".....";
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

std::string printableText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      result += "\\x";
      result += kHex[byte >> 4];
      result += kHex[byte & 0xF];
    } else {
      result += c;
    }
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
  const auto scaled =
      static_cast<uint64_t>(value * static_cast<double>(scale) + 0.5);
  std::string text = std::to_string(scaled / scale);
  if (decimals > 0) {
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

}  // namespace strewgen
