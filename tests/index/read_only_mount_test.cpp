// A log directory on a read-only file system: nothing the run was asked to
// edit can be written, in the plain and the archived form, so the run ends
// with code 2, each file named. The run goes in a mount namespace of its own
// (unshare) where the log directory is bound read-only, so no mount outlives
// the test; where that is not allowed the test is skipped. Linux only.
//
// There, with a target bound writable over its name, the plain form
// rewrites a file in a directory where no lock file can be made: the
// file's own lock makes two runs take turns.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "e2e/sample_site.h"
#include "support/file_bytes.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

namespace fs = std::filesystem;

TEST(ReadOnlyMount, RunThatCouldWriteNothingEndsWithCodeTwo) {
  const std::string unshare = test::find_on_path("unshare");
  const std::string mount = test::find_on_path("mount");
  if (unshare.empty() || mount.empty()) GTEST_SKIP() << "no unshare or mount here";
  const std::string index = test::index_file_bytes({.forum_name = "FORUM", .room_title = "TITLE", .body = "entries"});
  for (const char* mode : {"1", "2"}) {
    SCOPED_TRACE(std::string("im ") + mode);
    test::TempDir root;
    const std::string qorv = root / "qorv", log = root / "log", work = root / "work", scratch = root / "scratch";
    for (const std::string& d : {qorv, log, work, scratch}) test::make_dir(d);
    test::write_bytes(qorv + "/QORV.EXE", "MZ");
    test::write_bytes(qorv + "/QORV.CFG", "[OPTION]\ntd " + work + "\nim " + mode +
                                              "\nut veldmor-lzh e $z $d\npt veldmor-lzh a $z $f\n");
    test::write_bytes(scratch + "/QORVIND.$$$", index);
    test::RunOptions pack;
    pack.cwd = scratch;
    ASSERT_EQ(test::run_program(VELDMOR_LZH_BINARY, {"a", log + "/A.IDX", "QORVIND.$$$"}, pack).exit_code, 0);
    test::write_bytes(log + "/B.IDX", index);
    const std::string archive_before = test::read_bytes(log + "/A.IDX");

    // Room 12 for each, confirmed.
    test::RunOptions o;
    o.cwd = log;
    o.input = "2\n12\ny\nn\ny\n2\n12\ny\nn\ny\n";
    o.env = {{"PATH", qorv + test::path_list_separator + fs::path(VELDMOR_LZH_BINARY).parent_path().string()},
             {"AIR", std::nullopt},
             {"VELDMOR_DRIVES", std::nullopt},
             {"VELDMOR_FAULT", std::nullopt}};
    const std::string script =
        "\"$1\" --bind \"$PWD\" \"$PWD\" 2>/dev/null && \"$1\" -o remount,bind,ro \"$PWD\" 2>/dev/null || exit 99; "
        "cd \"$PWD\" && exec \"$0\" A.IDX B.IDX";
    test::RunResult r =
        test::run_program(unshare, {"--mount", "/bin/sh", "-c", script, test::veldmor_binary(), mount}, o);
    if (r.exit_code == 99 || (r.exit_code == 1 && r.err.find("unshare") != std::string::npos)) {
      GTEST_SKIP() << "no read-only bind mount in a namespace of its own here: " << r.err;
    }
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("A.IDX"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("B.IDX"), std::string::npos) << r.err;
    EXPECT_EQ(test::read_bytes(log + "/A.IDX"), archive_before);
    EXPECT_EQ(test::read_bytes(log + "/B.IDX"), index);
  }
}

// An edit whose answers come late holds the plain index file open; a -t
// run started meanwhile waits for it, a listing does not: it shows the
// header as it stands. Nothing confirmed is lost: the file ends as the two
// edits one after the other make it.
TEST(ReadOnlyMount, PlainFileInADirectoryWithoutALockIsLockedItself) {
  const std::string unshare = test::find_on_path("unshare");
  const std::string mount = test::find_on_path("mount");
  if (unshare.empty() || mount.empty()) GTEST_SKIP() << "no unshare or mount here";
  e2e::SampleSite site;
  std::string cfg = test::read_bytes(site.cfg);
  const std::size_t im = cfg.find("\nim 2");
  ASSERT_NE(im, std::string::npos);
  cfg[im + 4] = '1';
  test::write_bytes(site.cfg, cfg);
  const std::string target = site.log + "/FTABI~2.IDX";
  const std::string late_answers = "1\nRACE\ny\nn\ny\n";
  const std::string before = test::read_bytes(target);
  // The two edits one after the other.
  ASSERT_EQ(site.run({"-t", "FTABI~2.IDX"}).exit_code, 0);
  ASSERT_EQ(site.run({"FTABI~2.IDX"}, late_answers).exit_code, 0);
  const std::string both = test::read_bytes(target);
  ASSERT_NE(both.substr(69, 40), before.substr(69, 40));
  test::write_bytes(target, before);

  // A second name outside the log directory, bound writable over the target.
  const std::string keep = site.tmp / "keep", out = site.tmp / "out";
  test::make_dir(keep);
  test::make_dir(out);
  fs::create_hard_link(test::fs_path(target), test::fs_path(keep + "/T"));
  const std::string script =
      "\"$1\" --bind \"$PWD\" \"$PWD\" 2>/dev/null && \"$1\" -o remount,bind,ro \"$PWD\" 2>/dev/null && "
      "\"$1\" --bind \"$2\" \"$PWD/FTABI~2.IDX\" 2>/dev/null || exit 99; cd \"$PWD\" || exit 99; "
      "(sleep 1.5; printf '" + late_answers + "') | \"$0\" 'FTABI~2.IDX' >\"$3/slow.out\" 2>\"$3/slow.err\" & slow=$!; "
      // Once the slow run has read the header and waits for its answers.
      "i=0; until grep -q 'FTABI~2' \"$3/slow.out\" || [ $i -ge 100 ]; do sleep 0.05; i=$((i+1)); done; "
      "\"$0\" --list 'FTABI~2.IDX' >\"$3/list.out\" 2>\"$3/list.err\" & list=$!; "
      "\"$0\" -t 'FTABI~2.IDX' >\"$3/t.out\" 2>\"$3/t.err\"; t=$?; "
      "wait $list; l=$?; wait $slow; echo \"$? $t $l\"";
  test::RunOptions o;
  o.cwd = site.log;
  o.env = site.env();
  o.timeout_seconds = 60;
  test::RunResult r = test::run_program(
      unshare, {"--mount", "/bin/sh", "-c", script, test::veldmor_binary(), mount, keep + "/T", out}, o);
  if (r.exit_code == 99 || (r.exit_code == 1 && r.err.find("unshare") != std::string::npos)) {
    GTEST_SKIP() << "no read-only bind mount in a namespace of its own here: " << r.err;
  }
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "0 0 0\n") << test::read_bytes(out + "/slow.err") << test::read_bytes(out + "/t.err")
                                << test::read_bytes(out + "/list.err");
  EXPECT_EQ(test::read_bytes(target), both);
  const std::string listed = test::read_bytes(out + "/list.out");
  EXPECT_NE(listed.find("FTABI~2.IDX\t" + before.substr(57, before.find('\0', 57) - 57) + "\t"), std::string::npos)
      << listed;
  EXPECT_EQ(listed.find("RACE"), std::string::npos) << listed;
  EXPECT_FALSE(test::file_exists(site.log + "/.veldmor-lock"));
}

}  // namespace
}  // namespace veldmor
