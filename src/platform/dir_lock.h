// One run at a time in a directory: an exclusive advisory lock on the
// hidden file ".veldmor-lock" in it. Programs that run_command starts while
// the lock is held share it and keep it until they end, so an archiver left
// running by a run that was killed still keeps the next run out. The holder
// removes the lock file when it lets go; a lock counts only on the file that
// the name gives at that moment, so a run that waited on a removed file
// tries again on the new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"

namespace veldmor {

constexpr std::string_view dir_lock_name = ".veldmor-lock";

// A held lock. Move it, don't copy it; let go with release_directory_lock.
struct DirLock {
  std::intptr_t handle = -1;  // a file descriptor, or a Windows HANDLE
};

enum class DirLockOutcome {
  Held,    // this process holds it now
  Taken,    // another run (or a program it started) still held it when the wait ended
  NoPlace,  // the directory is missing or may not be written: no lock file can be made there
  Failed,   // the lock file could not be made or locked; `error` says why
};

struct DirLockResult {
  DirLockOutcome outcome = DirLockOutcome::Failed;
  DirLock lock;       // when Held
  std::string error;  // when NoPlace or Failed: the path and what the system said
};

// Takes the lock of `dir` (suite form or host form, ending in a separator,
// or empty for the current directory), trying again every tenth of a second
// while another holds it, for up to `wait_ms` milliseconds.
DirLockResult lock_directory(std::string_view dir, int wait_ms);

// Lets go: removes the lock file of `dir` (the same `dir` as locked), then
// closes this process's hold. Programs it started that still run keep the
// lock on the removed file until they end.
void release_directory_lock(std::string_view dir, DirLock& lock);

// The host's part of lock_directory: one try at the lock file `path` (suite
// form or host form). Taken while another holds it; a lock that lands on a
// file the name no longer gives is let go and tried again at once.
DirLockResult try_directory_lock(const std::string& path);

// Several directories at once, for a run that writes in all of them. Each
// directory is locked once however many names it is given by; they are
// locked in the order of their directory_identity, and when one is held by
// another, every lock taken so far is let go before the next try, so two
// runs that want some of the same directories never wait on each other in
// a circle. A directory where no lock file can be made (NoPlace) is passed
// over, as no file can be made there either.
struct HeldDirLock {
  std::string dir;
  DirLock lock;
  std::string identity;  // directory_identity(dir)
};

struct DirLocksResult {
  DirLockOutcome outcome = DirLockOutcome::Failed;  // Held, Taken or Failed
  std::vector<HeldDirLock> held;  // when Held; none otherwise
  std::size_t at = 0;             // when Taken or Failed: the index in `dirs` of the one that was
  std::string error;              // when Failed
};

DirLocksResult lock_directories(const std::vector<std::string>& dirs, int wait_ms);

// Lets go of every lock, in the reverse order.
void release_directory_locks(std::vector<HeldDirLock>& held);

// Which directory `dir` (as for lock_directory) is, as a key that two names
// of one directory share and whose byte order is the same in every process
// (device and inode on POSIX, volume and file index on Windows): locks of
// several directories are taken in that order. Empty when the directory
// cannot be looked at (missing, or no access), where no lock file can be
// made either.
std::string directory_identity(std::string_view dir);

// An exclusive lock on an open file itself, for a file that is rewritten in
// place in a directory where no lock file can be made: flock on its
// descriptor (POSIX), LockFileEx on a byte far past its data (Windows, so
// that reads and writes through other handles are not barred). It is held
// until the file is closed. Tried again every tenth of a second for up to
// `wait_ms` milliseconds: Held, Taken when another process still held it
// then, or Failed with `error` ("NAME: WHY").
DirLockOutcome lock_open_file(const DosFile& file, int wait_ms, std::string& error);

// The host's part of lock_open_file: one try.
DirLockOutcome try_open_file_lock(const DosFile& file, std::string& error);

// NoPlace or Failed, with "PATH: WHY" as the error.
DirLockResult dir_lock_failure(const std::string& path, const std::string& why,
                               DirLockOutcome outcome = DirLockOutcome::Failed);

// A number of a directory_identity: `digits` lower-case hex digits, leading
// zeros kept, so that byte order is the order of the numbers.
std::string identity_hex(std::uint64_t value, int digits);

}  // namespace veldmor
