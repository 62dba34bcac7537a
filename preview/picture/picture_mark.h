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
// it may replace: it carries the mark, or it is shaped exactly as the
// pictures drawn before they were marked (8-bit RGB or a palette, not
// interlaced, with no chunk but IHDR, PLTE, IDAT and IEND: paint programs
// add chunks of their own). Reads the chunks' heads alone.
bool drawnByPreview(const std::string& path);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PICTURE_PICTURE_MARK_H_
