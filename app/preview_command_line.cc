/*
 * Turns the arguments into PreviewOptions in two stages. One loop walks argv, storing option
 * values and gathering the other arguments as positional. After it, the positional arguments are
 * split into map and area, options that clash are refused, and the area text is parsed last.
 * Checks between options wait for the end of the loop, so the order on the command line does not
 * matter to them. The first fault fills *error and returns false, with the options perhaps partly
 * filled.
 */
#include "app/preview_command_line.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/map_size.h"
#include "map/scan_area.h"

namespace strewgen {

bool parsePreviewCommandLine(int argc, const char* const* argv,
                             PreviewOptions* options, std::string* error) {
  // The map path, and perhaps the four numbers of the area after it.
  std::vector<std::string_view> positional;
  auto addMapPath = [&](std::string_view path) {
    positional.push_back(path);
    return true;
  };
  bool optionsEnded = false;  // after "--" every argument is a map path
  bool scriptGiven = false;
  bool outputGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnded) {
      if (!addMapPath(arg)) return false;
      continue;
    }
    // --name=VALUE gives the value with the option.
    std::optional<std::string_view> given;
    // The split is at the first '=', so --area=1,2,3,4 becomes --area and 1,2,3,4, and a value may
    // itself hold '='. Short options are not split: -s=x stays whole and ends as an unknown
    // option.
    if (const size_t equals = arg.find('=');
        arg.starts_with("--") && equals != std::string_view::npos) {
      given = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
    // Takes the value after '=' or else the next argument, moving i past it. That argument is
    // taken whatever it looks like, so "-s --csv" names a script "--csv". Resetting given marks
    // the value as used, which the check at the end of the loop body relies on.
    auto value = [&](std::string* out) {
      if (given) {
        *out = *given;
        given.reset();
        return true;
      }
      if (i + 1 >= argc) {
        *error = "option " + printableText(arg) + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    // A repeated option overwrites its earlier value; a flag can only be turned on.
    std::string text;
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      options->help = true;
    } else if (arg == "--version") {
      options->version = true;
    } else if (arg == "-s" || arg == "--script") {
      if (!value(&options->scriptPath)) return false;
      scriptGiven = true;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(&options->outputPath)) return false;
      outputGiven = true;
    } else if (arg == "--html") {
      if (!value(&options->htmlFolder)) return false;
      // An empty folder name means "no --html" further down, so "--html=" has to be refused here
      // or a picture would be drawn instead.
      if (options->htmlFolder.empty()) {
        *error = "--html needs the name of a folder";
        return false;
      }
    } else if (arg == "-p" || arg == "--palette") {
      if (!value(&options->palettePath)) return false;
    } else if (arg == "-a" || arg == "--area") {
      if (!value(&options->areaText)) return false;
      options->hasArea = true;
    } else if (arg == "--map-size") {
      if (!value(&text)) return false;
      const std::optional<MapSize> size = parseMapSize(text);
      if (!size) {
        *error = "the map size " + quotedText(text) + " is not " + kMapSizeForm;
        return false;
      }
      options->mapSize = *size;
    } else if (arg == "-r" || arg == "--rules") {
      if (!value(&options->rulesPath)) return false;
    } else if (arg == "--layer") {
      if (!value(&options->layerName)) return false;
      options->hasLayer = true;
    } else if (arg == "--hues") {
      options->hues = true;
    } else if (arg == "--masks") {
      options->masks = true;
    } else if (arg == "--csv") {
      options->csv = true;
    } else if (arg == "--force") {
      options->force = true;
    } else if (arg == "--plain") {
      options->plain = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + printableText(arg);
      // A lone "-" does not get here: it is one character long and counts as a map path.
      return false;
    } else if (!addMapPath(arg)) {
      return false;
    }
    // A value still unclaimed belongs to an option that never asked for one, as in --csv=yes.
    if (given) {
      *error = "option " + printableText(arg) + " takes no value";
      return false;
    }
  }
  // Help and version need no map path, so they skip the checks below; a fault found in the loop
  // still comes first.
  if (options->help || options->version) return true;
  if (!positional.empty()) options->mapPath = positional[0];
  // Five positional arguments are a map and its area only without --area. With it they count as an
  // area given twice, and any other number above one as several map paths.
  const bool area_after_map = positional.size() == 5 && !options->hasArea;
  if (area_after_map) {
    // The area as strewgen takes it: its four numbers after the map.
    options->hasArea = true;
    // Joined with commas, both forms go through the same parser: 0 0 63 63 becomes 0,0,63,63.
    options->areaText = std::string(positional[1]) + "," + std::string(positional[2]) + "," +
                        std::string(positional[3]) + "," + std::string(positional[4]);
  } else if (positional.size() > 1) {
    *error = positional.size() == 5
                 ? std::string("the area is given twice: by --area and after the map")
                 : "more than one map path (" + quotedText(positional[0]) + " and " +
                       quotedText(positional[1]) + ")";
    return false;
  }
  // The flag is tested, not the path, so even naming the default script is refused with --plain.
  if (options->plain && (scriptGiven || options->csv)) {
    *error = std::string("--plain draws the terrain alone: it takes no ") +
             (scriptGiven ? "--script" : "--csv");
    return false;
  }
  if ((options->hasLayer || options->hues) && options->rulesPath.empty()) {
    *error = std::string(options->hasLayer ? "--layer" : "--hues") +
             " shows the layers of a rule file: it needs --rules";
    return false;
  }
  if (options->masks && options->rulesPath.empty()) {
    *error = "--masks shows the masks of a rule file: it needs --rules";
    return false;
  }
  // The checks above have already refused these three without --rules, so this message appears
  // only when --rules is given as well.
  if (options->plain && (options->hasLayer || options->hues || options->masks)) {
    *error = std::string("--plain draws the terrain alone: it takes no ") +
             (options->hasLayer ? "--layer" : options->hues ? "--hues" : "--masks");
    return false;
  }
  // Only the first clash is named: with both --output and --plain, the message speaks of --output.
  if (!options->htmlFolder.empty()) {
    // The page shows every layer with a box of its own, and the masks'
    // shading (--masks) with a box of its own too.
    const char* other = outputGiven ? "--output"
                        : options->plain ? "--plain"
                        : options->hasLayer ? "--layer"
                        : nullptr;
    if (other != nullptr) {
      *error = std::string("--html writes a folder for a browser: it takes no ") + other;
      return false;
    }
  }
  if (options->mapPath.empty()) {
    *error = "no map path given";
    return false;
  }
  // The area is read once the map's size is known, whichever came first.
  if (options->hasArea &&
      !parseAreaText(options->areaText, options->mapSize, &options->area)) {
    // The message shows the numbers with spaces, as they were typed, and names the form without
    // commas.
    if (area_after_map) {
      std::string numbers = options->areaText;
      std::replace(numbers.begin(), numbers.end(), ',', ' ');
      *error = areaTextFault(numbers, options->mapSize, "X_MIN Y_MIN X_MAX Y_MAX");
    } else {
      *error = areaTextFault(options->areaText, options->mapSize);
    }
    return false;
  }
  return true;
}

}  // namespace strewgen
