#include "platform/line_splitter.h"

namespace strewgen {

bool LineSplitter::endLine() {
  bool go_on = handler_(line_);
  line_.clear();
  lineStarted_ = false;
  cut_ = false;
  if (!go_on) stopped_ = true;
  return go_on;
}

namespace {

// True for the bytes that end or cut a line.
bool endsOrCuts(char c) {
  return static_cast<unsigned char>(c) <= '\r' && (c == '\n' || c == '\r' || c == '\0');
}

}  // namespace

bool LineSplitter::feed(std::string_view bytes) {
  if (stopped_) return false;
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    const char c = *at;
    if (afterCr_) {
      afterCr_ = false;
      if (c == '\n') {  // the LF of a CR LF line end
        ++at;
        continue;
      }
    }
    // Most lines lie whole in the bytes, end in LF or CR LF and hold no
    // other CR and no NUL: they are handed on where they stand, without a
    // copy.
    if (!lineStarted_) {
      const char* stop = at;
      while (stop < end && !endsOrCuts(*stop)) ++stop;
      const bool lf = stop < end && *stop == '\n';
      const bool crLf = stop + 1 < end && stop[0] == '\r' && stop[1] == '\n';
      if (lf || crLf) {
        if (!handler_(std::string_view(at, static_cast<size_t>(stop - at)))) {
          stopped_ = true;
          return false;
        }
        at = stop + (crLf ? 2 : 1);
        continue;
      }
    }
    ++at;
    if (c == '\n' || c == '\r') {
      afterCr_ = (c == '\r');
      if (!endLine()) return false;
      continue;
    }
    lineStarted_ = true;
    if (c == '\0') cut_ = true;
    if (!cut_) line_ += c;
  }
  return true;
}

bool LineSplitter::finish() {
  if (stopped_) return false;
  afterCr_ = false;
  if (lineStarted_) return endLine();
  return true;
}

}  // namespace strewgen
