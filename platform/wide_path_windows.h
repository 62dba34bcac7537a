#ifndef STREWGEN_PLATFORM_WIDE_PATH_WINDOWS_H_
#define STREWGEN_PLATFORM_WIDE_PATH_WINDOWS_H_

// For the Windows sources of this folder alone.

#include <windows.h>

#include <string>

namespace strewgen {

// A UTF-8 path as the system's wide calls take it.
inline std::wstring widePath(const std::string& path) {
  const int count = MultiByteToWideChar(CP_UTF8, 0, path.data(),
                                        static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                      wide.data(), count);
  return wide;
}

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_WIDE_PATH_WINDOWS_H_
