#ifndef STREWGEN_PREVIEW_TERRAIN_TERRAIN_GROUPS_H_
#define STREWGEN_PREVIEW_TERRAIN_TERRAIN_GROUPS_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/zeroed_array.h"
#include "preview/picture/image.h"
#include "preview/terrain/terrain_palette.h"

namespace strewgen {

// What the cells of a map tell about its tile ids: how many cells each id
// has, their mean height, and how often two ids lie side by side (east or
// south neighbours).
class TileNeighbours {
 public:
  TileNeighbours();

  // Adds the 8 x 8 cells of one stored block (its header included).
  void addBlock(const uint8_t* block);

  int64_t cells(uint16_t id) const { return cells_[id]; }
  int64_t altitudeSum(uint16_t id) const { return altitudeSum_[id]; }
  // Contacts of `id` with cells of its own id.
  int64_t sameContacts(uint16_t id) const;
  // Contacts between two different ids: every (a, b, contacts) with a < b
  // and more than none.
  struct Pair {
    uint16_t a;
    uint16_t b;
    int64_t contacts;
  };
  std::vector<Pair> pairs() const;

 private:
  // Pairs of the first kDenseIds ids met are counted in a table; pairs
  // with rarer ids in a hash map of at most kMostSparsePairs pairs.
  static constexpr int kDenseIds = 512;
  static constexpr size_t kMostSparsePairs = size_t{1} << 18;
  void addPair(uint16_t a, uint16_t b);

  ZeroedArray<int64_t> cells_;
  ZeroedArray<int64_t> altitudeSum_;
  ZeroedArray<int64_t> same_;         // of ids without a dense index
  std::vector<uint16_t> denseIndex_;  // per id, or kNoIndex
  std::vector<uint16_t> denseIds_;
  ZeroedArray<uint32_t> dense_;       // kDenseIds x kDenseIds
  std::unordered_map<uint32_t, int64_t> sparse_;  // (a << 16 | b), a < b
};

// A terrain: tile ids that make one kind of ground, shown in one colour.
struct TerrainGroup {
  std::vector<uint16_t> tileIds;  // ascending
  std::string name;               // the palette's, or empty
  Rgb colour;
};

// A terrain's name, or its tile ids as ranges: "3-6 26-27".
std::string terrainLabel(const TerrainGroup& group);

// The terrains of a map. Ids that a palette names form its terrains. The
// other ids group by how they lie: ids mixed cell by cell touch each other
// about as often as if their cells lay mixed at random, while two terrains
// touch only along their border. So the groups grow by joining, most mixed
// first, the two whose contacts come nearest to those of a random mix of
// their cells, while that is at least kJoinMixing of it. A tile drawn only
// along a border joins the side it touches most, and the sides, each large
// beside their border, stay apart.
class TerrainGroups {
 public:
  static constexpr double kJoinMixing = 0.2;
  static constexpr double kBandShare = 0.2;

  TerrainGroups(const TileNeighbours& neighbours, const TerrainPalette& palette);

  const std::vector<TerrainGroup>& groups() const { return groups_; }
  // The group of a tile id; an id the map did not show gets a group of its
  // own on first request.
  int groupOf(uint16_t tileId);
  Rgb colourOf(uint16_t tileId) { return groups_[groupOf(tileId)].colour; }

 private:
  std::vector<TerrainGroup> groups_;
  std::vector<int32_t> groupOf_;  // per tile id, or -1
};

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_TERRAIN_TERRAIN_GROUPS_H_
