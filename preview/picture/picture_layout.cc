#include "preview/picture/picture_layout.h"

#include <algorithm>

namespace strewgen {

namespace {

constexpr int kMaxPictureEdge = 4096;   // pixels of the map part, at most
constexpr int kSmallAreaPixels = 1024;  // small areas are scaled up to this
constexpr int kMaxPixelsPerCell = 16;

}  // namespace

Layout layoutFor(const ScanArea& area) {
  const int width = area.x_max - area.x_min + 1;
  const int height = area.y_max - area.y_min + 1;
  const int longest = std::max(width, height);
  Layout layout;
  if (longest <= kMaxPictureEdge) {
    layout.pixelsPerCell =
        std::clamp(kSmallAreaPixels / longest, 1, kMaxPixelsPerCell);
  } else {
    layout.cellsPerPixel = (longest + kMaxPictureEdge - 1) / kMaxPictureEdge;
  }
  layout.columns = (width + layout.cellsPerPixel - 1) / layout.cellsPerPixel;
  layout.rows = (height + layout.cellsPerPixel - 1) / layout.cellsPerPixel;
  return layout;
}

}  // namespace strewgen
