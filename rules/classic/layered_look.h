#ifndef STREWGEN_RULES_CLASSIC_LAYERED_LOOK_H_
#define STREWGEN_RULES_CLASSIC_LAYERED_LOOK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line_splitter.h"

namespace strewgen {

// Whether a rule file read as classic (its name does not end in .toml) is
// in fact a layered one: its first line that is not blank or a comment
// (// or #) is a TOML table header ("[[layer]]", "[terrains]") or a
// "key = value" line. A classic rule line holds numbers, commas and
// comments, never either, so a classic file never looks layered; read as
// classic, a layered one would place nothing and empty the output.
class LayeredLook {
 public:
  LayeredLook();

  // Feeds the file's next bytes. Returns false once the file looks
  // layered: read no further.
  bool feed(std::string_view bytes);
  // Ends the file, deciding on a last line without a line end.
  void finish();

  bool layered() const { return layered_; }
  // What to say of a file that looks layered.
  std::string reason() const;

 private:
  bool look(std::string_view line);

  LineSplitter lines_;
  bool decided_ = false;
  bool layered_ = false;
  int64_t line_ = 0;     // the lines seen
  std::string shown_;    // the line that decided it, as it stands
};

// The verdict on a whole text: whether it looks layered.
bool looksLayered(std::string_view text);

}  // namespace strewgen

#endif  // STREWGEN_RULES_CLASSIC_LAYERED_LOOK_H_
