#ifndef STREWGEN_MAP_SCAN_AREA_H_
#define STREWGEN_MAP_SCAN_AREA_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "map/map_size.h"

namespace strewgen {

// The inclusive rectangle of cells to visit. Once clamped every cell in it
// lies inside the map; x_min > x_max or y_min > y_max makes it empty.
struct ScanArea {
  int32_t x_min = 0;
  int32_t y_min = 0;
  int32_t x_max = 0;
  int32_t y_max = 0;

  bool isEmpty() const { return x_min > x_max || y_min > y_max; }
  bool contains(int32_t x, int32_t y) const {
    return x >= x_min && x <= x_max && y >= y_min && y <= y_max;
  }
  bool operator==(const ScanArea&) const = default;
};

// An area as both tools take it after -a, "X_MIN,Y_MIN,X_MAX,Y_MAX":
// decimal, minimums first, inside a map of `size`; spaces may stand round
// the numbers.
bool parseAreaText(std::string_view text, const MapSize& size, ScanArea* area);

// Why `text` is no such area: "the area \"TEXT\" is not
// X_MIN,Y_MIN,X_MAX,Y_MAX inside the map (x 0 to ..., y 0 to ...,
// minimums first)"; `form` names the form the text was given in.
std::string areaTextFault(std::string_view text, const MapSize& size,
                          std::string_view form = "X_MIN,Y_MIN,X_MAX,Y_MAX");

}  // namespace strewgen

#endif  // STREWGEN_MAP_SCAN_AREA_H_
