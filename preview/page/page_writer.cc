#include "preview/page/page_writer.h"

#include <algorithm>
#include <array>
#include <new>
#include <atomic>
#include <thread>

#include "platform/console.h"
#include "platform/folder.h"
#include "preview/page/page_assets.h"
#include "preview/picture/density_step.h"
#include "preview/terrain/palette.h"
#include "preview/terrain/terrain_palette.h"

namespace strewgen {

namespace {

// zlib's level for the blocks and the tile table.
constexpr int kDeflateLevel = 1;

// The page's files are written by two threads, as the preview's picture is.
constexpr int kWriters = 2;

// The steps in which the page shows items' density, as the picture does.
constexpr int kDensityLevels = 8;

int levelEdge(int cells, int level) { return (cells + (1 << level) - 1) >> level; }

// The first failure of several threads, each writing its own files.
struct Failure {
  std::string file;
  std::string error;
  bool failed() const { return !error.empty(); }
};

bool writeFile(const std::string& path, std::string_view text, std::span<const FileId> inputs,
               Failure* failure) {
  if (writeWholeFile(path, text, inputs, &failure->error)) return true;
  failure->file = path;
  return false;
}

// A file of the page, unless it holds those bytes already.
bool writePageFile(const PageContent& content, const std::string& folder,
                   const std::string& path, std::string_view text,
                   std::span<const FileId> inputs, Failure* failure) {
  if (content.unchanged && content.unchanged(path, text)) return true;
  return writeFile(folder + "/" + path, text, inputs, failure);
}

std::string blockPath(int level, int column, int row) {
  return "data/" + std::to_string(level) + "/" + std::to_string(column) + "-" +
         std::to_string(row) + ".js";
}

// Runs work(t) for t = 0 ... kWriters - 1 on threads of their own, and
// returns the first failure (memory that cannot be had that of `folder`).
template <typename Work>
Failure onWriters(const std::string& folder, Work work) {
  std::array<Failure, kWriters> failures;
  {
    std::array<std::jthread, kWriters> threads;
    for (int t = 0; t < kWriters; ++t) {
      threads[t] = std::jthread([&, t] {
        try {
          work(t, &failures[t]);
        } catch (const std::bad_alloc&) {
          failures[t].file = folder;
          failures[t].error = "out of memory";
        }
      });
    }
  }
  for (const Failure& failure : failures)
    if (failure.failed()) return failure;
  return {};
}

// The page's description of the world: its area, levels, terrains, legend
// and kinds, and which terrain each tile id shows (deflated, as text).
std::string worldScript(const PageContent& content, int levels, int terrainBytes,
                        int64_t densityStep) {
  const ScanArea& area = content.area;
  std::string text = "strewgenWorld({\n";
  text += "\"title\":" + jsonText(content.title) + ",\n";
  text += "\"area\":[" + std::to_string(area.x_min) + "," + std::to_string(area.y_min) + "," +
          std::to_string(area.x_max) + "," + std::to_string(area.y_max) + "],\n";
  text += "\"block\":" + std::to_string(kPageBlock) + ",\"levels\":" + std::to_string(levels) +
          ",\"terrainBytes\":" + std::to_string(terrainBytes) + ",\n";
  text += "\"records\":" + std::to_string(content.records) + ",\n";
  text += "\"densityStep\":" + std::to_string(densityStep) + ",\n";
  text += "\"shadings\":[";
  for (size_t s = 0; s < content.shadings.size(); ++s) {
    if (s > 0) text += ",";
    text += jsonText(content.shadings[s]);
  }
  text += "],\n";
  text += "\"terrains\":[";
  for (size_t t = 0; t < content.terrains.size(); ++t) {
    const PageContent::Terrain& terrain = content.terrains[t];
    text += t ? ",\n[" : "\n[";
    text += jsonText(terrain.label) + "," + jsonText(colourText(terrain.colour)) + "," +
            std::to_string(terrain.cells) + "," + std::to_string(terrain.items) + "]";
  }
  text += "],\n\"legend\":[";
  for (size_t i = 0; i < content.legend.size(); ++i) {
    text += i ? "," : "";
    text += std::to_string(content.legend[i]);
  }
  text += "],\n\"kinds\":[";
  for (size_t k = 0; k < content.kinds.size(); ++k) {
    const PageContent::Kind& kind = content.kinds[k];
    text += k ? ",\n[" : "\n[";
    text += jsonText(kind.name) + "," + jsonText(colourText(kind.colour)) + "," +
            std::to_string(kind.items) + "]";
  }
  text += "],\n\"existingKind\":" + std::to_string(content.existingKind) + ",\n";
  if (!content.whyBefore.empty())
    text += "\"why\":[" + jsonText(content.whyBefore) + "," + jsonText(content.whyAfter) + "],\n";
  // Tile id -> terrain index + 1 (0: none shown), low bytes then high.
  std::vector<uint8_t> tiles(2 * 65536);
  for (int id = 0; id < 65536; ++id) {
    const int32_t terrain = content.terrainOfTile[id] + 1;
    tiles[id] = static_cast<uint8_t>(terrain);
    tiles[65536 + id] = static_cast<uint8_t>(terrain >> 8);
  }
  text += "\"tiles\":\"" + deflatedText(tiles, kDeflateLevel) + "\"\n});\n";
  return text;
}

// A block as the level above sees it: each pixel's terrain and shade (of
// its top left cell) and, for each kind, how many of its items each pixel
// holds.
struct BlockView {
  int w = 0;
  int h = 0;
  std::vector<uint16_t> terrains;  // w x h
  std::vector<uint8_t> shades;     // w x h
  std::vector<uint8_t> keeps;      // w x h for each shading in turn
  std::vector<PixelCounts> counts;  // by kind

  void reset(int width, int height, size_t kinds, size_t shadings) {
    w = width;
    h = height;
    terrains.assign(static_cast<size_t>(w) * h, 0);
    shades.assign(static_cast<size_t>(w) * h, 0);
    keeps.assign(shadings * static_cast<size_t>(w) * h, 0);
    counts.resize(kinds);
    for (PixelCounts& kind : counts) kind.clear();
  }
};

// Writes the blocks of every level, level 0 from the map and the items,
// each level above from the four blocks under each of its blocks, as a
// tree: a block's view is made from its four children's and then written,
// so memory is a few blocks a level, whatever the map's size. The two
// writers share out the blocks of the lowest level that has a few for
// each; the levels above those are made from their views once both are
// done.
class LevelWriter {
 public:
  LevelWriter(const MapReader& map, const MapSize& size, const PageContent& content,
              const PageItems& items, const std::string& folder,
              std::span<const FileId> inputs, int levels, int terrainBytes)
      : map_(map), size_(size), content_(content), items_(items), folder_(folder),
        inputs_(inputs), levels_(levels), terrainBytes_(terrainBytes), area_(content.area),
        width_(area_.x_max - area_.x_min + 1), height_(area_.y_max - area_.y_min + 1),
        sampledLevel_(levels == 0 ? -1 : std::min(3, levels)) {}

  Failure write() {
    shared_ = 0;
    while (shared_ < levels_ && columnsAt(shared_ + 1) * rowsAt(shared_ + 1) >= 4 * kWriters)
      ++shared_;
    const int count = columnsAt(shared_) * rowsAt(shared_);
    views_.resize(static_cast<size_t>(count));
    // Blocks differ in cost (water packs at once, forests and towns do
    // not): each writer takes the next block not yet taken.
    std::atomic<int> next = 0;
    const Failure failure = onWriters(folder_, [&](int t, Failure* failed) {
      Worker worker(this, failed, &samples_[t]);
      for (int b = next++; b < count && !failed->failed(); b = next++)
        worker.writeBlock(shared_, b % columnsAt(shared_), b / columnsAt(shared_), &views_[b]);
    });
    if (failure.failed()) return failure;
    Failure failed;
    Worker worker(this, &failed, &samples_[kWriters]);
    BlockView top;
    if (levels_ > shared_) worker.writeBlock(levels_, 0, 0, &top);
    return failed;
  }

  // Items a cell of one step of the page's density, in millionths, once
  // written.
  int64_t densityStep() {
    std::vector<int64_t>& all = samples_[0];
    for (int t = 1; t <= kWriters; ++t) all.insert(all.end(), samples_[t].begin(), samples_[t].end());
    return strewgen::densityStep(all.data(), all.data() + all.size(), kDensityLevels);
  }

 private:
  int columnsAt(int level) const { return pageBlocksOver(levelEdge(width_, level)); }
  int rowsAt(int level) const { return pageBlocksOver(levelEdge(height_, level)); }

  // One thread's work, with a reader of the map of its own.
  class Worker {
   public:
    Worker(LevelWriter* writer, Failure* failed, std::vector<int64_t>* samples)
        : writer_(*writer), failed_(failed), samples_(samples), reader_(writer->size_) {
      if (writer->content_.shading) shading_ = writer->content_.shading();
      reader_.readAlongside(writer->map_);
    }

    // Writes the block of `level` at (column, row) and, below level
    // shared_, every block under it; *view is its view for the level
    // above.
    void writeBlock(int level, int column, int row, BlockView* view) {
      if (failed_->failed()) return;
      if (level == 0) {
        writeCells(column, row, view);
        return;
      }
      const LevelWriter& w = writer_;
      view->reset(std::min(kPageBlock, levelEdge(w.width_, level) - column * kPageBlock),
                  std::min(kPageBlock, levelEdge(w.height_, level) - row * kPageBlock),
                  w.content_.kinds.size(), w.content_.shadings.size());
      BlockView own;
      for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
          const int c = 2 * column + i, r = 2 * row + j;
          if (c >= w.columnsAt(level - 1) || r >= w.rowsAt(level - 1)) continue;
          const BlockView* child = &own;
          if (level - 1 == w.shared_ && level > w.shared_) {
            child = &w.views_[static_cast<size_t>(r) * w.columnsAt(level - 1) + c];
          } else {
            writeBlock(level - 1, c, r, &own);
            if (failed_->failed()) return;
          }
          takeHalf(*child, i * kPageBlock / 2, j * kPageBlock / 2, view);
        }
      }
      for (PixelCounts& kind : view->counts) mergePixelCounts(&kind);
      if (level == w.sampledLevel_) sampleDensities(level, column, row, *view);
      size_t lead = 0;
      std::vector<uint8_t> bytes =
          overviewBlockBytes(view->terrains, view->shades, view->keeps, view->w, view->h,
                             w.terrainBytes_, view->counts, std::move(bytes_), &lead);
      write(level, column, row, std::move(bytes), lead);
    }

   private:
    // A child's view at half its size, from (left, top) of the parent's:
    // a pixel's terrain and shade are its top left child pixel's, and it
    // holds what its four hold (counted once they are all taken).
    static void takeHalf(const BlockView& child, int left, int top, BlockView* view) {
      for (int y = 0; 2 * y < child.h; ++y) {
        for (int x = 0; 2 * x < child.w; ++x) {
          const size_t from = static_cast<size_t>(2 * y) * child.w + 2 * x;
          const size_t to = static_cast<size_t>(top + y) * view->w + left + x;
          view->terrains[to] = child.terrains[from];
          view->shades[to] = child.shades[from];
        }
      }
      const size_t childCells = static_cast<size_t>(child.w) * child.h;
      const size_t cells = static_cast<size_t>(view->w) * view->h;
      for (size_t s = 0; s * childCells < child.keeps.size(); ++s) {
        for (int y = 0; 2 * y < child.h; ++y) {
          for (int x = 0; 2 * x < child.w; ++x) {
            view->keeps[s * cells + static_cast<size_t>(top + y) * view->w + left + x] =
                child.keeps[s * childCells + static_cast<size_t>(2 * y) * child.w + 2 * x];
          }
        }
      }
      for (size_t kind = 0; kind < child.counts.size(); ++kind) {
        for (const uint32_t entry : child.counts[kind]) {
          const int pixel = static_cast<int>(entry >> 16);
          const int x = left + pixel % child.w / 2, y = top + pixel / child.w / 2;
          view->counts[kind].push_back(static_cast<uint32_t>(y * view->w + x) << 16 |
                                       (entry & 0xffff));
        }
      }
    }

    // The density of each pixel with items of the sampled level, in
    // millionths of an item per cell, for the page's density steps.
    void sampleDensities(int level, int column, int row, const BlockView& view) {
      const LevelWriter& w = writer_;
      std::vector<uint32_t> items(static_cast<size_t>(view.w) * view.h, 0);
      for (const PixelCounts& kind : view.counts)
        for (const uint32_t entry : kind) items[entry >> 16] += entry & 0xffff;
      const int edge = 1 << level;
      for (int y = 0; y < view.h; ++y) {
        const int64_t down = std::min(edge, w.height_ - (row * kPageBlock + y) * edge);
        for (int x = 0; x < view.w; ++x) {
          const uint32_t n = items[static_cast<size_t>(y) * view.w + x];
          if (n == 0) continue;
          const int64_t across = std::min(edge, w.width_ - (column * kPageBlock + x) * edge);
          samples_->push_back(int64_t{n} * 1000000 / (across * down));
        }
      }
    }

    // A level 0 block: its cells' tile ids and shades, and its items; its
    // view has each cell's terrain and shade, and its items by kind.
    void writeCells(int column, int row, BlockView* view) {
      const LevelWriter& w = writer_;
      const int left = column * kPageBlock, top = row * kPageBlock;
      const int cw = std::min(kPageBlock, w.width_ - left);
      const int ch = std::min(kPageBlock, w.height_ - top);
      if (!readCells(left, top, cw, ch)) {
        *failed_ = {w.content_.title, reader_.error()};
        return;
      }
      if (!w.items_.read(column, row, &items_, &failed_->error)) {
        failed_->file = w.items_.path();
        return;
      }
      view->reset(cw, ch, w.content_.kinds.size(), w.content_.shadings.size());
      if (shading_ && !shading_->keeps(w.area_.x_min + left, w.area_.y_min + top, cw, ch, tiles_,
                                       view->keeps, &failed_->file, &failed_->error))
        return;
      for (size_t i = 0; i < tiles_.size(); ++i)
        view->terrains[i] = static_cast<uint16_t>(std::max(0, w.content_.terrainOfTile[tiles_[i]]));
      view->shades = shades_;
      // In order of cells, the kinds' counts come out sorted.
      std::stable_sort(items_.begin(), items_.end(), [](const PageItem& a, const PageItem& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
      });
      for (PageItem& item : items_) {
        item.x = static_cast<uint16_t>(item.x - left);
        item.y = static_cast<uint16_t>(item.y - top);
        view->counts[item.kind].push_back(static_cast<uint32_t>(item.y * cw + item.x) << 16 | 1);
      }
      for (PixelCounts& kind : view->counts) mergePixelCounts(&kind);
      if (w.sampledLevel_ == 0) sampleDensities(0, column, row, *view);
      size_t lead = 0;
      std::vector<uint8_t> bytes = cellBlockBytes(tiles_, shades_, view->keeps, cw, ch,
                                                  std::move(items_), std::move(bytes_), &lead);
      write(0, column, row, std::move(bytes), lead);
    }

    // The tile ids and shades of w x h cells of the area from (left, top),
    // row by row, from the map's stored blocks under them, a column of
    // those at a time. A cell's shade takes its rise from the cells west
    // and north of it, read with it where the map has them.
    bool readCells(int left, int top, int w, int h) {
      const ScanArea& area = writer_.area_;
      const int32_t x0 = area.x_min + left, y0 = area.y_min + top;
      const int32_t x1 = x0 + w - 1, y1 = y0 + h - 1;
      const int32_t wx = std::max(0, x0 - 1), ny = std::max(0, y0 - 1);
      // Altitudes with a column west and a row north of the cells.
      const int aw = w + 1;
      altitudes_.assign(static_cast<size_t>(aw) * (h + 1), 0);
      tiles_.assign(static_cast<size_t>(w) * h, 0);
      for (int column = wx / kBlockEdge; column <= x1 / kBlockEdge; ++column) {
        const bool read = reader_.forEachBlock(
            column, ny / kBlockEdge, y1 / kBlockEdge, [&](const uint8_t* block, int blockRow) {
              const uint8_t* cells = block + kBlockHeaderBytes;
              const int32_t bx = column * kBlockEdge, by = blockRow * kBlockEdge;
              const int dx0 = std::max(0, wx - bx), dx1 = std::min(kBlockEdge - 1, x1 - bx);
              const int dy0 = std::max(0, ny - by), dy1 = std::min(kBlockEdge - 1, y1 - by);
              for (int dy = dy0; dy <= dy1; ++dy) {
                const int32_t y = by + dy;
                int8_t* altitudes = altitudes_.data() + static_cast<size_t>(y - y0 + 1) * aw + 1;
                uint16_t* tiles =
                    y >= y0 ? tiles_.data() + static_cast<size_t>(y - y0) * w : nullptr;
                for (int dx = dx0; dx <= dx1; ++dx) {
                  const int32_t x = bx + dx;
                  const uint8_t* cell = cells + (dy * kBlockEdge + dx) * kCellBytes;
                  altitudes[x - x0] = MapReader::altitudeOf(cell);
                  if (tiles != nullptr && x >= x0) tiles[x - x0] = MapReader::tileIdOf(cell);
                }
              }
            });
        if (!read) return false;
      }
      // At the map's west and north edges a cell is its own neighbour.
      if (x0 == 0)
        for (int y = 0; y <= h; ++y) altitudes_[static_cast<size_t>(y) * aw] = altitudes_[y * aw + 1];
      if (y0 == 0) std::copy_n(&altitudes_[aw], aw, altitudes_.begin());
      shades_.resize(tiles_.size());
      for (int y = 0; y < h; ++y) {
        const int8_t* above = &altitudes_[static_cast<size_t>(y) * aw + 1];
        const int8_t* row = above + aw;
        uint8_t* shades = &shades_[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x) {
          const int here = row[x];
          shades[x] = static_cast<uint8_t>(shadeOf(here, (here - row[x - 1]) + (here - above[x])));
        }
      }
      return true;
    }

    // Writes a block's bytes, whose first `lead` are its lead, as its
    // script; the bytes' and the script's memory stay for the next block.
    // A block made from the same bytes as before is neither deflated nor
    // written again.
    void write(int level, int column, int row, std::vector<uint8_t> bytes, size_t lead) {
      const std::string path = blockPath(level, column, row);
      const std::string_view source(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      const PageContent& content = writer_.content_;
      if (!content.unchanged || !content.unchanged(path, source)) {
        script_ = content.leads != nullptr
                      ? content.leads->script(level, column, row, bytes, lead, kDeflateLevel,
                                              std::move(script_))
                      : blockScript(level, column, row, bytes, kDeflateLevel, std::move(script_));
        writeFile(writer_.folder_ + "/" + path, script_, writer_.inputs_, failed_);
      }
      bytes_ = std::move(bytes);
    }

    const LevelWriter& writer_;
    Failure* failed_;
    std::vector<int64_t>* samples_;
    std::unique_ptr<PageShading> shading_;
    MapReader reader_;
    std::vector<uint16_t> tiles_;
    std::vector<int8_t> altitudes_;
    std::vector<uint8_t> shades_;
    std::vector<PageItem> items_;
    std::vector<uint8_t> bytes_;  // of the last block written
    std::string script_;          // the same
  };

  const MapReader& map_;
  const MapSize size_;
  const PageContent& content_;
  const PageItems& items_;
  const std::string& folder_;
  std::span<const FileId> inputs_;
  const int levels_;
  const int terrainBytes_;
  const ScanArea area_;
  const int width_;
  const int height_;
  // The level whose pixels' densities set the page's density steps: that
  // of 8 x 8 cells a pixel, or the top one if lower (none with no level
  // above the cells).
  const int sampledLevel_;
  int shared_ = 0;                // the level whose blocks the writers share out
  std::vector<BlockView> views_;  // of its blocks, for the levels above
  std::array<std::vector<int64_t>, kWriters + 1> samples_;  // by worker
};

}  // namespace

int pageLevels(const ScanArea& area) {
  const int longest = std::max(area.x_max - area.x_min + 1, area.y_max - area.y_min + 1);
  int levels = 0;
  while (levelEdge(longest, levels) > kPageBlock) ++levels;
  return levels;
}

bool writePage(const MapReader& map, const MapSize& size, const PageContent& content,
               const PageItems& items, const std::string& folder, std::span<const FileId> inputs,
               std::string* file, std::string* error) {
  const int levels = pageLevels(content.area);
  std::vector<std::string> folders = {folder + "/data", folder + "/leaflet", folder + "/page"};
  for (int k = 0; k <= levels; ++k) folders.push_back(folder + "/data/" + std::to_string(k));
  for (const std::string& path : folders) {
    if (pathKind(path) != PathKind::kFolder && !makeFolder(path, error)) {
      *file = path;
      return false;
    }
  }
  Failure failure;
  for (const PageAsset& asset : pageAssets()) {
    if (!writePageFile(content, folder, asset.path,
                       std::string_view(reinterpret_cast<const char*>(asset.bytes), asset.size),
                       inputs, &failure))
      break;
  }
  const int terrainBytes = content.terrains.size() < 256 ? 1 : 2;
  LevelWriter writer(map, size, content, items, folder, inputs, levels, terrainBytes);
  if (!failure.failed()) failure = writer.write();
  if (!failure.failed())
    writePageFile(content, folder, "data/world.js",
                  worldScript(content, levels, terrainBytes, writer.densityStep()), inputs,
                  &failure);
  if (!failure.failed()) return true;
  *file = failure.file;
  *error = failure.error;
  return false;
}

}  // namespace strewgen
