#include "platform/signals.h"

#include <signal.h>

#include "platform/console.h"

namespace veldmor {

namespace {

int hold_depth = 0;
sigset_t mask_before;

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void hold_stop_signals() {
  if (hold_depth++ > 0) return;
  sigset_t set = stop_signals();
  sigprocmask(SIG_BLOCK, &set, &mask_before);
}

void release_stop_signals() {
  if (hold_depth == 0 || --hold_depth > 0) return;
  // A signal that is pending ends the program as soon as the mask is lifted;
  // what was written by then must reach the console.
  console_flush();
  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
}

}  // namespace veldmor
