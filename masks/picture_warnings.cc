/*
 * Gathers warning lines in three passes over masks.named(), the list of places where the rule file
 * names a picture. The passes look at the pixels, then the shape, then the overlap with the run's
 * area, so the lines come grouped by kind of warning and not by place in the file. The last pass
 * runs only with a non-empty area.
 */
#include "masks/picture_warnings.h"

#include <optional>

#include "platform/console.h"

namespace strewgen {

namespace {

std::string placeOf(const std::string& rulesPath, const RuleMasks::Named& named) {
  return rulesPath + ":" + decimalText(named.source->place.line) + ":" +
         decimalText(named.source->place.column) + ": warning: the " + named.what + " " +
         quotedText(named.source->path);
}

}  // namespace

std::vector<std::string> pictureWarnings(const std::string& rulesPath, const RuleMasks& masks,
                                         const MapSize& size, const ScanArea* area) {
  std::vector<std::string> lines;
  std::vector<bool> told;
  // named() has an entry for each mention, so one picture can come up several times; told, indexed
  // by picture number and grown as needed, lets only the first mention speak.
  for (const RuleMasks::Named& named : masks.named()) {
    if (named.picture < told.size() && told[named.picture]) continue;
    if (named.picture >= told.size()) told.resize(named.picture + 1, false);
    told[named.picture] = true;
    // Read as its luma; darker where less than opaque.
    const MaskPicture& picture = masks.picture(named.picture);
    if (picture.coloured())
      lines.push_back(placeOf(rulesPath, named) +
                      " has colour and reads as its luma (0.299 R + 0.587 G + 0.114 B)");
    if (picture.transparent())
      lines.push_back(placeOf(rulesPath, named) +
                      " has transparent pixels that read as black (times their alpha)");
  }
  for (const RuleMasks::Named& named : masks.named()) {
    // Laid over an area, the area's shape.
    const std::optional<MaskArea>& on = named.source->area;
    // Both ends of an area belong to it, hence the + 1: x0 = 10 and x1 = 19 are 10 cells.
    const int64_t width = on ? on->x1 - on->x0 + 1 : size.width;
    const int64_t height = on ? on->y1 - on->y0 + 1 : size.height;
    // The picture's width over height, divided by that of the cells. 200 x 100 pixels on 100 x 100
    // cells give 2 and a warning; 1000 x 1000 on 1005 x 1000 give about 0.995 and pass.
    const double shape = static_cast<double>(named.width) * static_cast<double>(height) /
                         (static_cast<double>(named.height) * static_cast<double>(width));
    if (shape >= 0.99 && shape <= 1.01) continue;
    lines.push_back(placeOf(rulesPath, named) + " is " + decimalText(named.width) + " x " +
                    decimalText(named.height) + " pixels, not of " +
                    (on ? "its area's" : "the map's") + " shape (" + decimalText(width) +
                    " x " + decimalText(height) + " cells): is it the right picture?");
  }
  if (area == nullptr || area->isEmpty()) return lines;
  for (const RuleMasks::Named& named : masks.named()) {
    const std::optional<MaskArea>& on = named.source->area;
    // A picture without an area covers the whole map and is passed over. Two boxes with inclusive
    // ends meet when each begins no later than the other ends, on both axes.
    if (!on || (on->x0 <= area->x_max && area->x_min <= on->x1 && on->y0 <= area->y_max &&
                area->y_min <= on->y1))
      continue;
    lines.push_back(placeOf(rulesPath, named) + " lies on " + decimalText(on->x0) + "," +
                    decimalText(on->y0) + "," + decimalText(on->x1) + "," +
                    decimalText(on->y1) + ", wholly outside the area " +
                    decimalText(area->x_min) + "," + decimalText(area->y_min) + "," +
                    decimalText(area->x_max) + "," + decimalText(area->y_max) +
                    ": it changes nothing there");
  }
  return lines;
}

}  // namespace strewgen
