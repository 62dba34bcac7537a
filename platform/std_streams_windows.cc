#include "platform/std_streams.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

namespace strewgen {

namespace {

// A console reads bytes in its own code page (437 or 850, say), which would
// show UTF-8 as other letters. The text goes to it as UTF-16 characters
// instead, which every console shows as they are, whatever its code page;
// the console's settings are left as they were. Returns false when the
// handle is not a console or the text cannot be written so.
bool writeConsole(HANDLE handle, std::string_view text) {
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode) || text.size() > INT_MAX) return false;
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  // Bytes that are not UTF-8 become U+FFFD.
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (units <= 0) return false;
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
  const wchar_t* at = wide.data();
  DWORD left = static_cast<DWORD>(units);
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(handle, at, std::min<DWORD>(left, 8192), &written, nullptr) ||
        written == 0)
      return false;
    at += written;
    left -= written;
  }
  return true;
}

void write(FILE* stream, DWORD which, std::string_view text) {
  std::fflush(stream);  // nothing written before may come after
  if (writeConsole(GetStdHandle(which), text)) return;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void writeStandardOutput(std::string_view text) {
  write(stdout, STD_OUTPUT_HANDLE, text);
}

void writeStandardError(std::string_view text) {
  write(stderr, STD_ERROR_HANDLE, text);
}

}  // namespace strewgen
