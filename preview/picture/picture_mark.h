#ifndef STREWGEN_PREVIEW_PICTURE_PICTURE_MARK_H_
#define STREWGEN_PREVIEW_PICTURE_PICTURE_MARK_H_

#include <string>
#include <string_view>

namespace strewgen {

// The mark of a picture strewgen-preview drew: a chunk of its own right
// after the header, private and unsafe to copy ("stRW"), so that a paint
// program that saves a picture over it drops the mark, as PNG asks of a
// chunk it does not know once the pixels change.
inline constexpr char kMarkChunkType[] = "stRW";
inline constexpr std::string_view kMarkText = "drawn by strewgen-preview";

// Whether the PNG file at `path` is one strewgen-preview drew, and so one
// it may replace: it carries the mark. (A picture drawn before pictures
// were marked cannot be told from a mask that a plain encoder wrote, with
// no chunk but IHDR, PLTE, IDAT and IEND; it takes --force once.)
bool drawnByPreview(const std::string& path);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PICTURE_PICTURE_MARK_H_
