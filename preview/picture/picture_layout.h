#ifndef STREWGEN_PREVIEW_PICTURE_PICTURE_LAYOUT_H_
#define STREWGEN_PREVIEW_PICTURE_PICTURE_LAYOUT_H_

#include "map/scan_area.h"

namespace strewgen {

// How an area maps to the pixels of its picture: each cell `pixelsPerCell`
// wide, or each pixel `cellsPerPixel` cells wide; one of the two is 1.
// Small areas are scaled up to about 1024 pixels (16 pixels a cell at
// most); areas up to 4096 cells across take a pixel a cell, larger ones as
// many cells a pixel as keep the picture within 4096 pixels.
struct Layout {
  int pixelsPerCell = 1;
  int cellsPerPixel = 1;
  int columns = 0;  // cells (or groups of cells) across
  int rows = 0;

  int mapWidth() const { return columns * pixelsPerCell; }
  int mapHeight() const { return rows * pixelsPerCell; }
};

Layout layoutFor(const ScanArea& area);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PICTURE_PICTURE_LAYOUT_H_
