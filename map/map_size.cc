/*
 * Converts map sizes to and from text, and works out from a file's length which usual sizes would
 * fill it exactly. Parsing lets through only edges that divide into whole blocks, which the block
 * arithmetic of MapSize relies on.
 */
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
  // The length is tested before text[used] is read, as the number may be the whole text.
  if (used == 0 || used >= text.size() ||
      (text[used] != 'x' && text[used] != 'X'))
    return std::nullopt;
  uint64_t height = 0;
  if (!parsePlainNumber(text.substr(used + 1), UINT64_MAX, &height) ||
      !isEdge(width) || !isEdge(height))
    return std::nullopt;
  // isEdge() has capped both edges at 65536, so the casts lose nothing.
  return MapSize{static_cast<int32_t>(width), static_cast<int32_t>(height), true};
}

std::string toString(const MapSize& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string sizesThatFit(uint64_t bytes) {
  static constexpr int32_t kUsualWidths[] = {512,  768,  1024, 1280, 1536, 2048, 2304,
                                             2560, 3072, 4096, 5120, 6144, 7168, 8192};
  std::string sizes;
  for (int32_t width : kUsualWidths) {
    const uint64_t column = static_cast<uint64_t>(width / kBlockEdge);
    const uint64_t blocks = bytes / kBlockBytes;
    if (bytes % kBlockBytes != 0 || blocks % column != 0) continue;
    // For 77070336 bytes, or 393216 blocks, a width of 6144 has 768 columns of 512 blocks: height
    // 4096.
    const uint64_t height = blocks / column * kBlockEdge;
    // Worlds are as wide as they are high or wider.
    if (height < MapSize::kMinEdge || height > static_cast<uint64_t>(width)) continue;
    if (!sizes.empty()) sizes += ", ";
    sizes += std::to_string(width) + "x" + std::to_string(height);
  }
  return sizes;
}

}  // namespace strewgen
