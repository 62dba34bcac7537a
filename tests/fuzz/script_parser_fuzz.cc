// Fuzzes the world item script parser: any bytes either parse or give an
// error with a line number, and what parses formats back to a script that
// parses to the same records. The reader, which takes whole records at
// once, gives the same records and the same error as the parser taking
// line after line, whether the bytes come whole or in pieces; the reader
// skips a byte-order mark before the first line, which the parser is
// given without. What the writer makes of the records is known by its
// first bytes as a script (or, without a record, as empty), so that a run
// replaces it as one. A NUL byte, which the parser's lines are cut at, the
// reader refuses.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "output/file_kind.h"
#include "output/world_item_format.h"
#include "output/world_item_script_parser.h"
#include "platform/line_splitter.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The records of a script, or false at its first error.
bool parse(std::string_view text, std::vector<strewgen::WorldItem>* records,
           std::string* error) {
  strewgen::WorldItemScriptParser parser;
  strewgen::LineSplitter lines([&](std::string_view line) {
    strewgen::WorldItem record;
    bool complete = false;
    if (!parser.addLine(line, &record, &complete)) return false;
    if (complete) records->push_back(record);
    return true;
  });
  const bool ok = lines.feed(text) && lines.finish() && parser.finish();
  *error = parser.error();
  return ok;
}

// The same through the reader, fed `piece` bytes at a time.
bool read(std::string_view text, size_t piece, std::vector<strewgen::WorldItem>* records,
          std::string* error) {
  strewgen::WorldItemScriptReader reader(
      strewgen::MapSize(), [&](const strewgen::WorldItem& item) { records->push_back(item); });
  bool ok = true;
  for (size_t at = 0; ok && at < text.size(); at += piece) ok = reader.feed(text.substr(at, piece));
  ok = ok && reader.finish();
  *error = reader.error();
  return ok;
}

bool same(const strewgen::WorldItem& a, const strewgen::WorldItem& b) {
  return a.serial == b.serial && a.itemId == b.itemId && a.x == b.x && a.y == b.y &&
         a.z == b.z && a.type == b.type && a.colour == b.colour && a.line == b.line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strewgen;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<WorldItem> records;
  std::string error;
  const bool parsed =
      parse(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text, &records, &error);
  if (text.find('\0') != std::string_view::npos) {
    // The reader refuses a NUL byte at its line, or a fault before it,
    // having read a part of what the parser (whose lines a NUL cuts)
    // reads.
    for (const size_t piece : {size_t{1}, size_t{7}, size + 1}) {
      std::vector<WorldItem> read_records;
      std::string read_error;
      check(!read(text, piece, &read_records, &read_error));
      check(read_error.rfind("line ", 0) == 0 && read_records.size() <= records.size());
      for (size_t i = 0; i < read_records.size(); ++i) check(same(read_records[i], records[i]));
    }
    return 0;
  }
  for (const size_t piece : {size_t{1}, size_t{7}, size + 1}) {
    std::vector<WorldItem> read_records;
    std::string read_error;
    check(read(text, piece, &read_records, &read_error) == parsed);
    check(read_error == error && read_records.size() == records.size());
    for (size_t i = 0; i < records.size(); ++i) check(same(read_records[i], records[i]));
  }
  if (!parsed) {
    check(error.rfind("line ", 0) == 0);
    return 0;
  }
  std::string script;
  char buffer[kMaxWorldItemBytes];
  for (const WorldItem& item : records) {
    script.append(buffer, formatWorldItem(buffer, item.x, item.y, item.z,
                                          item.itemId, item.colour,
                                          item.serial));
  }
  const FileKind kind = kindOfBytes(std::string_view(script).substr(0, 4096));
  check(kind == (records.empty() ? FileKind::kEmpty : FileKind::kWorldItemScript));
  std::vector<WorldItem> again;
  check(parse(script, &again, &error));
  check(again.size() == records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    check(again[i].serial == records[i].serial &&
          again[i].itemId == records[i].itemId && again[i].x == records[i].x &&
          again[i].y == records[i].y && again[i].z == records[i].z &&
          again[i].colour == records[i].colour);
  }
  return 0;
}
