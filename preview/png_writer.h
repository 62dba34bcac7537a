#ifndef STREWGEN_PREVIEW_PNG_WRITER_H_
#define STREWGEN_PREVIEW_PNG_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "preview/image.h"

namespace strewgen {

// The picture as the bytes of an 8-bit RGB PNG file. Each row takes the
// filter that leaves the smallest differences; the rows are compressed as
// one zlib stream. The same picture gives the same bytes on every system.
// The rows are filtered where they lie, so the picture is used up.
std::vector<uint8_t> encodePng(Image* image);

// Writes the picture as an 8-bit RGB PNG to a file open for writing, using
// it up as encodePng() does. Returns false with the reason in *error.
bool writePng(Image* image, File* file, std::string* error);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PNG_WRITER_H_
