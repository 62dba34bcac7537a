// Writes the example world's mask for its forest layer, a sketch of 768 x
// 512 pixels (a pixel for 8 x 8 cells) that strewgen stretches over the
// 6144 x 4096 map:
//
//   make_example_mask <output path>
//
// White keeps the trees, black clears them. Painted on it: a valley that
// winds from west to east through the example area, where the forest
// thins to a sixth of its density at the valley's floor, and a clearing
// around the hamlet of examples/town.wsc. Saved as PNG by the preview's
// writer (grey levels as a palette), the same bytes on every run.

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/file.h"
#include "platform/output_file.h"
#include "preview/picture/image.h"
#include "preview/picture/png_writer.h"

namespace strewgen {
namespace {

constexpr int kWidth = 768, kHeight = 512, kCellsPerPixel = 8;

// 0 at `low` and below, 1 at `high` and above, smooth between.
double smoothstep(double low, double high, double at) {
  const double t = std::fmin(1.0, std::fmax(0.0, (at - low) / (high - low)));
  return t * t * (3 - 2 * t);
}

// The mask's level at a cell, 0 ... 255.
int levelAt(double x, double y) {
  // The valley winds about y = 1408 with a wavelength of 2400 cells: its
  // floor 48 cells wide, its sides 176 cells deep.
  const double pi = 3.14159265358979323846;
  const double floor_y = 1408 + 300 * std::sin(2 * pi * (x - 3456) / 2400);
  const double valley = 40 + 215 * smoothstep(24, 200, std::fabs(y - floor_y));
  // The clearing: none within 40 cells of the hamlet, full from 56 on.
  const double clearing = smoothstep(40, 56, std::hypot(x - 3499, y - 1473));
  return static_cast<int>(std::lround(valley * clearing));
}

int run(int argc, char** argv) {
  // An option (--help, say) is a mistake, not the name of the file to
  // write.
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: make_example_mask <output path>\n");
    return 2;
  }
  Image image(kWidth, kHeight, Rgb{});
  for (int py = 0; py < kHeight; ++py) {
    for (int px = 0; px < kWidth; ++px) {
      // Each pixel at the centre of its cells, as strewgen reads it.
      const auto level = static_cast<uint8_t>(levelAt(px * kCellsPerPixel + kCellsPerPixel / 2.0,
                                                      py * kCellsPerPixel + kCellsPerPixel / 2.0));
      image.set(px, py, Rgb{level, level, level});
    }
  }
  OutputFile file;
  std::string error;
  if (!file.open(argv[1], {}, &error) || !writePng(&image, &file, &error) ||
      !file.commit(&error)) {
    std::fprintf(stderr, "make_example_mask: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace strewgen

int main(int argc, char** argv) { return strewgen::run(argc, argv); }
