// The archived round trip stopped at each of its steps (by the fault hook,
// VELDMOR_FAULT), then run again without answers: where the original and the
// edited bytes of each file are afterwards. A is an archive, B a plain index
// file (copied, then packed); the run works on A, then on B.
#include <gtest/gtest.h>

#include "index/archived_site.h"

namespace veldmor {
namespace {

using test::ArchivedSite;
using test::room_answers;
using test::tagged_index_file;
using test::with_room_number;

const std::string orig_a = tagged_index_file("A");
const std::string orig_b = tagged_index_file("B");
const std::string edit_a = with_room_number(orig_a, 12);
const std::string edit_b = with_room_number(orig_b, 12);

enum class Holds { Original, Edit };
// Whether the stopped file's edit is (also) in a set-aside copy afterwards:
// in the work directory, or (Beside) as the archive that a finished pack
// left, set aside beside the target since an archive of this form cannot be
// told finished.
enum class Aside { No, Yes, Either, Beside };

struct KillPoint {
  std::string fault;  // VELDMOR_FAULT
  char stopped;       // the file being worked on when the run stopped: 'A' or 'B'
  Holds a;            // what A holds after the next run
  Holds b;
  Aside edit_aside;
};

void PrintTo(const KillPoint& k, std::ostream* os) { *os << k.fault; }

struct RoundTripKill : ::testing::TestWithParam<KillPoint> {};

TEST_P(RoundTripKill, NextRunFindsEveryByteOfBothFiles) {
  const KillPoint& k = GetParam();
  ArchivedSite site;
  site.put_archive("A.IDX", orig_a);
  site.put_plain("B.IDX", orig_b);
  if (k.fault.rfind("running:", 0) == 0) {
    // Stopped while a program runs. Killed, the run is gone before that
    // program could finish: in the stopped run (the one with VELDMOR_FAULT)
    // the programs count their starts as the run does, and the one it is
    // killed in waits for that (a minute at most) and is ended with its run.
    // Stopped by a signal that waits for the program, the run stays while
    // each takes a moment.
    std::string rest = k.fault.substr(std::string("running:").size());
    std::string first = "sleep 300\n";
    if (rest.find(':') == std::string::npos) first = "count-and-hold " + site.root / "programs-started" + " " + rest + "\n";
    site.write_archiver("unpack", first + test::unpack_steps);
    site.write_archiver("pack", first + test::pack_steps);
  }

  test::RunResult stopped = site.run({"A.IDX", "B.IDX"}, room_answers(12) + room_answers(12),
                                     {{"VELDMOR_FAULT", k.fault}});
  ASSERT_TRUE(test::stopped_at_once(stopped)) << "the fault did not stop the run: " << stopped.exit_code << "\n"
                                              << stopped.err;

  test::RunResult next = site.run({"A.IDX", "B.IDX"});
  EXPECT_NE(next.exit_code, 1) << next.err;
  EXPECT_EQ(site.index_at("A.IDX"), k.a == Holds::Edit ? edit_a : orig_a) << next.err;
  EXPECT_EQ(site.index_at("B.IDX"), k.b == Holds::Edit ? edit_b : orig_b) << next.err;

  // Whatever else is left holds one file's whole bytes, original or edit.
  const std::string& stopped_edit = k.stopped == 'A' ? edit_a : edit_b;
  bool edit_found = false;
  for (const auto& [name, bytes] : site.files_in(site.work)) {
    SCOPED_TRACE("WORK/" + name);
    EXPECT_TRUE(bytes == orig_a || bytes == edit_a || bytes == orig_b || bytes == edit_b);
    EXPECT_EQ(name.rfind("QORVIND.", 0), 0u);
    EXPECT_NE(name, "QORVIND.$$$");
    if (bytes == stopped_edit) edit_found = true;
  }
  if (k.edit_aside != Aside::Either && k.edit_aside != Aside::Beside) {
    EXPECT_EQ(edit_found, k.edit_aside == Aside::Yes) << next.err;
  }
  bool edit_beside = false;
  for (const auto& [name, bytes] : site.files_in(site.log)) {
    SCOPED_TRACE("LOG/" + name);
    if (name == "A.IDX" || name == "B.IDX") continue;
    if (bytes == "ARCHIVE\n" + stopped_edit) {
      edit_beside = true;
      continue;
    }
    EXPECT_TRUE(bytes == "ARCHIVE\n" + orig_a || bytes == orig_b);  // a backup of an original
  }
  EXPECT_EQ(edit_beside, k.edit_aside == Aside::Beside) << next.err;
}

// "running" counts the started programs: A's unpack is the first, A's pack
// the second, B's pack the third (B is copied by the built-in copy). A stop
// signal other than SIGKILL waits while the pack is under way, so the pack
// finishes before the run stops. Killed after its pack, before the backup
// is removed, a file gets its original back and the archive with the edit
// is set aside beside it (these archives are not LZH, so the next run cannot
// tell that the pack had finished); killed later, it holds its edit, and a
// copy of it that the run left may be set aside as well.
const KillPoint kill_points[] = {
    KillPoint{"unpacked:1", 'A', Holds::Original, Holds::Original, Aside::No},
    KillPoint{"running:1", 'A', Holds::Original, Holds::Original, Aside::No},
    KillPoint{"edited:1", 'A', Holds::Original, Holds::Original, Aside::Yes},
    KillPoint{"backup:1", 'A', Holds::Original, Holds::Original, Aside::Yes},
    KillPoint{"running:2", 'A', Holds::Original, Holds::Original, Aside::Yes},
    KillPoint{"packed:1", 'A', Holds::Original, Holds::Original, Aside::Beside},
    KillPoint{"cleanup:1", 'A', Holds::Edit, Holds::Original, Aside::Either},
    KillPoint{"unpacked:2", 'B', Holds::Edit, Holds::Original, Aside::No},
    KillPoint{"edited:2", 'B', Holds::Edit, Holds::Original, Aside::Yes},
    KillPoint{"backup:2", 'B', Holds::Edit, Holds::Original, Aside::Yes},
    KillPoint{"running:3", 'B', Holds::Edit, Holds::Original, Aside::Yes},
    KillPoint{"packed:2", 'B', Holds::Edit, Holds::Original, Aside::Beside},
    KillPoint{"cleanup:2", 'B', Holds::Edit, Holds::Edit, Aside::Either},
#ifndef _WIN32
    // Stop signals that wait (Windows has none: every stop there ends the
    // run at once, as the rows above do).
    KillPoint{"edited:1:TERM", 'A', Holds::Original, Holds::Original, Aside::Yes},
    KillPoint{"backup:1:TERM", 'A', Holds::Edit, Holds::Original, Aside::No},
    KillPoint{"running:2:TERM", 'A', Holds::Edit, Holds::Original, Aside::No},
    KillPoint{"packed:2:HUP", 'B', Holds::Edit, Holds::Edit, Aside::No},
    KillPoint{"backup:2:INT", 'B', Holds::Edit, Holds::Edit, Aside::No}
#endif
};

INSTANTIATE_TEST_SUITE_P(
    Steps, RoundTripKill, ::testing::ValuesIn(kill_points),
    [](const ::testing::TestParamInfo<KillPoint>& info) {
      std::string name;
      for (char c : info.param.fault) name += (c == ':' ? '_' : c);
      return name;
    });

// A stopped pack can leave the working copy and the copy kept for the pack
// with different bytes (an archiver that spoiled its input): the next run
// that makes a working copy, to edit or to list, keeps both under set-aside
// names.
TEST(NextRun, LeftWorkingCopyAndKeepCopyOfOtherBytesBothSurvive) {
  const std::string left = with_room_number(orig_a, 7);
  const std::string kept = with_room_number(orig_a, 8);
  for (bool listing : {false, true}) {
    SCOPED_TRACE(listing ? "a listing" : "an edit");
    ArchivedSite site;
    site.put_archive("A.IDX", orig_a);
    test::write_bytes(site.work + "/QORVIND.$$$", left);
    test::write_bytes(site.work + "/.QORVIND.$$$.veldmor-keep", kept);
    test::RunResult r = listing ? site.run({"--list", "A.IDX"}) : site.run({"A.IDX"}, room_answers(12));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(site.index_at("A.IDX"), listing ? orig_a : edit_a);
    auto files = site.files_in(site.work);
    ASSERT_EQ(files.size(), 2u) << r.err;
    EXPECT_EQ(files.count("QORVIND.001") + files.count("QORVIND.002"), 2u) << r.err;
    EXPECT_TRUE((files["QORVIND.001"] == left && files["QORVIND.002"] == kept) ||
                (files["QORVIND.001"] == kept && files["QORVIND.002"] == left))
        << r.err;
  }
}

// A listing writes nothing: a backup whose target is missing stays for the
// next edit to put back (the listing shows the file from it, unpacked under
// the backup's name), and the temporaries of stopped runs stay too.
TEST(NextRun, ListingPutsBackNoBackupAndRemovesNoTemporary) {
  ArchivedSite site;
  site.put_archive("A.IDX", orig_a);
  test::write_bytes(site.log + "/.B.IDX.veldmor-backup", "ARCHIVE\n" + orig_b);
  for (const std::string& dir : {site.log, site.work}) {
    test::write_bytes(dir + "/.veldmor-copy-Ab12Cd", "part of a copy");
    test::write_bytes(dir + "/.veldmor-lzh-Qr56St", "part of an archive");
  }
  const auto log_before = site.files_in(site.log);
  const auto work_before = site.files_in(site.work);
  test::RunResult r = site.run({"--list", "*.IDX"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("A.IDX"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("B.IDX\tFTEST\t3\tforum\tB\n"), std::string::npos) << r.out;
  EXPECT_EQ(site.files_in(site.log), log_before);
  EXPECT_EQ(site.files_in(site.work), work_before);
}

}  // namespace
}  // namespace veldmor
