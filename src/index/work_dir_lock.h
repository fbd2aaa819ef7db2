// One run at a time per work directory in the archived form: the working
// copy has one fixed name, so a run holds the work directory's lock for as
// long as it uses it (to the end of the run), and the archivers it starts
// hold it with it until they end. A run that is killed leaves the lock file,
// unlocked; the next run takes it.
#pragma once

#include "config/suite_settings.h"

namespace veldmor {

// How long a run waits for another run's hold to end.
constexpr int work_dir_lock_wait_ms = 5000;

// In the archived form, takes the lock of `work_dir` the first time (waiting
// for it up to work_dir_lock_wait_ms) and keeps it to the end of the run;
// later calls for the same work directory return at once. False after a
// message on standard error naming the work directory when the lock cannot
// be had. In the plain form it does nothing and gives true; so it does when
// the work directory is missing or may not be written, since no working
// copy can be made there (opening the file then reports it).
bool hold_work_dir(const SuiteSettings& settings);

// Lets go of the lock at the end of the run (its lock file is removed).
void release_work_dir();

}  // namespace veldmor
