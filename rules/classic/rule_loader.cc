/*
 * Turns rule text, from memory or from a file, into the slots of a RuleTable. A LineSplitter hands
 * lines to RuleLoader::addLine, which normalises each one and has storeFields write its numbers
 * into the next free slot; a false return means that the table is full. The file path adds the
 * opening report and a LayeredLook that sees each chunk before the splitter does.
 */
#include "rules/classic/rule_loader.h"

#include <cstdint>

#include "platform/file.h"
#include "platform/line_splitter.h"
#include "platform/scan_number.h"
#include "rules/classic/layered_look.h"

namespace strewgen {

namespace {

// Editors put it before the first line; it is not part of any number.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// No digit leaves the entry 0, and a value out of range keeps its low 16
// bits.
uint16_t fieldValue(std::string_view field) {
  const NumberScan scan = readRuleField(field);
  return scan.found ? static_cast<uint16_t>(scan.value) : 0;
}

}  // namespace

NumberScan readRuleField(std::string_view field) {
  // Only a 0 in first place selects hexadecimal; "+010" begins with its sign and goes to the
  // integer form, which reads it as octal 8.
  return (!field.empty() && field[0] == '0') ? readHexForm(field)
                                             : readIntegerForm(field);
}

std::string normaliseRuleLine(std::string_view line) {
  std::string result;
  result.reserve(line.size());
  for (char c : line) {
    if (c == ' ' || c == '\t') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    result += c;
  }
  size_t comment = result.find("//");
  if (comment != std::string::npos) result.resize(comment);
  return result;
}

RuleLoader::RuleLoader(RuleTable* table, Console* console)
    : table_(table), console_(console) {
  *table_ = RuleTable{};
}

bool RuleLoader::addLine(std::string_view line) {
  if (firstLine_) {
    firstLine_ = false;
    if (line.starts_with(kByteOrderMark)) line.remove_prefix(3);
  }
  // Tested before the line is looked at, so after 100 rules even a blank line brings the message
  // and ends loading.
  if (filled_ == kMaxRules) {
    console_->printLine("too many lines (max. 100)");
    return false;
  }
  std::string normalised = normaliseRuleLine(line);
  if (normalised.empty()) return true;
  // Each slot is written once, so entries past the line's last field keep the 0 from the
  // constructor.
  storeFields(normalised, &table_->rules[filled_]);
  ++filled_;
  return true;
}

void RuleLoader::storeFields(std::string_view normalised,
                             PlacementRule* rule) {
  size_t start = 0;
  for (int k = 0;; ++k) {
    // Checked before the write, which keeps k inside entries. A line of exactly 500 fields leaves
    // at the missing comma and prints nothing.
    if (k == kMaxEntries) {
      console_->printLine("too many entries in a line (max. 500)");
      break;
    }
    size_t comma = normalised.find(',', start);
    size_t end = (comma == std::string_view::npos) ? normalised.size() : comma;
    rule->entries[k] = fieldValue(normalised.substr(start, end - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Summed from the stored 16-bit entries; at most 249 * 65535 = 16318215, which fits.
  int32_t total = 0;
  for (int pair = 0; pair < kMaxPairs; ++pair) total += rule->weight(pair);
  rule->totalWeight = total;
}

void loadRuleText(std::string_view text, RuleTable* table, Console* console) {
  RuleLoader loader(table, console);
  LineSplitter lines(
      [&loader](std::string_view line) { return loader.addLine(line); });
  if (lines.feed(text)) lines.finish();
}

bool openRuleFile(File* file, const std::string& path, Console* console,
                  FileId* id) {
  console->printOpening(path);
  std::string error;
  if (!file->openForRead(path, &error)) {
    console->printOpenResult(false);
    console->reportError(path, error);
    return false;
  }
  console->printOpenResult(true);
  // On a failed opening the caller's id is left as it was.
  if (id != nullptr) *id = file->id();
  return true;
}

bool loadRuleFile(RuleTable* table, Console* console,
                  const std::string& path, FileId* id) {
  // Made before the file is opened, so the table is zeroed even when opening fails. After a later
  // failure it may hold some rules, so callers must heed the result.
  RuleLoader loader(table, console);
  File file;
  if (!openRuleFile(&file, path, console, id)) return false;
  std::string error;

  LineSplitter lines(
      [&loader](std::string_view line) { return loader.addLine(line); });
  // A layered file under another name is refused before its first rule
  // line is read: as classic rules it would empty the output.
  LayeredLook look;
  if (!readChunks(
          &file,
          [&](std::string_view bytes) { return look.feed(bytes) && lines.feed(bytes); },
          &error)) {
    console->reportError(path, error);
    return false;
  }
  // The verdict is asked before lines.finish(), so a refused file's pending last line never
  // becomes a rule.
  look.finish();
  if (look.layered()) {
    console->reportError(path, look.reason());
    return false;
  }
  lines.finish();  // the last line; nothing once loading has stopped
  if (!file.close(&error)) {
    console->reportError(path, error);
    return false;
  }
  return true;
}

}  // namespace strewgen
