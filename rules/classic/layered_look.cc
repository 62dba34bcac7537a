#include "rules/classic/layered_look.h"

#include "platform/console.h"

namespace strewgen {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isBareKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-';
}

// A TOML key at `at`: bare, or quoted with " or '. Moves past it; false
// when there is none. A bare key of digits alone is a classic number.
bool skipKey(std::string_view line, size_t* at) {
  size_t i = *at;
  if (i < line.size() && (line[i] == '"' || line[i] == '\'')) {
    const size_t end = line.find(line[i], i + 1);
    if (end == std::string_view::npos) return false;
    *at = end + 1;
    return true;
  }
  bool letter = false;
  for (; i < line.size() && isBareKeyChar(line[i]); ++i)
    letter = letter || !(line[i] >= '0' && line[i] <= '9');
  if (i == *at || !letter) return false;
  *at = i;
  return true;
}

}  // namespace

LayeredLook::LayeredLook()
    : lines_([this](std::string_view line) { return look(line); }) {}

bool LayeredLook::feed(std::string_view bytes) {
  if (!decided_) lines_.feed(bytes);
  return !layered_;
}

void LayeredLook::finish() {
  if (!decided_) lines_.finish();
}

// Decides on the first line that is neither blank nor a comment.
bool LayeredLook::look(std::string_view line) {
  ++line_;
  std::string_view text = line;
  if (line_ == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t at = 0;
  while (at < text.size() && isBlank(text[at])) ++at;
  if (at == text.size() || text[at] == '#' || text.substr(at, 2) == "//") return true;
  decided_ = true;
  bool layered = text[at] == '[';
  // key = value, the key perhaps dotted: a.b = 1
  for (size_t i = at; !layered && skipKey(text, &i);) {
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && text[i] == '=') layered = true;
    if (i >= text.size() || text[i] != '.') break;
    ++i;
    while (i < text.size() && isBlank(text[i])) ++i;
  }
  if (layered) {
    layered_ = true;
    shown_ = std::string(text.substr(at));
  }
  return false;
}

std::string LayeredLook::reason() const {
  return "line " + decimalText(line_) + ", " + quotedText(shown_) +
         ", is TOML: this looks like a layered rule file, which is read as one only "
         "when its name ends in .toml";
}

bool looksLayered(std::string_view text) {
  LayeredLook look;
  look.feed(text);
  look.finish();
  return look.layered();
}

}  // namespace strewgen
