// The directory lock: one holder at a time, a wait that ends, the lock file
// gone after a release, and programs started under the lock keeping it
// after their starter was killed (while they themselves are told to end).
#include "platform/dir_lock.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/command.h"
#include "platform/fault_hook.h"
#include "platform/host_path.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(DirLock, OneHolderAtATimeAndTheLockFileGoesWithTheRelease) {
  test::TempDir dir;
  std::string prefix = dir.path + "/";
  DirLockResult first = lock_directory(prefix, 0);
  ASSERT_EQ(first.outcome, DirLockOutcome::Held) << first.error;
  EXPECT_TRUE(test::file_exists(dir / ".veldmor-lock"));

  auto start = Clock::now();
  DirLockResult second = lock_directory(prefix, 300);
  EXPECT_EQ(second.outcome, DirLockOutcome::Taken);
  EXPECT_GE(ms_since(start), 250);  // it waited before giving up

  // A waiter that finds the file removed under it locks the new one.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    release_directory_lock(prefix, first.lock);
  });
  DirLockResult waited = lock_directory(prefix, 3000);
  releaser.join();
  ASSERT_EQ(waited.outcome, DirLockOutcome::Held) << waited.error;
  EXPECT_TRUE(test::file_exists(dir / ".veldmor-lock"));
  EXPECT_EQ(lock_directory(prefix, 0).outcome, DirLockOutcome::Taken);
  release_directory_lock(prefix, waited.lock);
  EXPECT_FALSE(test::file_exists(dir / ".veldmor-lock"));
  EXPECT_EQ(waited.lock.handle, -1);
}

// Another run removes the lock file and makes it again, taking the lock
// of the new one, between this run's open and its lock (here at the hook's
// step, once): this run must not hold the old file as the lock.
std::string raced_lock_prefix;
DirLockResult raced_lock_inner;
bool raced_lock_done = false;

TEST(DirLock, LockFileMadeAgainBetweenTheOpenAndTheLockIsNotHeldTwice) {
  test::TempDir dir;
  raced_lock_prefix = dir.path + "/";
  raced_lock_done = false;
  watch_file_steps([](std::string_view step, std::string_view, std::string_view) {
    if (step != "lock-opened" || raced_lock_done) return;
    raced_lock_done = true;
    std::error_code ec;
    std::filesystem::remove(test::fs_path(raced_lock_prefix + ".veldmor-lock"), ec);
    raced_lock_inner = lock_directory(raced_lock_prefix, 0);
  });
  DirLockResult outer = lock_directory(raced_lock_prefix, 0);
  watch_file_steps(nullptr);
  ASSERT_TRUE(raced_lock_done);
#ifndef _WIN32
  // Windows keeps a removed file's name while it is open: there the other
  // run cannot make it again, and this one takes the lock.
  ASSERT_EQ(raced_lock_inner.outcome, DirLockOutcome::Held) << raced_lock_inner.error;
#endif
  if (raced_lock_inner.outcome == DirLockOutcome::Held) {
    EXPECT_EQ(outer.outcome, DirLockOutcome::Taken);
    release_directory_lock(raced_lock_prefix, raced_lock_inner.lock);
  } else {
    EXPECT_EQ(outer.outcome, DirLockOutcome::Held) << outer.error;
  }
  if (outer.outcome == DirLockOutcome::Held) release_directory_lock(raced_lock_prefix, outer.lock);
}

TEST(DirLock, DirectoryWithoutRoomForALockFileOrABadLockFile) {
  test::TempDir dir;
  DirLockResult missing = lock_directory(dir / "nodir/", 0);
  EXPECT_EQ(missing.outcome, DirLockOutcome::NoPlace);
  EXPECT_NE(missing.error.find(dir / "nodir/.veldmor-lock"), std::string::npos) << missing.error;

  test::make_dir(dir / "odd/.veldmor-lock");
  DirLockResult odd = lock_directory(dir / "odd/", 0);
  EXPECT_EQ(odd.outcome, DirLockOutcome::Failed);
  EXPECT_NE(odd.error.find(dir / "odd/.veldmor-lock: "), std::string::npos) << odd.error;
}

// A file's own lock: one open of it at a time holds it, while the file is
// open; reads and writes through another open are not barred.
TEST(DirLock, OpenFileIsLockedUntilItIsClosed) {
  test::TempDir dir;
  const std::string path = dir / "A.IDX";
  test::write_bytes(path, "header");
  auto first = open_file(path, OpenMode::ReadWrite);
  auto second = open_file(path, OpenMode::Read);
  ASSERT_TRUE(first && second);
  std::string error;
  ASSERT_EQ(lock_open_file(*first, 0, error), DirLockOutcome::Held) << error;
  auto start = Clock::now();
  EXPECT_EQ(lock_open_file(*second, 300, error), DirLockOutcome::Taken);
  EXPECT_GE(ms_since(start), 250);
  std::string bytes;
  EXPECT_TRUE(read_file(*second, 6, bytes));
  EXPECT_EQ(bytes, "header");
  EXPECT_TRUE(write_file_at(*first, 0, "HEADER"));

  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close_file(*first);
  });
  EXPECT_EQ(lock_open_file(*second, 3000, error), DirLockOutcome::Held) << error;
  closer.join();
  close_file(*second);
  EXPECT_EQ(test::read_bytes(path), "HEADER");
}

#ifndef _WIN32
// A run killed while its archiver runs: the archiver is told to end, and
// what it started in turn holds the lock until it ends.
TEST(DirLock, ProgramsOfAKilledHolderKeepTheLockAndTheArchiverEnds) {
  test::TempDir dir;
  std::string prefix = dir.path + "/";
  std::string script = dir / "arc";
  // Its child runs until the file $2 exists (a minute at most), so that it
  // is still there however long this process takes to look.
  test::write_bytes(script, "#!/bin/sh\n"
                            "(i=0; until [ -e \"$2\" ] || [ $i -ge 600 ]; do sleep 0.1; i=$((i+1)); done) &\n"
                            "kill -KILL $PPID\nwait\ntouch \"$1\"\n");
  ::chmod(script.c_str(), 0755);
  std::string marker = dir / "written";
  std::string child_may_end = dir / "end";

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (lock_directory(prefix, 0).outcome != DirLockOutcome::Held) _exit(10);
    run_command({literal_word(script), literal_word(marker), literal_word(child_may_end)});
    _exit(11);  // not reached: the script kills this process
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  forget_directory_cache();

  // The script's child, started before the kill, still holds the lock it
  // inherited; once it ends, the lock is free.
  EXPECT_EQ(lock_directory(prefix, 0).outcome, DirLockOutcome::Taken);
  test::write_bytes(child_may_end, "");
  auto start = Clock::now();
  DirLockResult later = lock_directory(prefix, 4000);
  EXPECT_EQ(later.outcome, DirLockOutcome::Held);
  EXPECT_LT(ms_since(start), 3000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The script itself was ended with its starter: it never wrote.
  EXPECT_FALSE(test::file_exists(marker));
  release_directory_lock(prefix, later.lock);
}
#endif

}  // namespace
}  // namespace veldmor
