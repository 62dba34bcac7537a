#ifndef STREWGEN_APP_RESOURCE_FAULTS_H_
#define STREWGEN_APP_RESOURCE_FAULTS_H_

#include <new>
#include <string>
#include <system_error>

#include "platform/console.h"

namespace strewgen {

// Runs `run`, and tells memory or a thread it cannot have as a fault like
// any other: the line "PROGRAM: out of memory" (or "PROGRAM: cannot start a
// thread: REASON") on standard error, then what `onFault` makes of the
// line. What the run writes is left as it was: each part beside an output
// is removed as the run unwinds.
template <typename Run, typename OnFault>
auto tellingResourceFaults(Console* console, Run run, OnFault onFault) -> decltype(run()) {
  std::string line;
  try {
    return run();
  } catch (const std::bad_alloc&) {
    line = console->programName() + ": out of memory";
  } catch (const std::system_error& error) {
    line = console->programName() + ": cannot start a thread: " + error.code().message();
  }
  console->printErrorLine(line);
  return onFault(line);
}

}  // namespace strewgen

#endif  // STREWGEN_APP_RESOURCE_FAULTS_H_
