// A log directory on a read-only file system: nothing the run was asked to
// edit can be written, in the plain and the archived form, so the run ends
// with code 2, each file named. The run goes in a mount namespace of its own
// (unshare) where the log directory is bound read-only, so no mount outlives
// the test; where that is not allowed the test is skipped. Linux only.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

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

}  // namespace
}  // namespace veldmor
