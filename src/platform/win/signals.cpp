// Holding off Ctrl-C, Ctrl-Break and the closing of the console while a
// step runs that must not be cut in the middle. An event that arrives
// meanwhile ends the program when the last hold ends.
#include "platform/signals.h"

#include <atomic>
#include <windows.h>

#include "platform/console.h"

namespace veldmor {

namespace {

int hold_depth = 0;
std::atomic<bool> held{false};
std::atomic<bool> pending{false};
HANDLE released = nullptr;  // set while nothing is held

BOOL WINAPI on_console_event(DWORD event) {
  if (!held.load()) return FALSE;  // the default: the program ends
  pending.store(true);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // Closing, log-off, shut-down: the system ends the process once this
  // returns, so wait here until the step is done.
  if (released != nullptr) ::WaitForSingleObject(released, INFINITE);
  return TRUE;
}

}  // namespace

void hold_stop_signals() {
  if (hold_depth++ > 0) return;
  if (released == nullptr) {
    released = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
  }
  if (released != nullptr) ::ResetEvent(released);
  held.store(true);
}

void release_stop_signals() {
  if (hold_depth == 0 || --hold_depth > 0) return;
  held.store(false);
  if (pending.exchange(false)) {
    // What was written by then must reach the console.
    console_flush();
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  if (released != nullptr) ::SetEvent(released);
}

}  // namespace veldmor
