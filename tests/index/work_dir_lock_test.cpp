// One run at a time per work directory, through whole runs of the program:
// runs at once take turns, an archiver that outlives its killed run keeps
// the next run out (or is ended with it), and the plain form does not lock
// the work directory. A file rewritten in place in a directory whose lock
// the run does not hold is locked itself.
#include "index/work_dir_lock.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>

#include "index/archived_site.h"
#include "platform/dir_lock.h"

namespace veldmor {
namespace {

using test::ArchivedSite;
using test::room_answers;
using test::tagged_index_file;
using test::with_room_number;
using Files = std::map<std::string, std::string>;

const std::string orig_a = tagged_index_file("A");
const std::string orig_b = tagged_index_file("B");

// Two runs over both files at once, each giving its own room number: one
// waits for the other, so both files end with the room of the later run.
TEST(WorkDirLock, TwoRunsAtOnceTakeTurns) {
  ArchivedSite site;
  site.put_archive("A.IDX", orig_a);
  site.put_archive("B.IDX", orig_b);
  // A slow unpack, so that the runs overlap.
  site.write_archiver("unpack", test::slow_unpack_steps);
  auto first = std::async(std::launch::async, [&] { return site.run({"A.IDX", "B.IDX"}, test::repeated(room_answers(12), 2)); });
  auto second = std::async(std::launch::async, [&] { return site.run({"A.IDX", "B.IDX"}, test::repeated(room_answers(13), 2)); });
  test::RunResult r1 = first.get();
  test::RunResult r2 = second.get();
  EXPECT_EQ(r1.exit_code, 0) << r1.err;
  EXPECT_EQ(r2.exit_code, 0) << r2.err;
  auto a = site.index_at("A.IDX");
  auto b = site.index_at("B.IDX");
  ASSERT_TRUE(a && b);
  bool thirteen_last = *a == with_room_number(orig_a, 13);
  EXPECT_EQ(*a, with_room_number(orig_a, thirteen_last ? 13 : 12));
  EXPECT_EQ(*b, with_room_number(orig_b, thirteen_last ? 13 : 12));
  EXPECT_EQ(site.files_in(site.work), Files{});
  EXPECT_EQ(site.files_in(site.log).size(), 2u);
}

// The first run is killed while it unpacks A; its archiver goes on (it
// ignores SIGTERM) or is ended with it. A second run on B starts at once.
// On Windows the job of the run's programs ends them with it: there is no
// archiver that outlives its run.
TEST(WorkDirLock, ArchiverOfAKilledRunKeepsTheNextRunOutUntilItEnds) {
  struct Case {
    std::string label;
    bool ignores_term;
    bool outlasts;  // the archiver goes on until the second run has ended
    int second_exit;
    bool b_edited;
    Files work_after;  // once the archiver has ended
  };
  const Case cases[] = {
#ifndef _WIN32
      {"ends within the wait: the next run sets its member aside", true, false, 0, true,
       {{"QORVIND.001", orig_a}}},
      {"outlasts the wait: the next run ends, touching nothing", true, true, 1, false,
       {{"QORVIND.$$$", orig_a}}},
#endif
      {"ended with its run: it never writes", false, false, 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ArchivedSite site;
    site.put_archive("A.IDX", orig_a);
    site.put_archive("B.IDX", orig_b);
    // The one that outlasts the wait goes on until the test lets it end (a
    // minute at most), however slowly the second run comes to its wait.
    const std::string may_end = site.root / "archiver-may-end";
    const std::string hold = c.outlasts ? "?1*A.IDX wait-for " + may_end + " 600\n" : "?1*A.IDX sleep 1000\n";
    site.write_archiver("unpack", "quiet\n" + std::string(c.ignores_term ? "?1*A.IDX ignore-term\n" : "") +
                                      "?1*A.IDX kill-parent\n" + hold + test::unpack_steps);
    // A slow pack, so that a member written late would land in the working
    // copy of the second run before its pack reads it.
    site.write_archiver("pack", "sleep 1500\n" + test::pack_steps);
    test::RunResult killed = site.run({"A.IDX"}, room_answers(12));
    EXPECT_TRUE(test::stopped_at_once(killed)) << killed.exit_code;
    test::RunResult next = site.run({"B.IDX"}, room_answers(12));
    EXPECT_EQ(next.exit_code, c.second_exit) << next.err;
    if (c.second_exit == 1) {
      // The archiver holds the locks of the work directory and of the log
      // directory; the message names the one met first.
      bool named = next.err.find("the work directory " + site.work + "/ is in use") != std::string::npos ||
                   next.err.find("the directory " + site.log + " (the current directory) is in use") !=
                       std::string::npos;
      EXPECT_TRUE(named) << next.err;
      EXPECT_EQ(next.out.find("B.IDX"), std::string::npos) << next.out;
    }
    EXPECT_EQ(site.index_at("B.IDX"), c.b_edited ? with_room_number(orig_b, 12) : orig_b);
    EXPECT_EQ(site.index_at("A.IDX"), orig_a);

    test::write_bytes(may_end, "");
    DirLockResult wait = lock_directory(site.work + "/", 8000);  // the archiver has ended
    ASSERT_EQ(wait.outcome, DirLockOutcome::Held);
    release_directory_lock(site.work + "/", wait.lock);
    EXPECT_EQ(site.files_in(site.work), c.work_after);
    // The killed run's lock file stays, unlocked, unless the next run took it.
    Files log = site.files_in(site.log);
    if (c.second_exit == 1) {
      EXPECT_EQ(log.erase(std::string(dir_lock_name)), 1u);
    }
    EXPECT_EQ(log.size(), 2u);
  }
}

// An edit of plainly kept index files does not use the work directory:
// its lock is not waited for, and nothing is written there.
TEST(WorkDirLock, PlainFormTakesNoLockOfTheWorkDirectory) {
  ArchivedSite site("1");
  site.put_plain("A.IDX", orig_a);
  DirLockResult held = lock_directory(site.work + "/", 0);
  ASSERT_EQ(held.outcome, DirLockOutcome::Held);
  auto start = std::chrono::steady_clock::now();
  test::RunResult r = site.run({"A.IDX"}, room_answers(12));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));  // no wait
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(site.index_at("A.IDX"), with_room_number(orig_a, 12));
  EXPECT_EQ(site.files_in(site.log).size(), 1u);
  EXPECT_EQ(site.files_in(site.work), (Files{{".veldmor-lock", ""}}));  // the test's own
  release_directory_lock(site.work + "/", held.lock);
}

// A file whose directory lock the run holds is not locked again, however
// another open of it is locked; in a directory whose lock the run does not
// hold, such a file is waited for, then skipped and named. (The wait is the
// full five seconds.)
TEST(WorkDirLock, FileInADirectoryWithoutItsLockIsWaitedForThenSkipped) {
  ArchivedSite site("1");
  site.put_plain("A.IDX", orig_a);
  const std::string path = site.log + "/A.IDX";
  auto other = open_file(path, OpenMode::Read);
  auto mine = open_file(path, OpenMode::ReadWrite);
  ASSERT_TRUE(other && mine);
  std::string error;
  ASSERT_EQ(lock_open_file(*other, 0, error), DirLockOutcome::Held) << error;
  SuiteSettings settings;
  settings.index_mode = 1;
  settings.work_dir = site.work + "/";

  ASSERT_TRUE(hold_run_directories(settings, {site.log + "/"}));
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(hold_file_in_unlocked_directory(*mine, site.log + "/", path));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  release_work_dir();

  ::testing::internal::CaptureStderr();
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(hold_file_in_unlocked_directory(*mine, site.log + "/", path));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(work_dir_lock_wait_ms - 100));
  EXPECT_NE(said.find(path + " is skipped: it is in use by another run of veldmor"), std::string::npos) << said;
  close_file(*other);
  EXPECT_TRUE(hold_file_in_unlocked_directory(*mine, site.log + "/", path));
  close_file(*mine);
}

}  // namespace
}  // namespace veldmor
