#ifndef STREWGEN_PLATFORM_STD_STREAMS_H_
#define STREWGEN_PLATFORM_STD_STREAMS_H_

#include <string_view>

namespace strewgen {

// Write UTF-8 text to the process's standard output or standard error and
// flush it. Into a file or a pipe the bytes go as they stand; where the
// stream is a console that reads another code page, the characters the
// text encodes are shown, so that a name beyond ASCII reads as it is.
void writeStandardOutput(std::string_view text);
void writeStandardError(std::string_view text);

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_STD_STREAMS_H_
