// Fuzzes what the server reads of a request before it touches a file: the
// target's path as a file of the page, a query's values, and the Host
// header. A path taken must name a file inside the page's folder by any
// system's reading of it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "serve/http_server.h"
#include "serve/page_files.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strewgen;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string relative;
  if (pagePathOf(text, &relative)) {
    check(!relative.empty() && relative.front() != '/' && relative.back() != '/');
    size_t start = 0;
    while (start <= relative.size()) {
      size_t end = relative.find('/', start);
      if (end == std::string::npos) end = relative.size();
      const std::string_view segment = std::string_view(relative).substr(start, end - start);
      check(!segment.empty() && segment != "." && segment != "..");
      start = end + 1;
    }
    for (const char c : relative) check(c != '\0' && c != '\\' && c != ':');
  }

  std::string value;
  for (const char* name : {"x", "y", "since"}) {
    if (queryValue(text, name, &value)) check(value.size() <= text.size());
  }

  // A Host taken is "localhost" or an address written out, with the port.
  if (isOwnHost(text, 8080)) {
    check(text.ends_with(":8080"));
    const std::string_view name = text.substr(0, text.size() - 5);
    bool plain = true;
    for (const char c : name) plain = plain && ((c >= '0' && c <= '9') || c == '.');
    check(plain || (name.size() == 9) ||
          (name.size() >= 2 && name.front() == '[' && name.back() == ']'));
  }
  return 0;
}
