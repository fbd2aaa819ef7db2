// One run at a time in every directory that a run writes in: the work
// directory of the archived form (the working copy has one fixed name) and
// the directory of each target (the target is rewritten there, and the
// round trip keeps its backup and the archiver its temporaries beside it).
// A run holds their locks from before its first file to its end, and the
// archivers it starts hold them with it until they end. A listing takes
// none of them but the work directory's, for an unpack alone. A
// run that is killed leaves its lock files, unlocked; the next run takes
// them.
#pragma once

#include <string>
#include <vector>

#include "config/suite_settings.h"
#include "platform/dos_files.h"

namespace veldmor {

// How long a run waits for another run's hold to end.
constexpr int work_dir_lock_wait_ms = 5000;

// Takes, before the run's first file, the locks of the directories in
// `target_dirs` (as search prefixes: "LOG\", "/srv/log/", or empty for the
// current directory) and, in the archived form, of the work directory,
// waiting up to work_dir_lock_wait_ms for all of them at once. A directory
// where no lock file can be made (missing, or may not be written) is passed
// over: nothing can be made there by this run or another. False after a
// message on standard error naming the directory when the locks cannot be
// had; then nothing is held.
bool hold_run_directories(const SuiteSettings& settings, const std::vector<std::string>& target_dirs);

// In the archived form, makes sure the work directory's lock is held: true
// at once when hold_run_directories took it (or passed it over); otherwise
// takes it (waiting as above) and keeps it to the end of the run. False
// after a message on standard error naming the work directory when it
// cannot be had. In the plain form it does nothing and gives true.
bool hold_work_dir(const SuiteSettings& settings);

// For a listing, which holds no lock through its run: takes the work
// directory's lock for the unpack of one file (waiting as above), to be let
// go with release_work_dir once the file is read. When another run holds
// it, a message says once that the archives only an unpack reads are not
// listed, and it is not tried again in the run: a listing waits once. In
// the plain form, or where no lock file can be made, it gives true.
bool hold_work_dir_for_reading(const SuiteSettings& settings);

// Adds the lock of one more directory, met during the run (the directory
// of the file a target's symbolic link leads to): true at once when it is
// held already or no lock file can be made there. Since other locks are
// held, it is only tried, again and again for up to work_dir_lock_wait_ms,
// never waited on. False after a message naming the directory and `file`
// (which is then not worked on).
bool hold_directory_also(const std::string& dir, const std::string& file);

// A file rewritten in place in a directory whose lock was passed over (no
// lock file can be made there, yet the file itself may be written) is
// locked itself: true at once when the run holds the lock of `dir` (the
// directory the file is in, as above); otherwise the open `file` is locked
// (waiting up to work_dir_lock_wait_ms) until it is closed. False after a
// message naming `name` and the reason when that lock cannot be had; the
// file is then not worked on.
bool hold_file_in_unlocked_directory(const DosFile& file, const std::string& dir, const std::string& name);

// Lets go of every lock held (their lock files are removed).
void release_work_dir();

}  // namespace veldmor
