// A program for the console runs under wine (tests/e2e/wine_console_run.sh):
// sends itself Ctrl-C and writes "held" half a second later. With the
// argument "hold" it does so inside a hold of the stop events, and after
// the release it writes "not stopped". A held Ctrl-C must end it at the
// release (after "held", before "not stopped"); without the hold it ends
// before "held".
#include <windows.h>

#include <string>

#include "platform/console.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  bool hold = argc > 1 && std::string(argv[1]) == "hold";
  if (hold) veldmor::hold_stop_signals();
  if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    veldmor::console_out("no console event\n");
    return 3;
  }
  ::Sleep(500);
  veldmor::console_out("held\n");
  veldmor::console_flush();
  if (hold) veldmor::release_stop_signals();
  veldmor::console_out("not stopped\n");
  return 0;
}
