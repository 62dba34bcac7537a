#include "app/preview_driver.h"

#include <new>
#include <system_error>
#include <string>

#include "app/preview_command_line.h"
#include "platform/start_up.h"
#include "preview/preview_run.h"

namespace strewgen {

namespace {

int previewRequest(int argc, const char* const* argv, Console* console) {
  console->setProgramName("strewgen-preview");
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
  try {
    return previewRequest(argc, argv, console);
  } catch (const std::bad_alloc&) {
    console->printErrorLine("strewgen-preview: out of memory");
    return 1;
  } catch (const std::system_error& error) {
    // A thread that cannot be had, at a limit of the system's.
    console->printErrorLine("strewgen-preview: cannot start a thread: " + error.code().message());
    return 1;
  }
}

}  // namespace strewgen
