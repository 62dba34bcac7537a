#ifndef STREWGEN_MASKS_PICTURE_WARNINGS_H_
#define STREWGEN_MASKS_PICTURE_WARNINGS_H_

#include <string>
#include <vector>

#include "map/map_size.h"
#include "map/scan_area.h"
#include "masks/rule_masks.h"

namespace strewgen {

// What the mask and spacing pictures of a rule file hold that is likely
// not what was painted, each a line "RULES:LINE:COLUMN: warning: ..." at
// the place the file names the picture, as --check reports them and a run
// prints them:
// - colour, read as its luma, and transparent pixels, read darker (once
//   for each picture, where the file first names it);
// - a picture whose shape (width over height) is more than 1 % off its
//   area's, or the map's: likely the wrong picture;
// - with the area of a run (`area`), a picture laid over an area that
//   lies wholly outside it, which then changes nothing.
std::vector<std::string> pictureWarnings(const std::string& rulesPath, const RuleMasks& masks,
                                         const MapSize& size, const ScanArea* area);

}  // namespace strewgen

#endif  // STREWGEN_MASKS_PICTURE_WARNINGS_H_
