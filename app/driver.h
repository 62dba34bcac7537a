#ifndef STREWGEN_APP_DRIVER_H_
#define STREWGEN_APP_DRIVER_H_

#include <atomic>

#include "platform/console.h"

namespace strewgen {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadCommandLine = 2;

// The whole run of the tool for the given arguments (argv[0] is the
// program's name). Returns the exit status.
int runStrewgen(int argc, const char* const* argv, Console* console);

struct RunOptions;
// One run as the command line gives it: the records of the area written
// to the output. With `abandon`, a layered run gives up once it is set,
// leaving the output as it was. Returns the exit status.
int runPlacementOf(const RunOptions& options, Console* console,
                   const std::atomic<bool>* abandon = nullptr);

}  // namespace strewgen

#endif  // STREWGEN_APP_DRIVER_H_
