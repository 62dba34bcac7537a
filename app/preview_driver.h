#ifndef STREWGEN_APP_PREVIEW_DRIVER_H_
#define STREWGEN_APP_PREVIEW_DRIVER_H_

#include "platform/console.h"

namespace strewgen {

// The whole program; returns the exit status: 0 done, 1 failed, 2 a command
// line or a palette that was not understood.
int previewMain(int argc, const char* const* argv, Console* console);

}  // namespace strewgen

#endif  // STREWGEN_APP_PREVIEW_DRIVER_H_
