/*
 * Takes the locks that keep two runs from writing in the same directories, and notes them in one
 * record shared by the functions here. hold_run_directories starts that record afresh;
 * hold_work_dir and hold_directory_also add to it when it does not yet cover what they need, and
 * release_work_dir empties it. A file locked in hold_file_in_unlocked_directory is not recorded,
 * as that lock goes with the open file. A directory where no lock file can be made counts as a
 * success, while a lock that is taken or fails gives a message and false.
 */
#include "index/work_dir_lock.h"

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/dir_lock.h"
#include "platform/dos_files.h"
#include "text/program_message.h"

namespace veldmor {

namespace {

struct HeldLocks {
  bool work_dir_covered = false;  // the work directory's lock is held, or none can be made there
  // Compared as written with settings.work_dir, so another spelling of the same directory does not
  // count as covered.
  std::string work_dir;
  std::vector<HeldDirLock> locks;
  // Directories (as written) found among the held ones: they stay held to
  // the end of the run, so each is looked at once, not for every file.
  std::set<std::string> dirs_found_held;
};

// Built on the first call and kept to the end of the process; callers get a reference, so their
// changes last.
HeldLocks& held() {
  static HeldLocks locks;
  return locks;
}

std::string dir_name(const std::string& dir) {
  return dir.empty() ? current_directory() + " (the current directory)" : dir;
}

// Modes 0 and 1 are the plain form, 2 and up the archived one.
bool archived_form(const SuiteSettings& settings) { return settings.index_mode > 1; }

// Says why the lock of `dir` could not be had.
void say_refused(const std::string& what, DirLockOutcome outcome, const std::string& error) {
  if (outcome == DirLockOutcome::Taken) {
    console_err(program_message(what +
                                " is in use by another run of veldmor, or by an archiver that a stopped run"
                                " started and that is still running; nothing was done. Try again when it has"
                                " ended"));
  } else {
    console_err(program_message("cannot lock " + what + " (" + error + "); nothing was done"));
  }
}

}  // namespace

bool hold_run_directories(const SuiteSettings& settings, const std::vector<std::string>& target_dirs) {
  release_work_dir();
  std::vector<std::string> dirs;
  // The work directory goes in first, so that index 0 in a refusal can be told as the work
  // directory below.
  if (archived_form(settings)) dirs.push_back(settings.work_dir);
  dirs.insert(dirs.end(), target_dirs.begin(), target_dirs.end());
  // A work directory that cannot be looked at is passed over like any
  // directory where no lock file can be made, unless its path is wrong (on
  // a drive that is not mapped): a target's names no file then, the work
  // directory's stops the run.
  if (archived_form(settings) && directory_identity(settings.work_dir).empty()) {
    DirLockResult probe = try_directory_lock(settings.work_dir + std::string(dir_lock_name));
    // The probe only tests the path. A lock it did get is let go here, or lock_directories would
    // meet this run's own lock.
    if (probe.outcome == DirLockOutcome::Held) release_directory_lock(settings.work_dir, probe.lock);
    if (probe.outcome == DirLockOutcome::Failed) {
      say_refused("the work directory " + dir_name(settings.work_dir), probe.outcome, probe.error);
      return false;
    }
  }
  DirLocksResult r = lock_directories(dirs, work_dir_lock_wait_ms);
  if (r.outcome != DirLockOutcome::Held) {
    bool work = archived_form(settings) && r.at == 0;
    say_refused((work ? "the work directory " : "the directory ") + dir_name(dirs[r.at]), r.outcome, r.error);
    return false;
  }
  held().locks = std::move(r.held);
  held().work_dir = settings.work_dir;
  // Set even when the work directory was passed over and has no entry in `locks`, so that
  // hold_work_dir does not try it again for each file.
  held().work_dir_covered = archived_form(settings);
  return true;
}

bool hold_work_dir(const SuiteSettings& settings) {
  if (!archived_form(settings)) return true;
  if (held().work_dir_covered && held().work_dir == settings.work_dir) return true;
  release_work_dir();
  DirLockResult r = lock_directory(settings.work_dir, work_dir_lock_wait_ms);
  if (r.outcome == DirLockOutcome::Held) {
    held().locks.push_back({settings.work_dir, r.lock, directory_identity(settings.work_dir)});
  }
  // NoPlace falls through to the lines below and is recorded as covered, though no lock was added.
  if (r.outcome != DirLockOutcome::Held && r.outcome != DirLockOutcome::NoPlace) {
    say_refused("the work directory " + dir_name(settings.work_dir), r.outcome, r.error);
    return false;
  }
  held().work_dir = settings.work_dir;
  held().work_dir_covered = true;
  return true;
}

// Leaves work_dir_covered alone, so each call takes the lock anew and needs its own
// release_work_dir before the next one.
bool hold_work_dir_for_reading(const SuiteSettings& settings) {
  static bool refused = false;  // said once; not tried again in the run
  if (!archived_form(settings)) return true;
  if (refused) return false;
  DirLockResult r = lock_directory(settings.work_dir, work_dir_lock_wait_ms);
  if (r.outcome == DirLockOutcome::Held) {
    held().locks.push_back({settings.work_dir, r.lock, directory_identity(settings.work_dir)});
  }
  if (r.outcome == DirLockOutcome::Held || r.outcome == DirLockOutcome::NoPlace) return true;
  refused = true;
  std::string what = "the work directory " + dir_name(settings.work_dir);
  console_err(program_message((r.outcome == DirLockOutcome::Taken ? what + " is in use by another run of veldmor"
                                                                  : "cannot lock " + what + " (" + r.error + ")") +
                              "; the archives that only the unpack command reads are not listed"));
  return false;
}

bool hold_directory_also(const std::string& dir, const std::string& file) {
  std::string identity = directory_identity(dir);
  if (identity.empty()) return true;
  // Identities are compared, not paths, so a directory reached by another spelling or through a
  // link is found as held.
  for (const HeldDirLock& h : held().locks) {
    if (h.identity == identity) return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(work_dir_lock_wait_ms);
  for (;;) {
    DirLockResult r = try_directory_lock(dir + std::string(dir_lock_name));
    if (r.outcome == DirLockOutcome::Held) {
      held().locks.push_back({dir, r.lock, identity});
      return true;
    }
    if (r.outcome == DirLockOutcome::NoPlace) return true;
    // Only Taken is worth another try; Failed ends the loop at once. With 5000 ms and a pause of
    // 100 ms that makes about 50 tries, and at least one is made even if the deadline has passed.
    if (r.outcome == DirLockOutcome::Failed || std::chrono::steady_clock::now() >= deadline) {
      console_err(program_message(
          file + " is skipped: " +
          (r.outcome == DirLockOutcome::Taken
               ? "the directory " + dir_name(dir) + " that it is in is in use by another run of veldmor"
               : "cannot lock the directory " + dir_name(dir) + " that it is in (" + r.error + ")")));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool hold_file_in_unlocked_directory(const DosFile& file, const std::string& dir, const std::string& name) {
  std::set<std::string>& held_dirs = held().dirs_found_held;
  if (held_dirs.count(dir) != 0) return true;
  std::string identity = directory_identity(dir);
  for (const HeldDirLock& h : held().locks) {
    // An empty identity means the directory could not be looked at; two empty ones must not pass
    // for the same directory.
    if (!identity.empty() && h.identity == identity) {
      held_dirs.insert(dir);
      return true;
    }
  }
  std::string error;
  DirLockOutcome outcome = lock_open_file(file, work_dir_lock_wait_ms, error);
  if (outcome == DirLockOutcome::Held) return true;
  console_err(program_message(name + " is skipped: " +
                              (outcome == DirLockOutcome::Taken
                                   ? std::string("it is in use by another run of veldmor")
                                   : "cannot lock it (" + error + ")")));
  return false;
}

void release_work_dir() {
  // The locks are released before the record is replaced, since the record holds what is needed to
  // release them. The reset also clears work_dir_covered and dirs_found_held, which would
  // otherwise vouch for locks that are gone.
  release_directory_locks(held().locks);
  held() = HeldLocks{};
}

}  // namespace veldmor
