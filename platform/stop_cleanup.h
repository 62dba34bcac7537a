#ifndef STREWGEN_PLATFORM_STOP_CLEANUP_H_
#define STREWGEN_PLATFORM_STOP_CLEANUP_H_

#include <string>

namespace strewgen {

// Files that a stop of the process from outside (Ctrl-C, a request to
// terminate, the terminal closing) removes before the process ends: the
// parts of outputs not yet written whole. A stop that cannot be caught
// (SIGKILL) leaves them; they are then known by their names.

// Returns a ticket for forgetOnStop(), or -1 when too many are listed (the
// file is then left to the next run).
int removeOnStop(const std::string& path);

// Takes a file off the list, once it is gone or has become the output.
void forgetOnStop(int ticket);

// While one is alive, a stop from outside waits: it takes effect, as it
// would have, once the last is gone. For steps that must be done together
// or not at all (a page written and put in place with its script), a
// second or so, never for long: on Windows a stop waits 5 s at the most.
class StopHold {
 public:
  StopHold();
  ~StopHold();
  StopHold(const StopHold&) = delete;
  StopHold& operator=(const StopHold&) = delete;
};

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_STOP_CLEANUP_H_
