// The values that every table takes: known keys, whole and decimal
// numbers, distances, lists of ids and ranges, colours.

#include "rules/layered/toml_table_reader.h"

#include <algorithm>

#include "platform/scan_number.h"

namespace strewgen {

// Turns single TOML values into checked numbers, id sets and colours, and words the errors for
// those that do not fit. The readers return false after fail or failAt has stored a place and a
// reason in error_, and callers pass that false straight up. Lists of tiles and of items share
// readIdList, which splits text with parseRange and may hand words on to the terrain lookup. A
// misplaced or misspelt key is explained by knownKeys with the help of kTables and editDistance.
bool parseRange(std::string_view text, uint64_t* first, uint64_t* last) {
  const size_t dash = text.find('-');
  const std::string_view from = text.substr(0, dash);
  // Without a dash both halves are the whole text, so "12" gives 12 and 12, while "3-7" gives 3
  // and 7. The order of the two is not checked here.
  const std::string_view to = dash == std::string_view::npos ? from : text.substr(dash + 1);
  return parsePlainNumber(from, 65535, first) && parsePlainNumber(to, 65535, last);
}

// Looks at the form alone: "7-3" counts as tiles, so readIdList sends it to readRange, which
// reports that it runs backwards.
bool readsAsTiles(std::string_view text) {
  uint64_t first = 0, last = 0;
  return parseRange(text, &first, &last);
}

SourcePlace placeOf(const toml::source_region& region) {
  return {static_cast<int64_t>(region.begin.line),
          static_cast<int64_t>(region.begin.column)};
}

// Counts the fewest single-character insertions, deletions and replacements that turn a into b:
// "tile" to "tiles" is 1. Only one row of the usual table is kept, overwritten once for each
// character of a.
size_t editDistance(std::string_view a, std::string_view b) {
  // Names this long are no slip of a finger; comparing them would take the
  // product of their lengths.
  constexpr size_t kLongest = 256;
  // The longer length is an upper bound of the true distance, so such a name still compares
  // sensibly with others.
  if (a.size() > kLongest || b.size() > kLongest) return std::max(a.size(), b.size());
  std::vector<size_t> row(b.size() + 1);
  // From an empty prefix of a, the first j characters of b take j insertions.
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous row's value at j - 1, which the loop has already overwritten by the time
    // it is needed.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // The three candidates are dropping a character of a, inserting one of b, and pairing the
      // two, which is free when they are equal.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The words carry their own article, to follow "not " in an error message.
std::string typeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "a whole number";
    case toml::node_type::floating_point: return "a decimal number";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return "a date or time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

namespace {

// The tables of the format and their keys, for telling where a key that
// stands in the wrong one belongs. A key of several (tiles) belongs to the
// first.
struct TableKeys {
  std::string_view name;
  std::vector<std::string_view> keys;
};
// The order matters, since knownKeys reports the first row that holds a key: a stray "invert" is
// said to belong to clumps, not mask.
const TableKeys kTables[] = {
    {kLayer, {"name", "rule", "spacing", "clumps", "avoid", "colour", "mask", "fade"}},
    {kRule, {"tiles", "chance", "items", "altitude", "slope", "near", "away", "hues", "mask",
             "fade"}},
    {"fade = { ... }", {"curve"}},
    {"spacing = { ... }", {"white", "black"}},
    {kTopLevel, {"layer", "existing", "terrains"}},
    {"clumps = { ... }", {"size", "cover", "like", "invert"}},
    {"near = { ... }", {"within"}},
    {"away = { ... }", {"beyond"}},
    {"mask = { ... }", {"file", "invert", "area"}},
    {"existing = [{ ... }]", {"ids"}},
};

}  // namespace

bool TomlTableReader::fail(const toml::node& node, std::string reason) {
  return failAt(placeOf(node.source()), std::move(reason));
}

// Returns false so that a reader can report and give up in one statement. A second call would
// overwrite the first error, so readers stop at the first.
bool TomlTableReader::failAt(SourcePlace place, std::string reason) {
  error_->place = place;
  error_->reason = std::move(reason);
  return false;
}

// Stops at the first key not in known and picks one of three messages: it belongs to layers and
// rules alike, it belongs to another table, or it resembles a known key. The list known must not
// be empty, as its first entry is read below.
bool TomlTableReader::knownKeys(const toml::table& table,
                                std::initializer_list<std::string_view> known,
                                std::string_view where) {
  for (auto&& [key, value] : table) {
    const std::string_view name = key.str();
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    // A key of a layer and of its rules alike (a mask pasted at the top of
    // the file, say) belongs in either.
    auto keyOf = [&](std::string_view of) {
      for (const TableKeys& other : kTables)
        if (other.name == of)
          return std::find(other.keys.begin(), other.keys.end(), name) != other.keys.end();
      return false;
    };
    if (where != kLayer && where != kRule && keyOf(kLayer) && keyOf(kRule))
      return failAt(placeOf(key.source()),
                    quotedText(name) + " belongs in a " + std::string(kLayer) +
                        " or one of its " + std::string(kRule) + ", not in " +
                        std::string(where));
    // For "chance" in a layer, the layer's own row is skipped and the rule's row gives the answer.
    for (const TableKeys& other : kTables) {
      if (other.name == where ||
          std::find(other.keys.begin(), other.keys.end(), name) == other.keys.end())
        continue;
      return failAt(placeOf(key.source()), quotedText(name) + " is a key of " +
                                               std::string(other.name) + ", not of " +
                                               std::string(where));
    }
    // For "tile" in [terrains], "tiles" at distance 1 beats "colour" at 5. On a tie the key listed
    // first wins.
    std::string_view nearest = *known.begin();
    for (const std::string_view candidate : known) {
      if (editDistance(name, candidate) < editDistance(name, nearest))
        nearest = candidate;
    }
    return failAt(placeOf(key.source()),
                  "unknown key " + quotedText(name) + "; did you mean " +
                      quotedText(nearest) + "?");
  }
  return true;
}

// A null result means the error is already recorded, at the owner's place since the key has none;
// the caller has only to return false.
const toml::node* TomlTableReader::required(const toml::table& table, const toml::node& owner,
                                            std::string_view key, std::string_view what) {
  const toml::node* node = table.get(key);
  if (node == nullptr)
    fail(owner, std::string(what) + " has no " + quotedText(key));
  return node;
}

// Both bounds are allowed values. A decimal such as 3.0 is refused, as TOML gives it another type.
bool TomlTableReader::readInteger(const toml::node& node, std::string_view key, int64_t lo,
                                  int64_t hi, int64_t* value) {
  const auto* number = node.as_integer();
  if (number == nullptr) {
    return fail(node, quotedText(key) + " must be a whole number, not " +
                          typeName(node));
  }
  *value = number->get();
  // The number is already stored at this point, so after a false return *value may lie outside the
  // bounds.
  if (*value < lo || *value > hi) {
    return fail(node, quotedText(key) + " is " + decimalText(*value) +
                          ", not from " + decimalText(lo) + " to " + decimalText(hi));
  }
  return true;
}

// Takes whole numbers too, so 2 serves as well as 2.0. It checks no range, and TOML can also write
// inf and nan, so limits are up to the caller.
bool TomlTableReader::readDecimal(const toml::node& node, std::string_view key, std::string_view kind,
                                  double* value) {
  if (const auto* whole = node.as_integer()) {
    *value = static_cast<double>(whole->get());
  } else if (const auto* decimal = node.as_floating_point()) {
    *value = decimal->get();
  } else {
    return fail(node, quotedText(key) + " must be " + std::string(kind) + ", not " +
                          typeName(node));
  }
  return true;
}

bool TomlTableReader::readDistanceNumber(const toml::node& node, std::string_view key,
                                         double* value) {
  if (!readDecimal(node, key, "a number of cells", value)) return false;
  // The test is negated on purpose of nan: comparisons with it are false, so it fails here,
  // whereas "below 0 or above the limit" would let it pass.
  if (!(*value >= 0 && *value <= kMaxItemDistance)) {
    return fail(node, quotedText(key) + " must be from 0 to " +
                          decimalText(static_cast<int64_t>(kMaxItemDistance)) +
                          " cells");
  }
  return true;
}

bool TomlTableReader::readRange(const toml::node& node, std::string_view text,
                                uint64_t* first, uint64_t* last, std::string_view what) {
  if (!parseRange(text, first, last)) {
    return fail(node, quotedText(text) + " is not " + std::string(what) +
                          " or a range \"FIRST-LAST\" of ids from 0 to 65535");
  }
  // Equal ends are fine: "5-5" is the single id 5.
  if (*first > *last) {
    return fail(node, "the range " + quotedText(text) +
                          " runs backwards: its first id is above its last");
  }
  return true;
}

bool TomlTableReader::readTiles(const toml::node& node, std::string_view key, TileSet* set) {
  return readIdList(node, key, {"tile", "a"}, true, set);
}

// Items have no names, so a word in this list goes to readRange and is refused there.
bool TomlTableReader::readIds(const toml::node& node, TileSet* set) {
  return readIdList(node, "ids", {"item", "an"}, false, set);
}

// Adds to the set entry by entry, so a failure midway leaves the earlier entries in it.
bool TomlTableReader::readIdList(const toml::node& node, std::string_view key, IdKind kind, bool names,
                                 TileSet* set) {
  const std::string noun(kind.noun);
  const std::string an(kind.article);
  const toml::array* list = node.as_array();
  if (list == nullptr) {
    return fail(node, quotedText(key) + " must be an array of " + noun + " ids and "
                                        "ranges, not " + typeName(node));
  }
  if (list->empty()) return fail(node, quotedText(key) + " is empty");
  for (const toml::node& entry : *list) {
    if (entry.is_integer()) {
      int64_t id = 0;
      // These bounds are what keep the casts to uint16_t below from losing anything.
      if (!readInteger(entry, noun + " id", 0, 65535, &id)) return false;
      set->add(static_cast<uint16_t>(id), static_cast<uint16_t>(id));
    } else if (const auto* text = entry.as_string()) {
      uint64_t first = 0, last = 0;
      // Ids and ranges come first, then names. With no terrains at all, "grass" is not taken for a
      // name and readRange reports it.
      if (names && !readsAsTiles(text->get()) && isTerrainName(text->get())) {
        if (!readTerrainName(entry, text->get(), set)) return false;
        continue;
      }
      if (!readRange(entry, text->get(), &first, &last, an + " " + noun + " id")) return false;
      set->add(static_cast<uint16_t>(first), static_cast<uint16_t>(last));
    } else {
      return fail(entry, an + " " + noun + " must be a number or a range \"FIRST-LAST\", "
                                           "not " + typeName(entry));
    }
  }
  return true;
}

bool TomlTableReader::readColour(const toml::node& node, std::optional<RgbColour>* colour) {
  const auto* text = node.as_string();
  // A value that is not a string becomes an empty view, which fails the length test, so both
  // mistakes share one error below.
  const std::string_view value = text == nullptr ? std::string_view() : text->get();
  uint64_t rgb = 0;
  // The length is tested first, which makes value[0] valid to read. "#1E90FF" becomes "0x1E90FF",
  // with red in the highest byte; the short form "#FFF" is refused.
  if (value.size() != 7 || value[0] != '#' ||
      value.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string_view::npos ||
      !parsePlainNumber("0x" + std::string(value.substr(1)), 0xFFFFFF, &rgb)) {
    return fail(node, "\"colour\" must be \"#RRGGBB\" (red, green and blue in "
                      "hexadecimal), not " +
                          (text == nullptr ? typeName(node) : quotedText(value)));
  }
  *colour = static_cast<RgbColour>(rgb);
  return true;
}

}  // namespace strewgen
