// Holding off the stop signals (SIGINT, SIGTERM, SIGHUP) while a step runs
// that must not be cut in the middle. A signal that arrives meanwhile takes
// effect when the last hold ends: the program then stops as the signal asks.
#pragma once

namespace veldmor {

// Holds nest; each hold_stop_signals is matched by one release.
void hold_stop_signals();
void release_stop_signals();

// Holds the stop signals for the lifetime of the object.
struct StopSignalHold {
  StopSignalHold() { hold_stop_signals(); }
  ~StopSignalHold() { release_stop_signals(); }
  StopSignalHold(const StopSignalHold&) = delete;
  StopSignalHold& operator=(const StopSignalHold&) = delete;
};

}  // namespace veldmor
