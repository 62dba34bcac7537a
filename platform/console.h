#ifndef STREWGEN_PLATFORM_CONSOLE_H_
#define STREWGEN_PLATFORM_CONSOLE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace strewgen {

// The tool's console. Progress goes to standard output, where every piece is
// flushed at once so that a line shows before the slow step that follows it;
// diagnostics go to standard error as "strewgen: <file>: <reason>".
class Console {
 public:
  virtual ~Console() = default;

  // Writes text to standard output, as it stands, and flushes.
  virtual void print(std::string_view text) = 0;
  // Writes one whole line (the line end is added) to standard error.
  virtual void printErrorLine(std::string_view line) = 0;

  void printLine(std::string_view text);
  // The first piece of an opening report: opening "<name>".....
  void printOpening(std::string_view name);
  // Completes an opening report with "ok" or "failed!".
  void printOpenResult(bool ok);
  // "<program>: <file>: <reason>" on standard error.
  void reportError(std::string_view file, std::string_view reason);

  // The name that starts every diagnostic; "strewgen" unless set.
  void setProgramName(std::string_view name) { programName_ = name; }
  const std::string& programName() const { return programName_; }

 private:
  std::string programName_ = "strewgen";
};

// Text for a one-line message: control characters are written as \xNN.
std::string printableText(std::string_view text);
// The same in double quotes: "text".
std::string quotedText(std::string_view text);
// Text for a message that quotes what a user wrote, where what looks right
// may not be: besides control characters, bytes that begin no whole UTF-8
// character and characters that show nothing (a byte-order mark, spaces of
// no width, a space that does not break) are written as \xNN, a byte each.
std::string visibleText(std::string_view text);

// Text as a JSON (and so JavaScript) string, quotes included: control
// characters and "<" (which could end a script) as \u00NN.
std::string jsonText(std::string_view text);
// A whole number in decimal: "-42".
std::string decimalText(int64_t value);

// A number of 0 or more with `decimals` (0 ... 6) digits after the point,
// rounded to the nearest: fixedText(2.0 / 3, 2) is "0.67".
std::string fixedText(double value, int decimals);

// The process's standard output and standard error.
class StdConsole : public Console {
 public:
  void print(std::string_view text) override;
  void printErrorLine(std::string_view line) override;
};

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_CONSOLE_H_
