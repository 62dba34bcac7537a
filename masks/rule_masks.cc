/*
 * Loads the pictures a rule file names and gives each layer and rule the sampler it reads them
 * through. loadRuleMasks() works in two stages: it first goes over all layers, checking files,
 * headers and areas and building samplers, and only then decodes pixels, so a bad name or header
 * late in the file is found before any decoding. Pictures are shared by file, samplers by picture,
 * inversion and region. The lists of files, pictures and opened readers share one index and must
 * grow together.
 */
#include "masks/rule_masks.h"

#include <algorithm>
#include <memory>

#include "platform/console.h"

namespace strewgen {

namespace {

// Why a picture over a map of `size` may have no more pixels, for a
// message: "(64 a cell of the map)".
const char* boundReason(const MapSize& size) {
  // Tells which limit of maskPixelBound() was the one that held; the absolute maximum gets no
  // reason.
  const uint64_t bound = maskPixelBound(size);
  return bound == kMaxMaskPixels      ? ""
         : bound == kMaskPixelsAnyMap ? "(4096 x 4096, the least any map allows)"
                                      : "(64 a cell of the map)";
}

// Reads a picture file whole: a regular file of at most kMaxMaskFileBytes,
// judged by its size and then by its header before the rest is read.
bool readMaskFile(File* file, std::string_view what, const MapSize& size, std::string* bytes,
                  std::string* error) {
  const std::string too_large = "larger than " +
                                decimalText(static_cast<int64_t>(kMaxMaskFileBytes >> 20)) +
                                " MiB, too large for a " + std::string(what) + " picture";
  if (!file->isRegular()) {
    *error = "not a regular file: a " + std::string(what) + " picture is a PNG file";
    return false;
  }
  if (file->sizeAtOpen() > kMaxMaskFileBytes) {
    *error = too_large;
    return false;
  }
  // Reading only the head first means that a picture with too many pixels is refused without
  // loading its file.
  char head[kMaskPictureHeadBytes];
  size_t got = 0;
  if (!file->readAt(0, head, sizeof head, &got, error)) return false;
  // A file too short for a header is told of by the whole reader.
  if (got == sizeof head &&
      !judgeMaskPictureHead(std::string_view(head, got), maskPixelBound(size), boundReason(size),
                            error))
    return false;
  bytes->reserve(static_cast<size_t>(file->sizeAtOpen()));
  bool over = false;
  // The limit is applied again while reading, as the size judged above is the one from when the
  // file was opened.
  if (!readToEnd(file, kMaxMaskFileBytes, bytes, &over, error)) {
    if (over) *error = too_large;
    return false;
  }
  return true;
}

}  // namespace

uint64_t maskPixelBound(const MapSize& size) {
  // Widened before multiplying, so the product is not made in the narrower type of the sides. At
  // 64 pixels a cell a map of 100 x 100 would allow 640000, so the floor for any map holds
  // instead; the maximum caps both.
  const uint64_t cells = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
  return std::min(kMaxMaskPixels, std::max(cells * kMaskPixelsPerCell, kMaskPixelsAnyMap));
}

size_t RuleMasks::memoryBytes() const {
  size_t bytes = 0;
  for (const auto& picture : pictures_) bytes += picture->memoryBytes();
  return bytes;
}

// `rules` must outlive *masks, since named_ keeps pointers to its sources. A null `reach` decodes
// whole pictures. After false, *masks is not fit for use.
bool loadRuleMasks(const std::string& rulesPath, const LayeredRules& rules,
                   const MapSize& size, RuleMasks* masks, std::string* error,
                   const ScanArea* reach) {
  *masks = RuleMasks();
  // A picture by the file it is, and a sampler by picture, inversion and
  // region.
  struct SamplerKey {
    size_t picture;
    bool invert;
    ScanArea region;
    bool operator==(const SamplerKey&) const = default;
  };
  // Runs in step with samplers_: the key at s describes the sampler at s.
  std::vector<SamplerKey> sampler_keys;
  // Each picture's file, read whole and open to its reader, until its
  // pixels are decoded; where the rule file first names it.
  struct Opened {
    // The reader keeps a view of these bytes, so they must not move. That is why `opened` holds
    // pointers: a growing vector then leaves each Opened where it is.
    std::string bytes;
    PngReader reader;
    std::string where;
  };
  std::vector<std::unique_ptr<Opened>> opened;
  // Returns null only on a fault, with *error set; the callers below depend on that to tell a
  // fault from a layer or rule without a picture.
  auto samplerOf = [&](const MaskSource& source, std::string_view what) -> const MaskSampler* {
    const std::string path = pathBeside(rulesPath, source.path);
    const std::string where = rulesPath + ":" + decimalText(source.place.line) + ":" +
                              decimalText(source.place.column) + ": " +
                              std::string(what) + " " + quotedText(source.path) + ": ";
    ScanArea region{0, 0, size.width - 1, size.height - 1};
    if (source.area) {
      const MaskArea& area = *source.area;
      if (area.x1 >= size.width || area.y1 >= size.height) {
        *error = rulesPath + ":" + decimalText(area.place.line) + ":" +
                 decimalText(area.place.column) + ": " + std::string(what) + " " +
                 quotedText(source.path) +
                 ": the area " + decimalText(area.x0) + "," + decimalText(area.y0) + "," +
                 decimalText(area.x1) + "," + decimalText(area.y1) +
                 " reaches outside the map (x 0 to " + decimalText(size.width - 1) +
                 ", y 0 to " + decimalText(size.height - 1) + ")";
        return nullptr;
      }
      region = {area.x0, area.y0, area.x1, area.y1};
    }
    File file;
    std::string reason;
    if (!file.openForRead(path, &reason)) {
      *error = where + "cannot read " + quotedText(path) + ": " + reason;
      return nullptr;
    }
    // Compared by file identity and not by path, so two names for one file share one picture and
    // its pixels.
    size_t picture = 0;
    while (picture < masks->files_.size() && !(masks->files_[picture] == file.id()))
      ++picture;
    if (picture == masks->files_.size()) {
      auto file_read = std::make_unique<Opened>();
      file_read->where = where;
      auto header = std::make_unique<MaskPicture>();
      if (!readMaskFile(&file, what, size, &file_read->bytes, &reason) ||
          !readMaskPictureHeader(file_read->bytes, maskPixelBound(size), boundReason(size),
                                 &file_read->reader, header.get(), &reason)) {
        *error = where + reason;
        return nullptr;
      }
      // Added only once the header has been read, all lists at once, so that `picture` is the
      // right index in each of them.
      masks->files_.push_back(file.id());
      masks->fileNames_.push_back((what == "mask" ? "the mask " : "the spacing picture ") +
                                   quotedText(source.path));
      masks->pictures_.push_back(std::move(header));
      opened.push_back(std::move(file_read));
    }
    const MaskPicture& read = *masks->pictures_[picture];
    // Recorded for each mention, even of a picture already loaded, so that warnings can point at
    // every place.
    masks->named_.push_back({&source, what == "mask" ? "mask" : "spacing picture", picture,
                             read.width(), read.height()});
    const SamplerKey key{picture, source.invert, region};
    for (size_t s = 0; s < sampler_keys.size(); ++s) {
      if (sampler_keys[s] == key) return masks->samplers_[s].get();
    }
    sampler_keys.push_back(key);
    masks->samplers_.push_back(std::make_unique<MaskSampler>(
        read, region.x_min, region.y_min, region.x_max, region.y_max, source.invert));
    // The samplers are held by pointer, so the address given out here stays good while samplers_
    // grows.
    return masks->samplers_.back().get();
  };
  for (const Layer& layer : rules.layers) {
    const MaskSampler* of_layer = nullptr;
    if (layer.mask && (of_layer = samplerOf(*layer.mask, "mask")) == nullptr) return false;
    for (const LayerRule& rule : layer.rules) {
      // rules_ gets one entry for each rule in file order, across all layers, and spacing_ one for
      // each layer; null stands for no picture.
      RuleMasks::OfRule of_rule{of_layer, nullptr};
      if (rule.mask && (of_rule.rule = samplerOf(*rule.mask, "mask")) == nullptr) return false;
      masks->rules_.push_back(of_rule);
    }
    const MaskSampler* spacing = nullptr;
    if (layer.spacingPicture &&
        (spacing = samplerOf(layer.spacingPicture->source, "spacing")) == nullptr)
      return false;
    masks->spacing_.push_back(spacing);
  }
  // Of each picture, only the pixels that the cells of the reach read are
  // decoded, a row at a time.
  for (size_t p = 0; p < masks->pictures_.size(); ++p) {
    MaskPicture& picture = *masks->pictures_[p];
    int32_t x0 = 0, y0 = 0, x1 = picture.width() - 1, y1 = picture.height() - 1;
    // With a reach, the box starts out empty (x1 < x0) and takes in what each sampler of this
    // picture reads.
    if (reach != nullptr) x1 = y1 = -1;
    for (size_t s = 0; reach != nullptr && s < sampler_keys.size(); ++s) {
      if (sampler_keys[s].picture != p) continue;
      int32_t px0, py0, px1, py1;
      masks->samplers_[s]->pixelsRead(reach->x_min, reach->y_min, reach->x_max, reach->y_max,
                                      &px0, &py0, &px1, &py1);
      if (px1 < px0) continue;
      // The first box is taken as it is, as joining it to the empty one would pull in pixel 0,0.
      // Later ones widen it: columns 0 to 9 and 50 to 59 become 0 to 59, the gap included.
      if (x1 < x0) {
        x0 = px0, y0 = py0, x1 = px1, y1 = py1;
      } else {
        x0 = std::min(x0, px0), y0 = std::min(y0, py0);
        x1 = std::max(x1, px1), y1 = std::max(y1, py1);
      }
    }
    std::string reason;
    // Called even when the box stayed empty, with 0,0,-1,-1.
    if (!decodeMaskPixels(opened[p]->reader, x0, y0, x1, y1, &picture, &reason)) {
      *error = opened[p]->where + reason;
      *masks = RuleMasks();
      return false;
    }
    // The file's bytes are let go once its pixels are decoded, so they do not pile up beside the
    // pixels of the pictures that follow.
    opened[p].reset();
  }
  return true;
}

}  // namespace strewgen
