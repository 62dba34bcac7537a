#include "placement/natural/item_spacing.h"

#include <cmath>

namespace strewgen {

int32_t squareOfSpacing(double spacing) {
  return static_cast<int32_t>(std::ceil(spacing * spacing));
}

ItemSpacing::ItemSpacing(const Layer& layer, uint32_t firstRule, const MaskSampler* picture)
    : firstRule_(firstRule),
      layerSquare_(squareOfSpacing(layer.spacing)),
      picture_(layer.spacingPicture ? picture : nullptr),
      disks_(static_cast<size_t>(squareOfSpacing(kMaxItemDistance)) + 1) {
  if (picture_ != nullptr) {
    white_ = layer.spacingPicture->white;
    black_ = layer.spacingPicture->black;
  }
  for (const LayerRule& rule : layer.rules) {
    start_.push_back(own_.size());
    for (const WeightedItem& item : rule.items)
      own_.push_back(item.spacing ? squareOfSpacing(*item.spacing) : -1);
  }
}

// A grey between white and black takes a spacing between theirs in
// proportion.
int32_t ItemSpacing::cellSquare(int32_t x, int32_t y) const {
  if (picture_ == nullptr) return layerSquare_;
  const double level = static_cast<double>(picture_->valueAt(x, y)) / kFullMask;
  return squareOfSpacing(black_ + (white_ - black_) * level);
}

}  // namespace strewgen
