// Which paths go through VELDMOR_DRIVES, on both hosts: the suite's own
// paths once, host paths never (veldmor-lzh's above all).
#include <gtest/gtest.h>

#include "lzh/lzh_tool.h"
#include "platform/dos_files.h"
#include "platform/drive_map.h"
#include "platform/host_path.h"
#include "platform_fixtures.h"

#include "support/test_support.h"
#include "text/sjis.h"

namespace veldmor {
namespace {

using test::ScopedEnv;

const bool windows = host_backslash_separates();

// The suite directories recorded for one test only.
struct SuiteDirectories {
  explicit SuiteDirectories(std::initializer_list<std::string> dirs) {
    forget_suite_directories();
    for (const auto& dir : dirs) note_suite_directory(dir);
  }
  ~SuiteDirectories() { forget_suite_directories(); }
};

// A drive letter whose map is under test: on Windows that of the scratch
// directory, so that a mapped path looks like a suite path of the same
// drive (C=C:\qorv-copy\c), the layout that was mapped twice.
char test_letter(const test::TempDir& tmp) { return windows ? ascii_upper(tmp.path[0]) : 'C'; }

// `rest` ("QORV\WORK\A") under the mapped root, as the host writes it.
std::string under(const std::string& root, std::string rest) {
  if (windows) return root + "\\" + rest;
  for (char& c : rest) c = c == '\\' ? '/' : c;
  return root + "/" + rest;
}

TEST(SuitePaths, ASuitePathIsMappedOnceAndAHostPathNever) {
  test::TempDir tmp;
  const std::string c = tmp / "c", d = tmp / "d";
  const char letter = test_letter(tmp);
  const std::string drive = std::string(1, letter) + ":";
  ScopedEnv drives("VELDMOR_DRIVES", std::string(1, letter) + "=" + c + ";B=" + d);
  SuiteDirectories suite{drive + "\\QORV\\WORK\\", "b:\\AIR\\KANBAN"};
  struct Case {
    std::string path;
    std::optional<std::string> host;  // none: used as it stands
  };
  const Case cases[] = {
      {drive + "\\QORV\\WORK\\QORVIND.$$$", under(c, "QORV\\WORK\\QORVIND.$$$")},
      {drive + "\\QORV\\WORK", under(c, "QORV\\WORK")},  // the directory itself
      {drive + "/QORV/WORK/.veldmor-lock", under(c, "QORV/WORK/.veldmor-lock")},
      {"B:\\AIR\\KANBAN\\FPROG", under(d, "AIR\\KANBAN\\FPROG")},
      // Not in a suite directory: a host path on Windows, while on POSIX
      // no host path has a drive.
      {drive + "\\QORV\\WORKS\\A.IDX",
       windows ? std::nullopt : std::optional<std::string>(under(c, "QORV\\WORKS\\A.IDX"))},
      {drive + "\\QORV\\LOG\\A.IDX",
       windows ? std::nullopt : std::optional<std::string>(under(c, "QORV\\LOG\\A.IDX"))},
      {tmp / "c/QORV/WORK/A.IDX", std::nullopt},
      {"LOG\\A.IDX", windows ? std::nullopt : std::optional<std::string>("LOG/A.IDX")},
  };
  for (const auto& k : cases) {
    auto host = host_path(k.path);
    ASSERT_TRUE(host.has_value()) << k.path;
    EXPECT_EQ(*host, k.host.value_or(k.path)) << k.path;
    // What the map gave is a host path: it does not go through it again.
    auto again = host_path(*host);
    ASSERT_TRUE(again.has_value()) << *host;
    EXPECT_EQ(*again, *host) << k.path;
  }
}

// A suite path whose drive has a relative rest (td C:WORK) starts from the
// drive's current directory, as on DOS: the current directory when the
// mapped root holds it, else the root.
TEST(SuitePaths, ADriveWithARelativeRestStartsFromTheDrivesCurrentDirectory) {
  test::TempDir tmp;
  const std::string c = tmp / "c";
  test::make_dir(c);
  test::make_dir(c + "/QORV");
  test::make_dir(c + "/QORV/LOG");
  test::make_dir(tmp / "elsewhere");
  const std::string drive = std::string(1, test_letter(tmp)) + ":";
  ScopedEnv drives("VELDMOR_DRIVES", drive.substr(0, 1) + "=" + c);
  SuiteDirectories suite{drive + "WORK\\", drive + "..\\WORK\\", drive + "\\ABS\\"};
  struct Case {
    std::string path;
    std::string in_log, elsewhere;  // under the root, with the current directory in c/QORV/LOG or outside c
  };
  const Case cases[] = {
      {drive + "WORK\\QORVIND.$$$", "QORV\\LOG\\WORK\\QORVIND.$$$", "WORK\\QORVIND.$$$"},
      {drive + "..\\WORK\\X", "QORV\\LOG\\..\\WORK\\X", "..\\WORK\\X"},
      {drive + "\\ABS\\X", "ABS\\X", "ABS\\X"},
  };
  for (bool in_log : {true, false}) {
    test::ScopedCwd cwd(in_log ? c + "/QORV/LOG" : tmp / "elsewhere");
    for (const Case& k : cases) {
      SCOPED_TRACE(k.path + (in_log ? " in LOG" : " elsewhere"));
      EXPECT_EQ(host_path(k.path).value_or("<none>"), under(c, in_log ? k.in_log : k.elsewhere));
    }
  }
}

// td D:\REALWORK with VELDMOR_DRIVES mapping C: only names no file, with the
// same message on both hosts; on Windows the PC's real drive is not used.
TEST(SuitePaths, ASuiteDriveTheMapDoesNotHoldIsRefused) {
  test::TempDir tmp;
  test::make_dir(tmp / "REALWORK");
  // On Windows the suite path names the real folder, on the real drive.
  const std::string work = windows ? tmp.path + "\\REALWORK\\" : "N:\\REALWORK\\";
  const char letter = ascii_upper(work[0]);
  ScopedEnv drives("VELDMOR_DRIVES", std::string(1, letter == 'Q' ? 'R' : 'Q') + "=" + tmp.path);
  SuiteDirectories suite{work};
  std::string err = test::capture_stderr([&] {
    EXPECT_FALSE(host_path(work + "QORVIND.$$$").has_value());
    EXPECT_FALSE(open_file(work + "QORVIND.$$$", OpenMode::Create).has_value());
    EXPECT_NE(last_file_error().find("QORVIND.$$$: its drive is not mapped to a host directory (VELDMOR_DRIVES)"),
              std::string::npos)
        << last_file_error();
    EXPECT_FALSE(normal_file_exists(work + "A.IDX"));
  });
  std::string expected = "veldmor: drive ";
  expected += letter;
  expected += ": is not mapped to a host directory; set VELDMOR_DRIVES, for example "
              "VELDMOR_DRIVES=\"C=/srv/pc98/c;D=/mnt/d\"\n";
  EXPECT_EQ(err, expected);
  EXPECT_FALSE(test::file_exists(tmp / "REALWORK/QORVIND.$$$"));

  // Without VELDMOR_DRIVES the suite is on the PC's own drives (Windows);
  // POSIX has none.
  ScopedEnv unset("VELDMOR_DRIVES", std::nullopt);
  auto file = open_file(work + "QORVIND.$$$", OpenMode::Create);
  EXPECT_EQ(file.has_value(), windows);
  if (file) close_file(*file);
  EXPECT_EQ(test::file_exists(tmp / "REALWORK/QORVIND.$$$"), windows);
}

// veldmor-lzh takes host paths, inside veldmor too: a path that looks like
// a suite path, even one in a suite directory, is the host's.
TEST(SuitePaths, VeldmorLzhNeverMapsItsPaths) {
  test::TempDir tmp;
  test::make_dir(tmp / "elsewhere");
  test::write_bytes(tmp / "QORVIND.$$$", "an index file");
  const char letter = test_letter(tmp);
  ScopedEnv drives("VELDMOR_DRIVES", std::string(1, letter) + "=" + tmp / "elsewhere");
  // On Windows the scratch directory, in its drive form, is a suite
  // directory of veldmor's run: mapped, it would lie under "elsewhere".
  SuiteDirectories suite{tmp.path};
  ASSERT_EQ(host_path(tmp / "QORVIND.$$$").value_or("") != tmp / "QORVIND.$$$", windows);

  std::string err = test::capture_stderr([&] {
    EXPECT_EQ(run_lzh_tool({"a", tmp / "A.LZH", tmp / "QORVIND.$$$"}), lzh_exit_ok);
    EXPECT_EQ(run_lzh_tool({"e", tmp / "A.LZH", tmp / "elsewhere"}), lzh_exit_ok);
  });
  EXPECT_EQ(err, "");
  EXPECT_TRUE(test::file_exists(tmp / "A.LZH"));
  EXPECT_EQ(test::read_bytes(tmp / "elsewhere/QORVIND.$$$"), "an index file");
  // The run's own paths are mapped again once the archiver is done.
  EXPECT_EQ(host_path(tmp / "QORVIND.$$$").value_or("") != tmp / "QORVIND.$$$", windows);

  // A DOS form on POSIX names no file for it: nothing is made under the
  // drive's folder.
  if (!windows) {
    err = test::capture_stderr([&] {
      EXPECT_EQ(run_lzh_tool({"a", "C:\\B.LZH", tmp / "QORVIND.$$$"}), lzh_exit_file);
    });
    EXPECT_NE(err.find("C:\\B.LZH: a drive letter names no directory on this host"), std::string::npos) << err;
    EXPECT_FALSE(test::file_exists(tmp / "elsewhere/B.LZH"));
  }
}

}  // namespace
}  // namespace veldmor
