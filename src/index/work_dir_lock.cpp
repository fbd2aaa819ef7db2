#include "index/work_dir_lock.h"

#include <string>

#include "platform/console.h"
#include "platform/dir_lock.h"
#include "platform/dos_files.h"
#include "text/program_message.h"

namespace veldmor {

namespace {

struct HeldLocks {
  bool work_dir_covered = false;  // the work directory's lock is held, or none can be made there
  std::string work_dir;
  std::vector<HeldDirLock> locks;
};

HeldLocks& held() {
  static HeldLocks locks;
  return locks;
}

std::string dir_name(const std::string& dir) {
  return dir.empty() ? current_directory() + " (the current directory)" : dir;
}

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
  if (archived_form(settings)) dirs.push_back(settings.work_dir);
  dirs.insert(dirs.end(), target_dirs.begin(), target_dirs.end());
  DirLocksResult r = lock_directories(dirs, work_dir_lock_wait_ms);
  if (r.outcome != DirLockOutcome::Held) {
    bool work = archived_form(settings) && r.at == 0;
    say_refused((work ? "the work directory " : "the directory ") + dir_name(dirs[r.at]), r.outcome, r.error);
    return false;
  }
  held().locks = std::move(r.held);
  held().work_dir = settings.work_dir;
  held().work_dir_covered = archived_form(settings);
  return true;
}

bool hold_work_dir(const SuiteSettings& settings) {
  if (!archived_form(settings)) return true;
  if (held().work_dir_covered && held().work_dir == settings.work_dir) return true;
  release_work_dir();
  DirLockResult r = lock_directory(settings.work_dir, work_dir_lock_wait_ms);
  if (r.outcome == DirLockOutcome::Held) held().locks.push_back({settings.work_dir, r.lock});
  if (r.outcome != DirLockOutcome::Held && r.outcome != DirLockOutcome::NoPlace) {
    say_refused("the work directory " + dir_name(settings.work_dir), r.outcome, r.error);
    return false;
  }
  held().work_dir = settings.work_dir;
  held().work_dir_covered = true;
  return true;
}

void release_work_dir() {
  release_directory_locks(held().locks);
  held() = HeldLocks{};
}

}  // namespace veldmor
