#ifndef STREWGEN_APP_DRIVER_H_
#define STREWGEN_APP_DRIVER_H_

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/console.h"

namespace strewgen {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadCommandLine = 2;

// The whole run of the tool for the given arguments (argv[0] is the
// program's name). Returns the exit status.
int runStrewgen(int argc, const char* const* argv, Console* console);

struct RunOptions;
struct LoadedRules;

// What the served loop asks of a run besides a plain run's work.
struct RunHooks {
  // Set from another thread, a layered run gives up, leaving the output
  // as it was.
  const std::atomic<bool>* abandon = nullptr;
  // Called with where the records can be read, written whole, before they
  // replace the output: false leaves the output as it was and fails the
  // run (the hook tells why).
  std::function<bool(const std::string& written)> beforeCommit;
  // Takes what a layered run loaded, before its scan.
  std::function<void(std::shared_ptr<const LoadedRules>)> loaded;
};

// One run as the command line gives it: the records of the area written
// to the output. Returns the exit status.
int runPlacementOf(const RunOptions& options, Console* console,
                   const RunHooks* hooks = nullptr);

}  // namespace strewgen

#endif  // STREWGEN_APP_DRIVER_H_
