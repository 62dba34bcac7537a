#ifndef STREWGEN_OUTPUT_WORLD_ITEM_SCRIPT_PARSER_H_
#define STREWGEN_OUTPUT_WORLD_ITEM_SCRIPT_PARSER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "map/map_size.h"
#include "platform/file.h"
#include "platform/line_splitter.h"

namespace strewgen {

// One record of a world item script.
struct WorldItem {
  int32_t serial = 0;
  int32_t itemId = 0;  // 0 ... 65535
  int32_t x = 0;       // 0 ... map width - 1
  int32_t y = 0;       // 0 ... map height - 1
  int32_t z = 0;       // -128 ... 127
  int32_t type = 0;
  int32_t colour = 0;
  int64_t line = 0;    // where the record begins, from 1
};

// Reads world item records line by line, strictly in the form the writer
// gives them: ten lines each, keywords in capitals, one space before each
// number, the SERIAL line's number equal to the SECTION line's, and values in
// the world's ranges (X and Y inside a map of the given size). Lines may end
// in CR LF or LF, and blank lines may stand between records. It keeps
// nothing but the record being read.
class WorldItemScriptParser {
 public:
  explicit WorldItemScriptParser(MapSize mapSize = MapSize())
      : mapSize_(mapSize) {}

  // Takes the next line, without its line end. Returns false for a
  // malformed line; error() then says why, with the line number. When the
  // line ends a record, *complete is true and *record holds it.
  bool addLine(std::string_view line, WorldItem* record, bool* complete);

  // Reads one whole record from the start of `text`, when the parser
  // stands between records and the text holds the record's ten lines, each
  // as addLine() would take it, ended by CR LF or LF. Returns the bytes it
  // took, or 0, having taken nothing, when the text holds no such record:
  // its lines then go through addLine(), which says what is wrong, if
  // anything. A fast way through the writer's own output.
  size_t addWholeRecord(std::string_view text, WorldItem* record);

  // Ends the script. Returns false when it ends inside a record.
  bool finish();

  const std::string& error() const { return error_; }
  // Fails with the reason at the line that comes next.
  bool failOnNextLine(std::string_view reason) {
    ++lineNumber_;
    return fail(reason);
  }

 private:
  bool fail(std::string_view reason);
  bool expectNumber(std::string_view line, std::string_view keyword,
                    int64_t lo, int64_t hi, int32_t* value);

  const MapSize mapSize_;
  int expected_ = 0;  // which of the ten lines comes next
  int64_t lineNumber_ = 0;
  WorldItem current_;
  std::string error_;
};

// Reads a script from its bytes, fed in pieces of any size: whole records in
// the writer's form are read at once (addWholeRecord()), everything else
// line by line, with the same records and the same errors either way. A
// UTF-8 byte-order mark before the first line, as editors may write, is
// skipped.
class WorldItemScriptReader {
 public:
  using RecordHandler = std::function<void(const WorldItem&)>;
  WorldItemScriptReader(const MapSize& mapSize, RecordHandler onRecord);
  WorldItemScriptReader(const WorldItemScriptReader&) = delete;
  WorldItemScriptReader& operator=(const WorldItemScriptReader&) = delete;

  // Returns false at the first malformed line; error() says why.
  bool feed(std::string_view bytes);
  // Ends the script. Returns false when it ends inside a record.
  bool finish();
  const std::string& error() const { return parser_.error(); }

 private:
  bool feedLines(std::string_view bytes);

  int markSeen_ = 0;  // bytes of a byte-order mark at the start; 3: past it
  WorldItemScriptParser parser_;
  RecordHandler onRecord_;
  LineSplitter lines_;
};

// Reads a whole script from an open file, from its start, handing on each
// record in order; it can be called again for a second pass. Returns false
// when the file cannot be read or is malformed; *error says why (without the
// file's name). Records handed on before an error stay handed on.
bool readWorldItemScript(File* file, const MapSize& mapSize,
                         const std::function<void(const WorldItem&)>& onRecord,
                         std::string* error);

}  // namespace strewgen

#endif  // STREWGEN_OUTPUT_WORLD_ITEM_SCRIPT_PARSER_H_
