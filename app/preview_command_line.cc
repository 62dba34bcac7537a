#include "app/preview_command_line.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "map/map_size.h"

namespace strewgen {

namespace {

// "X_MIN,Y_MIN,X_MAX,Y_MAX", decimal, minimums first, inside the map.
bool parseArea(std::string_view text, const MapSize& size, ScanArea* area) {
  int32_t values[4];
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    auto [next, status] = std::from_chars(at, end, values[i]);
    if (status != std::errc()) return false;
    at = next;
    if (i < 3) {
      if (at == end || *at != ',') return false;
      ++at;
    }
  }
  if (at != end) return false;
  *area = {values[0], values[1], values[2], values[3]};
  return area->x_min <= area->x_max && area->y_min <= area->y_max &&
         size.contains(area->x_min, area->y_min) &&
         size.contains(area->x_max, area->y_max);
}

}  // namespace

bool parsePreviewCommandLine(int argc, const char* const* argv,
                             PreviewOptions* options, std::string* error) {
  // The one map path; a second one is an error.
  auto addMapPath = [&](std::string_view path) {
    if (options->mapPath.empty()) {
      options->mapPath = path;
      return true;
    }
    *error = "more than one map path (" + quotedText(options->mapPath) + " and " +
             quotedText(path) + ")";
    return false;
  };
  bool optionsEnded = false;  // after "--" every argument is a map path
  bool scriptGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnded) {
      if (!addMapPath(arg)) return false;
      continue;
    }
    // --name=VALUE gives the value with the option.
    std::optional<std::string_view> given;
    if (const size_t equals = arg.find('=');
        arg.starts_with("--") && equals != std::string_view::npos) {
      given = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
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
    } else if (arg == "--csv") {
      options->csv = true;
    } else if (arg == "--plain") {
      options->plain = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + printableText(arg);
      return false;
    } else if (!addMapPath(arg)) {
      return false;
    }
    if (given) {
      *error = "option " + printableText(arg) + " takes no value";
      return false;
    }
  }
  if (options->help || options->version) return true;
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
  if (options->plain && (options->hasLayer || options->hues)) {
    *error = std::string("--plain draws the terrain alone: it takes no ") +
             (options->hasLayer ? "--layer" : "--hues");
    return false;
  }
  if (options->mapPath.empty()) {
    *error = "no map path given";
    return false;
  }
  // The area is read once the map's size is known, whichever came first.
  if (options->hasArea &&
      !parseArea(options->areaText, options->mapSize, &options->area)) {
    const MapSize& size = options->mapSize;
    *error = "the area " + quotedText(options->areaText) +
             " is not X_MIN,Y_MIN,X_MAX,Y_MAX inside the map (x 0 to " +
             std::to_string(size.width - 1) + ", y 0 to " +
             std::to_string(size.height - 1) + ", minimums first)";
    return false;
  }
  return true;
}

}  // namespace strewgen
