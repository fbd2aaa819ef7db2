// The directory lock on a POSIX host: flock on a descriptor without
// close-on-exec, so that started programs inherit the open file and with it
// the lock (flock belongs to the open file, not to the process).
#include "platform/dir_lock.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/drive_map.h"
#include "platform/fault_hook.h"
#include "platform/host_path.h"

namespace veldmor {

namespace {

bool no_place(int err) { return err == ENOENT || err == ENOTDIR || err == EACCES || err == EROFS; }

}  // namespace

std::string directory_identity(std::string_view dir) {
  auto host = host_path(std::string(dir) + ".");
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return identity_hex(static_cast<std::uint64_t>(st.st_dev), 16) + ":" +
         identity_hex(static_cast<std::uint64_t>(st.st_ino), 16);
}

DirLockResult try_directory_lock(const std::string& path) {
  auto host = host_path(path);
  if (!host) return dir_lock_failure(path, std::string(unmapped_drive_reason()));
  for (;;) {
    // No O_CLOEXEC: started programs are to hold the lock too. A lock file
    // that may not be written is locked through a read-only open.
    int fd = ::open(host->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(host->c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
      int err = errno;
      return dir_lock_failure(path, std::strerror(err),
                              no_place(err) ? DirLockOutcome::NoPlace : DirLockOutcome::Failed);
    }
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      int err = errno;
      ::close(fd);
      return dir_lock_failure(path, S_ISREG(held.st_mode) ? std::strerror(err) : "is not a regular file");
    }
    // Between the open and the lock another run may remove the file and
    // make it again: the check after the lock finds that out.
    note_file_step("lock-opened", *host);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The lock counts only on the file that the name still gives.
      struct stat named {};
      if (::stat(host->c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
        note_file_added(*host);
        return DirLockResult{DirLockOutcome::Held, DirLock{fd}, {}};
      }
      ::close(fd);
      continue;
    }
    int err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK && err != EINTR) return dir_lock_failure(path, std::strerror(err));
    return DirLockResult{DirLockOutcome::Taken, {}, {}};
  }
}

DirLockOutcome try_open_file_lock(const DosFile& file, std::string& error) {
  // flock belongs to the open file: closing the file lets go of it.
  if (::flock(static_cast<int>(file.handle), LOCK_EX | LOCK_NB) == 0) return DirLockOutcome::Held;
  int err = errno;
  if (err == EWOULDBLOCK || err == EINTR) return DirLockOutcome::Taken;
  error = file.name + ": " + std::strerror(err);
  return DirLockOutcome::Failed;
}

void release_directory_lock(std::string_view dir, DirLock& lock) {
  if (lock.handle < 0) return;
  // Removed while still locked, so no other run can have locked this file
  // and find it gone afterwards.
  auto host = host_path(std::string(dir) + std::string(dir_lock_name));
  struct stat held {};
  struct stat named {};
  if (host && ::fstat(lock.handle, &held) == 0 && ::stat(host->c_str(), &named) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino && ::unlink(host->c_str()) == 0) {
    note_file_removed(*host);
  }
  ::close(lock.handle);
  lock.handle = -1;
}

}  // namespace veldmor
