/*
 * Runs rule text through a real RuleLoader and reports where its reading is likely to surprise.
 * Each line goes to the loader first; its messages land in a MessageCatcher, and a grown count of
 * filled slots shows that the line became a rule. checkLine then splits the same line again,
 * keeping byte positions, and sets its text against the entries just stored in the table. It
 * judges the fields one by one, then the rule as a whole, and sorts that line's findings by
 * column.
 */
#include "rules/classic/rule_check.h"

#include <algorithm>
#include <charconv>

#include "rules/classic/placement_odds.h"

namespace strewgen {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Both texts must match the loader's messages word for word, since take() searches for them;
// otherwise the finding is lost without an error.
constexpr std::string_view kTooManyFields =
    "too many entries in a line (max. 500)";
constexpr std::string_view kTooManyLines = "too many lines (max. 100)";

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

bool allDecimalDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// A rule line with its spaces and tabs dropped, letters in capitals and the
// comment cut off, as the loader sees it, keeping where each character
// stood in the line.
struct NormalisedLine {
  std::string text;
  std::vector<size_t> at;  // the line's byte of each character of text

  explicit NormalisedLine(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (isSpaceOrTab(c)) continue;
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      text += c;
      at.push_back(i);
    }
    // The search comes after the spaces are gone, as in the loader, so "/ /" starts a comment too.
    // Both members are cut alike to stay in step.
    const size_t comment = text.find("//");
    if (comment != std::string::npos) {
      text.resize(comment);
      at.resize(comment);
    }
  }
};

// Decimal digits as a number, saturated at UINT64_MAX.
uint64_t decimalValue(std::string_view digits) {
  uint64_t value = 0;
  for (const char c : digits) {
    const auto digit = static_cast<uint64_t>(c - '0');
    // The test comes before the multiplication, so nothing overflows: after 1844674407370955161 a
    // digit 5 still gives UINT64_MAX exactly, while a 6 saturates. Once there, the value stays
    // there.
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
  }
  return value;
}

std::string number(uint64_t value) {
  // UINT64_MAX has 20 digits, so to_chars cannot run out of room; it writes no terminator, hence
  // the end pointer.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string percent(double share) { return fixedText(share * 100, 2) + "%"; }

}  // namespace

// Finding the message drops all the text caught so far, so that it is reported once; without a
// match the text stays.
bool RuleChecker::MessageCatcher::take(std::string_view message) {
  const size_t at = text_.find(message);
  if (at == std::string::npos) return false;
  text_.clear();
  return true;
}

// Members are set up in the order the class declares them, so messages_ exists before loader_
// takes its address. The lambda holds this, which a copied checker would leave pointing at the old
// one.
RuleChecker::RuleChecker(RuleTable* table)
    : table_(table),
      loader_(table, &messages_),
      lines_([this](std::string_view line) { return addLine(line); }) {}

void RuleChecker::add(int64_t column, RuleFinding::Kind kind,
                      std::string message) {
  findings_.push_back({lineNumber_, column, kind, std::move(message)});
}

bool RuleChecker::addLine(std::string_view line) {
  // Blank and comment lines count too, though they fill no slot.
  ++lineNumber_;
  const bool go_on = loader_.addLine(line);
  if (!go_on && messages_.take(kTooManyLines)) {
    add(1, RuleFinding::Kind::kTooManyLines,
        std::string(kTooManyLines) +
            ": this line and every line after it are ignored");
    return false;
  }
  // Taken right after the line is loaded, so that the message cannot be pinned on a later line.
  const bool too_many_fields = messages_.take(kTooManyFields);
  if (loader_.filled() > filled_) {
    filled_ = loader_.filled();
    slotLines_.push_back(lineNumber_);
    // The loader skips a byte-order mark before the first line; so do the
    // columns.
    if (lineNumber_ == 1 && line.starts_with(kByteOrderMark))
      line.remove_prefix(kByteOrderMark.size());
    checkLine(line, filled_ - 1, too_many_fields);
  }
  return go_on;
}

void RuleChecker::checkLine(std::string_view line, int slot,
                            bool tooManyFields) {
  using Kind = RuleFinding::Kind;
  // Findings from here on belong to this line; the sort at the end leaves earlier ones alone.
  const size_t first_finding = findings_.size();
  const PlacementRule& rule = table_->rules[static_cast<size_t>(slot)];
  const NormalisedLine normalised(line);
  const std::string& text = normalised.text;

  // Each stored field: where it stands in the normalised text and the line.
  struct Field {
    size_t from;  // in the normalised text
    size_t to;
    int64_t column;
  };
  std::vector<Field> fields;
  // Splits at commas just as storeFields does, so fields[k] matches entries[k]. In "5, ,7" the
  // second field is empty and gets column 3, the byte after the first comma.
  for (size_t from = 0;;) {
    const size_t comma = std::min(text.find(',', from), text.size());
    // An empty field stands just after its comma (or before the first).
    const size_t line_at = from < comma              ? normalised.at[from]
                           : from > 0                ? normalised.at[from - 1] + 1
                           : comma < text.size()     ? normalised.at[comma]
                                                     : 0;
    // Reached only when a comma follows the 500th field, the same case in which the loader prints
    // its message.
    if (fields.size() == static_cast<size_t>(kMaxEntries)) {
      if (tooManyFields) {
        add(static_cast<int64_t>(line_at) + 1, Kind::kTooManyFields,
            std::string(kTooManyFields) +
                ": this field and the rest of the line are dropped");
      }
      break;
    }
    fields.push_back({from, comma, static_cast<int64_t>(line_at) + 1});
    if (comma == text.size()) break;
    from = comma + 1;
  }
  // A line that filled a slot has at least one character left, so back() is valid. For "12, 100"
  // the last byte is 6, which gives column 8.
  const int64_t end_column =
      static_cast<int64_t>(normalised.at.back()) + 2;  // just after the rule

  for (size_t k = 0; k < fields.size(); ++k) {
    const Field& f = fields[k];
    const std::string_view field(text.data() + f.from, f.to - f.from);
    // The stored entry, not a second conversion, so the messages quote the number a run uses.
    const uint16_t value = rule.entries[k];
    if (field.empty()) {
      const char* where = k == 0                  ? "a comma at the start"
                          : k + 1 == fields.size() ? "a comma at the end"
                                                  : "two commas in a row";
      add(f.column, Kind::kEmptyField,
          std::string("empty field (") + where + ") reads as 0");
      continue;
    }
    // The field as written, and the part the reading took.
    const size_t first = normalised.at[f.from];
    // Cut from the original line, so inner spaces and small letters show as typed.
    const std::string_view written =
        line.substr(first, normalised.at[f.to - 1] + 1 - first);
    const NumberScan r = readRuleField(field);
    // 0X with no hexadecimal digit after it: the 0 is read alone.
    const bool bare_hex_prefix = r.found && r.end - r.digitsFrom == 1 &&
                                 field[r.digitsFrom] == '0' &&
                                 r.end < field.size() && field[r.end] == 'X';
    if (!r.found || bare_hex_prefix) {
      add(f.column, Kind::kNoNumber,
          quotedText(written) +
              (bare_hex_prefix ? " has no digit after 0x and reads as 0"
                               : " has no number and reads as 0"));
      continue;
    }
    // Begins at the field's first character, so a sign is included; found means r.end is at least
    // 1.
    const std::string_view taken =
        line.substr(first, normalised.at[f.from + r.end - 1] + 1 - first);
    // "0100" is 256 and not 100, while "05" is 5 either way and gets the milder message. Fields
    // with other characters, such as 0x10, are left out. There is no continue from here on: "-1 0"
    // is reported both for its space and for wrapping to 65526.
    if (field[0] == '0' && field.size() > 1 && allDecimalDigits(field)) {
      const uint64_t as_decimal = decimalValue(field);
      add(f.column, Kind::kLeadingZero,
          r.magnitude == as_decimal
              ? quotedText(written) + " begins with 0, so it is hexadecimal; it "
                                  "reads as " + number(value) +
                    " all the same, but a leading 0 makes 010 read as 16"
              : quotedText(written) + " begins with 0, so it is hexadecimal: it "
                                  "reads as " + number(value) + ", not " +
                    number(as_decimal));
    }
    // After a sign, a 0 makes the rest octal.
    if (r.base == 8 && r.end - r.digitsFrom > 1) {
      const uint64_t as_decimal =
          decimalValue(field.substr(r.digitsFrom, r.end - r.digitsFrom));
      // "+010" gives 8 against 10 and is reported; "+05" is 5 both ways and is not.
      if (r.magnitude != as_decimal) {
        add(f.column, Kind::kLeadingZero,
            quotedText(written) + " is octal, as a 0 follows its sign: its digits "
                              "read as " + number(r.magnitude) + ", not " +
                number(as_decimal));
      }
    }
    if (r.end < field.size()) {
      const size_t rest = normalised.at[f.from + r.end];
      add(f.column, Kind::kIgnoredCharacters,
          quotedText(written) + " reads as " + number(value) + ": " +
              quotedText(line.substr(rest, normalised.at[f.to - 1] + 1 - rest)) +
              " after the number is ignored");
    }
    // Only the part that was read counts, so "10 %" is not reported here but "1 0" is.
    if (std::any_of(taken.begin(), taken.end(), isSpaceOrTab)) {
      add(f.column, Kind::kSpaceInNumber,
          quotedText(taken) + " reads as one number, " + number(value) +
              ": spaces inside a number are dropped, and a comma separates "
              "fields");
    }
    // "-0" is left out, as it still reads as 0.
    if (r.magnitude > 65535 || (r.negative && r.magnitude > 0)) {
      add(f.column, Kind::kWrapped,
          quotedText(taken) + " is outside 0 to 65535 and wraps to " +
              number(value));
    }
  }

  // The rule as a whole, from what the loader stored.
  const std::string tile = number(rule.tileId());
  // A missing chance has no field to point at, so the size is tested before fields[1] is used.
  if (fields.size() < 2 || rule.chance() == 0) {
    add(fields.size() < 2 ? end_column : fields[1].column, Kind::kChanceZero,
        std::string(fields.size() < 2 ? "no chance given, so it is 0"
                                      : "chance 0") +
            ": the rule never places, though it still takes a random value "
            "on every cell of tile " + tile);
  } else if (rule.chance() > 100) {
    add(fields[1].column, Kind::kChanceAbove100,
        "chance " + number(rule.chance()) +
            " is above 100: every roll passes, as with 100");
  }
  if (fields.size() < 3) {
    add(end_column, Kind::kNoItem, "the rule has no item: it never places");
  } else if (rule.totalWeight == 0) {
    // This also covers a lone item without a weight, as in "5,100,7", which therefore gets no
    // finding of its own below.
    add(fields[2].column, Kind::kNoWeight,
        "no item has a weight: the rule never places");
  } else {
    // A pair is reported when drawn / 32768 is less than weight / totalWeight, cross-multiplied in
    // 64 bits because the products outgrow 32. With weights 30000 and 10000 the second pair gets
    // 2768 values: 8.45% instead of 25%. With 40000 and 1 the first pair also runs past 32768 but
    // gains, so only the second is reported.
    const std::vector<int32_t> drawn = drawingValues(rule);
    int64_t running = 0;
    // Fields 2, 4, 6 are the items of pairs 0, 1, 2, each followed by its weight.
    for (size_t k = 2; k < fields.size(); k += 2) {
      const int pair = static_cast<int>(k / 2 - 1);
      const std::string item = "item " + number(rule.itemId(pair));
      const uint16_t weight = rule.weight(pair);
      running += weight;
      if (k + 1 == fields.size()) {
        add(fields[k].column, Kind::kItemWithoutWeight,
            item + " has no weight after it: it is never drawn");
      } else if (weight == 0) {
        add(fields[k + 1].column, Kind::kWeightZero,
            item + " has weight 0: it is never drawn");
      } else if (running > kRandomValues &&
                 drawn[static_cast<size_t>(pair)] * int64_t{rule.totalWeight} <
                     int64_t{weight} * kRandomValues) {
        // Past the values a draw can take: fewer draws than the weight says,
        // or none.
        const std::string why = ": the weights add up to " +
                                number(static_cast<uint64_t>(rule.totalWeight)) +
                                ", and a draw reaches only the first 32768";
        const double share = static_cast<double>(drawn[static_cast<size_t>(pair)]) /
                             kRandomValues;
        add(fields[k].column, Kind::kBeyondDrawRange,
            drawn[static_cast<size_t>(pair)] == 0
                ? item + " is never drawn" + why
                : item + " is drawn " + percent(share) + " of the time, not " +
                      percent(static_cast<double>(weight) / rule.totalWeight) +
                      " as its weight says" + why);
      }
    }
  }
  // Findings on the whole rule were added after those on the fields, so columns may be out of
  // order. A stable sort keeps findings on one column in the order they were added.
  std::stable_sort(findings_.begin() + static_cast<std::ptrdiff_t>(first_finding),
                   findings_.end(),
                   [](const RuleFinding& a, const RuleFinding& b) {
                     return a.column < b.column;
                   });
}

std::string formatFinding(std::string_view file, const RuleFinding& finding) {
  std::string text(file);
  text += ':';
  // Lines and columns count from 1, so the casts do not wrap.
  text += number(static_cast<uint64_t>(finding.line));
  text += ':';
  text += number(static_cast<uint64_t>(finding.column));
  text += ": warning: ";
  text += finding.message;
  return text;
}

}  // namespace strewgen
