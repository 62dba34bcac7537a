// Fuzzes the world page's level 0 blocks with any tile ids and items: the
// script's text and zlib stream give back the block's bytes, and those
// give back every cell's tile id (through the block's table or its planes)
// and every item at its cell, in order of cells.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "preview/page/page_blocks.h"
#include "tests/page_script.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using strewgen::PageItem;
  if (size < 3) return 0;
  const int w = 1 + data[0] % strewgen::kPageBlock;
  const int h = 1 + data[1] % strewgen::kPageBlock;
  // Few distinct ids or many, as the third byte says.
  const int spread = data[2] % 4 == 0 ? 65536 : 1 + data[2];
  std::vector<uint16_t> tiles(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < tiles.size(); ++i) {
    const size_t at = 3 + (2 * i) % std::max<size_t>(1, size - 3);
    const uint32_t value = data[at % size] | data[(at + 1) % size] << 8;
    tiles[i] = static_cast<uint16_t>((value * 2654435761u + i * (spread > 256 ? 40503u : 0)) %
                                     static_cast<uint32_t>(spread));
  }
  std::vector<PageItem> items;
  for (size_t at = 3; at + 7 <= size; at += 7) {
    items.push_back({static_cast<uint16_t>(data[at] % w), static_cast<uint16_t>(data[at + 1] % h),
                     static_cast<uint16_t>(data[at + 2] | data[at + 3] << 8),
                     static_cast<uint16_t>(data[at + 4] | data[at + 5] << 8),
                     static_cast<int8_t>(data[at + 6])});
  }
  std::vector<uint8_t> shades(tiles.size());
  for (size_t i = 0; i < shades.size(); ++i) shades[i] = static_cast<uint8_t>(tiles[i] % 12);
  const std::vector<uint8_t> bytes = strewgen::cellBlockBytes(tiles, shades, {}, w, h, items);
  std::vector<uint8_t> back;
  check(strewgen::test::pageScriptBytes(strewgen::blockScript(0, 1, 2, bytes, 1), &back));
  check(back == bytes);

  const size_t n = tiles.size();
  const size_t ids = bytes[0] | bytes[1] << 8;
  size_t at = 2;
  if (ids == 0) {
    for (size_t i = 0; i < n; ++i) check((bytes[at + i] | bytes[at + n + i] << 8) == tiles[i]);
    at += 2 * n;
  } else {
    check(ids <= 256);
    for (size_t i = 0; i < n; ++i) {
      const size_t place = bytes[at + 2 * ids + i];
      check(place < ids);
      check((bytes[at + 2 * place] | bytes[at + 2 * place + 1] << 8) == tiles[i]);
    }
    at += 2 * ids + n;
  }
  // The shades: heights, then slopes, two bits a cell.
  const size_t packed = (n + 3) / 4;
  for (size_t i = 0; i < n; ++i) {
    const int shift = 2 * static_cast<int>(i % 4);
    check(3 * (bytes[at + i / 4] >> shift & 3) + (bytes[at + packed + i / 4] >> shift & 3) ==
          shades[i]);
  }
  at += 2 * packed;
  const uint32_t count = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                         static_cast<uint32_t>(bytes[at + 3]) << 24;
  check(count == items.size());
  at += 4;
  std::stable_sort(items.begin(), items.end(), [&](const PageItem& a, const PageItem& b) {
    return a.y * w + a.x < b.y * w + b.x;
  });
  int cell = 0;
  for (uint32_t i = 0; i < count; ++i) {
    cell = (cell + (bytes[at + 2 * i] | bytes[at + 2 * i + 1] << 8)) & 0xffff;
    check(cell == items[i].y * w + items[i].x);
    check((bytes[at + 2 * count + i] | bytes[at + 3 * count + i] << 8) == items[i].id);
    check((bytes[at + 4 * count + i] | bytes[at + 5 * count + i] << 8) == items[i].kind);
    check(static_cast<int8_t>(bytes[at + 6 * count + i]) == items[i].z);
  }
  check(at + 7 * count == bytes.size());
  return 0;
}
