#ifndef STREWGEN_RULES_LAYERED_TOML_TABLE_READER_H_
#define STREWGEN_RULES_LAYERED_TOML_TABLE_READER_H_

// The reader of a layered rule file's tables, for the files of this folder
// alone: one file for each part of the format (toml_*.cc), and
// toml_rule_reader.cc, which walks the file's top level and hands each
// table to its reader. It speaks toml++'s types, which stay inside here.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "rules/layered/layered_rules.h"
#include "rules/layered/toml_rule_reader.h"

// The rule reader takes the library's results, not its exceptions: a fault
// of the file is an answer, not a failure of the program.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace strewgen {

// The tables of the format, as messages name them.
inline constexpr std::string_view kTopLevel = "the file's top level";
inline constexpr std::string_view kLayer = "[[layer]]";
inline constexpr std::string_view kRule = "[[layer.rule]]";

// "FIRST-LAST" or a single "ID", each decimal or 0x hexadecimal, from 0
// to 65535, in either order.
bool parseRange(std::string_view text, uint64_t* first, uint64_t* last);
// Whether text reads as a tile id or a range of ids ("196", "0xC4-0xC7").
bool readsAsTiles(std::string_view text);
// Where a node or a key begins in the file.
SourcePlace placeOf(const toml::source_region& region);
// How many single-character edits turn one text into the other; for a text
// of more than 256 characters, just the longer length.
size_t editDistance(std::string_view a, std::string_view b);
// What a node is, for a message: "a string", "a whole number".
std::string typeName(const toml::node& node);

// Reads the tables of a parsed file into rules, stopping at the first
// fault, which *error then holds.
class TomlTableReader {
 public:
  explicit TomlTableReader(RuleFileError* error) : error_(error) {}

  // In toml_rule_reader.cc: the file's top level, each table to its reader.
  bool readFile(const toml::table& root, LayeredRules* rules);

 private:
  // In toml_values.cc: the values every table takes.
  bool fail(const toml::node& node, std::string reason);
  bool failAt(SourcePlace place, std::string reason);
  // Every key of the table must be one of `known`. A key of another table
  // of the format is named with the table it belongs to; any other with
  // the known key nearest to it (of two as near, the first listed).
  bool knownKeys(const toml::table& table,
                 std::initializer_list<std::string_view> known,
                 std::string_view where);
  // The node of a key that must be there.
  const toml::node* required(const toml::table& table, const toml::node& owner,
                             std::string_view key, std::string_view what);
  bool readInteger(const toml::node& node, std::string_view key, int64_t lo,
                   int64_t hi, int64_t* value);
  // A whole or decimal number as the value of `key`; anything else is a
  // fault: `key` must be `kind`.
  bool readDecimal(const toml::node& node, std::string_view key, std::string_view kind,
                   double* value);
  // A distance in cells: a whole or decimal number from 0 to 64.
  bool readDistanceNumber(const toml::node& node, std::string_view key,
                          double* value);
  // "FIRST-LAST" or a single "ID", each decimal or 0x hexadecimal; `what`
  // names an id in the message.
  bool readRange(const toml::node& node, std::string_view text,
                 uint64_t* first, uint64_t* last, std::string_view what);
  // A list of tile ids and ranges: 196, 0xC4, "197-203", "0x470-0x47F",
  // and names of terrains but in [terrains] itself.
  bool readTiles(const toml::node& node, std::string_view key, TileSet* set);
  // Item ids and ranges of them: 1, 0x1F, "4-6".
  bool readIds(const toml::node& node, TileSet* set);
  // What a list's ids are, for its messages: "tile", "item".
  struct IdKind {
    std::string_view noun;
    std::string_view article;
  };
  // A list of ids and ranges (and, with `names`, terrains) as the value of
  // `key`.
  bool readIdList(const toml::node& node, std::string_view key, IdKind kind, bool names,
                  TileSet* set);
  // `colour = "#2F6E35"`: red, green and blue in hexadecimal.
  bool readColour(const toml::node& node, std::optional<RgbColour>* colour);

  // In toml_terrains.cc: [terrains].
  // `[terrains]` with `forest = { tiles = [...], colour = "#2F6E35" }`:
  // names for sets of tiles, which the layers' lists of tiles may use.
  bool readTerrains(const toml::node& node, LayeredRules* rules);
  // Whether text in a list of tiles stands for a terrain: a known name, or
  // where the file names terrains, text that does not begin as a number.
  bool isTerrainName(std::string_view text) const;
  // A terrain's name in a list of tiles: its ids join the list.
  bool readTerrainName(const toml::node& node, std::string_view name, TileSet* set);

  // In toml_layers.cc: [[layer]] and [[layer.rule]].
  bool readLayer(const toml::table& table, const toml::node& node,
                 Layer* layer);
  bool readRule(const toml::table& table, const toml::node& node,
                LayerRule* rule);
  bool readChance(const toml::node& node, double* chance);
  bool readAltitude(const toml::node& node, LayerRule* rule);
  bool readDistance(const toml::node& node, std::string_view key,
                    std::string_view distanceKey, DistanceFilter* filter);

  // In toml_items.cc: items and hues.
  bool readItems(const toml::node& node, LayerRule* rule);
  // `hues = [[HUE, WEIGHT], ...]`: the colour field of the records a rule
  // places, drawn by weight.
  bool readHues(const toml::node& node, LayerRule* rule);

  // In toml_spacing.cc: clumps and avoid.
  // `clumps = { size = 48, cover = 0.4 }`, or `clumps = { like = "trees",
  // invert = true }`, resolved to the layer once all layers are read.
  bool readClumps(const toml::node& node, Layer* layer);
  // `avoid = { trees = 2, existing = 3 }`: names and distances, resolved
  // to layers once all layers are read.
  bool readAvoid(const toml::node& node, Layer* layer);
  // Each name of an "avoid" is "existing" or an earlier layer.
  bool resolveAvoidance(LayeredRules* rules);

  // In toml_fades.cc: spacing from a picture, and fades.
  // `spacing = { file = "spacing.png", white = 2, black = 8 }`, with an
  // optional `area` as a mask's.
  bool readSpacingPicture(const toml::node& node, SpacingPicture* picture);
  // `fade = { tiles = [...] | layer = "trees" | existing = true, curve =
  // [[distance, share], ...] }`; a layer's name is resolved once all
  // layers are read.
  bool readFade(const toml::table& table, std::optional<Fade>* fade);
  bool readCurve(const toml::node& node, std::vector<FadePoint>* curve);
  // Each fade that names a layer names an earlier one.
  bool resolveFades(LayeredRules* rules);

  // In toml_following.cc: near, clumps like another's, and existing.
  // `near = { layer = "trees", within = 2.5 }` or `near = { layers = {
  // trees = 2.5, rocks = 1 } }`: an item of any of them at most that far.
  bool readNearLayers(const toml::table& table, const toml::node& node,
                      std::vector<Avoidance>* near);
  // `layers = { trees = 2.5, existing = 3 }`: names and distances.
  bool readNearLayerTable(const toml::node& node, std::vector<Avoidance>* near);
  // Each name of a "near" is "existing" or an earlier layer.
  bool resolveNear(LayeredRules* rules);
  // The name nearest to `named` that a reference of layer l may take: an
  // earlier layer's, or with `existing` "existing"; empty when none.
  static std::string nearestName(const LayeredRules& rules, size_t l, std::string_view named,
                                 bool existing);
  // The index of the layer of that name, or -1.
  int32_t layerNamed(std::string_view named) const;
  // An entry of "avoid" or "near" names "existing" or an earlier layer
  // (`key` says which, `verb` what the layer does to the other, `self` why
  // it may not name its own).
  bool resolveName(const LayeredRules& rules, size_t l, const std::string& named,
                   std::string_view key, std::string_view verb, std::string_view self,
                   Avoidance* entry);
  // `clumps = { like = "trees", invert = true }`: the groves of an earlier
  // layer, or its clearings.
  bool readClumpsLike(const toml::table& table, const toml::node& node, Layer* layer);
  // Each "like" of clumps is an earlier layer that has clumps: the field
  // is that layer's, or the one it is like.
  bool resolveClumps(LayeredRules* rules);
  // In toml_rule_reader.cc: refuses a chain of following layers longer
  // than kMaxFollowingChain, at the reference that makes it so.
  bool checkChains(const LayeredRules& rules);
  // `existing = ["town.wsc", { file = "walls.wsc", ids = [1, "4-6"] }]`:
  // paths of world item scripts, all of whose records count, or only
  // those of the ids listed.
  bool readExisting(const toml::node& node, LayeredRules* rules);

  // In toml_masks.cc: masks.
  // `mask = "masks/forest.png"` or `mask = { file = "...", invert = true }`,
  // where the table has one. The picture itself is read later, with the
  // key's place for its faults.
  bool readMask(const toml::table& table, std::optional<MaskSource>* mask);
  // The "file" of a picture: a path in quotes, not empty.
  bool readPicturePath(const toml::node& node, std::string* path);
  // `area = [X0, Y0, X1, Y1]` of a mask: whole numbers, corners in order;
  // whether it lies inside the map is told once the map's size is known.
  bool readMaskArea(const toml::node& node, MaskArea* area);

  RuleFileError* error_;
  const std::vector<Terrain>* terrains_ = nullptr;  // the file's, as read so far
  bool readingTerrains_ = false;
  int64_t rules_ = 0;  // in all layers so far
  std::vector<std::string> avoidedNames_;  // of every "avoid", in file order
  // Of every "near" a layer, a layer's first and then its rules'.
  std::vector<std::string> nearNames_;
  std::vector<std::string> likeNames_;  // of every "like" of clumps, in file order
  // Of every fade, a layer's and then its rules': the layer it names, or
  // "existing", or empty for one by tiles.
  std::vector<std::string> fadeNames_;
  // The layers and terrains by name, so that finding one takes the same
  // time however many the file has.
  std::unordered_map<std::string, size_t> layerIndex_;
  std::unordered_map<std::string, size_t> terrainIndex_;
};

}  // namespace strewgen

#endif  // STREWGEN_RULES_LAYERED_TOML_TABLE_READER_H_
