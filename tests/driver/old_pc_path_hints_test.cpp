// Targets and PATH are host paths on both hosts: the real folder of a
// copied disk is found as written; the old PC's form of it (C:\LOG\FOO.IDX
// with C mapped to the copy) goes through the map on POSIX, where no host
// path has a drive, and on Windows names this PC's folder, where a miss is
// told.
#include <gtest/gtest.h>

#include <string>

#include "platform/host_path.h"
#include "support/file_bytes.h"
#include "support/test_support.h"
#include "text/sjis.h"

namespace veldmor {
namespace {

TEST(OldPcPathHints, ATargetInTheOldPcsFormIsMappedOrTold) {
  const bool windows = host_backslash_separates();
  test::TempDir tmp;
  // A folder name that no drive's root holds: the copy's C:\<name>.
  const std::string name = "LOG" + tmp.path.substr(tmp.path.find_last_of("/\\") + 1);
  const std::string qorv = tmp / "qorv";
  const std::string cwd = tmp / "cwd";
  test::make_dir(qorv);
  test::make_dir(cwd);
  test::write_bytes(qorv + "/QORV.EXE", "MZ");
  test::write_bytes(qorv + "/QORV.CFG", "");
  test::make_dir(tmp / "c");
  test::make_dir(tmp / "c/" + name);
  test::write_bytes(tmp / "c/" + name + "/FOO.IDX", test::index_file_bytes({.forum_name = "FOO"}));
  const char letter = windows ? ascii_upper(tmp.path[0]) : 'C';
  const std::string suite_form = std::string(1, letter) + ":\\" + name;

  test::RunOptions options;
  options.cwd = cwd;
  options.env = {{"VELDMOR_CONSOLE", "sjis"}, {"PATH", qorv}, {"AIR", std::nullopt},
                 {"VELDMOR_DRIVES", std::string(1, letter) + "=" + tmp / "c"}};

  struct Case {
    std::string target;
    bool listed;
    bool unread;  // this PC has no such folder (Windows), which is said
    bool told;    // standard error points at the copy
  };
  const Case cases[] = {
      {tmp / "c/" + name + "/F*.IDX", true, false, false},
      {suite_form + "\\F*.IDX", !windows, windows, windows},
      {suite_form + "\\FOO.IDX", !windows, windows, windows},
      // Nothing in the copy to point at.
      {suite_form + "\\NONE*.IDX", false, windows, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto r = test::run_program(test::veldmor_binary(), {"--list", c.target}, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("FOO.IDX\tFOO\t") != std::string::npos, c.listed) << r.out;
    std::string expected;
    if (c.unread) expected += "veldmor: " + c.target + ": the directory " + suite_form + "\\ cannot be read\n";
    if (c.told) {
      expected += "veldmor: " + c.target + " matches no file; a target names a folder of this PC, not one "
                  "through VELDMOR_DRIVES: the copy's " + tmp.path + "/c\\" + c.target.substr(3) + " does\n";
    }
    EXPECT_EQ(r.err, expected);
  }
}

// A target whose drive has a relative rest (C:FOO.IDX, C:F*.IDX) names the
// file in that drive's current directory, as on DOS: through the map on
// POSIX, on this PC's drive on Windows.
TEST(OldPcPathHints, ATargetWithADriveAndARelativeRestStartsFromTheCurrentDirectory) {
  const bool windows = host_backslash_separates();
  test::TempDir tmp;
  const std::string qorv = tmp / "qorv", log = tmp / "c/LOG";
  test::make_dir(qorv);
  test::make_dir(tmp / "c");
  test::make_dir(log);
  test::write_bytes(qorv + "/QORV.EXE", "MZ");
  test::write_bytes(qorv + "/QORV.CFG", "");
  test::write_bytes(log + "/FOO.IDX", test::index_file_bytes({.forum_name = "FOO"}));
  const std::string drive = std::string(1, windows ? ascii_upper(tmp.path[0]) : 'C') + ":";
  test::RunOptions options;
  options.cwd = log;
  options.env = {{"VELDMOR_CONSOLE", "sjis"}, {"PATH", qorv}, {"AIR", std::nullopt},
                 {"VELDMOR_DRIVES", drive.substr(0, 1) + "=" + tmp / "c"}};
  for (const std::string& target : {drive + "FOO.IDX", drive + "F*.IDX", drive + "..\\LOG\\F?O.IDX", drive + "*.*"}) {
    SCOPED_TRACE(target);
    auto r = test::run_program(test::veldmor_binary(), {"--list", target}, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("FOO.IDX\tFOO\t"), std::string::npos) << r.out;
  }
}

TEST(OldPcPathHints, APathEntryInTheOldPcsFormIsMappedOrTold) {
  const bool windows = host_backslash_separates();
  test::TempDir tmp;
  const std::string name = "QORV" + tmp.path.substr(tmp.path.find_last_of("/\\") + 1);
  test::make_dir(tmp / "cwd");
  test::make_dir(tmp / "c");
  test::make_dir(tmp / "c/" + name);
  test::write_bytes(tmp / "c/" + name + "/QORV.EXE", "MZ");
  test::write_bytes(tmp / "c/" + name + "/QORV.CFG", "");
  const char letter = windows ? ascii_upper(tmp.path[0]) : 'C';
  const std::string suite_form = std::string(1, letter) + ":\\" + name;

  struct Case {
    std::string path;
    bool found;
    bool told;
  };
  const Case cases[] = {
      {tmp / "c/" + name, true, false},
      // POSIX splits it at its ':' into two entries, neither of them a folder.
      {suite_form, false, windows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    test::RunOptions options;
    options.cwd = tmp / "cwd";
    options.env = {{"VELDMOR_CONSOLE", "sjis"}, {"PATH", c.path}, {"AIR", std::nullopt},
                   {"VELDMOR_DRIVES", std::string(1, letter) + "=" + tmp / "c"}};
    auto r = test::run_program(test::veldmor_binary(), {"-t"}, options);
    EXPECT_EQ(r.exit_code, c.found ? 0 : 1) << r.out << r.err;
    EXPECT_EQ(r.out.find("QORV.EXE, QORV.CFG not found") == std::string::npos, c.found) << r.out;
    EXPECT_EQ(r.err, c.told ? "veldmor: PATH entry " + suite_form + " holds no QORV.EXE; PATH names folders of this "
                              "PC, not ones through VELDMOR_DRIVES: the copy's " + tmp.path + "/c\\" + name +
                              "\\QORV.EXE is there\n"
                            : "");
  }
}

}  // namespace
}  // namespace veldmor
