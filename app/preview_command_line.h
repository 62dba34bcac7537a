/*
 * Declares the parser that fills PreviewOptions for strewgen-preview, and the help text that
 * describes its options. The two are not linked: the parser compares each argument with names of
 * its own and never reads the text, so a new or renamed option has to be entered in both. The
 * parser judges the form of the arguments and how they fit together, and leaves the opening of the
 * files they name to its caller.
 */
#ifndef STREWGEN_APP_PREVIEW_COMMAND_LINE_H_
#define STREWGEN_APP_PREVIEW_COMMAND_LINE_H_

#include <string>

#include "preview/preview_run.h"

namespace strewgen {

// The defaults named here are descriptions only. The parser leaves a field alone when its option
// is absent, so the real defaults are the values PreviewOptions starts with, and the two must be
// kept equal. The adjacent literals join into one string, so each line needs its own \n. Two of
// the rules in numbers: since both corners are included, an area of 0,0,63,63 is 64 by 64 cells,
// and the default map size fits the multiple of 8, being 768 and 512 times 8.
inline constexpr char kPreviewUsage[] =
    "Usage: strewgen-preview [options] [--] <map_path>\n"
    "       strewgen-preview [options] [--] <map_path> <x_min> <y_min> <x_max> <y_max>\n"
    "\n"
    "Draws the items of a world item script over the terrain of the map as a\n"
    "PNG picture, or as a world page (--html), and prints a summary of what\n"
    "was placed.\n"
    "\n"
    "Options:\n"
    "  -s, --script FILE   the world item script to read (default: items.wsc)\n"
    "  -o, --output FILE   the picture to write (default: preview.png)\n"
    "      --force         replace the output even when it is no PNG picture\n"
    "  -a, --area X_MIN,Y_MIN,X_MAX,Y_MAX\n"
    "                      the cells to show, both corners included, also\n"
    "                      given as four numbers after the map (default: the\n"
    "                      records' bounding box with a margin)\n"
    "  -p, --palette FILE  terrain colours and names: lines of TILE or\n"
    "                      FIRST-LAST, #RRGGBB and a name (default: colours\n"
    "                      from how the map's tile ids lie together)\n"
    "  -r, --rules FILE    a layered rule file (.toml): its [terrains] name and\n"
    "                      colour the terrain (a palette overrides the ids it\n"
    "                      names), the items show in the colours of its\n"
    "                      layers, and its existing scripts are drawn too\n"
    "      --layer NAME    with --rules, draw only the items of this layer\n"
    "      --hues          with --rules, count each layer's items per hue\n"
    "      --masks         with --rules, darken the ground where its masks thin\n"
    "                      the items (the more, the fewer they keep); in a\n"
    "                      page, behind a box of its own, and each fade too\n"
    "      --map-size WxH  the map's width and height in cells, each a\n"
    "                      multiple of 8 from 8 to 65536 (default: 6144x4096)\n"
    "      --csv           print the summary as CSV\n"
    "      --plain         draw the terrain alone, a pixel a cell, with no items\n"
    "                      and no legend: a base to paint a mask on\n"
    "      --html DIR      write a world page to the folder DIR in place of the\n"
    "                      picture: open DIR/index.html in a browser to pan and\n"
    "                      zoom over the area (default: the whole map), show or\n"
    "                      hide each layer and point at a cell to see what lies\n"
    "                      there. A folder it wrote before is replaced whole.\n"
    "  -h, --help          show this help\n"
    "      --version       show the version\n";

// Reads strewgen-preview's command line (argv[0] is the program's name):
// options and the one map path in any order, "--" before a map path that
// begins with "-"; the area by -a, or as four numbers after the map. Returns false with the reason in *error when it is not
// understood.
bool parsePreviewCommandLine(int argc, const char* const* argv,
                             PreviewOptions* options, std::string* error);

}  // namespace strewgen

#endif  // STREWGEN_APP_PREVIEW_COMMAND_LINE_H_
