#include "map/map_size.h"

#include "platform/scan_number.h"

namespace strewgen {

namespace {

bool isEdge(uint64_t cells) {
  return cells >= static_cast<uint64_t>(MapSize::kMinEdge) &&
         cells <= static_cast<uint64_t>(MapSize::kMaxEdge) &&
         cells % kBlockEdge == 0;
}

}  // namespace

std::optional<MapSize> parseMapSize(std::string_view text) {
  uint64_t width = 0;
  const size_t used = scanPlainNumber(text, &width);
  if (used == 0 || used >= text.size() ||
      (text[used] != 'x' && text[used] != 'X'))
    return std::nullopt;
  uint64_t height = 0;
  if (!parsePlainNumber(text.substr(used + 1), UINT64_MAX, &height) ||
      !isEdge(width) || !isEdge(height))
    return std::nullopt;
  return MapSize{static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

std::string toString(const MapSize& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace strewgen
