#ifndef STREWGEN_PREVIEW_ITEM_DENSITY_H_
#define STREWGEN_PREVIEW_ITEM_DENSITY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/zeroed_array.h"
#include "preview/picture/image.h"

namespace strewgen {

// Items per cell, for a picture whose pixels each cover several cells: one
// mark per item would cover every pixel there. Each pixel counts the items
// on its cells; the density shown at a pixel is that of a square window
// around it at least kWindowCells cells across, so that it reads as a
// density and not as the chance of single items. Densities fall into
// kLevels steps of a round size (1, 2 or 5 times a power of ten items per
// cell), chosen so that the highest step holds the densest hundredth of
// the pixels that have items near them. Each step paints more of the
// pixels in kDensityColour, in an even dot pattern (a 4 x 4 ordered
// dither), from 2 of 16 to 12 of 16: the pixels between keep the terrain's
// own colour, so both read at once.
class ItemDensity {
 public:
  static constexpr int kLevels = 8;
  static constexpr int kWindowCells = 8;
  static constexpr Rgb kDensityColour{232, 24, 110};

  // A picture of `columns` x `rows` pixels over an area of `width` x
  // `height` cells, `cellsPerPixel` cells to a pixel's edge.
  ItemDensity(int columns, int rows, int cellsPerPixel, int width, int height);

  // Counts an item on the pixel (column, row).
  void add(int column, int row) {
    uint16_t& count = counts_[static_cast<size_t>(row) * columns_ + column];
    if (count < UINT16_MAX) ++count;
  }

  // Computes the steps from the counts.
  void finish();
  // Dots each pixel of the picture's top left columns x rows by its step.
  void drawOver(Image* image) const;

  // The colour of pixel (x, y) of the picture at step `level`: 0 where no
  // item lies near, else 1 ... kLevels.
  static Rgb shade(Rgb terrain, int level, int x, int y);
  // The most items per cell that step `level` (1 ... kLevels) shows, as
  // text: "0.02"; the last step shows all above the one before it.
  std::string upperBound(int level) const;

 private:
  // Calls onWindow(row, column, items, cells) for the window of every
  // pixel of rows [firstRow, endRow).
  template <typename OnWindow>
  void forEachWindow(int firstRow, int endRow, OnWindow onWindow) const;

  int columns_, rows_;
  int radius_;  // pixels on each side of the window's centre
  std::vector<int> cellsAcross_, cellsDown_;  // of each pixel column and row
  std::vector<int64_t> windowAcross_, windowDown_;  // cells of the windows
  ZeroedArray<uint16_t> counts_;
  int64_t step_ = 1;  // items per cell of one step, in millionths
};

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_ITEM_DENSITY_H_
