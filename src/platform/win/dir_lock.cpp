// The directory lock on Windows: LockFileEx on the hidden lock file. A
// started program does not share the lock; it cannot outlive the run,
// since the programs a run starts end with it (a job object that kills
// them when the run's last handle to it goes).
#include "platform/dir_lock.h"

#include <windows.h>

#include "platform/drive_map.h"
#include "platform/fault_hook.h"
#include "platform/host_path.h"
#include "platform/wide_text.h"

namespace veldmor {

namespace {

std::string error_text(DWORD error) { return "system error " + std::to_string(error); }

bool same_file(HANDLE held, const std::wstring& name) {
  HANDLE named = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  bool same = ::GetFileInformationByHandle(held, &a) && ::GetFileInformationByHandle(named, &b) &&
              a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
              a.nFileIndexLow == b.nFileIndexLow;
  ::CloseHandle(named);
  return same;
}

}  // namespace

std::string directory_identity(std::string_view dir) {
  auto host = host_path(std::string(dir) + ".");
  if (!host) return "";
  auto wide = wide_path(*host);
  if (!wide) return "";
  // A directory opens only with backup semantics; no access is asked for.
  HANDLE h = ::CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = ::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  ::CloseHandle(h);
  if (!ok) return "";
  return identity_hex(info.dwVolumeSerialNumber, 8) + ":" + identity_hex(info.nFileIndexHigh, 8) +
         identity_hex(info.nFileIndexLow, 8);
}

DirLockResult try_directory_lock(const std::string& path) {
  auto host = host_path(path);
  if (!host) return dir_lock_failure(path, std::string(unmapped_drive_reason()));
  auto wide = wide_path(*host);
  if (!wide) return dir_lock_failure(path, "the name is not valid Shift-JIS");
  for (;;) {
    HANDLE h = ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = ::GetLastError();
      DWORD attrs = ::GetFileAttributesW(wide->c_str());
      bool exists = attrs != INVALID_FILE_ATTRIBUTES;
      // A folder of that name is no lock another run holds: no wait ends it.
      if (exists && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) return dir_lock_failure(path, "is not a regular file");
      // A lock file that its holder is removing cannot be opened for a while.
      if (exists && (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)) {
        return DirLockResult{DirLockOutcome::Taken, {}, {}};
      }
      bool no_place = err == ERROR_PATH_NOT_FOUND || err == ERROR_ACCESS_DENIED ||
                      err == ERROR_WRITE_PROTECT || err == ERROR_FILE_NOT_FOUND;
      return dir_lock_failure(path, error_text(err), no_place ? DirLockOutcome::NoPlace : DirLockOutcome::Failed);
    }
    if (::GetFileType(h) != FILE_TYPE_DISK) {
      ::CloseHandle(h);
      return dir_lock_failure(path, "is not a regular file");
    }
    // Between the open and the lock another run may remove the file and
    // make it again: the check after the lock finds that out.
    note_file_step("lock-opened", *host);
    OVERLAPPED whole{};
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
      // The lock counts only on the file that the name still gives.
      if (same_file(h, *wide)) {
        return DirLockResult{DirLockOutcome::Held, DirLock{reinterpret_cast<std::intptr_t>(h)}, {}};
      }
      ::CloseHandle(h);
      continue;
    }
    DWORD err = ::GetLastError();
    ::CloseHandle(h);
    if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) return dir_lock_failure(path, error_text(err));
    return DirLockResult{DirLockOutcome::Taken, {}, {}};
  }
}

DirLockOutcome try_open_file_lock(const DosFile& file, std::string& error) {
  // A byte far past any data: other handles still read and write the file,
  // and only another run's lock conflicts. Closing the handle lets go.
  OVERLAPPED past_data{};
  past_data.OffsetHigh = 0x7FFFFFFF;
  if (::LockFileEx(reinterpret_cast<HANDLE>(file.handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                   0, &past_data)) {
    return DirLockOutcome::Held;
  }
  DWORD err = ::GetLastError();
  if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return DirLockOutcome::Taken;
  error = file.name + ": " + error_text(err);
  return DirLockOutcome::Failed;
}

void release_directory_lock(std::string_view, DirLock& lock) {
  if (lock.handle == -1) return;
  HANDLE h = reinterpret_cast<HANDLE>(lock.handle);
  // Marked for removal while still locked; it goes with the handle.
  FILE_DISPOSITION_INFO remove{};
  remove.DeleteFile = TRUE;
  ::SetFileInformationByHandle(h, FileDispositionInfo, &remove, sizeof remove);
  ::CloseHandle(h);
  lock.handle = -1;
}

}  // namespace veldmor
