#include "preview/page/page_writer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <thread>

#include "platform/folder.h"
#include "preview/page/page_assets.h"

namespace strewgen {

namespace {

// zlib's level for the blocks: tile ids mixed cell by cell pack nearly as
// tightly at 3 as at the usual 6, in much less time.
constexpr int kDeflateLevel = 2;

// The page's files are written by two threads, as the preview's picture is.
constexpr int kWriters = 2;

int levelEdge(int cells, int level) { return (cells + (1 << level) - 1) >> level; }
int blocksOver(int pixels) { return (pixels + kPageBlock - 1) / kPageBlock; }

// The first failure of several threads, each writing its own files.
struct Failure {
  std::string file;
  std::string error;
  bool failed() const { return !error.empty(); }
};

bool writeFile(const std::string& path, std::string_view text, std::span<const FileId> inputs,
               Failure* failure) {
  File file;
  if (file.openForWrite(path, inputs, &failure->error) &&
      file.write(text.data(), text.size(), &failure->error) && file.close(&failure->error))
    return true;
  failure->file = path;
  return false;
}

std::string blockPath(const std::string& folder, int level, int column, int row) {
  return folder + "/data/" + std::to_string(level) + "/" + std::to_string(column) + "-" +
         std::to_string(row) + ".js";
}

// Runs work(t) for t = 0 ... kWriters - 1 on threads of their own, and
// returns the first failure.
template <typename Work>
Failure onWriters(Work work) {
  std::array<Failure, kWriters> failures;
  {
    std::array<std::jthread, kWriters> threads;
    for (int t = 0; t < kWriters; ++t) threads[t] = std::jthread([&, t] { work(t, &failures[t]); });
  }
  for (const Failure& failure : failures)
    if (failure.failed()) return failure;
  return {};
}

// "#rrggbb"
std::string colourText(Rgb colour) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "#";
  for (const uint8_t channel : {colour.r, colour.g, colour.b}) {
    text.push_back(kDigits[channel >> 4]);
    text.push_back(kDigits[channel & 15]);
  }
  return text;
}

// A string as JSON (and so JavaScript) writes it.
std::string jsonText(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<') {
      out += "\\u00";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The page's description of the world: its area, levels, terrains, legend
// and kinds, and which terrain each tile id shows (deflated, in base64).
std::string worldScript(const PageContent& content, int levels, int terrainBytes) {
  const ScanArea& area = content.area;
  std::string text = "strewgenWorld({\n";
  text += "\"title\":" + jsonText(content.title) + ",\n";
  text += "\"area\":[" + std::to_string(area.x_min) + "," + std::to_string(area.y_min) + "," +
          std::to_string(area.x_max) + "," + std::to_string(area.y_max) + "],\n";
  text += "\"block\":" + std::to_string(kPageBlock) + ",\"levels\":" + std::to_string(levels) +
          ",\"terrainBytes\":" + std::to_string(terrainBytes) + ",\n";
  text += "\"records\":" + std::to_string(content.records) +
          ",\"items\":" + std::to_string(content.items) + ",\n";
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
  // Tile id -> terrain index + 1 (0: none shown), low bytes then high.
  std::vector<uint8_t> tiles(2 * 65536);
  for (int id = 0; id < 65536; ++id) {
    const int32_t terrain = content.terrainOfTile[id] + 1;
    tiles[id] = static_cast<uint8_t>(terrain);
    tiles[65536 + id] = static_cast<uint8_t>(terrain >> 8);
  }
  const std::string packed = blockScript(0, 0, 0, tiles, kDeflateLevel);
  const size_t quote = packed.find('"');
  text += "\"tiles\":" + packed.substr(quote, packed.rfind('"') - quote + 1) + "\n});\n";
  return text;
}

// For each level above 0 and each kind, a bit a pixel: whether one of its
// items lies under it. Writers of neighbouring blocks may share a word.
class OverviewMarks {
 public:
  OverviewMarks(int width, int height, int levels, size_t kinds) : kinds_(kinds) {
    for (int k = 0; k <= levels; ++k) {
      const int edge = levelEdge(width, k), rows = levelEdge(height, k);
      words_.push_back((edge + 63) / 64);
      rows_.push_back(rows);
      bits_.emplace_back(k == 0 ? 0 : kinds * rows * words_.back(), 0);
    }
  }

  void mark(int level, size_t kind, int x, int y) {
    uint64_t& word = bits_[level][index(level, kind, x, y)];
    const uint64_t bit = uint64_t{1} << (x % 64);
    std::atomic_ref<uint64_t> shared(word);
    if (!(shared.load(std::memory_order_relaxed) & bit))
      shared.fetch_or(bit, std::memory_order_relaxed);
  }

  // The marked pixels of a w x h block from (left, top), left a multiple
  // of 64, as ascending indices within the block.
  void gather(int level, size_t kind, int left, int top, int w, int h,
              std::vector<uint16_t>* out) const {
    out->clear();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; x += 64) {
        uint64_t word = bits_[level][index(level, kind, left + x, top + y)];
        if (w - x < 64) word &= (uint64_t{1} << (w - x)) - 1;
        for (; word != 0; word &= word - 1)
          out->push_back(static_cast<uint16_t>(y * w + x + std::countr_zero(word)));
      }
    }
  }

 private:
  size_t index(int level, size_t kind, int x, int y) const {
    return (kind * rows_[level] + y) * words_[level] + x / 64;
  }

  size_t kinds_;
  std::vector<size_t> words_;  // per row, per level
  std::vector<size_t> rows_;
  std::vector<std::vector<uint64_t>> bits_;
};

// Level 0: the tile ids and items of each block, the blocks shared out
// among the writers, each reading the map's stored blocks under its own
// with a reader of its own; the levels above take their terrains from the
// same reading.
class CellLevelWriter {
 public:
  CellLevelWriter(const MapReader& map, const MapSize& size, const PageContent& content,
                  const PageItems& items, const std::string& folder,
                  std::span<const FileId> inputs, int levels,
                  std::vector<std::vector<uint16_t>>* overview, OverviewMarks* marks)
      : map_(map), size_(size), content_(content), items_(items), folder_(folder),
        inputs_(inputs), levels_(levels), overview_(overview), marks_(marks), area_(content.area),
        width_(area_.x_max - area_.x_min + 1), height_(area_.y_max - area_.y_min + 1) {}

  Failure write() {
    for (int k = 1; k <= levels_; ++k)
      (*overview_)[k].assign(static_cast<size_t>(levelEdge(width_, k)) * levelEdge(height_, k), 0);
    const int blocks = items_.columns() * items_.rows();
    return onWriters([&](int t, Failure* failed) {
      MapReader reader(size_);
      reader.readAlongside(map_);
      std::vector<uint16_t> tiles;
      std::vector<PageItem> inside;
      for (int b = t; b < blocks; b += kWriters) {
        const int column = b % items_.columns(), row = b / items_.columns();
        const int left = column * kPageBlock, top = row * kPageBlock;
        const int w = std::min(kPageBlock, width_ - left);
        const int h = std::min(kPageBlock, height_ - top);
        if (!readBlock(&reader, left, top, w, h, &tiles)) {
          *failed = {content_.title, reader.error()};
          return;
        }
        sampleOverview(tiles, left, top, w, h);
        if (!items_.read(column, row, &inside, &failed->error)) {
          failed->file = items_.path();
          return;
        }
        for (PageItem& item : inside) {
          for (int k = 1; k <= levels_; ++k) marks_->mark(k, item.kind, item.x >> k, item.y >> k);
          item.x = static_cast<uint16_t>(item.x - left);
          item.y = static_cast<uint16_t>(item.y - top);
        }
        const std::string script = blockScript(
            0, column, row, cellBlockBytes(tiles, w, h, std::move(inside)), kDeflateLevel);
        if (!writeFile(blockPath(folder_, 0, column, row), script, inputs_, failed)) return;
      }
    });
  }

 private:
  // The tile ids of w x h cells of the area from (left, top), row by row,
  // from the map's stored blocks under them, a column of those at a time.
  bool readBlock(MapReader* reader, int left, int top, int w, int h,
                 std::vector<uint16_t>* tiles) {
    tiles->assign(static_cast<size_t>(w) * h, 0);
    const int32_t x0 = area_.x_min + left, y0 = area_.y_min + top;
    const int32_t x1 = x0 + w - 1, y1 = y0 + h - 1;
    for (int column = x0 / kBlockEdge; column <= x1 / kBlockEdge; ++column) {
      const bool read = reader->forEachBlock(
          column, y0 / kBlockEdge, y1 / kBlockEdge, [&](const uint8_t* block, int blockRow) {
            const uint8_t* cells = block + kBlockHeaderBytes;
            for (int dy = 0; dy < kBlockEdge; ++dy) {
              const int32_t y = blockRow * kBlockEdge + dy;
              if (y < y0 || y > y1) continue;
              for (int dx = 0; dx < kBlockEdge; ++dx) {
                const int32_t x = column * kBlockEdge + dx;
                if (x < x0 || x > x1) continue;
                (*tiles)[static_cast<size_t>(y - y0) * w + (x - x0)] =
                    MapReader::tileIdOf(cells + (dy * kBlockEdge + dx) * kCellBytes);
              }
            }
          });
      if (!read) return false;
    }
    return true;
  }

  // Each level's pixels over this block: the terrain of their top left
  // cell. Blocks share no pixel, so writers fill them side by side.
  void sampleOverview(const std::vector<uint16_t>& tiles, int left, int top, int w, int h) {
    for (int k = 1; k <= levels_; ++k) {
      const int step = 1 << k;
      const int edge = levelEdge(width_, k);
      std::vector<uint16_t>& level = (*overview_)[k];
      for (int y = (top + step - 1) / step * step; y < top + h; y += step) {
        for (int x = (left + step - 1) / step * step; x < left + w; x += step) {
          const uint16_t tile = tiles[static_cast<size_t>(y - top) * w + (x - left)];
          level[static_cast<size_t>(y >> k) * edge + (x >> k)] =
              static_cast<uint16_t>(std::max(0, content_.terrainOfTile[tile]));
        }
      }
    }
  }

  const MapReader& map_;
  const MapSize size_;
  const PageContent& content_;
  const PageItems& items_;
  const std::string& folder_;
  std::span<const FileId> inputs_;
  const int levels_;
  std::vector<std::vector<uint16_t>>* overview_;
  OverviewMarks* marks_;
  const ScanArea area_;
  const int width_;
  const int height_;
};

// Levels 1 and up: each block's terrains, and for each kind the pixels
// that hold one of its items.
Failure writeOverview(const PageContent& content, const std::string& folder,
                      std::span<const FileId> inputs, int levels, int terrainBytes,
                      const std::vector<std::vector<uint16_t>>& overview,
                      const OverviewMarks& marks) {
  const int width = content.area.x_max - content.area.x_min + 1;
  const int height = content.area.y_max - content.area.y_min + 1;
  struct Block {
    int level, column, row;
  };
  std::vector<Block> blocks;
  for (int k = 1; k <= levels; ++k) {
    for (int row = 0; row < blocksOver(levelEdge(height, k)); ++row)
      for (int column = 0; column < blocksOver(levelEdge(width, k)); ++column)
        blocks.push_back({k, column, row});
  }
  return onWriters([&](int t, Failure* failed) {
    std::vector<uint16_t> terrains;
    std::vector<std::vector<uint16_t>> kinds(content.kinds.size());
    for (size_t b = static_cast<size_t>(t); b < blocks.size(); b += kWriters) {
      const auto [k, column, row] = blocks[b];
      const int edge = levelEdge(width, k);
      const int left = column * kPageBlock, top = row * kPageBlock;
      const int w = std::min(kPageBlock, edge - left);
      const int h = std::min(kPageBlock, levelEdge(height, k) - top);
      terrains.resize(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y)
        std::copy_n(&overview[k][static_cast<size_t>(top + y) * edge + left], w,
                    &terrains[static_cast<size_t>(y) * w]);
      for (size_t kind = 0; kind < kinds.size(); ++kind)
        marks.gather(k, kind, left, top, w, h, &kinds[kind]);
      const std::string script = blockScript(
          k, column, row, overviewBlockBytes(terrains, w, h, terrainBytes, kinds), kDeflateLevel);
      if (!writeFile(blockPath(folder, k, column, row), script, inputs, failed)) return;
    }
  });
}

}  // namespace

int pageLevels(const ScanArea& area) {
  const int longest = std::max(area.x_max - area.x_min + 1, area.y_max - area.y_min + 1);
  int levels = 0;
  while (levelEdge(longest, levels) > kPageBlock) ++levels;
  return levels;
}

bool writePage(const MapReader& map, const MapSize& size, const PageContent& content, const PageItems& items,
               const std::string& folder, std::span<const FileId> inputs, std::string* file,
               std::string* error) {
  const int levels = pageLevels(content.area);
  std::vector<std::string> folders = {folder + "/data", folder + "/leaflet", folder + "/page"};
  for (int k = 0; k <= levels; ++k) folders.push_back(folder + "/data/" + std::to_string(k));
  for (const std::string& path : folders) {
    if (!makeFolder(path, error)) {
      *file = path;
      return false;
    }
  }
  Failure failure;
  for (const PageAsset& asset : pageAssets()) {
    if (!writeFile(folder + "/" + asset.path,
                   std::string_view(reinterpret_cast<const char*>(asset.bytes), asset.size),
                   inputs, &failure))
      break;
  }
  const int terrainBytes = content.terrains.size() < 256 ? 1 : 2;
  std::vector<std::vector<uint16_t>> overview(static_cast<size_t>(levels) + 1);
  OverviewMarks marks(content.area.x_max - content.area.x_min + 1,
                      content.area.y_max - content.area.y_min + 1, levels, content.kinds.size());
  if (!failure.failed())
    failure = CellLevelWriter(map, size, content, items, folder, inputs, levels, &overview,
                              &marks)
                  .write();
  if (!failure.failed())
    failure = writeOverview(content, folder, inputs, levels, terrainBytes, overview, marks);
  if (!failure.failed())
    writeFile(folder + "/data/world.js", worldScript(content, levels, terrainBytes), inputs,
              &failure);
  if (!failure.failed()) return true;
  *file = failure.file;
  *error = failure.error;
  return false;
}

}  // namespace strewgen
