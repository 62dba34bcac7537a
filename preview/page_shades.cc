/*
 * Works out, for a rectangle of map cells, what share of the items each mask or fade keeps, as one
 * plane of bytes a shading. PageShadeList fixes the entries and their order, which both the names
 * and the planes follow, so plane s belongs to name s. PageShades::keeps then goes through the
 * entries, fills a window of tiles or item marks round the rectangle, measures distances in it and
 * turns them into shares. The window and its buffers are members overwritten by each call, so one
 * object serves one thread.
 */
#include "preview/page_shades.h"

#include <algorithm>
#include <cmath>

namespace strewgen {

namespace {

// A fade's share of the items at each squared distance (the last for any
// beyond its reach), 0 ... 255.
std::vector<uint8_t> sharesOf(const Fade& fade) {
  const FadeShares shares(fade);
  // One past the squared reach stands for everything farther: a reach of 4 gives indexes 0 to 17.
  // The 16-bit distances hold this up to a reach of 255, whose last index is 65026.
  const int32_t beyond = shares.reach() * shares.reach() + 1;
  std::vector<uint8_t> out(static_cast<size_t>(beyond) + 1);
  for (int32_t d2 = 0; d2 <= beyond; ++d2) {
    const uint64_t bound = shares.boundAt(static_cast<uint16_t>(d2));
    // Scales a bound, with 2^32 as the whole, to 255 and rounds to nearest: 2^31 gives 128. The
    // minimum keeps a larger bound from wrapping in the byte.
    out[static_cast<size_t>(d2)] =
        static_cast<uint8_t>(std::min<uint64_t>(255, (bound * 255 + (uint64_t{1} << 31)) >> 32));
  }
  return out;
}

}  // namespace

// Entries point at the fades inside `rules` and masks_ at the caller's masks, so both must outlive
// the list.
PageShadeList::PageShadeList(const LayeredRules& rules, const MaskKeep* masks, int existingKind)
    : masks_(masks != nullptr && masks->any() ? masks : nullptr) {
  if (masks_ != nullptr) entries_.push_back({"masks", nullptr, {}, -1});
  auto add = [&](const Fade& fade, std::string name, const std::vector<const LayerRule*>& of) {
    Entry entry{std::move(name), &fade, std::vector<uint8_t>(65536, 0), -1};
    // A layer's fade passes all its rules and so marks the tiles of any of them; a rule's fade
    // passes that rule alone.
    for (const LayerRule* rule : of)
      for (int id = 0; id < 65536; ++id)
        if (rule->tiles.contains(static_cast<uint16_t>(id))) entry.onTile[id] = 1;
    if (!fade.byTiles)
      entry.kind = fade.from.layer == Avoidance::kExisting ? existingKind : fade.from.layer;
    entries_.push_back(std::move(entry));
  };
  for (const Layer& layer : rules.layers) {
    std::vector<const LayerRule*> all;
    for (const LayerRule& rule : layer.rules) all.push_back(&rule);
    if (layer.fade) add(*layer.fade, "fade of " + layer.name, all);
    for (size_t r = 0; r < layer.rules.size(); ++r) {
      if (layer.rules[r].fade)
        add(*layer.rules[r].fade,
            "fade of " + layer.name + ", rule " + std::to_string(r + 1), {&layer.rules[r]});
    }
  }
}

std::vector<std::string> PageShadeList::names() const {
  std::vector<std::string> out;
  for (const Entry& entry : entries_) out.push_back(entry.name);
  return out;
}

PageShades::PageShades(const PageShadeList& list, const MapReader& map, const MapSize& size,
                       const ScanArea& area, const PageItems& items, const std::string& mapPath)
    : list_(list), size_(size), area_(area), items_(items), mapPath_(mapPath), reader_(size) {
  // The constructor keeps references to the list and the items, which must outlive this object.
  reader_.readAlongside(map);
  for (const PageShadeList::Entry& entry : list.entries())
    if (entry.fade != nullptr) reach_ = std::max(reach_, FadeShares(*entry.fade).reach());
}

bool PageShades::keeps(int32_t x, int32_t y, int w, int h, std::span<const uint16_t> tiles,
                       std::span<uint8_t> keeps, std::string* file, std::string* error) {
  const size_t n = static_cast<size_t>(w) * h;
  // The window is cut at the map's edges: with a reach of 10, x = 5 and w = 256 on a wide map, it
  // runs from column 0 to 270, 271 cells.
  window_ = {std::max(0, x - reach_), std::max(0, y - reach_), 0, 0};
  window_.w = std::min(size_.width - 1, x + w - 1 + reach_) - window_.x0 + 1;
  window_.h = std::min(size_.height - 1, y + h - 1 + reach_) - window_.y0 + 1;
  bool tilesRead = false;
  distances_.resize(n);
  size_t at = 0;
  for (const PageShadeList::Entry& entry : list_.entries()) {
    uint8_t* plane = keeps.data() + at;
    at += n;
    if (entry.fade == nullptr) {
      const MaskKeep& masks = *list_.masks();
      for (int dy = 0; dy < h; ++dy) {
        for (int dx = 0; dx < w; ++dx) {
          const size_t i = static_cast<size_t>(dy) * w + dx;
          // Rounds down, so a share just short of kFullMask stays below 255.
          plane[i] = static_cast<uint8_t>(uint64_t{masks.at(tiles[i], x + dx, y + dy)} * 255 /
                                          kFullMask);
        }
      }
      continue;
    }
    const Fade& fade = *entry.fade;
    // One read of the tiles serves every fade by tiles in this call, as the window spans the
    // farthest reach. Item marks are made anew for each fade, since itemMarks_ holds a single
    // kind.
    if (fade.byTiles && !tilesRead) {
      if (!readWindowTiles(error)) {
        *file = mapPath_;
        return false;
      }
      tilesRead = true;
    }
    if (!fade.byTiles && !markItems(entry.kind, error)) {
      *file = items_.path();
      return false;
    }
    // The fade's own window: its reach round the rectangle, inside the
    // one read.
    const int32_t reach = FadeShares(fade).reach();
    const int32_t fx0 = std::max(0, x - reach), fy0 = std::max(0, y - reach);
    const int32_t fw = std::min(size_.width - 1, x + w - 1 + reach) - fx0 + 1;
    const int32_t fh = std::min(size_.height - 1, y + h - 1 + reach) - fy0 + 1;
    // Where the fade's window starts inside the one read; not negative, as no fade reaches farther
    // than reach_. With reach_ 10, a reach of 4 and x = 100, the windows start at 90 and 96, so ox
    // is 6.
    const int32_t ox = fx0 - window_.x0, oy = fy0 - window_.y0;
    auto markRow = [&](int32_t r, uint8_t* marks) {
      bool any = false;
      const size_t row = static_cast<size_t>(oy + r) * window_.w + ox;
      for (int32_t c = 0; c < fw; ++c) {
        const uint8_t mark = fade.byTiles ? (fade.tiles.contains(windowTiles_[row + c]) ? 1 : 0)
                                          : itemMarks_[row + c];
        marks[c] = mark;
        any |= mark != 0;
      }
      return any;
    };
    measure_.compute(fw, fh, x - fx0, y - fy0, w, h, reach, markRow, distances_.data(),
                     static_cast<size_t>(w));
    const std::vector<uint8_t> shares = sharesOf(fade);
    // The distance counts only on tiles the fade's rules place on; other cells keep all, however
    // near they lie.
    for (size_t i = 0; i < n; ++i)
      plane[i] = entry.onTile[tiles[i]] != 0 ? shares[distances_[i]] : 255;
  }
  return true;
}

// Goes through the map's blocks a column at a time and copies the cells that fall in the window.
// The bounds on dx and dy cut the blocks at its borders, which may stick out of it.
bool PageShades::readWindowTiles(std::string* error) {
  const Window& win = window_;
  windowTiles_.assign(static_cast<size_t>(win.w) * win.h, 0);
  const int32_t x1 = win.x0 + win.w - 1, y1 = win.y0 + win.h - 1;
  for (int column = win.x0 / kBlockEdge; column <= x1 / kBlockEdge; ++column) {
    const bool read = reader_.forEachBlock(
        column, win.y0 / kBlockEdge, y1 / kBlockEdge, [&](const uint8_t* block, int blockRow) {
          const uint8_t* cells = block + kBlockHeaderBytes;
          const int32_t bx = column * kBlockEdge, by = blockRow * kBlockEdge;
          for (int dy = std::max(0, win.y0 - by); dy <= std::min(kBlockEdge - 1, y1 - by); ++dy) {
            uint16_t* row = windowTiles_.data() + static_cast<size_t>(by + dy - win.y0) * win.w;
            for (int dx = std::max(0, win.x0 - bx); dx <= std::min(kBlockEdge - 1, x1 - bx); ++dx)
              row[bx + dx - win.x0] =
                  MapReader::tileIdOf(cells + (dy * kBlockEdge + dx) * kCellBytes);
          }
        });
    if (!read) {
      *error = reader_.error();
      return false;
    }
  }
  return true;
}

bool PageShades::markItems(int kind, std::string* error) {
  const Window& win = window_;
  itemMarks_.assign(static_cast<size_t>(win.w) * win.h, 0);
  // With no kind shown the marks stay all zero, and so do those of a window wholly outside the
  // area below.
  if (kind < 0) return true;
  // The page's blocks of items under the window (cells from the area's
  // corner); the page shows no item outside its area.
  const int32_t left = std::max(win.x0, area_.x_min) - area_.x_min;
  const int32_t top = std::max(win.y0, area_.y_min) - area_.y_min;
  const int32_t right = std::min(win.x0 + win.w - 1, area_.x_max) - area_.x_min;
  const int32_t bottom = std::min(win.y0 + win.h - 1, area_.y_max) - area_.y_min;
  if (left > right || top > bottom) return true;
  for (int row = top / kPageBlock; row <= bottom / kPageBlock; ++row) {
    for (int column = left / kPageBlock; column <= right / kPageBlock; ++column) {
      if (!items_.read(column, row, &blockItems_, error)) return false;
      for (const PageItem& item : blockItems_) {
        if (item.kind != kind) continue;
        const int32_t ix = area_.x_min + item.x - win.x0, iy = area_.y_min + item.y - win.y0;
        // A block of items can reach past the window, so those outside must be dropped before the
        // index is formed.
        if (ix < 0 || iy < 0 || ix >= win.w || iy >= win.h) continue;
        itemMarks_[static_cast<size_t>(iy) * win.w + ix] = 1;
      }
    }
  }
  return true;
}

}  // namespace strewgen
