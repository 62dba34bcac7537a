/*
 * Maps a request's target to a file under a folder and reads values from its query. A path is
 * checked twice: first as text, segment by segment, then as the real file it leads to once links
 * are resolved. Every refusal on the way gives the same 404, so the answer does not tell a
 * forbidden path from an absent file.
 */
#include "serve/page_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace strewgen {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes text once; false for a "%" without two hex digits.
bool decoded(std::string_view text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out->push_back(text[i]);
      continue;
    }
    // Needs two more characters: "%4" at the end fails here, with *out already holding what came
    // before it.
    if (i + 2 >= text.size()) return false;
    const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<char>(high * 16 + low));
    // Decoded characters are not looked at again, so "%252e" gives "%2e" and not ".". A "+" stays
    // a plus, in queries too.
    i += 2;
  }
  return true;
}

std::string_view pathPart(std::string_view target) {
  const size_t query = target.find('?');
  return query == std::string_view::npos ? target : target.substr(0, query);
}

// Case counts: "a.PNG" is sent as application/octet-stream. The server also sends nosniff, so a
// browser keeps to the type chosen here.
const char* contentTypeOf(std::string_view path) {
  auto ends = [&](std::string_view suffix) { return path.ends_with(suffix); };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".png")) return "image/png";
  if (ends(".txt")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// A path from UTF-8 text, on every system.
std::filesystem::path pathOf(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

HttpReply notFound() { return {404, "text/plain; charset=utf-8", "not found\n"}; }

}  // namespace

bool pagePathOf(std::string_view target, std::string* relative) {
  const std::string_view path = pathPart(target);
  if (path.empty() || path.front() != '/') return false;
  if (path == "/") {
    *relative = "index.html";
    return true;
  }
  relative->clear();
  std::string segment;
  size_t start = 1;
  // start may equal the size, so that "/data/" yields an empty last segment and is refused.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // Split first, decoded after: an encoded slash stays inside its segment and is caught below,
    // as is "%2e%2e" once it reads "..".
    if (!decoded(path.substr(start, end - start), &segment)) return false;
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (const char c : segment)
      if (c == '\0' || c == '/' || c == '\\' || c == ':') return false;
    if (!relative->empty()) relative->push_back('/');
    relative->append(segment);
    start = end + 1;
  }
  return true;
}

HttpReply pageFile(const std::string& folder, std::string_view target) {
  std::string relative;
  if (!pagePathOf(target, &relative)) return notFound();
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path root = fs::canonical(pathOf(folder), error);
  if (error) return notFound();
  // Links are followed, and what they lead to must lie in the folder.
  const fs::path file = fs::canonical(root / pathOf(relative), error);
  if (error || !fs::is_regular_file(file, error)) return notFound();
  // Compares whole path components, so a sibling "page2" does not count as inside "page", as it
  // would by a text prefix. Both paths must be canonical for this to hold.
  const auto inside = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (inside.first != root.end()) return notFound();
  std::ifstream in(file, std::ios::binary);
  if (!in) return notFound();
  HttpReply reply;
  reply.contentType = contentTypeOf(relative);
  reply.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return {500, "text/plain; charset=utf-8", "cannot read the file\n"};
  return reply;
}

// The first pair with this name and a "=" decides: "/why?x&x=3" gives "3", and "x=" gives true
// with an empty value. Names are compared as sent, undecoded, and a value that does not decode
// returns false without trying later pairs.
bool queryValue(std::string_view target, std::string_view name, std::string* value) {
  const size_t start = target.find('?');
  if (start == std::string_view::npos) return false;
  std::string_view query = target.substr(start + 1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t equals = pair.find('=');
    if (pair.substr(0, equals) == name && equals != std::string_view::npos)
      return decoded(pair.substr(equals + 1), value);
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return false;
}

}  // namespace strewgen
