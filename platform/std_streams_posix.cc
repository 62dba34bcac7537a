#include "platform/std_streams.h"

#include <cstdio>

namespace strewgen {

// A terminal here shows the bytes in the user's own encoding, which the
// text's names are already in.

void writeStandardOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void writeStandardError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace strewgen
