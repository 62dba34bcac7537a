/*
 * Wraps the arguments and a standard console in objects that outlive the previewMain call.
 */
#include "app/preview_driver.h"
#include "platform/console.h"
#include "platform/start_up.h"

int main(int argc, char** argv) {
  const strewgen::CommandLine command_line(argc, argv);
  strewgen::StdConsole console;
  return strewgen::previewMain(command_line.argc(), command_line.argv(),
                               &console);
}
