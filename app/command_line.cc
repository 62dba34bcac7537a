/*
 * Turns the argument vector into one CommandLineRequest: an action and the RunOptions that go with
 * it. parseCommandLine walks the options by a table and hands their values to applyValue; once
 * they end, a fixed order of tests on what was given picks the mode. Values that depend on the
 * map's size stay text during the walk and are read by the mode functions afterwards, so the order
 * of the options does not matter to them. A refusal is a request too, with kError and its reason,
 * so nothing is printed here. Coordinates after the map path are stored as given, and
 * clampScanArea pulls them into the map at a later step.
 */
#include "app/command_line.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/scan_number.h"

namespace strewgen {

const char kHelpText[] =
    "Usage: strewgen [options] [--] <map_path> <x_min> <y_min> <x_max> <y_max>\n"
    "       strewgen [options] --area X_MIN,Y_MIN,X_MAX,Y_MAX [--] <map_path>\n"
    "       strewgen --check [options] [<map_path> <x_min> <y_min> <x_max> <y_max>]\n"
    "       strewgen --convert-rules [--rules FILE]\n"
    "       strewgen --why X,Y [options] [--] <map_path>\n"
    "       strewgen --serve[=PORT] [options] [--] <map_path> [<x_min> <y_min> <x_max> <y_max>]\n"
    "\n"
    "Scatters items over an area of a world map by the rules of a rule file\n"
    "and writes them as world item records to a script. With --check it\n"
    "writes nothing: it reports what in the rule file reads other than it\n"
    "probably means, and with a map and an area what a run would place.\n"
    "A rule file whose name ends in .toml is a layered rule file (TOML);\n"
    "there a layer or a rule may take a mask painted as a PNG picture and\n"
    "stretched over the map: mask = \"masks/forest.png\", or mask = { file =\n"
    "\"...\", invert = true }, or over an area of it: mask = { file = \"...\",\n"
    "area = [X0, Y0, X1, Y1] }. White keeps the items, black none, grey its share.\n"
    "\n"
    "  map_path                 the world map file\n"
    "  x_min y_min x_max y_max  the area, both corners included: decimal, 0x\n"
    "                           hexadecimal or 0 octal, pulled in to the map\n"
    "\n"
    "Options:\n"
    "  -r, --rules FILE         the rule file (default: strewgen.txt)\n"
    "  -o, --output FILE        the world item script to write\n"
    "                           (default: items.wsc)\n"
    "  -a, --area X_MIN,Y_MIN,X_MAX,Y_MAX\n"
    "                           the area instead of the four numbers after\n"
    "                           the map: decimal, inside the map, minimums\n"
    "                           first, as strewgen-preview takes it\n"
    "      --map-size WIDTHxHEIGHT\n"
    "                           the map's size in cells, each a multiple of 8\n"
    "                           from 8 to 65536 (default: 6144x4096)\n"
    "      --seed N             the random generator's start state, 0 to\n"
    "                           4294967295 (default: 1)\n"
    "      --first-serial N     the first record's serial, 0 to 2147483647\n"
    "                           (default: 0)\n"
    "      --force              replace the output even when it is no world\n"
    "                           item script (a picture, a rule file, ...)\n"
    "      --check              check the rule file (and, with a map and an\n"
    "                           area, count what a run would place); exit\n"
    "                           status 0 when nothing was found, 1 when\n"
    "                           there are warnings\n"
    "      --convert-rules      print a classic rule file as a layered rule\n"
    "                           file (TOML) that places each item as often\n"
    "                           as the classic one does\n"
    "      --why X,Y            tell what a layered rule file gives cell X,Y\n"
    "                           and why, one line a step: for each layer the\n"
    "                           rules that cover its tile, each filter, draw,\n"
    "                           mask, fade, clump, avoid and spacing with its\n"
    "                           values, and the item placed; writes nothing\n"
    "      --serve[=PORT]       run, write the world page of the result to page/\n"
    "                           and serve it at http://127.0.0.1:PORT/ (a free\n"
    "                           port without one); on every save of the rule\n"
    "                           file, a file it names or the map, run again and\n"
    "                           the open page follows; without an area, the\n"
    "                           whole map; Ctrl-C ends it\n"
    "      --serve-address ADDR listen on ADDR instead of loopback alone\n"
    "  -h, --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Option values that are numbers are decimal, or hexadecimal after 0x.\n"
    "Options stand before the map path; \"--\" ends them.\n";

namespace {

// The link between a table row and its effect: applyValue switches on it, and parseCommandLine
// tests it for the options that need no value.
enum class OptionId { kRules, kOutput, kArea, kMapSize, kSeed, kFirstSerial, kForce,
                      kCheck, kConvertRules, kWhy, kServe, kServeAddress, kHelp,
                      kVersion };

// One option's spelling and its need of a value. With takesValue the value may be attached or be
// the next argument; without it, an attached value is refused, --serve=PORT being the one
// exception.
struct OptionSpec {
  std::string_view longName;
  char shortName;  // 0: none
  bool takesValue;
  OptionId id;
};

// Both finders search these rows, so a new option needs a row here and a case for its id. "serve"
// is marked as taking no value so that a bare --serve does not swallow the map path after it;
// parseCommandLine reads its "=PORT" by a branch of its own.
constexpr OptionSpec kOptions[] = {
    {"rules", 'r', true, OptionId::kRules},
    {"output", 'o', true, OptionId::kOutput},
    {"area", 'a', true, OptionId::kArea},
    {"map-size", 0, true, OptionId::kMapSize},
    {"seed", 0, true, OptionId::kSeed},
    {"first-serial", 0, true, OptionId::kFirstSerial},
    {"force", 0, false, OptionId::kForce},
    {"check", 0, false, OptionId::kCheck},
    {"convert-rules", 0, false, OptionId::kConvertRules},
    {"why", 0, true, OptionId::kWhy},
    {"serve", 0, false, OptionId::kServe},
    {"serve-address", 0, true, OptionId::kServeAddress},
    {"help", 'h', false, OptionId::kHelp},
    {"version", 0, false, OptionId::kVersion},
};

// Expects the name without its dashes and compares it whole, so "rule" does not find "rules". The
// pointer returned points into the static table and stays valid.
const OptionSpec* findLong(std::string_view name) {
  for (const OptionSpec& option : kOptions)
    if (option.longName == name) return &option;
  return nullptr;
}

const OptionSpec* findShort(char name) {
  // Rows without a short form hold 0 there, which must not count as a letter that matches.
  for (const OptionSpec& option : kOptions)
    if (option.shortName != 0 && option.shortName == name) return &option;
  return nullptr;
}

// Puts an option's value into *options; returns the reason when the value
// is not one the option takes.
std::string applyValue(OptionId id, std::string_view value,
                       RunOptions* options) {
  // Numbers are parsed into 64 bits against a limit that is also the largest value of the field
  // they go to, so the narrowing casts below lose nothing.
  uint64_t number = 0;
  switch (id) {
    case OptionId::kRules:
    case OptionId::kOutput:
      if (value.empty()) return "the file name is empty";
      (id == OptionId::kRules ? options->rulesPath : options->outputPath) =
          value;
      (id == OptionId::kRules ? options->rulesGiven : options->outputGiven) = true;
      return "";
    case OptionId::kArea:
      // Read once the map's size is known, whichever came first.
      options->areaText = value;
      options->hasAreaOption = true;
      return "";
    case OptionId::kMapSize:
      // A repeated --map-size overwrites the earlier one, and the kept area and cell texts are
      // later read against the last.
      if (auto size = parseMapSize(value)) {
        options->mapSize = *size;
        return "";
      }
      return quotedText(value) + " is not " + kMapSizeForm;
    case OptionId::kSeed:
      if (!parsePlainNumber(value, UINT32_MAX, &number))
        return quotedText(value) + " is not a number from 0 to 4294967295";
      options->seed = static_cast<uint32_t>(number);
      return "";
    case OptionId::kFirstSerial:
      if (!parsePlainNumber(value, INT32_MAX, &number))
        return quotedText(value) + " is not a number from 0 to 2147483647";
      options->firstSerial = static_cast<int32_t>(number);
      return "";
    case OptionId::kWhy:
      // Read once the map's size is known, whichever came first.
      options->whyText = value;
      options->whyGiven = true;
      return "";
    case OptionId::kServe:
      // Only --serve=PORT gets here. A bare --serve sets the flag in parseCommandLine and leaves
      // the port alone, so it is 0 unless an earlier --serve=PORT set it.
      if (!parsePlainNumber(value, 65535, &number))
        return quotedText(value) + " is not a port from 0 to 65535";
      options->serve = true;
      options->servePort = static_cast<uint16_t>(number);
      return "";
    case OptionId::kServeAddress:
      // An empty address has to be refused rather than stored: parseCommandLine knows that
      // --serve-address was given only by this string not being empty.
      if (value.empty()) return "the address is empty";
      options->serveAddress = value;
      return "";
    // parseCommandLine acts on these ids itself and goes on or returns before it would call
    // applyValue.
    case OptionId::kForce:
    case OptionId::kCheck:
    case OptionId::kConvertRules:
    case OptionId::kHelp:
    case OptionId::kVersion:
      break;
  }
  return "";
}

// Makes a fresh request, so what was parsed so far is dropped and options holds the defaults;
// callers look at action before anything else. The option may be raw argument text, hence
// printableText.
CommandLineRequest failure(std::string_view option, std::string_view reason) {
  CommandLineRequest request;
  request.action = CommandLineRequest::Action::kError;
  request.error = printableText(option) + ": " + std::string(reason);
  return request;
}

// A run or a check with --area: the map path alone follows the options.
CommandLineRequest withAreaOption(bool check, const char* first, int positional,
                                  CommandLineRequest request) {
  // The request came by value, so what is written through this reference goes into the copy that
  // is returned.
  RunOptions& options = request.options;
  // Five is told apart from the other wrong counts only for a clearer message: "-a 0,0,9,9 MAP 0 0
  // 9 9" names the area twice. The count is tested before first is used, as it is a map path only
  // when a positional argument is left.
  if (positional == 5)
    return failure("--area", "the area is given twice: by --area and after the map");
  if (positional != 1) return failure("--area", "takes the map path alone after the options");
  if (!parseAreaText(options.areaText, options.mapSize, &options.requestedArea))
    return failure("--area", areaTextFault(options.areaText, options.mapSize));
  request.action = check ? CommandLineRequest::Action::kCheck : CommandLineRequest::Action::kRun;
  options.mapPath = first;
  return request;
}

// --why X,Y: the map path alone follows the options, or with the four
// numbers of a run's area, which it does not need.
CommandLineRequest withWhy(bool check, bool convert, const char* const* rest, int positional,
                           CommandLineRequest request) {
  if (check) return failure("--why", "cannot go with --check");
  if (convert) return failure("--why", "cannot go with --convert-rules");
  RunOptions& options = request.options;
  // A view into the request's own whyText, so that string must not change while text is in use.
  const std::string_view text = options.whyText;
  const size_t comma = text.find(',');
  uint64_t x = 0, y = 0;
  // "1200,800" splits at index 4 into 1200 and 800. The comma test has to come first: npos + 1
  // wraps to 0, so without it "1200" would be read as x and as y. Only the first comma splits, so
  // "1,2,3" leaves "2,3" for y, which is refused.
  if (comma == std::string_view::npos || !parsePlainNumber(text.substr(0, comma), UINT32_MAX, &x) ||
      !parsePlainNumber(text.substr(comma + 1), UINT32_MAX, &y))
    return failure("--why", quotedText(text) + " is not a cell: it reads X,Y, as \"1200,800\"");
  // Compared in 64 bits, before the casts to int32_t below. On a map 6144 wide x may be at most
  // 6143, so a value such as 4294967295 is turned away here and cannot become a negative cell.
  if (x >= static_cast<uint64_t>(options.mapSize.width) ||
      y >= static_cast<uint64_t>(options.mapSize.height))
    return failure("--why", "cell " + quotedText(text) + " lies outside the map of " +
                                decimalText(options.mapSize.width) + "x" +
                                decimalText(options.mapSize.height) + " cells");
  // Five arguments are let through so that --why can be put in front of a run's command line as it
  // stands; rest[1] to rest[4] are not read. With --area the map path has to be alone, and the
  // area's text is not read either.
  if (positional != 1 && !(positional == 5 && !options.hasAreaOption))
    return failure("--why", "takes the map path alone after the options");
  options.whyX = static_cast<int32_t>(x);
  options.whyY = static_cast<int32_t>(y);
  options.mapPath = rest[0];
  request.action = CommandLineRequest::Action::kWhy;
  return request;
}

// --serve: the map path, and the area after it or by --area; without one
// the whole map.
CommandLineRequest withServe(bool check, bool convert, const char* const* rest, int positional,
                             CommandLineRequest request) {
  RunOptions& options = request.options;
  // parseCommandLine comes here when either of the two options was given, so without the serve
  // flag it was --serve-address by itself.
  if (!options.serve) return failure("--serve-address", "goes with --serve alone");
  if (check) return failure("--serve", "cannot go with --check");
  if (convert) return failure("--serve", "cannot go with --convert-rules");
  // Serving is chosen before --why in parseCommandLine, so without this test the cell asked about
  // would be dropped without a word.
  if (options.whyGiven) return failure("--serve", "cannot go with --why: the page answers why");
  if (options.hasAreaOption) {
    // Used for its count checks and for reading the area; the kRun it sets is overwritten below. A
    // refusal must go back at once, or kServe would replace the kError and hide it.
    request = withAreaOption(false, rest[0], positional, request);
    if (request.action == CommandLineRequest::Action::kError) return request;
  } else if (positional == 1) {
    options.mapPath = rest[0];
    // Both corners belong to the area, hence the - 1: a map of 6144x4096 gives 0, 0, 6143, 4095.
    options.requestedArea = {0, 0, options.mapSize.width - 1, options.mapSize.height - 1};
  } else if (positional == 5) {
    // Here the count must be exactly 5, while a plain run passes over further arguments.
    options.mapPath = rest[0];
    options.requestedArea = {parseCoordinate(rest[1]), parseCoordinate(rest[2]),
                             parseCoordinate(rest[3]), parseCoordinate(rest[4])};
  } else {
    return failure("--serve", "takes the map path, and the area after it or none");
  }
  request.action = CommandLineRequest::Action::kServe;
  return request;
}

}  // namespace

// The first option that cannot be read ends the walk, so "--seed x --help" is an error while
// "--help --seed x" shows the help. An option given twice keeps its last value, since both write
// the same field.
CommandLineRequest parseCommandLine(int argc, const char* const* argv) {
  CommandLineRequest request;
  // These two are not part of RunOptions: they live only until the mode is chosen and leave this
  // function as the action.
  bool check = false;
  bool convert = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The marker itself is skipped, so a map path that begins with "-" can follow it. It still
    // counts for optionsGiven, as it moves i past 1.
    if (arg == "--") {
      ++i;
      break;
    }
    // An empty argument ends the options as well; the test also keeps arg[0] from being read when
    // there is no character.
    if (arg.empty() || arg[0] != '-') break;  // the map path

    // The option as written, for messages, and a value given with it.
    std::string_view name = arg;
    const OptionSpec* option = nullptr;
    bool has_value = false;
    std::string_view value;
    if (arg.starts_with("--")) {
      const size_t equals = arg.find('=');
      // For "--seed=5" equals is 6, which leaves "--seed" as the name and "5" as the value.
      // Without "=" it is npos, and substr then keeps the whole argument.
      name = arg.substr(0, equals);
      option = findLong(name.substr(2));
      // An unknown name falls through to the common error below, which shows it without the value.
      if (option != nullptr && equals != std::string_view::npos) {
        if (option->id == OptionId::kServe) {
          // Its port is optional, so given with "=" alone.
          const std::string reason =
              applyValue(OptionId::kServe, arg.substr(equals + 1), &request.options);
          if (!reason.empty()) return failure(name, reason);
          continue;
        }
        if (!option->takesValue) return failure(name, "takes no value");
        has_value = true;
        value = arg.substr(equals + 1);
      }
    } else if (arg.size() >= 2) {
      // Only the first letter is looked up, so short options cannot be bundled: "-rh" is the rule
      // file "h". A letter that takes no value must stand alone, and "-hx" is refused as a whole.
      option = findShort(arg[1]);
      if (option != nullptr && arg.size() > 2) {
        if (!option->takesValue) return failure(arg, "unknown option");
        name = arg.substr(0, 2);
        has_value = true;  // -rFILE
        // All after the letter is the value, an "=" too: "-r=a.txt" names the file "=a.txt".
        value = arg.substr(2);
      }
    }
    // A lone "-" ends up here too: it does not count as a map path above, and neither branch looks
    // it up.
    if (option == nullptr) return failure(name, "unknown option");

    if (option->id == OptionId::kHelp) {
      request.action = CommandLineRequest::Action::kHelp;
      return request;
    }
    if (option->id == OptionId::kVersion) {
      request.action = CommandLineRequest::Action::kVersion;
      return request;
    }
    if (option->id == OptionId::kCheck) {
      check = true;
      continue;
    }
    if (option->id == OptionId::kConvertRules) {
      convert = true;
      continue;
    }
    if (option->id == OptionId::kForce) {
      request.options.force = true;
      continue;
    }
    if (option->id == OptionId::kServe) {
      request.options.serve = true;
      continue;
    }
    // The next argument is taken whatever it looks like, so "--rules --force" names a file
    // "--force". The ++i keeps the loop from reading it again as an option.
    if (!has_value) {
      if (i + 1 >= argc) return failure(name, "needs a value");
      value = argv[++i];
    }
    const std::string reason = applyValue(option->id, value, &request.options);
    if (!reason.empty()) return failure(name, reason);
  }

  // From here on i stands on the first positional argument and does not move, so argv + i is the
  // list the mode functions get.
  const int positional = argc - i;
  request.optionsGiven = i > 1;
  // Catches "-r FILE MAP 0,0,9,9", which would otherwise end in the bare usage line or in a
  // message about counts. The test for 2 arguments comes before argv[i + 1] is read. Without
  // options the usage line is still the answer.
  if (request.optionsGiven && !check && !convert && !request.options.hasAreaOption &&
      positional == 2 && std::string_view(argv[i + 1]).find(',') != std::string_view::npos)
    return failure("-a", "the area " + quotedText(argv[i + 1]) +
                             " in one argument is given by -a before the map (-a "
                             "X_MIN,Y_MIN,X_MAX,Y_MAX MAP), or as four numbers after it");
  // The order of these tests settles which mode wins, and the winner refuses the modes it cannot
  // go with: withServe turns away check, convert and why, and withWhy turns away check and
  // convert. Moving a test changes which function must do the refusing.
  if (request.options.serve || !request.options.serveAddress.empty())
    return withServe(check, convert, argv + i, positional, request);
  if (request.options.whyGiven)
    return withWhy(check, convert, argv + i, positional, request);
  // With --convert-rules the area's text is passed over unread, as a conversion uses no area.
  if (request.options.hasAreaOption && !convert)
    return withAreaOption(check, argv[i], positional, request);
  if (convert) {
    if (check) return failure("--convert-rules", "cannot go with --check");
    if (positional != 0)
      return failure("--convert-rules", "takes no map and no area");
    request.action = CommandLineRequest::Action::kConvertRules;
    request.options.hasMap = false;
    return request;
  }
  if (check) {
    // Stricter than a run: six arguments are refused here, while a run ignores the sixth.
    if (positional != 0 && positional != 5) {
      return failure("--check",
                     "takes no map, or a map path and its four coordinates");
    }
    request.action = CommandLineRequest::Action::kCheck;
    if (positional == 0) {
      request.options.hasMap = false;
      return request;
    }
  } else if (positional < 5) {
    // Covers a call without arguments as well. The options are read by now, so a bad one was
    // reported before it could come to this.
    request.action = CommandLineRequest::Action::kUsageLine;
    return request;
  }
  // A check with a map and a plain run both end here; the run keeps kRun, the action a new request
  // starts with. At least five arguments are left, so the four reads below stay inside argv.
  RunOptions& options = request.options;
  options.mapPath = argv[i];
  options.requestedArea = {parseCoordinate(argv[i + 1]),
                           parseCoordinate(argv[i + 2]),
                           parseCoordinate(argv[i + 3]),
                           parseCoordinate(argv[i + 4])};
  return request;
}

int32_t parseCoordinate(std::string_view argument) {
  uint32_t value = 0;
  // Text that is no number is not an error but 0. The bits of a large number are kept, so
  // "4294967295" comes out as -1: as a minimum it is later pulled up to 0, as a maximum it makes
  // the area empty.
  if (!scanIntegerForm(argument, &value)) return 0;
  return static_cast<int32_t>(value);
}

// On a map 6144 wide, columns 7000 to 8000 become 7000 to 6143: the minimum is not pulled down, so
// an area beyond the map holds no cell instead of shrinking to the last column.
ScanArea clampScanArea(ScanArea requested, const MapSize& size) {
  ScanArea area = requested;
  area.x_min = std::max(area.x_min, 0);
  area.y_min = std::max(area.y_min, 0);
  area.x_max = std::min(area.x_max, size.width - 1);
  area.y_max = std::min(area.y_max, size.height - 1);
  return area;
}

}  // namespace strewgen
