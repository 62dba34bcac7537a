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

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_STOP_CLEANUP_H_
