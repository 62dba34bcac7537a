#ifndef STREWGEN_PLACEMENT_NATURAL_TILE_CANDIDATES_H_
#define STREWGEN_PLACEMENT_NATURAL_TILE_CANDIDATES_H_

#include <cstdint>
#include <vector>

#include "placement/layered/layer_scanner.h"
#include "rules/layered/toml_rule_reader.h"

namespace strewgen {

// A layer's candidates in one row of tiles of 64 x 64 cells, kept tile by
// tile as keys of 64 bits, an entry below its priority:
//
//   bits 63-32  the priority: the low half of the rule's value on the cell
//   bits 31-20  the cell in its tile, row by row (y % 64 * 64 + x % 64)
//   bit  19     a fade by tiles drops it once the spacing is settled
//   bits 17-8   the rule, counting the rules of all layers
//   bits  7-0   the cell's altitude
//
// A key compares as the spacing takes the candidates: by priority, then in
// the order of the scan. A cell keeps one candidate of a spaced layer, so
// the rule and altitude never decide. The rule's value is the hash the
// scan drew the candidate's chance with, kept here so that the choice
// need not work it out again; a spaced layer's tile is put in order of
// priority once scanned (sortTile), by whichever thread scanned it.
//
// The tiles are a window that slides along the row: tile column c lives in
// slot c % columns(), so a tile must be emptied before its slot is used
// anew. A tile's room is kept from use to use, so a dense layer does not
// ask the system for memory tile after tile.
class TileCandidates {
 public:
  static constexpr int32_t kTile = 64;
  static_assert(kMaxLayeredRules <= 1024, "a rule must fit 10 bits");

  // A window of `columns` tile columns, a power of two, all empty.
  void resize(int32_t columns);
  int32_t columns() const { return static_cast<int32_t>(tiles_.size()); }

  // Takes a spaced layer's candidate. Of the candidates of one cell, which
  // come one after another, the first by priority stays: it is the only
  // one of them that could be placed.
  void add(const Candidate& candidate) {
    std::vector<uint64_t>& keys = tiles_[slotOf(candidate.x / kTile)];
    const uint64_t key = keyOf(candidate);
    if (!keys.empty() && cellOf(keys.back()) == cellOf(key)) {
      if ((key >> 32) < (keys.back() >> 32)) keys.back() = key;
      return;
    }
    keys.push_back(key);
  }
  // Takes every candidate, as a layer without spacing places them all.
  void push(const Candidate& candidate) {
    tiles_[slotOf(candidate.x / kTile)].push_back(keyOf(candidate));
  }
  // The candidates of a tile column: in the order of the scan, or of
  // priority once sorted.
  std::vector<uint64_t>& tile(int32_t column) { return tiles_[slotOf(column)]; }

  static uint64_t keyOf(const Candidate& c) {
    return uint64_t{static_cast<uint32_t>(c.value)} << 32 | entryOf(c);
  }
  static constexpr uint32_t kFaded = uint32_t{1} << 19;
  static uint32_t entryOf(const Candidate& c) {
    const uint32_t cell = static_cast<uint32_t>(c.y % kTile * kTile + c.x % kTile);
    return cell << 20 | (c.faded ? kFaded : 0) | uint32_t{c.rule} << 8 |
           static_cast<uint8_t>(c.z);
  }
  // Of an entry, or of a key.
  static uint32_t cellOf(uint64_t key) { return (key >> 20) & 0xFFF; }
  static uint16_t ruleOf(uint64_t key) { return (key >> 8) & 0x3FF; }
  static bool isFaded(uint64_t key) { return (key & kFaded) != 0; }
  static int8_t zOf(uint64_t key) { return static_cast<int8_t>(key & 0xFF); }
  // The map cell of an entry or a key in tile column `column`, tile row
  // `row`.
  static int32_t xOf(uint64_t key, int32_t column) {
    return column * kTile + static_cast<int32_t>(cellOf(key) % kTile);
  }
  static int32_t yOf(uint64_t key, int32_t row) {
    return row * kTile + static_cast<int32_t>(cellOf(key) / kTile);
  }

  // Copies keys into `sorted`, in increasing order: a counting sort by the
  // high bits of the priority, which hashes spread evenly, then insertion
  // within each bucket of a few. `counts` is room.
  static void sort(const std::vector<uint64_t>& keys, std::vector<uint64_t>* sorted,
                   std::vector<uint32_t>* counts);
  // Room for sortTile, one for each thread.
  struct SortRoom {
    std::vector<uint64_t> sorted;
    std::vector<uint32_t> counts;
  };
  // Puts a tile's keys in increasing order.
  static void sortTile(std::vector<uint64_t>* keys, SortRoom* room) {
    if (keys->size() < 2) return;
    sort(*keys, &room->sorted, &room->counts);
    keys->swap(room->sorted);
  }

 private:
  size_t slotOf(int32_t column) const { return static_cast<size_t>(column) & mask_; }

  size_t mask_ = 0;  // columns() - 1
  std::vector<std::vector<uint64_t>> tiles_;
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_NATURAL_TILE_CANDIDATES_H_
