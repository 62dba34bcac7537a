#include "preview/terrain/terrain_groups.h"

#include <algorithm>
#include <numeric>
#include <queue>
#include <tuple>

#include "map/map_layout.h"
#include "map/map_reader.h"
#include "preview/terrain/palette.h"

namespace strewgen {

namespace {

constexpr uint16_t kNoIndex = 0xFFFF;
constexpr int kNearColour = 64;  // apart by less, two colours look alike
// The share of an id's contacts out of its group above which the group it
// touches there lies on the id's side of the group.
constexpr double kTouchesSide = 0.1;

uint16_t tileAt(const uint8_t* cells, int n) {
  return MapReader::tileIdOf(cells + n * kCellBytes);
}

}  // namespace

TileNeighbours::TileNeighbours()
    : cells_(65536), altitudeSum_(65536), same_(65536), denseIndex_(65536, kNoIndex),
      dense_(static_cast<size_t>(kDenseIds) * kDenseIds) {}

void TileNeighbours::addPair(uint16_t a, uint16_t b) {
  if (a == b) {
    ++same_[a];
    return;
  }
  const uint32_t key = uint32_t{std::min(a, b)} << 16 | std::max(a, b);
  // A map of noise would make pairs without end: past kMostSparsePairs,
  // only the pairs already met are counted.
  if (sparse_.size() < kMostSparsePairs) {
    ++sparse_[key];
  } else if (const auto found = sparse_.find(key); found != sparse_.end()) {
    ++found->second;
  }
}

void TileNeighbours::addBlock(const uint8_t* block) {
  const uint8_t* cells = block + kBlockHeaderBytes;
  uint16_t ids[kBlockEdge * kBlockEdge];
  uint16_t index[kBlockEdge * kBlockEdge];
  bool dense = true;
  for (int n = 0; n < kBlockEdge * kBlockEdge; ++n) {
    const uint16_t id = tileAt(cells, n);
    ids[n] = id;
    ++cells_[id];
    altitudeSum_[id] += MapReader::altitudeOf(cells + n * kCellBytes);
    if (denseIndex_[id] == kNoIndex && denseIds_.size() < kDenseIds) {
      denseIndex_[id] = static_cast<uint16_t>(denseIds_.size());
      denseIds_.push_back(id);
    }
    index[n] = denseIndex_[id];
    dense = dense && index[n] != kNoIndex;
  }
  // Each contact is counted at (first, second), in either order; the
  // diagonal holds a tile's contacts with itself.
  auto add = [&](int n, int m) {
    if (dense) {
      ++dense_[static_cast<size_t>(index[n]) * kDenseIds + index[m]];
    } else if (index[n] != kNoIndex && index[m] != kNoIndex) {
      ++dense_[static_cast<size_t>(index[n]) * kDenseIds + index[m]];
    } else {
      addPair(ids[n], ids[m]);
    }
  };
  for (int y = 0; y < kBlockEdge; ++y) {
    for (int x = 0; x < kBlockEdge; ++x) {
      const int n = y * kBlockEdge + x;
      if (x + 1 < kBlockEdge) add(n, n + 1);
      if (y + 1 < kBlockEdge) add(n, n + kBlockEdge);
    }
  }
}

int64_t TileNeighbours::sameContacts(uint16_t id) const {
  const uint16_t i = denseIndex_[id];
  return same_[id] +
         (i == kNoIndex ? 0 : dense_[static_cast<size_t>(i) * kDenseIds + i]);
}

std::vector<TileNeighbours::Pair> TileNeighbours::pairs() const {
  std::vector<Pair> result;
  for (size_t i = 0; i < denseIds_.size(); ++i) {
    for (size_t j = i + 1; j < denseIds_.size(); ++j) {
      const int64_t n = dense_[i * kDenseIds + j] + dense_[j * kDenseIds + i];
      if (n == 0) continue;
      const uint16_t a = denseIds_[i], b = denseIds_[j];
      result.push_back({std::min(a, b), std::max(a, b), n});
    }
  }
  for (const auto& [key, n] : sparse_)
    result.push_back({static_cast<uint16_t>(key >> 16), static_cast<uint16_t>(key), n});
  std::sort(result.begin(), result.end(), [](const Pair& p, const Pair& q) {
    return std::tie(p.a, p.b) < std::tie(q.a, q.b);
  });
  return result;
}

namespace {

// The unnamed ids of the map, joined as the class comment says.
class Agglomeration {
 public:
  Agglomeration(const TileNeighbours& neighbours, const TerrainPalette& palette) {
    for (int id = 0; id < 65536; ++id) {
      if (neighbours.cells(static_cast<uint16_t>(id)) == 0) continue;
      const size_t node = ids_.size();
      ids_.push_back(static_cast<uint16_t>(id));
      nodeOf_[id] = static_cast<int32_t>(node);
      named_.push_back(palette.terrainOf[id] >= 0);
      contacts_.push_back(2 * neighbours.sameContacts(static_cast<uint16_t>(id)));
    }
    own_ = contacts_;
    parent_.resize(ids_.size());
    std::iota(parent_.begin(), parent_.end(), 0);
    links_.resize(ids_.size());
    for (const TileNeighbours::Pair& pair : neighbours.pairs()) {
      const int32_t a = nodeOf_[pair.a], b = nodeOf_[pair.b];
      contacts_[a] += pair.contacts;
      contacts_[b] += pair.contacts;
      if (named_[a] || named_[b]) continue;
      links_[a][b] += pair.contacts;
      links_[b][a] += pair.contacts;
      pairs_.push_back({a, b, pair.contacts});
    }
  }

  void run() {
    for (size_t a = 0; a < links_.size(); ++a) {
      for (const auto& [b, n] : links_[a])
        if (static_cast<int32_t>(a) < b) offer(static_cast<int32_t>(a), b, n);
    }
    while (!queue_.empty()) {
      const Candidate best = queue_.top();
      queue_.pop();
      if (parent_[best.a] != best.a || parent_[best.b] != best.b ||
          best.contactsA != contacts_[best.a] ||
          best.contactsB != contacts_[best.b]) {
        continue;  // one side has joined another since
      }
      join(best.a, best.b);
    }
  }

  // Transition bands: on real maps each side of a border is drawn with
  // its own mix of transition ids, a band a cell or two deep. The ids of a
  // band mix among themselves and join; but a band touches its terrain
  // along one edge and the band across the border along the other, about
  // as often, so by contacts alone it may join either, and two bands may
  // join each other into a rim of neither terrain. A group of which a
  // share of kBandShare or more of the contacts lead out of it is such a
  // band (a terrain, wider than that, keeps most of its contacts inside).
  // Its ids go, one by one, to the terrain each touches most; an id that
  // touches none goes where most of its contacts with ids already placed
  // go, in rounds, so that a band beside its terrain takes that terrain
  // and the band across the border the other. Ids that reach no terrain
  // stay together as they were.
  void placeBands() {
    const size_t n = ids_.size();
    std::vector<int32_t> root(n);
    for (size_t node = 0; node < n; ++node) root[node] = this->root(static_cast<int32_t>(node));
    // Contacts with named ids count on neither side: a palette's terrain
    // sprinkled through a group leaves it no band.
    std::vector<int64_t> inside(n, 0), outside(n, 0);
    for (size_t node = 0; node < n; ++node)
      if (!named_[node]) inside[root[node]] += own_[node];
    for (const Link& link : pairs_) {
      if (root[link.a] == root[link.b]) {
        inside[root[link.a]] += 2 * link.contacts;
      } else {
        outside[root[link.a]] += link.contacts;
        outside[root[link.b]] += link.contacts;
      }
    }
    // Two bands joined across their border look like one terrain twice as
    // wide; but the ids of each band touch, outside the group, only what
    // lies on their own side of the border, where the ids of a terrain of
    // its own touch all that lies around it alike. So each id's side is
    // the outside group it touches most, and sides join where an id
    // touches another side's group too, by kTouchesSide of its outside
    // contacts or more: a group whose sides stay apart is bands joined.
    std::vector<std::unordered_map<int32_t, int64_t>> out_of(n);
    std::vector<int64_t> out_of_node(n, 0);
    for (const Link& link : pairs_) {
      if (root[link.a] == root[link.b]) continue;
      out_of[link.a][root[link.b]] += link.contacts;
      out_of[link.b][root[link.a]] += link.contacts;
      out_of_node[link.a] += link.contacts;
      out_of_node[link.b] += link.contacts;
    }
    std::vector<int32_t> side(n, -1);  // the outside group a node touches most
    for (size_t node = 0; node < n; ++node) {
      if (named_[node] || out_of[node].empty()) continue;
      int64_t most = 0;
      for (const auto& [other, contacts] : out_of[node]) {
        if (contacts > most || (contacts == most && other < side[node])) {
          most = contacts;
          side[node] = other;
        }
      }
    }
    // The sides of each group, joined (keyed by group and side group).
    std::unordered_map<int64_t, int64_t> joined_side;
    auto sideKey = [](int32_t group, int32_t touched) {
      return int64_t{group} << 32 | static_cast<uint32_t>(touched);
    };
    auto findSide = [&](int64_t key) {
      for (auto at = joined_side.find(key); at != joined_side.end() && at->second != key;
           at = joined_side.find(key))
        key = at->second;
      return key;
    };
    for (size_t node = 0; node < n; ++node) {
      if (side[node] < 0) continue;
      const int64_t key = sideKey(root[node], side[node]);
      joined_side.emplace(key, key);
    }
    for (size_t node = 0; node < n; ++node) {
      if (side[node] < 0) continue;
      for (const auto& [other, contacts] : out_of[node]) {
        const int64_t key = sideKey(root[node], other);
        const double touching = static_cast<double>(contacts);
        if (other == side[node] || !joined_side.contains(key) ||
            touching < kTouchesSide * static_cast<double>(out_of_node[node]))
          continue;
        const int64_t a = findSide(sideKey(root[node], side[node])), b = findSide(key);
        if (a != b) joined_side[std::max(a, b)] = std::min(a, b);
      }
    }
    std::vector<int32_t> apart_sides(n, 0);
    for (const auto& [key, to] : joined_side)
      if (key == to) ++apart_sides[key >> 32];
    // Each side of such a pair is a band itself: a good share of its
    // contacts leads out of it. (A narrow terrain whose edge ids face one
    // neighbour and whose other ids face the other is no pair: its wide
    // part keeps its contacts inside.)
    struct Side {
      int32_t group, touches;
      int64_t inside = 0, all = 0;
    };
    std::vector<Side> side_sets;
    std::unordered_map<int64_t, size_t> side_index;
    auto sideOf = [&](int32_t node) -> Side& {
      const auto [at, added] =
          side_index.emplace(sideKey(root[node], side[node]), side_sets.size());
      if (added) side_sets.push_back({root[node], side[node]});
      return side_sets[at->second];
    };
    for (size_t node = 0; node < n; ++node) {
      if (named_[node] || side[node] < 0) continue;
      Side& set = sideOf(static_cast<int32_t>(node));
      set.inside += own_[node];
      set.all += own_[node];
    }
    for (const Link& link : pairs_) {
      for (const auto& [from, to] : {std::pair{link.a, link.b}, std::pair{link.b, link.a}}) {
        if (side[from] < 0) continue;
        Side& set = sideOf(from);
        set.all += link.contacts;
        if (root[to] == root[from] && side[to] == side[from]) set.inside += link.contacts;
      }
    }
    std::vector<int32_t> sides_of(n, 0), thin_sides_of(n, 0);
    for (const Side& set : side_sets) {
      ++sides_of[set.group];
      if (static_cast<double>(set.all - set.inside) >=
          TerrainGroups::kBandShare * static_cast<double>(set.all))
        ++thin_sides_of[set.group];
    }
    std::vector<bool> band(n, false), sided(n, false);
    for (size_t node = 0; node < n; ++node) {
      const int32_t r = root[node];
      if (named_[node] || r != static_cast<int32_t>(node) || outside[r] == 0) continue;
      const double share = static_cast<double>(outside[r]) /
                           static_cast<double>(inside[r] + outside[r]);
      sided[r] = apart_sides[r] >= 2 && thin_sides_of[r] == sides_of[r];
      band[node] = share >= TerrainGroups::kBandShare ||
                   (sided[r] && share >= TerrainGroups::kBandShare / 2);
    }
    // A terrain in strips so narrow that its bands take most of it keeps
    // too little inside to tell it from a band; but a band lies beside a
    // terrain, where such a strip touches bands alone, as good as: it is a
    // terrain.
    std::vector<int64_t> beside_terrain(n, 0);
    for (const Link& link : pairs_) {
      if (root[link.a] == root[link.b]) continue;
      if (!band[root[link.b]]) beside_terrain[root[link.a]] += link.contacts;
      if (!band[root[link.a]]) beside_terrain[root[link.b]] += link.contacts;
    }
    bool any = false;
    for (size_t node = 0; node < n; ++node) {
      const double beside = static_cast<double>(beside_terrain[node]);
      if (band[node] && !sided[node] && beside < kTouchesSide * static_cast<double>(outside[node]))
        band[node] = false;
      any = any || band[node];
    }
    if (!any) return;
    // The terrain each id of a band goes to; -1 while none.
    std::vector<int32_t> target(n, -1);
    for (size_t node = 0; node < n; ++node)
      if (!named_[node] && !band[root[node]]) target[node] = root[node];
    std::vector<int32_t> placed(n, -1);
    for (bool changed = true; changed;) {
      changed = false;
      std::vector<std::unordered_map<int32_t, int64_t>> toward(n);
      for (const Link& link : pairs_) {
        for (const auto& [from, to] : {std::pair{link.a, link.b}, std::pair{link.b, link.a}}) {
          if (!band[root[from]] || placed[from] >= 0) continue;
          const int32_t t = band[root[to]] ? placed[to] : target[to];
          if (t >= 0) toward[from][t] += link.contacts;
        }
      }
      std::vector<int32_t> next = placed;
      for (size_t node = 0; node < n; ++node) {
        int64_t most = 0;
        for (const auto& [t, contacts] : toward[node]) {
          if (contacts > most || (contacts == most && t < next[node])) {
            most = contacts;
            next[node] = t;
          }
        }
        changed = changed || next[node] != placed[node];
      }
      placed = std::move(next);
    }
    // The ids that stay make their band anew, under the first of them.
    std::vector<int32_t> stays_under(n, -1);
    for (size_t node = 0; node < n; ++node) {
      if (named_[node] || !band[root[node]] || placed[node] >= 0) continue;
      if (stays_under[root[node]] < 0) stays_under[root[node]] = static_cast<int32_t>(node);
    }
    for (size_t node = 0; node < n; ++node) {
      if (named_[node] || !band[root[node]]) continue;
      parent_[node] = placed[node] >= 0 ? placed[node] : stays_under[root[node]];
    }
  }

  const std::vector<uint16_t>& ids() const { return ids_; }
  bool named(size_t node) const { return named_[node]; }
  int32_t root(int32_t node) {
    while (parent_[node] != node) node = parent_[node] = parent_[parent_[node]];
    return node;
  }

 private:
  // Two groups that may join, with how mixed they are: their contacts over
  // those they would have if their cells lay mixed at random,
  // contactsA * contactsB / (contactsA + contactsB). That is about 1 for
  // ids mixed cell by cell, however many they are, and for a small group
  // beside a large one the share of the small one's contacts that touch
  // the large one.
  struct Candidate {
    int32_t a, b;
    double mixing;
    int64_t contactsA, contactsB;
    // The stronger first; ties go to the lower nodes, so the result never
    // depends on the order of the queue.
    bool operator<(const Candidate& other) const {
      if (mixing != other.mixing) return mixing < other.mixing;
      return std::tie(a, b) > std::tie(other.a, other.b);
    }
  };

  void offer(int32_t a, int32_t b, int64_t shared) {
    if (a > b) std::swap(a, b);
    const double ca = static_cast<double>(contacts_[a]), cb = static_cast<double>(contacts_[b]);
    if (ca == 0 || cb == 0) return;
    const double mixing = static_cast<double>(shared) * (ca + cb) / (ca * cb);
    if (mixing < TerrainGroups::kJoinMixing) return;
    queue_.push({a, b, mixing, contacts_[a], contacts_[b]});
  }

  void join(int32_t a, int32_t b) {
    parent_[b] = a;
    contacts_[a] += contacts_[b];
    for (const auto& [c, n] : links_[b]) {
      links_[c].erase(b);
      if (c == a) continue;
      links_[a][c] += n;
      links_[c][a] += n;
    }
    links_[b].clear();
    links_[a].erase(b);
    for (const auto& [c, n] : links_[a]) offer(a, c, n);
  }

  struct Link {
    int32_t a, b;
    int64_t contacts;
  };

  std::vector<uint16_t> ids_;
  std::vector<int64_t> own_;   // each id's contacts with itself, twice
  std::vector<Link> pairs_;    // between unnamed ids
  std::vector<int32_t> nodeOf_ = std::vector<int32_t>(65536, -1);
  std::vector<bool> named_;
  std::vector<int64_t> contacts_;  // of each group, its own included
  std::vector<int32_t> parent_;
  std::vector<std::unordered_map<int32_t, int64_t>> links_;
  std::priority_queue<Candidate> queue_;
};

}  // namespace

TerrainGroups::TerrainGroups(const TileNeighbours& neighbours,
                             const TerrainPalette& palette)
    : groupOf_(65536, -1) {
  for (const PaletteTerrain& terrain : palette.terrains)
    groups_.push_back({{}, terrain.name, terrain.colour});
  for (int id = 0; id < 65536; ++id) groupOf_[id] = palette.terrainOf[id];

  Agglomeration joined(neighbours, palette);
  joined.run();
  joined.placeBands();
  // The groups found, each with its cells and height.
  struct Found {
    std::vector<uint16_t> ids;
    int64_t cells = 0;
    int64_t altitudeSum = 0;
  };
  std::vector<Found> found;
  std::vector<int32_t> foundOfRoot(joined.ids().size(), -1);
  for (size_t node = 0; node < joined.ids().size(); ++node) {
    const uint16_t id = joined.ids()[node];
    if (joined.named(node)) {
      groups_[groupOf_[id]].tileIds.push_back(id);
      continue;
    }
    const int32_t root = joined.root(static_cast<int32_t>(node));
    if (foundOfRoot[root] < 0) {
      foundOfRoot[root] = static_cast<int32_t>(found.size());
      found.emplace_back();
    }
    Found& group = found[foundOfRoot[root]];
    group.ids.push_back(id);
    group.cells += neighbours.cells(id);
    group.altitudeSum += neighbours.altitudeSum(id);
  }
  // The largest first. The largest kTerrainColours take the terrain
  // colours, given from low ground to high; the others the hues of their
  // first ids.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.cells > b.cells;
  });
  const size_t coloured = std::min<size_t>(found.size(), kTerrainColours);
  std::vector<size_t> byHeight(coloured);
  std::iota(byHeight.begin(), byHeight.end(), 0);
  std::stable_sort(byHeight.begin(), byHeight.end(), [&](size_t a, size_t b) {
    // Mean altitudes compared without division.
    return found[a].altitudeSum * found[b].cells <
           found[b].altitudeSum * found[a].cells;
  });
  // Terrain colours close to one a palette gives are left to its terrain.
  std::vector<Rgb> free;
  for (int i = 0; i < kTerrainColours; ++i) {
    const Rgb colour = terrainColourByHeight(i);
    const bool taken = std::any_of(
        palette.terrains.begin(), palette.terrains.end(), [&](const PaletteTerrain& t) {
          const int dr = t.colour.r - colour.r, dg = t.colour.g - colour.g,
                    db = t.colour.b - colour.b;
          return dr * dr + dg * dg + db * db < kNearColour * kNearColour;
        });
    if (!taken) free.push_back(colour);
  }
  std::vector<Rgb> colours(found.size());
  for (size_t i = 0; i < found.size(); ++i) colours[i] = terrainColour(found[i].ids.front());
  for (size_t rank = 0; rank < coloured && rank < free.size(); ++rank)
    colours[byHeight[rank]] = free[rank];
  for (size_t i = 0; i < found.size(); ++i) {
    for (const uint16_t id : found[i].ids)
      groupOf_[id] = static_cast<int32_t>(groups_.size());
    groups_.push_back({std::move(found[i].ids), "", colours[i]});
  }
}

// A terrain's name, or its tile ids as ranges: "3-6 26-27".
std::string terrainLabel(const TerrainGroup& group) {
  if (!group.name.empty()) return group.name;
  std::string label;
  const std::vector<uint16_t>& ids = group.tileIds;
  for (size_t i = 0; i < ids.size();) {
    size_t last = i;
    while (last + 1 < ids.size() && ids[last + 1] == ids[last] + 1) ++last;
    if (!label.empty()) label += ' ';
    label += std::to_string(ids[i]);
    if (last > i) {
      label += '-';
      label += std::to_string(ids[last]);
    }
    i = last + 1;
  }
  return label;
}

int TerrainGroups::groupOf(uint16_t tileId) {
  if (groupOf_[tileId] < 0) {
    groupOf_[tileId] = static_cast<int32_t>(groups_.size());
    groups_.push_back({{tileId}, "", terrainColour(tileId)});
  }
  return groupOf_[tileId];
}

}  // namespace strewgen
