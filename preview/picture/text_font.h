#ifndef STREWGEN_PREVIEW_PICTURE_TEXT_FONT_H_
#define STREWGEN_PREVIEW_PICTURE_TEXT_FONT_H_

#include <string>
#include <string_view>

#include "preview/picture/image.h"

namespace strewgen {

// A pixel font five rows high for the legend: digits, letters (small ones
// drawn as capitals) and common signs; any other character, a multi-byte
// one included, shows as "?". Drawn `scale` times larger, with one blank
// column after each character.
inline constexpr int kGlyphHeight = 5;

int textWidth(std::string_view text, int scale);

// Draws the text with its top left corner at (x, y); returns the x after it.
int drawText(Image* image, int x, int y, std::string_view text, int scale,
             Rgb colour);

// The text, cut and ended with ".." where it is wider than `width`.
std::string fitText(std::string_view text, int scale, int width);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PICTURE_TEXT_FONT_H_
