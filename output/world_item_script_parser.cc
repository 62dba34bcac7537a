/*
 * Turns script bytes into WorldItem records by two routes that share the parser's place in the
 * record and its line count. The reader first drops a byte-order mark, then at each line start
 * offers the remaining bytes to addWholeRecord(), which takes ten good lines or nothing. Whatever
 * it declines goes one line at a time through the splitter to addLine(), which words the errors.
 * The two routes must accept the same lines, so a changed range or keyword has to reach both.
 * finish() comes after the last feed(), since only then is a record cut short an error.
 */
#include "output/world_item_script_parser.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "platform/console.h"


namespace strewgen {

namespace {

// The ten lines of a record: the keyword before the number, or the whole
// line where there is no number.
struct LineForm {
  std::string_view text;
  bool hasNumber;
};
// The index is the value of expected_, and addLine()'s cases and addWholeRecord()'s chain use the
// same positions. The space closing each numbered keyword is part of the match.
constexpr LineForm kForms[10] = {
    {"SECTION WORLDITEM ", true}, {"{", false},      {"SERIAL ", true},
    {"ID ", true},                {"X ", true},      {"Y ", true},
    {"Z ", true},                 {"TYPE ", true},   {"COLOR ", true},
    {"}", false},
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Text in quotes, cut after 40 characters, with control characters and
// characters that show nothing written as \xNN, so that a line that looks
// right but is not says why. (Built by appending: gcc 12 warns wrongly
// about chains of + that start with a literal.)
std::string quoted(std::string_view text) {
  std::string result = "\"";
  result += visibleText(text.substr(0, 40));
  if (text.size() > 40) result += "...";
  result += '"';
  return result;
}

std::string expectation(const LineForm& form) {
  std::string text(form.text);
  if (form.hasNumber) text += "<number>";
  return quoted(text);
}

}  // namespace

// The result is false in every case, so callers can return it directly. lineNumber_ must already
// count the line at fault.
bool WorldItemScriptParser::fail(std::string_view reason) {
  error_ = "line " + std::to_string(lineNumber_) + ": " + std::string(reason);
  return false;
}

// The line must already be known to start with the keyword. Parsing into 64 bits lets "ID 70000"
// or a serial of 2147483648 be reported as out of range; only a number too long for 64 bits is
// reported as no whole number.
bool WorldItemScriptParser::expectNumber(std::string_view line,
                                         std::string_view keyword, int64_t lo,
                                         int64_t hi, int32_t* value) {
  const std::string_view digits = line.substr(keyword.size());
  int64_t number = 0;
  const auto [end, status] =
      std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Stopping before the end means trailing characters: "12a" stops at the "a" and is refused, as
  // is "12 ".
  if (digits.empty() || status != std::errc() ||
      end != digits.data() + digits.size()) {
    return fail("expected a whole number after \"" + std::string(keyword) +
                "\", found " + quoted(line));
  }
  if (number < lo || number > hi) {
    // The keyword loses its closing space here, so the message says "X" and not "X ".
    return fail(std::to_string(number) + " is out of range for " +
                std::string(keyword.substr(0, keyword.size() - 1)) + " (" +
                std::to_string(lo) + " to " + std::to_string(hi) + ")");
  }
  *value = static_cast<int32_t>(number);
  return true;
}

bool WorldItemScriptParser::addLine(std::string_view line, WorldItem* record,
                                    bool* complete) {
  ++lineNumber_;
  *complete = false;
  // The line has been counted, so later errors keep the right number. Inside a record a blank line
  // falls through and fails the match below.
  if (expected_ == 0 && line.empty()) return true;  // between records
  const LineForm& form = kForms[expected_];
  const bool matches = form.hasNumber ? line.starts_with(form.text)
                                      : line == form.text;
  if (!matches) {
    return fail("expected " + expectation(form) + ", found " + quoted(line));
  }
  constexpr int64_t kInt32Min = INT32_MIN, kInt32Max = INT32_MAX;
  bool ok = true;
  switch (expected_) {
    case 0:
      current_ = WorldItem();
      current_.line = lineNumber_;
      ok = expectNumber(line, form.text, kInt32Min, kInt32Max,
                        &current_.serial);
      break;
    // The serials are compared as numbers, since the zero-filled "000042" has to equal the SECTION
    // line's "42".
    case 2: {
      int32_t serial = 0;
      ok = expectNumber(line, form.text, kInt32Min, kInt32Max, &serial);
      if (ok && serial != current_.serial) {
        ok = fail("SERIAL " + std::to_string(serial) +
                  " differs from the record's SECTION WORLDITEM " +
                  std::to_string(current_.serial));
      }
      break;
    }
    // The bounds are inclusive, hence the minus one for X and Y: on a map 100 wide, 99 passes and
    // 100 fails.
    case 3: ok = expectNumber(line, form.text, 0, 65535, &current_.itemId); break;
    case 4:
      ok = expectNumber(line, form.text, 0, mapSize_.width - 1, &current_.x);
      break;
    case 5:
      ok = expectNumber(line, form.text, 0, mapSize_.height - 1, &current_.y);
      break;
    case 6: ok = expectNumber(line, form.text, -128, 127, &current_.z); break;
    case 7:
      ok = expectNumber(line, form.text, kInt32Min, kInt32Max, &current_.type);
      break;
    case 8:
      ok = expectNumber(line, form.text, kInt32Min, kInt32Max,
                        &current_.colour);
      break;
    default:
      // The brace lines were compared whole above and hold no number.
      break;
  }
  if (!ok) return false;
  // After the closing brace, 9 + 1 wraps to 0: the record is complete and the parser stands
  // between records again.
  expected_ = (expected_ + 1) % 10;
  if (expected_ == 0) {
    *record = current_;
    *complete = true;
  }
  return true;
}

namespace {

// Steps over a line end, CR LF or LF.
bool takeLineEnd(const char** at, const char* end) {
  if (*at < end && **at == '\n') {
    *at += 1;
    return true;
  }
  // A lone CR, or a CR that is the last byte at hand, is no line end here, so the record is left
  // to the slow way.
  if (end - *at >= 2 && (*at)[0] == '\r' && (*at)[1] == '\n') {
    *at += 2;
    return true;
  }
  return false;
}

// Steps over a line of the given form whose number, as from_chars reads it
// (a minus sign, then decimal digits), lies in [lo, hi].
bool takeLine(const char** at, const char* end, const LineForm& form, int64_t lo,
              int64_t hi, int32_t* value) {
  // A refusal can leave *at moved past part of the line, so the caller has to discard its cursor
  // then.
  const size_t length = form.text.size();
  if (static_cast<size_t>(end - *at) < length) return false;
  for (size_t i = 0; i < length; ++i)
    if ((*at)[i] != form.text[i]) return false;
  const char* p = *at + length;
  if (!form.hasNumber) {
    *at = p;
    return takeLineEnd(at, end);
  }
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  const char* digits = p;
  int64_t number = 0;
  // 18 digits cannot overflow; a longer number takes the slow way.
  while (p < end && *p >= '0' && *p <= '9' && p - digits < 18) number = number * 10 + (*p++ - '0');
  // Refuses a line without digits, such as "ID " or "ID -", and one where a 19th digit follows the
  // 18 read.
  if (p == digits || (p < end && *p >= '0' && *p <= '9')) return false;
  if (negative) number = -number;
  if (number < lo || number > hi) return false;
  *at = p;
  if (!takeLineEnd(at, end)) return false;
  *value = static_cast<int32_t>(number);
  return true;
}

}  // namespace

// Works on a local cursor and item, and touches lineNumber_ and *record only once ten lines have
// matched, so that the same bytes can be read again by addLine() after a 0.
size_t WorldItemScriptParser::addWholeRecord(std::string_view text, WorldItem* record) {
  if (expected_ != 0) return 0;
  constexpr int64_t kInt32Min = INT32_MIN, kInt32Max = INT32_MAX;
  const char* at = text.data();
  const char* const end = at + text.size();
  WorldItem item;
  int32_t serial = 0, unused = 0;
  const bool whole =
      takeLine(&at, end, kForms[0], kInt32Min, kInt32Max, &item.serial) &&
      takeLine(&at, end, kForms[1], 0, 0, &unused) &&
      takeLine(&at, end, kForms[2], kInt32Min, kInt32Max, &serial) && serial == item.serial &&
      takeLine(&at, end, kForms[3], 0, 65535, &item.itemId) &&
      takeLine(&at, end, kForms[4], 0, mapSize_.width - 1, &item.x) &&
      takeLine(&at, end, kForms[5], 0, mapSize_.height - 1, &item.y) &&
      takeLine(&at, end, kForms[6], -128, 127, &item.z) &&
      takeLine(&at, end, kForms[7], kInt32Min, kInt32Max, &item.type) &&
      takeLine(&at, end, kForms[8], kInt32Min, kInt32Max, &item.colour) &&
      takeLine(&at, end, kForms[9], 0, 0, &unused);
  if (!whole) return 0;
  item.line = lineNumber_ + 1;
  lineNumber_ += 10;
  *record = item;
  return static_cast<size_t>(at - text.data());
}

bool WorldItemScriptParser::finish() {
  if (expected_ == 0) return true;
  // Names the line after the last one read, where the expected line would have stood.
  ++lineNumber_;
  return fail("the script ends inside the record that begins on line " +
              std::to_string(current_.line) + " (expected " +
              expectation(kForms[expected_]) + ")");
}

WorldItemScriptReader::WorldItemScriptReader(const MapSize& mapSize,
                                             RecordHandler onRecord)
    : parser_(mapSize),
      onRecord_(std::move(onRecord)),
      lines_([this](std::string_view line) {
        // The lambda holds this, which stays valid because the reader cannot be copied.
        WorldItem record;
        bool complete = false;
        if (!parser_.addLine(line, &record, &complete)) return false;
        if (complete) onRecord_(record);
        return true;
      }) {}

bool WorldItemScriptReader::feed(std::string_view bytes) {
  // A byte-order mark may come split over the first pieces: its bytes are
  // held until it is whole, or given back when it turns out to be none.
  while (markSeen_ < 3 && !bytes.empty() &&
         bytes[0] == kByteOrderMark[static_cast<size_t>(markSeen_)]) {
    ++markSeen_;
    bytes.remove_prefix(1);
  }
  // An empty piece decides nothing, so the mark may still continue in the next one. Otherwise the
  // held bytes, perhaps from an earlier piece, are rebuilt from the constant and fed ahead of the
  // rest: EF BB followed by "S" keeps its order.
  if (markSeen_ < 3 && !bytes.empty()) {
    const std::string_view held = kByteOrderMark.substr(0, static_cast<size_t>(markSeen_));
    markSeen_ = 3;
    if (!feedLines(held)) return false;
  }
  return feedLines(bytes);
}

bool WorldItemScriptReader::feedLines(std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    // In the middle of a line the splitter already has its beginning, so the bytes here cannot
    // start a record.
    if (lines_.atLineStart()) {
      WorldItem record;
      const size_t used =
          parser_.addWholeRecord(std::string_view(at, static_cast<size_t>(end - at)), &record);
      if (used > 0) {
        onRecord_(record);
        at += used;
        continue;
      }
    }
    // One line (or the rest of the bytes) the slow way. A NUL byte never
    // stands in a script: it is binary data, which the lines would read
    // cut short at the NUL.
    const void* lf = std::memchr(at, '\n', static_cast<size_t>(end - at));
    const char* stop = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
    // The search covers this line alone, so a malformed line before the NUL is reported first.
    if (std::memchr(at, '\0', static_cast<size_t>(stop - at)) != nullptr)
      return parser_.failOnNextLine("a NUL byte: binary data, not a world item script");
    if (!lines_.feed(std::string_view(at, static_cast<size_t>(stop - at)))) return false;
    at = stop;
  }
  return true;
}

bool WorldItemScriptReader::finish() {
  // A script that ends after one or two bytes of the mark had no mark, so those bytes count as
  // text.
  if (markSeen_ > 0 && markSeen_ < 3 &&
      !feedLines(kByteOrderMark.substr(0, static_cast<size_t>(markSeen_))))
    return false;
  markSeen_ = 3;
  // The splitter finishes first, so that a last line without a line end can still complete the
  // record before the parser checks for one cut short.
  return lines_.finish() && parser_.finish();
}

bool readWorldItemScript(File* file, const MapSize& mapSize,
                         const std::function<void(const WorldItem&)>& onRecord,
                         std::string* error) {
  WorldItemScriptReader reader(mapSize, onRecord);
  std::vector<char> buffer(256 * 1024);
  for (uint64_t offset = 0;;) {
    size_t got = 0;
    if (!file->readAt(offset, buffer.data(), buffer.size(), &got, error)) return false;
    if (got == 0) break;
    offset += got;
    if (!reader.feed(std::string_view(buffer.data(), got))) {
      *error = reader.error();
      return false;
    }
  }
  if (!reader.finish()) {
    *error = reader.error();
    return false;
  }
  return true;
}

}  // namespace strewgen
