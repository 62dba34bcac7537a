/*
 * Settles a candidate's spacing: the item's own if it has one, else the picture's at the cell,
 * else the layer's. The squares pick the disks, the plain distances serve spacingOf(), and both
 * must follow the same order of choice.
 */
#include "placement/natural/item_spacing.h"

namespace strewgen {

ItemSpacing::ItemSpacing(const Layer& layer, uint32_t firstRule, const MaskSampler* picture)
    : firstRule_(firstRule),
      layerSpacing_(layer.spacing),
      layerSquare_(squareCloserThan(layer.spacing)),
      picture_(layer.spacingPicture ? picture : nullptr),
      disks_(static_cast<size_t>(squareCloserThan(kMaxItemDistance)) + 1) {
  if (picture_ != nullptr) {
    white_ = layer.spacingPicture->white;
    black_ = layer.spacingPicture->black;
  }
  for (const LayerRule& rule : layer.rules) {
    // Rules of 2, 3 and 1 items start at 0, 2 and 5.
    start_.push_back(own_.size());
    for (const WeightedItem& item : rule.items) {
      // Not 0 for none, as 0 counts as a spacing of its own.
      own_.push_back(item.spacing ? squareCloserThan(*item.spacing) : -1);
      ownSpacing_.push_back(item.spacing.value_or(-1));
    }
  }
}

double ItemSpacing::spacingOf(uint32_t rule, size_t item, int32_t x, int32_t y) const {
  const double own = ownSpacing_[start_[rule - firstRule_] + item];
  if (own >= 0) return own;
  if (picture_ == nullptr) return layerSpacing_;
  const double level = static_cast<double>(picture_->valueAt(x, y)) / kFullMask;
  return black_ + (white_ - black_) * level;
}

// A grey between white and black takes a spacing between theirs in
// proportion.
int32_t ItemSpacing::cellSquare(int32_t x, int32_t y) const {
  if (picture_ == nullptr) return layerSquare_;
  const double level = static_cast<double>(picture_->valueAt(x, y)) / kFullMask;
  // With white 4 and black 12, a level of 0.5 gives 12 - 8 * 0.5 = 8, squared 64.
  return squareCloserThan(black_ + (white_ - black_) * level);
}

}  // namespace strewgen
