// Fuzzes the rule checker: any bytes give findings without a crash, the
// same findings however the bytes are fed, findings in line order on one
// line each, and the very table the loader makes of the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rules/classic/rule_check.h"
#include "rules/classic/rule_loader.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Drops the loader's messages, since only the table it fills is compared here.
class NullConsole : public strewgen::Console {
 public:
  void print(std::string_view) override {}
  void printErrorLine(std::string_view) override {}
};

struct Checked {
  std::unique_ptr<strewgen::RuleTable> table =
      std::make_unique<strewgen::RuleTable>();
  std::vector<std::string> findings;
  std::vector<int64_t> slotLines;
};

// Feeds the text `chunk` bytes at a time, the last piece being whatever is left. `chunk` must be
// at least 1, or the loop would not advance. Once feed() returns false, nothing more is fed and
// finish() is left out.
Checked checkText(std::string_view text, size_t chunk) {
  Checked result;
  strewgen::RuleChecker checker(result.table.get());
  bool going = true;
  for (size_t at = 0; going && at < text.size(); at += chunk)
    going = checker.feed(text.substr(at, chunk));
  if (going) checker.finish();
  int64_t line = 1;
  for (const strewgen::RuleFinding& f : checker.findings()) {
    // Several findings may share a line, so the order is checked with >= and not >.
    check(f.line >= line && f.column >= 1 && !f.message.empty());
    line = f.line;
    const std::string formatted = strewgen::formatFinding("f", f);
    check(formatted.find('\n') == std::string::npos);
    result.findings.push_back(formatted);
  }
  result.slotLines = checker.slotLines();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strewgen;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The added 1 keeps the chunk above zero for empty text, and any other text still goes in as one
  // piece.
  const Checked whole = checkText(text, text.size() + 1);
  // Pieces of 1 to 7 bytes split lines at varying places: 10 bytes give a chunk of 4, fed as 4, 4
  // and 2.
  const Checked pieces = checkText(text, 1 + size % 7);
  check(whole.findings == pieces.findings);
  check(whole.slotLines == pieces.slotLines);
  check(whole.slotLines.size() <= kMaxRules);
  // Strictly rising, so no two slots come from the same line.
  for (size_t i = 1; i < whole.slotLines.size(); ++i)
    check(whole.slotLines[i] > whole.slotLines[i - 1]);

  auto loaded = std::make_unique<RuleTable>();
  NullConsole console;
  loadRuleText(text, loaded.get(), &console);
  // Goes over all slots, not just those in slotLines, so a slot that only one side filled shows up
  // too.
  for (int slot = 0; slot < kMaxRules; ++slot) {
    check(whole.table->rules[slot].entries == loaded->rules[slot].entries);
    check(whole.table->rules[slot].totalWeight ==
          loaded->rules[slot].totalWeight);
  }
  return 0;
}
