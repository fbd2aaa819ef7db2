// A hook for the tests of stopped runs: with VELDMOR_FAULT set to
// "STEP:N" or "STEP:N:SIGNAL", the program is stopped the N-th time it
// reaches the named step, by SIGKILL or by the named signal (TERM, INT or
// HUP, which a held stop signal defers as a real one would be). Unset or of
// another form, it does nothing. The variable is read once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veldmor {

// Steps of the archived round trip:
//   "unpacked"  the working copy has been made (unpack or copy), not yet opened
//   "edited"    the editor is done with the file, before the pack (also met
//               in the plain form, where nothing follows)
//   "backup"    the backup beside the target has been made
//   "running"   a started program is running (each program counts)
//   "packed"    the pack command has stored the working copy
//   "cleanup"   the backup has been removed, the working copy not yet
void fault_point(std::string_view step);

enum class FaultStop { Kill, Term, Int, Hup };

struct Fault {
  std::string step;
  long count = 0;  // the stop comes at this meeting of the step (from 1)
  FaultStop stop = FaultStop::Kill;
};

// The fault that a VELDMOR_FAULT value asks for; none when it is of
// another form.
std::optional<Fault> parse_fault(std::string_view text);

// The host's part: stops this process as `stop` asks.
void stop_for_fault(FaultStop stop);

}  // namespace veldmor
