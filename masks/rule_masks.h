#ifndef STREWGEN_MASKS_RULE_MASKS_H_
#define STREWGEN_MASKS_RULE_MASKS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "map/map_size.h"
#include "map/scan_area.h"
#include "masks/mask_picture.h"
#include "platform/file.h"
#include "rules/layered/layered_rules.h"

namespace strewgen {

// The masks of a layered rule file's rules, read: each picture once, however
// many layers and rules name it, and for each rule the layer's mask and its
// own, whose values multiply.
class RuleMasks {
 public:
  // A rule's masks; neither for a rule without one.
  struct OfRule {
    const MaskSampler* layer = nullptr;
    const MaskSampler* rule = nullptr;

    bool any() const { return layer != nullptr || rule != nullptr; }
    uint32_t valueAt(int32_t x, int32_t y) const {
      if (layer == nullptr) return rule->valueAt(x, y);
      if (rule == nullptr) return layer->valueAt(x, y);
      return combineMasks(layer->valueAt(x, y), rule->valueAt(x, y));
    }
  };
  // A picture as the rule file names it, for warnings of what it holds.
  struct Named {
    const MaskSource* source;
    const char* what;  // "mask" or "spacing picture"
    size_t picture;  // which of the pictures read, however the path is spelt
    int32_t width;
    int32_t height;
  };

  bool empty() const { return pictures_.empty(); }
  // The masks of a rule, counting the rules of all layers in file order.
  const OfRule& ofRule(size_t rule) const { return rules_[rule]; }
  // The picture of a layer's spacing, or null.
  const MaskSampler* spacingOf(size_t layer) const {
    return layer < spacing_.size() ? spacing_[layer] : nullptr;
  }
  // A picture read, by its number (Named::picture).
  const MaskPicture& picture(size_t p) const { return *pictures_[p]; }
  // Each "mask" and spacing picture of the file, in file order.
  const std::vector<Named>& named() const { return named_; }
  // The picture files read, which the output must not replace.
  const std::vector<FileId>& files() const { return files_; }
  // Each of those as the rule file first names it: "the mask \"PATH\"".
  const std::vector<std::string>& fileNames() const { return fileNames_; }
  // What the pictures' values take in memory.
  size_t memoryBytes() const;

 private:
  friend bool loadRuleMasks(const std::string&, const LayeredRules&, const MapSize&,
                            RuleMasks*, std::string*, const ScanArea*);
  std::vector<std::unique_ptr<MaskPicture>> pictures_;
  std::vector<std::unique_ptr<MaskSampler>> samplers_;
  std::vector<OfRule> rules_;
  std::vector<const MaskSampler*> spacing_;  // by layer
  std::vector<Named> named_;
  std::vector<FileId> files_;
  std::vector<std::string> fileNames_;
};

// The largest mask picture file read.
inline constexpr uint64_t kMaxMaskFileBytes = uint64_t{1} << 30;

// The most pixels a mask or spacing picture over a map of `size` may have:
// 64 a cell of the map, or 4096 x 4096 on a smaller map. A picture past it
// is refused by its header, before its pixels are inflated.
inline constexpr uint64_t kMaskPixelsPerCell = 64;
inline constexpr uint64_t kMaskPixelsAnyMap = uint64_t{4096} * 4096;
uint64_t maskPixelBound(const MapSize& size);

// Reads the mask and spacing pictures of `rules` (paths from the folder of `rulesPath`)
// for a map of `size`, one at a time. Returns false at the first that
// cannot be read or decoded, or whose area reaches outside the map, with
// *error holding the message after "strewgen: ": "RULES:LINE:COLUMN: mask
// \"PATH\": reason", at the "mask" key (at its "area" for the area), or
// "spacing \"PATH\": ..." at the "spacing" table. With
// `reach`, the cells where the masks will be read, each picture decodes
// only the pixels those read, so that memory follows the reach, not the
// pictures. The rules must outlive the masks.
bool loadRuleMasks(const std::string& rulesPath, const LayeredRules& rules,
                   const MapSize& size, RuleMasks* masks, std::string* error,
                   const ScanArea* reach = nullptr);

}  // namespace strewgen

#endif  // STREWGEN_MASKS_RULE_MASKS_H_
