/*
 * Turns the preview's command line into an exit status; start-up, parsing and the run share one
 * guard, so memory or a thread that cannot be had ends as status 1.
 */
#include "app/preview_driver.h"

#include <string>

#include "app/preview_command_line.h"
#include "app/resource_faults.h"
#include "platform/start_up.h"
#include "preview/preview_run.h"

namespace strewgen {

namespace {

int previewRequest(int argc, const char* const* argv, Console* console) {
  if (!startUp()) {
    console->printErrorLine("strewgen-preview: cannot prepare the process");
    return 1;
  }
  PreviewOptions options;
  std::string error;
  if (!parsePreviewCommandLine(argc, argv, &options, &error)) {
    console->printErrorLine("strewgen-preview: " + error);
    console->printErrorLine("Try 'strewgen-preview --help'.");
    return 2;
  }
  // Help wins when both flags are set; either ends here, before runPreview.
  if (options.help) {
    console->print(kPreviewUsage);
    return 0;
  }
  if (options.version) {
    console->printLine("strewgen-preview " STREWGEN_VERSION);
    return 0;
  }
  return runPreview(options, console);
}

}  // namespace

int previewMain(int argc, const char* const* argv, Console* console) {
  // Set before the guarded call, whose fault line begins with this name.
  console->setProgramName("strewgen-preview");
  // The handler ignores the line, which is already printed by then.
  return tellingResourceFaults(
      console, [&] { return previewRequest(argc, argv, console); },
      [](const std::string&) { return 1; });
}

}  // namespace strewgen
