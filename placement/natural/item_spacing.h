#ifndef STREWGEN_PLACEMENT_NATURAL_ITEM_SPACING_H_
#define STREWGEN_PLACEMENT_NATURAL_ITEM_SPACING_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "masks/mask_picture.h"
#include "placement/natural/occupied_cells.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// The spacing of a layer whose items keep spacings of their own, or whose
// spacing a picture paints: each candidate's, as the disk of cells closer
// than it. A disk depends only on the spacing's square rounded up (cells
// lie a whole number of squared steps apart), so there are at most 4097 of
// them, each made the first time it is asked for.
class ItemSpacing {
 public:
  // The layer's rules are numbered from firstRule on; the picture is the
  // layer's spacing picture, read, or null.
  ItemSpacing(const Layer& layer, uint32_t firstRule, const MaskSampler* picture);

  // The disk of the candidate of rule `rule` on (x, y) that places the
  // rule's item number `item`.
  const Disk& diskOf(uint32_t rule, size_t item, int32_t x, int32_t y) {
    const int32_t own = own_[start_[rule - firstRule_] + item];
    return diskBelow(own >= 0 ? own : cellSquare(x, y));
  }
  // The spacing behind that disk, as the rules give it.
  double spacingOf(uint32_t rule, size_t item, int32_t x, int32_t y) const;

 private:
  int32_t cellSquare(int32_t x, int32_t y) const;
  const Disk& diskBelow(int32_t squared) {
    std::unique_ptr<Disk>& disk = disks_[static_cast<size_t>(squared)];
    if (!disk) disk = std::make_unique<Disk>(Disk::belowSquare(squared));
    return *disk;
  }

  uint32_t firstRule_;
  std::vector<size_t> start_;  // by rule of the layer: its first item's place in own_
  std::vector<int32_t> own_;   // an item's squared spacing rounded up, or -1: the layer's
  std::vector<double> ownSpacing_;  // as own_, before it is squared
  double layerSpacing_ = 0;
  int32_t layerSquare_ = 0;    // without a picture
  const MaskSampler* picture_;
  double white_ = 0;
  double black_ = 0;
  std::vector<std::unique_ptr<Disk>> disks_;
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_NATURAL_ITEM_SPACING_H_
