#ifndef STREWGEN_RULES_LAYERED_LAYERED_RULES_H_
#define STREWGEN_RULES_LAYERED_LAYERED_RULES_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace strewgen {

// A set of tile ids (or of item ids), one bit each.
class TileSet {
 public:
  // Adds first ... last, both included (first <= last).
  void add(uint16_t first, uint16_t last) {
    for (uint32_t id = first; id <= last; ++id)
      words_[id >> 6] |= uint64_t{1} << (id & 63);
  }
  void add(const TileSet& other) {
    for (size_t w = 0; w < words_.size(); ++w) words_[w] |= other.words_[w];
  }
  // Whether the two sets share an id.
  bool overlaps(const TileSet& other) const {
    for (size_t w = 0; w < words_.size(); ++w)
      if ((words_[w] & other.words_[w]) != 0) return true;
    return false;
  }
  bool contains(uint16_t id) const {
    return (words_[id >> 6] >> (id & 63)) & 1;
  }
  bool empty() const {
    for (const uint64_t word : words_)
      if (word != 0) return false;
    return true;
  }
  bool operator==(const TileSet&) const = default;

 private:
  std::array<uint64_t, 1024> words_{};
};

// Where a thing stands in a rule file, from 1; 0 when not from a file.
struct SourcePlace {
  int64_t line = 0;
  int64_t column = 0;
};

// Cells of some tile ids at most `distance` cells away (Chebyshev: the
// largest of |dx| and |dy|; the cell itself is at 0).
struct DistanceFilter {
  TileSet tiles;
  int32_t distance = 0;  // 0 ... kMaxFilterDistance
};
inline constexpr int32_t kMaxFilterDistance = 64;

struct WeightedItem {
  uint16_t itemId = 0;
  int64_t weight = 1;  // 1 or more
  // Its own spacing among the layer's items (0 ... kMaxItemDistance), in
  // place of the layer's.
  std::optional<double> spacing;
};

// A hue of the records' colour field, drawn by weight as items are.
struct WeightedHue {
  uint16_t hue = 0;
  int64_t weight = 1;  // 1 or more
};

// A colour as 0xRRGGBB, written "#RRGGBB".
using RgbColour = uint32_t;

// The cells a mask's picture is laid over, both corners included.
struct MaskArea {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  SourcePlace place;  // of the "area" key's value
};

// A painted picture that thins a layer's or a rule's items: white keeps
// them all, black none, grey its share (masks/mask_picture.h). The
// picture is stretched over the whole map, or over its area, outside
// which it keeps every item.
struct MaskSource {
  std::string path;     // as written in the rule file, from its folder
  bool invert = false;  // white reads as none, black as full
  SourcePlace place;    // of the "mask" key's value
  std::optional<MaskArea> area;
};

// The farthest `spacing`, `avoid`, `near` and `fade` distance, in cells.
inline constexpr double kMaxItemDistance = 64;

// A spacing read from a painted picture, stretched as a mask is: a cell
// takes `white` on white, `black` on black, and in between in proportion
// to its grey. Outside the picture's area a cell reads as white.
struct SpacingPicture {
  MaskSource source;  // never inverted
  double white = 0;   // 0 ... kMaxItemDistance
  double black = 0;
};

// A layer keeps its items at `distance` or more from the items of an
// earlier layer, or from the records of the existing scripts; or, as
// `near`, within `distance` of one.
struct Avoidance {
  static constexpr int32_t kExisting = -1;
  int32_t layer = kExisting;  // index of the earlier layer, or kExisting
  double distance = 0;        // 0 ... kMaxItemDistance, Euclidean
  SourcePlace place;
};

// A point of a fade's curve: the share of candidates kept at a distance.
struct FadePoint {
  double distance = 0;  // 0 ... kMaxItemDistance, increasing along the curve
  double share = 1;     // 0 ... 1
};

// Keeps a candidate with the share that its curve gives at the Euclidean
// distance from the cell to the nearest of some tiles, or of an earlier
// layer's items, or of the existing records: its first share before its
// first distance, straight lines between its points, its last share past
// its last distance (and where nothing of the kind is near).
struct Fade {
  bool byTiles = false;
  TileSet tiles;         // byTiles
  Avoidance from;        // not byTiles: the layer, or kExisting; its
                         // distance is the curve's last
  std::vector<FadePoint> curve;  // at least one point
  SourcePlace place;     // of the "fade" key

  double reach() const { return curve.back().distance; }
  double shareAt(double distance) const {
    if (distance < curve.front().distance) return curve.front().share;
    for (size_t i = 1; i < curve.size(); ++i) {
      const FadePoint& a = curve[i - 1];
      const FadePoint& b = curve[i];
      if (distance <= b.distance)
        return a.share + (b.share - a.share) * (distance - a.distance) / (b.distance - a.distance);
    }
    return curve.back().share;
  }
};

// What a rule of a layer asks of a cell, and what it places there.
struct LayerRule {
  TileSet tiles;
  double chance = 100;  // percent of the matching cells: 0 < chance <= 100
  std::vector<WeightedItem> items;  // at least one
  int64_t totalWeight = 0;          // 1 ... 2^31 - 1
  // The hues its items take, by weight; none: every record's is 0.
  std::vector<WeightedHue> hues;
  int64_t totalHueWeight = 0;       // 0 without hues, else as totalWeight
  // Optional filters: the cell matches only when each given one holds.
  std::optional<std::array<int32_t, 2>> altitude;  // lowest, highest, inclusive
  std::optional<int32_t> slope;        // largest step to any of the 8 around
  std::optional<DistanceFilter> near;  // such a cell within the distance
  std::optional<DistanceFilter> away;  // no such cell within the distance
  // An item of one of these earlier layers (or an existing record) at
  // most the distance away, as the layer's own `near` also asks.
  std::vector<Avoidance> nearLayers;
  std::optional<MaskSource> mask;      // times the layer's mask, if any
  std::optional<Fade> fade;            // times the layer's fade, if any
  SourcePlace place;                   // of the rule's table
};

// Where a layer places at all: patches of a smooth noise field about
// `size` cells across, covering about `cover` of the map.
struct Clumps {
  int32_t size = 0;  // kMinClumpSize ... kMaxClumpSize
  double cover = 1;  // 0 < cover <= 1
};
inline constexpr int32_t kMinClumpSize = 4;
inline constexpr int32_t kMaxClumpSize = 2048;

// Clumps `like` an earlier layer's: its field (size, cover and the noise
// of its name), so that the two grow in the same groves; with `invert`, in
// the other's clearings.
struct ClumpsLike {
  int32_t layer = 0;  // whose name keys the field (the first of a chain)
  bool invert = false;
  SourcePlace place;  // of the "like" value
};

// Rules that share a name, which keys their random values: an edit of one
// layer leaves the others' items as they were, but for the layers that
// avoid it.
struct Layer {
  std::string name;
  std::vector<LayerRule> rules;
  SourcePlace place;  // of the layer's name
  // No two items of the layer closer than this (Euclidean; 0: no limit).
  double spacing = 0;
  // Or a spacing for each cell; an item's own spacing wins over either.
  // Two items p and q then stand at least max(r(p), r(q)) apart.
  std::optional<SpacingPicture> spacingPicture;
  std::optional<Clumps> clumps;  // its own, or those of clumpsLike
  std::optional<ClumpsLike> clumpsLike;
  std::vector<Avoidance> avoid;
  std::vector<Avoidance> nearLayers;  // an item of one of them close by
  std::optional<MaskSource> mask;  // thins all its rules
  std::optional<Fade> fade;        // thins all its rules
  std::optional<RgbColour> colour;  // its items' in a preview

  // The widest spacing any of its items may keep.
  double largestSpacing() const {
    double largest = spacing;
    if (spacingPicture)
      largest = std::max({largest, spacingPicture->white, spacingPicture->black});
    for (const LayerRule& rule : rules)
      for (const WeightedItem& item : rule.items) largest = std::max(largest, item.spacing.value_or(0));
    return largest;
  }
  bool isSpaced() const { return largestSpacing() > 0; }
  // Whether its items' spacing differs from cell to cell or item to item.
  bool spacingVaries() const {
    if (spacingPicture) return true;
    for (const LayerRule& rule : rules)
      for (const WeightedItem& item : rule.items)
        if (item.spacing) return true;
    return false;
  }

  bool hasMask() const {
    if (mask) return true;
    for (const LayerRule& rule : rules)
      if (rule.mask) return true;
    return false;
  }

  bool hasFade() const {
    if (fade) return true;
    for (const LayerRule& rule : rules)
      if (rule.fade) return true;
    return false;
  }

  bool followsLayers() const {
    if (!nearLayers.empty()) return true;
    for (const LayerRule& rule : rules)
      if (!rule.nearLayers.empty()) return true;
    return false;
  }

  // Whether a fade of it measures to other items: an earlier layer's, or
  // the existing records.
  bool fadesByItems() const {
    if (fade && !fade->byTiles) return true;
    for (const LayerRule& rule : rules)
      if (rule.fade && !rule.fade->byTiles) return true;
    return false;
  }

  // Whether the layer asks more than each cell on its own.
  bool isNatural() const {
    return isSpaced() || clumps || !avoid.empty() || followsLayers() || fadesByItems();
  }
};

// Calls visit() with each reference of a layer to an earlier layer or to
// the existing records: what it avoids, what it is near and what it fades
// by.
template <typename Visit>
void forEachFollowed(const Layer& layer, Visit visit) {
  for (const Avoidance& avoidance : layer.avoid) visit(avoidance);
  for (const Avoidance& near : layer.nearLayers) visit(near);
  for (const LayerRule& rule : layer.rules)
    for (const Avoidance& near : rule.nearLayers) visit(near);
  if (layer.fade && !layer.fade->byTiles) visit(layer.fade->from);
  for (const LayerRule& rule : layer.rules)
    if (rule.fade && !rule.fade->byTiles) visit(rule.fade->from);
}

// A world item script whose records stand in the world already, as written
// in the rule file (a path from the rule file's folder).
struct ExistingScript {
  std::string path;
  SourcePlace place;
  // The item ids whose records count; none: every record.
  std::optional<TileSet> ids;
};

// A name for a set of tile ids, which lists of tiles may use in place of
// the ids, and the colour a preview gives it.
struct Terrain {
  std::string name;
  TileSet tiles;
  std::optional<RgbColour> colour;
  SourcePlace place;  // of the name
};

// A layered rule file, its layers in file order.
struct LayeredRules {
  std::vector<Layer> layers;
  std::vector<ExistingScript> existing;
  std::vector<Terrain> terrains;  // in file order

  bool isNatural() const {
    for (const Layer& layer : layers)
      if (layer.isNatural()) return true;
    return false;
  }
};

}  // namespace strewgen

#endif  // STREWGEN_RULES_LAYERED_LAYERED_RULES_H_
