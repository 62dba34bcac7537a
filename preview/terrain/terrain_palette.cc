/*
 * Turns palette text into a table from tile id to terrain index, and writes colours back as text.
 * The parser cuts the text into lines, takes the id field and the colour off the front of each,
 * and keeps what remains as the name. The field readers give a reason on failure, to which the
 * parser adds the line number. A line changes the palette only after its checks pass, so a failure
 * leaves the terrains of the lines before it in place.
 */
#include "preview/terrain/terrain_palette.h"

#include <algorithm>
#include <map>

#include "platform/console.h"
#include "platform/scan_number.h"

namespace strewgen {

namespace {

// Blanks around and between the fields; a CR counts as one, so that the CR
// of a CR LF line end, before or after other blanks, never ends a name.
constexpr std::string_view kBlank = " \t\r";

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// The next word and the rest after it.
std::string_view takeWord(std::string_view* rest) {
  // Without a blank, find_first_of gives npos, and the minimum makes the word run to the end. The
  // rest must come in trimmed, since a leading blank would yield an empty word.
  const size_t end = std::min(rest->find_first_of(kBlank), rest->size());
  const std::string_view word = rest->substr(0, end);
  *rest = trimmed(rest->substr(end));
  return word;
}

bool readTileId(std::string_view text, uint16_t* id, std::string* reason) {
  uint64_t value = 0;
  // The number has to fill the whole text. Empty text needs its own test, as a scan of no
  // characters would match its size of 0.
  if (scanPlainNumber(text, &value) != text.size() || text.empty()) {
    *reason = "expected a tile id or FIRST-LAST, found " + quotedText(text);
    return false;
  }
  if (value > 65535) {
    *reason = "tile id " + std::string(text) + " is out of range (0 to 65535)";
    return false;
  }
  *id = static_cast<uint16_t>(value);
  return true;
}

bool readColour(std::string_view text, Rgb* colour, std::string* reason) {
  uint8_t channels[3];
  // The length is tested first, so the three two-digit slices below stay within the text. "20"
  // gives 2 * 16 + 0 = 32.
  bool ok = text.size() == 7 && text[0] == '#';
  for (int i = 0; ok && i < 3; ++i) {
    int value = 0;
    for (const char c : text.substr(1 + 2 * i, 2)) {
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      ok = ok && digit >= 0;
      value = value * 16 + digit;
    }
    channels[i] = static_cast<uint8_t>(value);
  }
  if (!ok) {
    *reason = "expected a colour #RRGGBB, found " + quotedText(text);
    return false;
  }
  *colour = {channels[0], channels[1], channels[2]};
  return true;
}

}  // namespace

std::string colourText(Rgb colour) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "#";
  for (const uint8_t channel : {colour.r, colour.g, colour.b}) {
    text += kDigits[channel >> 4];
    text += kDigits[channel & 15];
  }
  return text;
}

bool parseTerrainPalette(std::string_view text, TerrainPalette* palette,
                         std::string* error) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Line numbers start at 1, so 0 marks an id not yet named.
  std::vector<int> lineOf(65536, 0);  // where each tile id was named
  std::map<std::string, int32_t, std::less<>> terrainNamed;
  int number = 0;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // The last line may lack a line end; the minimum keeps the cut within the text.
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    std::string_view rest = trimmed(line);
    if (rest.empty() || rest[0] == '#') continue;

    std::string reason;
    auto fail = [&] {
      *error = "line " + std::to_string(number) + ": " + reason;
      return false;
    };
    const std::string_view ids = takeWord(&rest);
    const size_t dash = ids.find('-');
    uint16_t first = 0, last = 0;
    // Without a dash the whole word is read. "-5" and "5-" both fail, on an empty half.
    if (!readTileId(ids.substr(0, dash), &first, &reason)) return fail();
    last = first;
    if (dash != std::string_view::npos &&
        !readTileId(ids.substr(dash + 1), &last, &reason)) {
      return fail();
    }
    if (last < first) {
      reason = "the range " + std::string(ids) + " runs backwards";
      return fail();
    }
    Rgb colour;
    if (!readColour(takeWord(&rest), &colour, &reason)) return fail();
    if (rest.empty()) {
      reason = "no terrain name after the colour";
      return fail();
    }
    // The counter is an int because a 16-bit one would wrap after 65535 and never pass a `last` of
    // that value. Every id is checked before the terrain is added.
    for (int id = first; id <= last; ++id) {
      if (lineOf[id] != 0) {
        reason = "tile id " + std::to_string(id) + " is already named on line " +
                 std::to_string(lineOf[id]);
        return fail();
      }
    }

    // The index offered is the place push_back fills next. In "0xA8-0xAB #2050C0 water", water
    // gets index 0 for ids 168 to 171; a later "2 #2050C0 water" finds that index again and adds
    // id 2.
    const auto [named, added] = terrainNamed.try_emplace(
        std::string(rest), static_cast<int32_t>(palette->terrains.size()));
    const int32_t index = named->second;
    if (added) {
      palette->terrains.push_back({std::string(rest), colour, number});
    } else if (palette->terrains[index].colour != colour) {
      const PaletteTerrain& terrain = palette->terrains[index];
      reason = quotedText(rest) + " is " + colourText(terrain.colour) + " on line " +
               std::to_string(terrain.line) + ", not " + colourText(colour);
      return fail();
    }
    for (int id = first; id <= last; ++id) {
      lineOf[id] = number;
      palette->terrainOf[id] = index;
    }
  }
  return true;
}

}  // namespace strewgen
