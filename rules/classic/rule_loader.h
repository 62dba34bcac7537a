#ifndef STREWGEN_RULES_CLASSIC_RULE_LOADER_H_
#define STREWGEN_RULES_CLASSIC_RULE_LOADER_H_

#include <functional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/scan_number.h"
#include "rules/classic/rule_table.h"

namespace strewgen {

inline constexpr char kRuleFileName[] = "strewgen.txt";

// Upper-cases a rule line, drops every space and tab, and cuts it before
// the first "//".
std::string normaliseRuleLine(std::string_view line);

// How one field of a normalised rule line is read: a field that begins with
// 0 is hexadecimal ("0100" is 256; "%X"), any other decimal with an optional
// sign ("%i"). The entry it gives is the value's low 16 bits, or 0 when no
// digit was found.
NumberScan readRuleField(std::string_view field);

// Fills a rule table line by line, printing the two limit messages.
class RuleLoader {
 public:
  // Zeroes the whole table.
  RuleLoader(RuleTable* table, Console* console);

  // Takes the next line of the file (without its line end). Returns false
  // when no further line is wanted: the table is full.
  bool addLine(std::string_view line);

  // The slots filled so far.
  int filled() const { return filled_; }

 private:
  void storeFields(std::string_view normalised, PlacementRule* rule);

  RuleTable* table_;
  Console* console_;
  int filled_ = 0;
  bool firstLine_ = true;
};

// Loads rules from text in memory, as loadRuleFile does from the file.
void loadRuleText(std::string_view text, RuleTable* table, Console* console);

// Opens a rule file, classic or layered, for reading, with its opening
// report: opening "<path>".....ok, or failed! and the reason on standard
// error. With `id`, it receives the file's id.
bool openRuleFile(File* file, const std::string& path, Console* console,
                  FileId* id = nullptr);

// Zeroes the table and loads it from the rule file, with its opening report.
// Returns false when the file cannot be opened or read; the reason is then
// on standard error. With `id`, it receives the file's id, so that a file
// written later can be told apart from it.
bool loadRuleFile(RuleTable* table, Console* console,
                  const std::string& path = kRuleFileName,
                  FileId* id = nullptr);

}  // namespace strewgen

#endif  // STREWGEN_RULES_CLASSIC_RULE_LOADER_H_
