// Every directory a run writes in is locked, through whole runs of the
// program: two installations (each its own work directory) over one log
// directory take turns, a listing keeps no run waiting and waits once, runs
// that want each other's directories do not wait on each other in a
// circle, a target that is a symbolic link or has other hard links loses
// nothing, and a run that could not work on a file says so in its exit code.
//
// The archivers are the tests' own, waiting for marker files. The link
// cases need symbolic links and the count of a file's names, which POSIX
// alone gives the tests here.
#include <chrono>
#include <functional>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <thread>

#include "index/archived_site.h"
#include "index/work_dir_lock.h"
#include "platform/dir_lock.h"

namespace veldmor {
namespace {

using test::ArchivedSite;
using test::room_answers;
using test::tagged_index_file;
using test::with_room_number;
using Files = std::map<std::string, std::string>;
namespace fs = std::filesystem;

const std::string orig_a = tagged_index_file("A");
const std::string orig_p = tagged_index_file("P");

// An unpack that, when the run has HOLD_AT set (to `hold`), says it has
// started (HOLD.started) and waits for HOLD.go (ten seconds at most).
std::string holding_unpack(const std::string& hold) {
  return "?+HOLD_AT write " + hold + ".started\n?+HOLD_AT wait-for " + hold + ".go 100\n" + test::unpack_steps;
}

bool wait_for_file(const std::string& path) {
  for (int i = 0; i < 200 && !test::file_exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return test::file_exists(path);
}

// A second QORV installation beside the site's, with a work directory of
// its own, over the same log directory: runs find it first along PATH.
struct SecondInstallation {
  explicit SecondInstallation(const ArchivedSite& site) : site(site) {
    test::make_dir(qorv);
    test::make_dir(work);
    test::write_bytes(qorv + "/QORV.EXE", "MZ");
    test::write_bytes(qorv + "/QORV.CFG", "[OPTION]\ntd " + work +
                                              "\nim 2\nut unpack $z $d\npt pack $z $f\n[TITLE]\ntc#1x\ntp#1y\n");
  }
  test::RunResult run(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt,
                      std::map<std::string, std::optional<std::string>> env = {}) const {
    const char separator = test::path_list_separator;
    env["PATH"] = site.bin + separator + qorv + separator + site.qorv + separator +
                  test::get_env("PATH").value_or("/usr/bin:/bin");
    return site.run(args, input, env);
  }
  const ArchivedSite& site;
  std::string qorv = site.root / "qorv2";
  std::string work = site.root / "work2";
};

// The first installation's run edits an archive and a plain index file
// (which its pack turns into an archive) and is held in its first unpack;
// meanwhile the second installation's -t run over the same log directory
// waits, then stops with exit code 1 naming it, touching nothing. A
// listing takes no lock: the second installation's lists both files at once
// as they are stored. One of the first installation's, whose work
// directory the run holds, needs it for the unpack of these archives (not
// LZH): it waits once, says so once, lists them as not read and ends with
// exit code 2. Once let go, the first run's edits are all there.
TEST(RunLocks, TwoInstallationsOverOneLogDirectoryTakeTurns) {
  ArchivedSite site;
  SecondInstallation second(site);
  site.put_archive("A.IDX", orig_a);
  site.put_plain("P.IDX", orig_p);
  const std::string hold = site.root / "hold";
  site.write_archiver("unpack", holding_unpack(hold));
  auto first = std::async(std::launch::async, [&] {
    return site.run({"A.IDX", "P.IDX"}, test::repeated(room_answers(12), 2), {{"HOLD_AT", hold}});
  });
  ASSERT_TRUE(wait_for_file(hold + ".started"));
  auto t_run = std::async(std::launch::async, [&] { return second.run({"-t", "*.IDX"}); });
  auto own_listing = std::async(std::launch::async, [&] { return site.run({"--list", "*.IDX"}); });
  test::RunResult listed = second.run({"--list", "*.IDX"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("A.IDX\tFTEST\t3\tforum\tA\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("P.IDX\tFTEST\t3\tforum\tP\n"), std::string::npos) << listed.out;
  EXPECT_FALSE(test::file_exists(hold + ".go")) << "the listing waited for the run";
  test::RunResult r = t_run.get();
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // The log directory is held by the first run; the second installation's
  // work directory is free.
  EXPECT_NE(r.err.find("the directory " + test::host_separators(site.log) + " (the current directory) is in use"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("A.IDX"), std::string::npos) << r.out;
  r = own_listing.get();
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.out.find("A.IDX\tcannot be read\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("P.IDX\tFTEST\t3\tforum\tP\n"), std::string::npos) << r.out;  // plain: read as it is
  // The work directory as QORV.CFG writes it, with the host's separator
  // that the configuration adds.
#ifdef _WIN32
  const std::string work_shown = site.work + "\\";
#else
  const std::string work_shown = site.work + "/";
#endif
  EXPECT_EQ(r.err, "veldmor: the work directory " + work_shown +
                       " is in use by another run of veldmor; the archives that only the unpack command reads are"
                       " not listed\nveldmor: the listing is incomplete: 1 file could not be read (the lines that say"
                       " \"cannot be read\"; the reasons are above)\n");
  test::write_bytes(hold + ".go", "");
  test::RunResult r1 = first.get();
  EXPECT_EQ(r1.exit_code, 0) << r1.err;
  EXPECT_EQ(site.index_at("A.IDX"), with_room_number(orig_a, 12));
  EXPECT_EQ(site.index_at("P.IDX"), with_room_number(orig_p, 12));
  EXPECT_EQ(site.files_in(site.log).size(), 2u);
  EXPECT_EQ(site.files_in(second.work), Files{});
  EXPECT_EQ(site.files_in(site.work), Files{});
}

// A listing held in its unpack (an archive it cannot read itself) holds the
// work directory for that file alone: an edit started meanwhile waits for
// that moment, not for the listing's end, and stores its edit.
TEST(RunLocks, AnEditWaitsForTheListingsUnpackAloneAndStoresItsEdit) {
  ArchivedSite site;
  site.put_archive("A.IDX", orig_a);
  site.put_archive("B.IDX", tagged_index_file("B"));
  const std::string hold = site.root / "hold";
  // Held in the unpack of A.IDX alone.
  site.write_archiver("unpack", "?1*A.IDX write " + hold + ".started\n?1*A.IDX wait-for " + hold + ".go 100\n" +
                                    test::unpack_steps);
  auto listing = std::async(std::launch::async, [&] { return site.run({"--list", "*.IDX"}); });
  ASSERT_TRUE(wait_for_file(hold + ".started"));
  auto edit = std::async(std::launch::async, [&] { return site.run({"B.IDX"}, room_answers(12)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  test::write_bytes(hold + ".go", "");
  test::RunResult r = listing.get();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("A.IDX\tFTEST\t3\tforum\tA\n"), std::string::npos) << r.out;
  test::RunResult e = edit.get();
  EXPECT_EQ(e.exit_code, 0) << e.err;
  EXPECT_EQ(site.index_at("B.IDX"), with_room_number(tagged_index_file("B"), 12));
  EXPECT_EQ(site.files_in(site.work), Files{});
}

// A listing of the same installation started while an edit holds its
// working copy (made, the dialogue not yet begun) does not touch that
// working copy, whether it lists the file being edited or a file of
// another directory (where the work directory's lock alone keeps it out):
// it waits for the edit or gives up, and the edit is stored. One that meets
// the edit's pack (the target backed up, its new archive not yet stored)
// reads what the pack stored, not the backup it saw before the wait.
TEST(RunLocks, ListingWhileAnEditHoldsItsWorkingCopyLeavesItAlone) {
  struct Case {
    const char* held_in;  // the archiver command the edit is held in
    bool same_file;
  };
  for (const Case c : {Case{"unpack", true}, Case{"unpack", false}, Case{"pack", true}}) {
    SCOPED_TRACE(std::string("held in the ") + c.held_in +
                 (c.same_file ? ", the same file" : ", a file of another directory"));
    ArchivedSite site;
    site.put_archive("A.IDX", orig_a);
    const std::string other = site.root / "other";
    test::make_dir(other);
    test::write_bytes(other + "/P.IDX", "ARCHIVE\n" + orig_p);
    const std::string hold = site.root / "hold";
    const std::string held = "?+HOLD_AT write " + hold + ".started\n?+HOLD_AT wait-for " + hold + ".go 100\n";
    if (c.held_in == std::string("unpack")) {
      site.write_archiver("unpack", test::unpack_steps + held);
    } else {
      site.write_archiver("pack", held + test::pack_steps);
    }
    auto edit = std::async(std::launch::async,
                           [&] { return site.run({"A.IDX"}, room_answers(12), {{"HOLD_AT", hold}}); });
    ASSERT_TRUE(wait_for_file(hold + ".started"));
    ASSERT_TRUE(test::file_exists(site.work + "/QORVIND.$$$"));
    const std::string listed_file = c.same_file ? "A.IDX" : other + "/P.IDX";
    auto listing = std::async(std::launch::async, [&] { return site.run({"--list", listed_file}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    test::write_bytes(hold + ".go", "");
    test::RunResult edited = edit.get();
    EXPECT_EQ(edited.exit_code, 0) << edited.err;
    EXPECT_EQ(site.index_at("A.IDX"), with_room_number(orig_a, 12));
    test::RunResult listed = listing.get();
    if (listed.exit_code == 0) {
      EXPECT_NE(listed.out.find(c.same_file ? "A.IDX\tFTEST\t12\t" : "P.IDX\tFTEST\t3\t"), std::string::npos)
          << listed.out;
    } else {
      EXPECT_EQ(listed.exit_code, 1) << listed.err;
      EXPECT_NE(listed.err.find(" is in use"), std::string::npos) << listed.err;
    }
    EXPECT_EQ(site.files_in(site.work), Files{});
  }
}

// Runs that want each other's directories never wait on each other in a
// circle: a run that finds one of its directories held lets go of every
// lock it took before it tries again. Here the test holds Y and, while the
// run waits for it, wants X, which the run wants too; it gets it. Then two
// runs over X and Y named in opposite orders both end, one after the other.
TEST(RunLocks, RunsWantingEachOthersDirectoriesDoNotDeadlock) {
  ArchivedSite site;
  SecondInstallation second(site);
  const std::string x = site.root / "x";
  const std::string y = site.root / "y";
  test::make_dir(x);
  test::make_dir(y);
  test::write_bytes(x + "/A.IDX", "ARCHIVE\n" + orig_a);
  test::write_bytes(y + "/P.IDX", "ARCHIVE\n" + orig_p);
  {
    DirLockResult held_y = lock_directory(y + "/", 0);
    ASSERT_EQ(held_y.outcome, DirLockOutcome::Held);
    auto run = std::async(std::launch::async,
                          [&] { return site.run({x + "/A.IDX", y + "/P.IDX"}, test::repeated(room_answers(11), 2)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the run is waiting for Y
    DirLockResult held_x = lock_directory(x + "/", 3000);
    EXPECT_EQ(held_x.outcome, DirLockOutcome::Held);
    release_directory_lock(x + "/", held_x.lock);
    release_directory_lock(y + "/", held_y.lock);
    test::RunResult r = run.get();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(test::read_bytes(x + "/A.IDX"), "ARCHIVE\n" + with_room_number(orig_a, 11));
  }
  site.write_archiver("unpack", test::slow_unpack_steps);
  auto start = std::chrono::steady_clock::now();
  auto one = std::async(std::launch::async,
                        [&] { return site.run({x + "/A.IDX", y + "/P.IDX"}, test::repeated(room_answers(12), 2)); });
  auto two = std::async(std::launch::async,
                        [&] { return second.run({y + "/P.IDX", x + "/A.IDX"}, test::repeated(room_answers(13), 2)); });
  test::RunResult r1 = one.get();
  test::RunResult r2 = two.get();
  EXPECT_EQ(r1.exit_code, 0) << r1.err;
  EXPECT_EQ(r2.exit_code, 0) << r2.err;
  // A run that gave up waiting ends with 1, which the exit codes catch; the
  // time bounds how long the two took turns. Under wine each of the eight
  // archiver starts may take a second on a loaded machine, so the bound
  // there allows for them.
#ifdef _WIN32
  constexpr int bound_ms = 3 * work_dir_lock_wait_ms;
#else
  constexpr int bound_ms = work_dir_lock_wait_ms;
#endif
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(bound_ms));
  std::string a = test::read_bytes(x + "/A.IDX").substr(8);
  std::string p = test::read_bytes(y + "/P.IDX").substr(8);
  int last = a == with_room_number(orig_a, 13) ? 13 : 12;
  EXPECT_EQ(a, with_room_number(orig_a, last));
  EXPECT_EQ(p, with_room_number(orig_p, last));  // the later run edited both
}

#ifndef _WIN32
// A target that is a symbolic link: the round trip writes the file it leads
// to (in another directory) and the link stays. A target with a second name
// is refused in the archived form, before anything is written; the plain
// form rewrites it in place, which every name sees.
TEST(RunLocks, LinkedTargetsLoseNothing) {
  {
    SCOPED_TRACE("symbolic link");
    ArchivedSite site;
    const std::string real = site.root / "real";
    test::make_dir(real);
    test::write_bytes(real + "/A.IDX", "ARCHIVE\n" + orig_a);
    fs::create_symlink("../real/A.IDX", site.log + "/A.IDX");
    test::RunResult r = site.run({"A.IDX"}, room_answers(12));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(site.log + "/A.IDX"));
    EXPECT_EQ(test::read_bytes(real + "/A.IDX"), "ARCHIVE\n" + with_room_number(orig_a, 12));
    EXPECT_EQ(site.files_in(real).size(), 1u);
    EXPECT_EQ(site.files_in(site.log).size(), 1u);
  }
  for (const std::string mode : {"2", "1"}) {
    SCOPED_TRACE("hard link, im " + mode);
    ArchivedSite site(mode);
    const std::string other = site.root / "other";
    test::make_dir(other);
    if (mode == "2") {
      site.put_archive("A.IDX", orig_a);
    } else {
      site.put_plain("A.IDX", orig_a);
    }
    const std::string before = test::read_bytes(site.log + "/A.IDX");
    fs::create_hard_link(site.log + "/A.IDX", other + "/A.IDX");
    test::RunResult r = site.run({"A.IDX"}, room_answers(12));
    std::string now = test::read_bytes(site.log + "/A.IDX");
    EXPECT_EQ(test::read_bytes(other + "/A.IDX"), now);  // both names, one file
    EXPECT_EQ(fs::hard_link_count(site.log + "/A.IDX"), 2u);
    if (mode == "2") {
      EXPECT_EQ(r.exit_code, 2) << r.err;
      EXPECT_NE(r.err.find("A.IDX is skipped: the file has 2 names (hard links)"), std::string::npos) << r.err;
      EXPECT_EQ(now, before);
    } else {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(now, with_room_number(orig_a, 12));
    }
    EXPECT_EQ(site.files_in(site.log).size(), 1u);
    EXPECT_EQ(site.files_in(site.work), Files{});
  }
}
#endif

// A file that the run could not work on ends it with exit code 2 and is not
// rejected as no index file; a file that is none, or that may not be
// written, is rejected and gives 0.
TEST(RunLocks, RunThatCouldNotWorkOnAFileEndsWithCode2) {
  struct Case {
    std::string label;
    std::function<void(const ArchivedSite&)> arrange;
    std::string said;
    int exit_code;
  };
  const Case cases[] = {
      {"every set-aside name taken",
       [](const ArchivedSite& site) {
         test::write_bytes(site.work + "/QORVIND.$$$", "a working copy left by an earlier run");
         for (int n = 1; n <= 999; ++n) {
           std::string digits = std::to_string(n);
           test::write_bytes(site.work + "/QORVIND." + std::string(3 - digits.size(), '0') + digits, "kept");
         }
       },
       "are all taken", 2},
      {"no work directory", [](const ArchivedSite& site) { fs::remove_all(site.work); },
       "no file can be made in the work directory", 2},
#ifndef _WIN32
      {"a second name of the archive",
       [](const ArchivedSite& site) { fs::create_hard_link(site.log + "/A.IDX", site.root / "SECOND.IDX"); },
       "2 names (hard links)", 2},
#endif
      // A file that may not be written is rejected with the reason, as one
      // that is no index file is.
      {"the target may not be written",
       [](const ArchivedSite& site) { test::make_read_only(site.log + "/A.IDX"); },
       "cannot be written", 0},
      {"no index file", [](const ArchivedSite& site) { site.put_archive("A.IDX", "some other file\n"); }, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ArchivedSite site;
    site.put_archive("A.IDX", orig_a);
    c.arrange(site);
    const std::string before = test::read_bytes(site.log + "/A.IDX");
    test::RunResult r = site.run({"-t", "A.IDX"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // The driver's rejection line ("... is no QORV index file") only with 0.
    bool rejected = r.out.find("veldmor: A.IDX ") != std::string::npos;
    EXPECT_EQ(rejected, c.exit_code == 0) << r.out;
    EXPECT_EQ(test::read_bytes(site.log + "/A.IDX"), before);
  }
}

}  // namespace
}  // namespace veldmor
