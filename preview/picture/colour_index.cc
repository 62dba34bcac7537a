#include "preview/picture/colour_index.h"

#include <array>
#include <thread>

namespace strewgen {

namespace {

// A picture this large is indexed in two halves side by side.
constexpr size_t kTwoThreadPixels = size_t{1} << 20;

// Colours met so far and their indexes, in a table four times as large as
// the palette can grow, looked up by a hash of the colour: almost every
// look-up ends at its first slot.
class ColourTable {
 public:
  // The colour's index, given it the next one when it is new; -1 once
  // there would be more than kMostColours.
  int indexOf(uint32_t rgb) {
    const uint32_t key = rgb | kUsed;
    for (uint32_t slot = (rgb * 0x9E3779B1u) >> (32 - kBits);; slot = (slot + 1) & kMask) {
      if (keys_[slot] == key) return indexes_[slot];
      if (keys_[slot] != 0) continue;
      if (colours_.size() == IndexedPicture::kMostColours) return -1;
      keys_[slot] = key;
      indexes_[slot] = static_cast<uint8_t>(colours_.size());
      colours_.push_back({static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                          static_cast<uint8_t>(rgb)});
      return indexes_[slot];
    }
  }

  // The colours in the order they were met.
  const std::vector<Rgb>& colours() const { return colours_; }

 private:
  static constexpr int kBits = 10;
  static constexpr uint32_t kMask = (1u << kBits) - 1;
  static constexpr uint32_t kUsed = 1u << 24;
  std::array<uint32_t, 1u << kBits> keys_{};
  std::array<uint8_t, 1u << kBits> indexes_{};
  std::vector<Rgb> colours_;
};

uint32_t rgbOf(Rgb colour) {
  return uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
}

// Indexes rows [first, end) of the picture into `table`; false once it
// holds too many colours.
bool indexRows(const Image& image, int first, int end, ColourTable* table, IndexedPicture* out) {
  const int width = image.width();
  for (int y = first; y < end; ++y) {
    const uint8_t* pixel = image.row(y);
    uint8_t* index = out->row(y);
    for (int x = 0; x < width; ++x, pixel += 3) {
      const int i = table->indexOf(uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2]);
      if (i < 0) return false;
      index[x] = static_cast<uint8_t>(i);
    }
  }
  return true;
}

}  // namespace

bool indexColours(const Image& image, IndexedPicture* out) {
  const int width = image.width(), height = image.height();
  out->width = width;
  out->height = height;
  out->rows = ZeroedArray<uint8_t>(static_cast<size_t>(height) * (static_cast<size_t>(width) + 1));
  ColourTable upper;
  const int half = height / 2;
  if (static_cast<size_t>(width) * height < kTwoThreadPixels || half == 0) {
    if (!indexRows(image, 0, height, &upper, out)) return false;
    out->palette = upper.colours();
    return true;
  }
  // The lower half's colours take the indexes that one pass from the top
  // would have given them: the upper half's first, then its own new ones.
  ColourTable lower;
  bool lowerFits = false;
  {
    std::jthread worker([&] { lowerFits = indexRows(image, half, height, &lower, out); });
    if (!indexRows(image, 0, half, &upper, out)) return false;
  }
  if (!lowerFits) return false;
  std::array<uint8_t, IndexedPicture::kMostColours> moved{};
  bool same = true;
  for (size_t i = 0; i < lower.colours().size(); ++i) {
    const int index = upper.indexOf(rgbOf(lower.colours()[i]));
    if (index < 0) return false;
    moved[i] = static_cast<uint8_t>(index);
    same = same && index == static_cast<int>(i);
  }
  out->palette = upper.colours();
  if (same) return true;
  for (int y = half; y < height; ++y) {
    uint8_t* index = out->row(y);
    for (int x = 0; x < width; ++x) index[x] = moved[index[x]];
  }
  return true;
}

}  // namespace strewgen
