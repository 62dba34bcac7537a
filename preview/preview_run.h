#ifndef STREWGEN_PREVIEW_PREVIEW_RUN_H_
#define STREWGEN_PREVIEW_PREVIEW_RUN_H_

#include <functional>
#include <string>
#include <string_view>

#include "map/map_size.h"
#include "map/scan_area.h"
#include "platform/console.h"
#include "preview/page/block_leads.h"

namespace strewgen {

// What a preview is to show, and where: the command line's reading
// (app/preview_command_line.h).
struct PreviewOptions {
  std::string mapPath;
  std::string scriptPath = "items.wsc";
  std::string outputPath = "preview.png";
  bool force = false;  // replace an output that is no picture
  std::string palettePath;  // none when empty
  // A layered rule file: its terrains name the map's tile ids (a palette
  // overrides the ids it names), and the items show by its layers.
  std::string rulesPath;  // none when empty
  std::string layerName;  // with rules: only this layer's items are drawn
  bool hasLayer = false;
  bool hues = false;  // with rules: count each layer's items per hue
  bool masks = false;  // with rules: the ground darker where its masks thin the items
  MapSize mapSize;
  bool hasArea = false;
  std::string areaText;  // as given, with commas
  ScanArea area;
  bool csv = false;
  // The terrain alone at a pixel a cell, no items and no legend: a base
  // to paint a mask on. The script is not read.
  bool plain = false;
  // A folder to write a world page to, in place of the picture: the
  // whole map (or the area) at every zoom, for a browser.
  std::string htmlFolder;  // none when empty
  // A page written again over one before it (strewgen --serve): each file
  // only when `htmlUnchanged` does not say it is made from the same bytes
  // as before (PageContent::unchanged), beside the page and then moved into
  // it; a page written whole tells it each file's bytes all the same.
  bool htmlInPlace = false;
  // The page is the one strewgen --serve serves, written by that server; any
  // other writer of a served folder is refused.
  bool htmlServing = false;
  // Puts the written page in place: called with the step that does it, so
  // that the caller may take it under a lock of its own, with steps of its
  // own around it (none: taken at once). False fails the run; when the
  // step was not taken, nothing more is said.
  std::function<bool(const std::function<bool()>& commit)> htmlCommit;
  std::function<bool(std::string_view path, std::string_view bytes)> htmlUnchanged;
  // And the blocks' deflated leads, kept from page to page (none: each
  // block deflated whole).
  BlockLeads* htmlLeads = nullptr;
  bool help = false;
  bool version = false;
};

// Makes the picture and prints the summary. Returns the exit status: 0
// done, 1 when a file cannot be read or written, 2 for a malformed palette
// or rule file (or one of its existing scripts), or a layer the rule file
// lacks; standard error says why.
int runPreview(const PreviewOptions& options, Console* console);

}  // namespace strewgen

#endif  // STREWGEN_PREVIEW_PREVIEW_RUN_H_
