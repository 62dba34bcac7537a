#include "masks/rule_masks.h"

#include <algorithm>

#include "platform/console.h"

namespace strewgen {

size_t RuleMasks::memoryBytes() const {
  size_t bytes = 0;
  for (const auto& picture : pictures_) bytes += picture->memoryBytes();
  return bytes;
}

bool loadRuleMasks(const std::string& rulesPath, const LayeredRules& rules,
                   const MapSize& size, RuleMasks* masks, std::string* error) {
  *masks = RuleMasks();
  // A picture by the file it is, and a sampler by picture and inversion.
  std::vector<std::pair<size_t, bool>> sampler_keys;
  auto samplerOf = [&](const MaskSource& source) -> const MaskSampler* {
    const std::string path = pathBeside(rulesPath, source.path);
    const std::string where = rulesPath + ":" + decimalText(source.place.line) + ":" +
                              decimalText(source.place.column) + ": mask " +
                              quotedText(source.path) + ": ";
    File file;
    std::string reason;
    if (!file.openForRead(path, &reason)) {
      *error = where + "cannot read " + quotedText(path) + ": " + reason;
      return nullptr;
    }
    size_t picture = 0;
    while (picture < masks->files_.size() && !(masks->files_[picture] == file.id()))
      ++picture;
    if (picture == masks->files_.size()) {
      std::string bytes;
      bytes.reserve(static_cast<size_t>(std::min(file.sizeAtOpen(), kMaxMaskFileBytes)));
      bool too_large = false;
      auto decoded = std::make_unique<MaskPicture>();
      if (!readToEnd(&file, kMaxMaskFileBytes, &bytes, &too_large, &reason) ||
          !decodeMaskPicture(bytes, decoded.get(), &reason)) {
        *error = where + (too_large ? "larger than " +
                                          decimalText(static_cast<int64_t>(kMaxMaskFileBytes >> 20)) +
                                          " MiB, too large for a mask picture"
                                    : reason);
        return nullptr;
      }
      masks->files_.push_back(file.id());
      masks->fileNames_.push_back(source.path);
      masks->pictures_.push_back(std::move(decoded));
    }
    const MaskPicture& read = *masks->pictures_[picture];
    masks->named_.push_back({&source, read.width(), read.height()});
    for (size_t s = 0; s < sampler_keys.size(); ++s) {
      if (sampler_keys[s] == std::make_pair(picture, source.invert))
        return masks->samplers_[s].get();
    }
    sampler_keys.emplace_back(picture, source.invert);
    masks->samplers_.push_back(std::make_unique<MaskSampler>(read, size, source.invert));
    return masks->samplers_.back().get();
  };
  for (const Layer& layer : rules.layers) {
    const MaskSampler* of_layer = nullptr;
    if (layer.mask && (of_layer = samplerOf(*layer.mask)) == nullptr) return false;
    for (const LayerRule& rule : layer.rules) {
      RuleMasks::OfRule of_rule{of_layer, nullptr};
      if (rule.mask && (of_rule.rule = samplerOf(*rule.mask)) == nullptr) return false;
      masks->rules_.push_back(of_rule);
    }
  }
  return true;
}

}  // namespace strewgen
