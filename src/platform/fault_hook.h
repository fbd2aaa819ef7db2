// A hook for the tests of stopped runs: with VELDMOR_FAULT set to
// "STEP:N" or "STEP:N:SIGNAL", the program is stopped the N-th time it
// reaches the named step, by SIGKILL or by the named signal (TERM, INT or
// HUP, which a held stop signal defers as a real one would be); with
// "STEP:N:FAIL" the N-th try of a file step that can fail (see
// fault_refuses) fails instead. Unset or of another form, it does nothing.
// The variable is read once.
//
// The file layer also tells the hook of each flush, rename, removal and
// second name it makes, so that a test in the same process can see their
// order, which no look at the files afterwards shows.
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

enum class FaultStop { Kill, Term, Int, Hup, Fail };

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

// File steps that the layer reports, with the paths it used (`to` is
// empty but for "rename" and "link"):
//   "sync"      a file's data flushed to the disk
//   "sync-dir"  a directory flushed, so that the renames into it are on the disk
//   "rename"    FROM renamed to TO (replacing a file there, or never, as asked)
//   "remove"    a file removed
//   "link"      the second name TO given to the file FROM
//   "lock-opened"  a directory's lock file opened, not yet locked
void note_file_step(std::string_view step, std::string_view path, std::string_view to = {});

// Whether this try of the file step should fail, as "STEP:N:FAIL" asks
// ("link": the layer then refuses the second name as a file system without
// them would).
bool fault_refuses(std::string_view step);

// For tests inside one process: `watcher` is given every file step noted
// from now on (none: no longer).
using FileStepWatcher = void (*)(std::string_view step, std::string_view path, std::string_view to);
void watch_file_steps(FileStepWatcher watcher);

}  // namespace veldmor
