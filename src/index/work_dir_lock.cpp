#include "index/work_dir_lock.h"

#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/dir_lock.h"
#include "platform/dos_files.h"
#include "text/program_message.h"

namespace veldmor {

namespace {

struct HeldWorkDir {
  std::string work_dir;
  DirLock lock;
};

std::optional<HeldWorkDir>& held() {
  static std::optional<HeldWorkDir> lock;
  return lock;
}

std::string work_dir_name(const SuiteSettings& settings) {
  return settings.work_dir.empty() ? current_directory() + " (the current directory)" : settings.work_dir;
}

}  // namespace

bool hold_work_dir(const SuiteSettings& settings) {
  if (settings.index_mode <= 1) return true;
  if (held() && held()->work_dir == settings.work_dir) return true;
  release_work_dir();
  DirLockResult r = lock_directory(settings.work_dir, work_dir_lock_wait_ms);
  switch (r.outcome) {
    case DirLockOutcome::Held:
      held() = HeldWorkDir{settings.work_dir, r.lock};
      return true;
    case DirLockOutcome::NoPlace:
      return true;
    case DirLockOutcome::Taken:
      console_err(program_message("the work directory " + work_dir_name(settings) +
                                  " is in use by another run of veldmor, or by an archiver that a stopped run"
                                  " started and that is still running; nothing was done. Try again when it has"
                                  " ended"));
      return false;
    case DirLockOutcome::Failed:
      console_err(program_message("cannot lock the work directory " + work_dir_name(settings) + " (" + r.error +
                                  "); nothing was done"));
      return false;
  }
  return false;
}

void release_work_dir() {
  if (!held()) return;
  release_directory_lock(held()->work_dir, held()->lock);
  held().reset();
}

}  // namespace veldmor
