#ifndef STREWGEN_PREVIEW_PICTURE_PNG_WRITER_H_
#define STREWGEN_PREVIEW_PICTURE_PNG_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "preview/picture/image.h"

namespace strewgen {

// The picture as the bytes of a PNG file: with a palette when it has at
// most 256 colours, else 8-bit RGB, each row taking the filter that leaves
// the smallest differences. The rows are compressed as one zlib stream. The
// same picture gives the same bytes on every system. The picture is used
// up (its rows filtered where they lie, or its memory given back early).
std::vector<uint8_t> encodePng(Image* image);

// Whether a picture carries strewgen-preview's mark (picture_mark.h): the
// preview's own pictures do, a mask painted by another tool does not.
enum class PngMark { kNone, kPreview };

// Writes the picture as a PNG to a file open for writing, using it up as
// encodePng() does. Returns false with the reason in *error.
bool writePng(Image* image, OutputFile* file, std::string* error, PngMark mark = PngMark::kNone);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PICTURE_PNG_WRITER_H_
