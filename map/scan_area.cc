/*
 * Reads a rectangle of cells from text, and words the message for a text that is refused.
 */
#include "map/scan_area.h"

#include <charconv>

#include "platform/console.h"

namespace strewgen {

bool parseAreaText(std::string_view text, const MapSize& size, ScanArea* area) {
  int32_t values[4];
  const char* at = text.data();
  const char* end = text.data() + text.size();
  // Spaces may stand round the numbers, as "3300, 1200, 3899, 1719" copied
  // from a rule file's area has them.
  auto skipSpaces = [&] {
    while (at != end && (*at == ' ' || *at == '\t')) ++at;
  };
  for (int i = 0; i < 4; ++i) {
    skipSpaces();
    auto [next, status] = std::from_chars(at, end, values[i]);
    // Fails on a missing number and on one too large for 32 bits; a minus sign is accepted here
    // and refused by the map check below.
    if (status != std::errc()) return false;
    at = next;
    skipSpaces();
    if (i < 3) {
      if (at == end || *at != ',') return false;
      ++at;
    }
  }
  if (at != end) return false;
  *area = {values[0], values[1], values[2], values[3]};
  // With the minimums first, two corners inside the map put every cell inside. The area is already
  // overwritten here, so after false its values must not be used.
  return area->x_min <= area->x_max && area->y_min <= area->y_max &&
         size.contains(area->x_min, area->y_min) && size.contains(area->x_max, area->y_max);
}

std::string areaTextFault(std::string_view text, const MapSize& size, std::string_view form) {
  return "the area " + quotedText(text) + " is not " + std::string(form) +
         " inside the map (x 0 to " + std::to_string(size.width - 1) + ", y 0 to " +
         std::to_string(size.height - 1) + ", minimums first)";
}

}  // namespace strewgen
