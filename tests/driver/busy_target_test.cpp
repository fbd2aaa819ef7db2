// Index files that the program may not open as it needs: one that another
// program holds (on POSIX: one this process may not use), and one that is
// read-only. The rejection stays as it is; standard error says why.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/held_file.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using Args = std::vector<std::string>;

// "\nveldmor: NAME は QORV 用のインデックスファイルではありません。\n"
std::string rejection(const std::string& name) {
  return "\nveldmor: " + name +
         test::from_hex(
             "20 82 cd 20 51 4f 52 56 20 97 70 82 cc 83 43 83 93 83 66 83 62 83 4e 83 58 83 74 83 40 "
             "83 43 83 8b 82 c5 82 cd 82 a0 82 e8 82 dc 82 b9 82 f1 81 42 0a ");
}

// A plain QORV installation along PATH, and a log directory with two index
// files to work in.
struct BusyTarget : ::testing::Test {
  test::TempDir root;
  std::string qorv = root / "qorv";
  std::string log = root / "log";
  const std::string busy_bytes = test::index_file_bytes({.forum_name = "FBUSY"});
  const std::string free_bytes = test::index_file_bytes({.forum_name = "FFREE"});

  void SetUp() override {
    test::make_dir(qorv);
    test::make_dir(log);
    test::write_bytes(qorv + "/QORV.EXE", "MZ");
    test::write_bytes(qorv + "/QORV.CFG", "");
    test::write_bytes(log + "/BUSY.IDX", busy_bytes);
    test::write_bytes(log + "/FREE.IDX", free_bytes);
  }

  test::RunResult run(const Args& args, const std::string& input = "",
                     const std::optional<std::string>& drives = std::nullopt) const {
    test::RunOptions o;
    o.cwd = log;
    o.input = input;
    o.env = {{"VELDMOR_CONSOLE", "sjis"}, {"PATH", qorv}, {"AIR", std::nullopt}, {"VELDMOR_DRIVES", drives}};
    return test::run_program(test::veldmor_binary(), args, o);
  }
};

TEST_F(BusyTarget, AFileHeldByAnotherProgramIsRejectedWithTheReasonOnStandardError) {
  std::string held_bytes;
  {
    test::HeldFile held(log + "/BUSY.IDX");
    // Menu item 1, a new forum name, confirmed: for the file that can be worked on.
    for (const Args& args : {Args{"*.IDX"}, Args{"-t", "*.IDX"}}) {
      SCOPED_TRACE(args.front());
      auto r = run(args, "1\nNEW\ny\nn\ny\n");
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_NE(r.out.find(rejection("BUSY.IDX")), std::string::npos) << r.out;
      EXPECT_EQ(r.err.rfind("veldmor: BUSY.IDX: ", 0), 0u) << r.err;
      EXPECT_GT(r.err.size(), std::string("veldmor: BUSY.IDX: \n").size()) << "no reason: " << r.err;
      EXPECT_EQ(r.out.find(rejection("FREE.IDX")), std::string::npos) << r.out;
    }
    if (held.bars_reading) {
      // The listing is incomplete: it says so once at its end, and its exit
      // code says so.
      auto r = run({"--list", "BUSY.IDX"});
      EXPECT_EQ(r.exit_code, 2) << r.err;
      EXPECT_NE(r.out.find("BUSY.IDX\tcannot be read\n"), std::string::npos) << r.out;
      EXPECT_EQ(r.err.rfind("veldmor: BUSY.IDX: ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find("\nveldmor: the listing is incomplete: 1 file could not be read"), std::string::npos)
          << r.err;
    }
    if (!held.bars_reading) held_bytes = test::read_bytes(log + "/BUSY.IDX");
  }
  EXPECT_EQ(test::read_bytes(log + "/BUSY.IDX"), held_bytes.empty() ? busy_bytes : held_bytes);
  EXPECT_NE(test::read_bytes(log + "/FREE.IDX"), free_bytes);  // the other file was edited
}

// Index files kept archived: the held file is rejected before anything is
// unpacked, with the reason. The installation is the current folder's.
TEST_F(BusyTarget, AHeldArchivedIndexFileIsRejectedWithTheReasonOnStandardError) {
  test::make_dir(root / "WORK");
  test::write_bytes(log + "/QORV.EXE", "MZ");
  test::write_bytes(log + "/QORV.CFG",
                    "[OPTION]\ntd C:\\WORK\nim 2\nut veldmor-lzh e $z $d\npt veldmor-lzh a $z $f\n");
  test::HeldFile held(log + "/BUSY.IDX");
  auto r = run({"BUSY.IDX"}, "0\n", "C=" + root.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(rejection("BUSY.IDX")), std::string::npos) << r.out;
  EXPECT_EQ(r.err.rfind("veldmor: BUSY.IDX", 0), 0u) << r.err;
  EXPECT_GT(r.err.size(), std::string("veldmor: BUSY.IDX: \n").size()) << "no reason: " << r.err;
}

TEST_F(BusyTarget, AReadOnlyFileIsListedAsOneThatTheRunWillNotWriteAndTheRunSaysSo) {
  ASSERT_TRUE(test::make_read_only(log + "/BUSY.IDX"));
  auto listed = run({"--list", "-t", "*.IDX"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("-\tBUSY.IDX\tFBUSY\t3\tforum\ttitle\t<read-only>\n"), std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("-\tFREE.IDX\tFFREE\t3\tforum\ttitle\t<no signboard file>\n"), std::string::npos)
      << listed.out;
  auto r = run({"-t", "BUSY.IDX"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(rejection("BUSY.IDX")), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "veldmor: BUSY.IDX: file is read-only\n");
  EXPECT_EQ(test::read_bytes(log + "/BUSY.IDX"), busy_bytes);
}

}  // namespace
}  // namespace veldmor
