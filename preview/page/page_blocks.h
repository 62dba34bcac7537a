#ifndef STREWGEN_PREVIEW_PAGE_PAGE_BLOCKS_H_
#define STREWGEN_PREVIEW_PAGE_PAGE_BLOCKS_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace strewgen {

// The world page's data comes in blocks of kPageBlock x kPageBlock: at
// level 0 a block is that many cells, at level k that many pixels of 2^k x
// 2^k cells each. A block's bytes are deflated (zlib) and given to the page
// as text (pageText()) in a script of its own, which the page loads when the view
// first shows the block: browsers load scripts from disk where they refuse
// other reads.
inline constexpr int kPageBlock = 256;

// The blocks that cover this many cells (or pixels) in a row.
inline int pageBlocksOver(int cells) { return (cells + kPageBlock - 1) / kPageBlock; }

// An item as the page shows it: its cell from the area's top left corner,
// its id, its kind (the layer, "other", the existing records: an index
// into the page's list of them) and its altitude.
struct PageItem {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t id = 0;
  uint16_t kind = 0;
  int8_t z = 0;
};

// A level 0 block of w x h cells (w, h <= kPageBlock), uncompressed:
//   the tile ids, row by row: the count P of the block's ids (2 bytes,
//     little-endian) and those ids (2 bytes each), then a byte a cell, its
//     id's place among them; or when the block holds more than 256 ids, P
//     is 0 and the ids' low bytes follow, then their high bytes;
//   each cell's shade of relief (shadeOf() of its altitude and its rise
//     from the cells west and north of it), in two planes of two bits a
//     cell, four cells a byte from the lowest bits: its height (the shade
//     / 3), then its slope (the shade % 3);
//   for each of the page's shadings (the masks, the fades), how much of the
//     items it keeps on each cell, a byte a cell from 0 (none) to 255 (all);
//   the item count n (4 bytes, little-endian);
//   the items' cells, (y * w + x) within the block, ascending, each as its
//     difference from the one before (2 bytes, little-endian, from 0);
//   the ids' low bytes, then their high bytes; the kinds' the same way (a
//     rule file may have more than 256 layers); the altitudes.
// Planes of like bytes deflate far better than records side by side.
// `items` lie in the block (cells relative to its corner), in any order:
// they are sorted here, items of one cell keeping their order. *lead, when
// asked, is the count of the bytes before the items': what the cells show.
std::vector<uint8_t> cellBlockBytes(std::span<const uint16_t> tiles,
                                    std::span<const uint8_t> shades,
                                    std::span<const uint8_t> keeps, int w, int h,
                                    std::vector<PageItem> items, std::vector<uint8_t> out = {},
                                    size_t* lead = nullptr);

// How many items of a kind lie on each pixel of a block: (pixel << 16 |
// count), the pixels (y * w + x) ascending, each once; a count stops at
// 65535.
using PixelCounts = std::vector<uint32_t>;

// Sorts entries (pixel << 16 | count) of any order, pixels repeated, into
// PixelCounts, adding the counts of each pixel.
void mergePixelCounts(PixelCounts* counts);

// A level k > 0 block of w x h pixels, uncompressed:
//   each pixel's terrain (of its top left cell) as an index into the page's
//     terrains: a byte each, or with two bytes the low bytes then the high;
//   each pixel's shade (its top left cell's), in two planes as above;
//   for each shading, what it keeps on each pixel's top left cell, a byte
//     each;
//   for each kind in turn, the count m of its pixels (4 bytes), the m
//     pixels that hold one of its items or more, as ascending differences
//     as above, then how many of its items each holds, the low bytes then
//     the high.
// *lead, when asked, is the count of the bytes before the kinds'.
std::vector<uint8_t> overviewBlockBytes(std::span<const uint16_t> terrains,
                                        std::span<const uint8_t> shades,
                                        std::span<const uint8_t> keeps, int w, int h,
                                        int terrainBytes, const std::vector<PixelCounts>& counts,
                                        std::vector<uint8_t> out = {}, size_t* lead = nullptr);

// Bytes deflated (a zlib stream, runs of a byte its only repeats), as
// text: as the page's scripts hold them.
std::string deflatedText(std::span<const uint8_t> bytes, int deflateLevel);
void appendDeflatedText(std::span<const uint8_t> bytes, int deflateLevel, std::string* out);

// A block's bytes as the script the page loads. The functions that make
// a block's bytes or script take a buffer of an earlier block to fill
// (`out`, emptied first), so that a writer reuses its memory block after
// block.
std::string blockScript(int level, int column, int row, std::span<const uint8_t> bytes,
                        int deflateLevel, std::string out = {});

// The start of a zlib stream: its header and `bytes` deflated up to a byte
// boundary after which nothing looks back into them (a full flush), so
// that the rest of the stream can be deflated on its own, and kept.
struct DeflatedLead {
  std::vector<uint8_t> deflated;
  uint32_t adler = 1;  // Adler-32 of the bytes
  size_t size = 0;     // how many bytes
};
DeflatedLead deflatedLead(std::span<const uint8_t> bytes, int deflateLevel);

// A block's script as blockScript() makes it of the lead's bytes and then
// `rest`, the lead deflated already: the page inflates the same bytes.
std::string blockScriptAfter(int level, int column, int row, const DeflatedLead& lead,
                             std::span<const uint8_t> rest, int deflateLevel,
                             std::string out = {});

// Bytes as the page's scripts quote them: each four (read as a
// big-endian number) as five digits of base 85, most significant first,
// in the alphabet of Z85 (digits, letters and 23 signs, none of which a
// JavaScript string escapes), and a last k < 4 bytes as the first k + 1
// digits of them padded with zeros: five characters for four bytes, where
// base64 takes five and a third.
std::string pageText(std::span<const uint8_t> bytes);
void appendPageText(std::span<const uint8_t> bytes, std::string* out);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PAGE_PAGE_BLOCKS_H_
