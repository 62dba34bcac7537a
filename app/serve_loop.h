#ifndef STREWGEN_APP_SERVE_LOOP_H_
#define STREWGEN_APP_SERVE_LOOP_H_

#include "app/command_line.h"
#include "platform/console.h"

namespace strewgen {

// The folder the served page is written to.
inline constexpr char kServedPageFolder[] = "page";

// strewgen --serve: listens first (a port taken is said at once), runs as
// the command line says, writes the world page of the result to page/ and
// serves it, printing the address; then watches the rule file, the files
// it names and the map, and on a save runs again (saves close together
// give one run; a save during a run gives that run up for a new one), the
// open page taking the new data. A run that fails leaves the last good
// page, and the page shows why. Ends with the process (Ctrl-C). Returns
// the exit status when it cannot start.
int runServe(const RunOptions& options, Console* console);

}  // namespace strewgen

#endif  // STREWGEN_APP_SERVE_LOOP_H_
