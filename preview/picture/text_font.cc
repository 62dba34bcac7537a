/*
 * Measures, draws and shortens legend text in a small built-in pixel font. Measuring and drawing
 * both walk the text through forEachGlyph(), so they agree on which glyph stands for each
 * character and how far it advances. fitText() builds on the same widths to choose its cut. The
 * glyph lookup table is built on first use and only read afterwards.
 */
#include "preview/picture/text_font.h"

#include <array>
#include <cstring>

namespace strewgen {

namespace {

// A glyph: its character and five rows, "#" for a lit pixel, all rows as
// wide as the glyph.
struct Glyph {
  char character;
  // drawText() takes the width from the first row and reads that many characters of each row, so a
  // row shorter than the first would be read past its end.
  const char* rows[kGlyphHeight];
};

constexpr Glyph kGlyphs[] = {
    {' ', {"...", "...", "...", "...", "..."}},
    {'0', {"###", "#.#", "#.#", "#.#", "###"}},
    {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"###", "..#", "###", "#..", "###"}},
    {'3', {"###", "..#", "###", "..#", "###"}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}},
    {'5', {"###", "#..", "###", "..#", "###"}},
    {'6', {"###", "#..", "###", "#.#", "###"}},
    {'7', {"###", "..#", ".#.", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}},
    {'9', {"###", "#.#", "###", "..#", "###"}},
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}},
    {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {".##", "#..", "#..", "#..", ".##"}},
    {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'E', {"###", "#..", "##.", "#..", "###"}},
    {'F', {"###", "#..", "##.", "#..", "#.."}},
    {'G', {".##", "#..", "#.#", "#.#", ".##"}},
    {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
    {'I', {"###", ".#.", ".#.", ".#.", "###"}},
    {'J', {"..#", "..#", "..#", "#.#", ".#."}},
    {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}},
    {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
    {'N', {"#..#", "##.#", "#.##", "#..#", "#..#"}},
    {'O', {".#.", "#.#", "#.#", "#.#", ".#."}},
    {'P', {"##.", "#.#", "##.", "#..", "#.."}},
    {'Q', {".#.", "#.#", "#.#", "##.", ".##"}},
    {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}},
    {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'U', {"#.#", "#.#", "#.#", "#.#", "###"}},
    {'V', {"#.#", "#.#", "#.#", "#.#", ".#."}},
    {'W', {"#...#", "#...#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
    {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}},
    {'Z', {"###", "..#", ".#.", "#..", "###"}},
    {'.', {".", ".", ".", ".", "#"}},
    {',', {".", ".", ".", "#", "#"}},
    {':', {".", "#", ".", "#", "."}},
    {'\'', {"#", "#", ".", ".", "."}},
    {'-', {"...", "...", "###", "...", "..."}},
    {'+', {"...", ".#.", "###", ".#.", "..."}},
    {'=', {"...", "###", "...", "###", "..."}},
    {'_', {"...", "...", "...", "...", "###"}},
    {'*', {"#.#", ".#.", "#.#", "...", "..."}},
    {'/', {"..#", "..#", ".#.", "#..", "#.."}},
    {'%', {"#.#", "..#", ".#.", "#..", "#.#"}},
    {'<', {"..#", ".#.", "#..", ".#.", "..#"}},
    {'>', {"#..", ".#.", "..#", ".#.", "#.."}},
    {'#', {"#.#", "###", "#.#", "###", "#.#"}},
    {'&', {".#.", "#.#", ".#.", "#.#", ".##"}},
    {'(', {".#", "#.", "#.", "#.", ".#"}},
    {')', {"#.", ".#", ".#", ".#", "#."}},
    {'?', {"##.", "..#", ".#.", "...", ".#."}},
};

// Finds the glyph through a table indexed by character code, where null means no glyph. The entry
// for '?' must stay in kGlyphs, since the fallback dereferences it unchecked.
const Glyph& glyphOf(char c) {
  static const std::array<const Glyph*, 128> table = [] {
    std::array<const Glyph*, 128> glyphs{};
    for (const Glyph& glyph : kGlyphs)
      glyphs[static_cast<unsigned char>(glyph.character)] = &glyph;
    // Must follow the loop above: small letters share the capitals' pointers, which have to be
    // filled in first.
    for (char small = 'a'; small <= 'z'; ++small)
      glyphs[static_cast<unsigned char>(small)] = glyphs[small - 'a' + 'A'];
    return glyphs;
  }();
  // Where char is signed, bytes from 0x80 up are negative; the cast makes them 128 to 255, which
  // the bound check then turns away from the table.
  const unsigned char index = static_cast<unsigned char>(c);
  const Glyph* glyph = index < 128 ? table[index] : nullptr;
  return glyph != nullptr ? *glyph : *table['?'];
}

// Calls `onGlyph` for each character as drawn: a multi-byte character is
// one "?".
template <typename OnGlyph>
void forEachGlyph(std::string_view text, OnGlyph onGlyph) {
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Continuation bytes are skipped, while the lead byte goes on to glyphOf() and comes back as
    // '?'. So the two bytes C3 A9 give one '?', not two.
    if (byte >= 0x80 && byte < 0xC0) continue;  // inside a multi-byte one
    onGlyph(glyphOf(c));
  }
}

int glyphWidth(const Glyph& glyph) {
  return static_cast<int>(std::strlen(glyph.rows[0]));
}

}  // namespace

// Counts the blank column after the last character too: "A1" at scale 2 is (3 + 1 + 3 + 1) * 2 =
// 16.
int textWidth(std::string_view text, int scale) {
  int width = 0;
  forEachGlyph(text, [&](const Glyph& glyph) { width += (glyphWidth(glyph) + 1) * scale; });
  return width;
}

int drawText(Image* image, int x, int y, std::string_view text, int scale,
             Rgb colour) {
  forEachGlyph(text, [&](const Glyph& glyph) {
    const int width = glyphWidth(glyph);
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < width; ++column) {
        if (glyph.rows[row][column] == '#')
          image->fillRect(x + column * scale, y + row * scale, scale, scale, colour);
      }
    }
    // The same advance as in textWidth(), so the x returned is the starting x plus the text's
    // width, and a further call can go on from there.
    x += (width + 1) * scale;
  });
  return x;
}

// For example, "MAP" at scale 1 is 6 + 4 + 4 = 14 wide. With a width of 13, ".." takes 4 and
// leaves room for 9: M fits at 6, A would make 10, so the result is "M..".
std::string fitText(std::string_view text, int scale, int width) {
  if (textWidth(text, scale) <= width) return std::string(text);
  // The longest run of whole characters from the start that leaves room
  // for "..": one pass, however long the text.
  const int room = width - textWidth("..", scale);
  int used = 0;
  size_t kept = 0;
  for (size_t at = 0; at < text.size();) {
    // Moves past the continuation bytes, so that the cut never falls inside a multi-byte
    // character.
    size_t next = at + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    used += textWidth(text.substr(at, next - at), scale);
    if (used > room) break;
    kept = next;
    at = next;
  }
  // When not even the first character fits, kept is still 0 and the result is ".." alone, whatever
  // the width.
  return std::string(text.substr(0, kept)) + "..";
}

}  // namespace strewgen
