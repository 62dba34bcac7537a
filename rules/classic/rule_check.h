#ifndef STREWGEN_RULES_CLASSIC_RULE_CHECK_H_
#define STREWGEN_RULES_CLASSIC_RULE_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_splitter.h"
#include "rules/classic/rule_loader.h"
#include "rules/classic/rule_table.h"

namespace strewgen {

// A place in a rule file whose text reads other than it probably means.
struct RuleFinding {
  enum class Kind {
    kLeadingZero,        // 0100 is hexadecimal (+010 octal)
    kIgnoredCharacters,  // 1.5 reads as 1
    kSpaceInNumber,      // 32 77 reads as 3277
    kNoNumber,           // grass, a lone sign, 0x alone: 0
    kEmptyField,         // two commas in a row, a comma at either end: 0
    kWrapped,            // outside 0 ... 65535: 70000 is 4464, -1 is 65535
    kChanceZero,         // never places, though it still rolls
    kChanceAbove100,     // every roll passes
    kNoItem,             // a rule without an item never places
    kNoWeight,           // a rule whose weights are all 0 never places
    kItemWithoutWeight,  // an odd last field: never drawn
    kWeightZero,         // never drawn
    kBeyondDrawRange,    // past the 32768 values a draw can take
    kTooManyFields,      // past the 500th field: dropped
    kTooManyLines,       // past the 100th rule: ignored
  };
  int64_t line = 0;  // from 1
  int64_t column = 0;  // bytes from the start of the line, from 1
  Kind kind = Kind::kNoNumber;
  std::string message;
};

// Checks rule text as the loader reads it. The table is filled by the very
// loader a run uses, and every finding comes from what the loader made of
// the text, so the check can neither miss nor invent a difference.
// Findings come in line order, and within a line in column order. Feed
// the text in chunks of any size.
class RuleChecker {
 public:
  // Zeroes the table; it must outlive the checker.
  explicit RuleChecker(RuleTable* table);
  RuleChecker(const RuleChecker&) = delete;
  RuleChecker& operator=(const RuleChecker&) = delete;

  // Returns false once loading has stopped (after the 100th rule).
  bool feed(std::string_view bytes) { return lines_.feed(bytes); }
  void finish() { lines_.finish(); }

  const std::vector<RuleFinding>& findings() const { return findings_; }
  // The line each filled slot came from, in slot order.
  const std::vector<int64_t>& slotLines() const { return slotLines_; }

 private:
  // Keeps the loader's messages, so that they become findings at the line
  // being loaded.
  class MessageCatcher : public Console {
   public:
    void print(std::string_view text) override { text_ += text; }
    void printErrorLine(std::string_view line) override { text_ += line; }
    bool take(std::string_view message);

   private:
    std::string text_;
  };

  bool addLine(std::string_view line);
  void checkLine(std::string_view line, int filledSlot, bool tooManyFields);
  void add(int64_t column, RuleFinding::Kind kind, std::string message);

  RuleTable* table_;
  MessageCatcher messages_;
  RuleLoader loader_;
  LineSplitter lines_;
  int64_t lineNumber_ = 0;
  int filled_ = 0;
  std::vector<RuleFinding> findings_;
  std::vector<int64_t> slotLines_;
};

// The line "FILE:LINE:COLUMN: warning: MESSAGE" of a finding.
std::string formatFinding(std::string_view file, const RuleFinding& finding);

}  // namespace strewgen

#endif  // STREWGEN_RULES_CLASSIC_RULE_CHECK_H_
