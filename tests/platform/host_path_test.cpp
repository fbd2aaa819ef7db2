// Suite paths mapped through VELDMOR_DRIVES on both hosts: the forms of the
// variable, a drive's relative rest, separators, the trailing dot and the
// drives the map does not hold. The case lookup and the cache of the POSIX
// layer are in posix/host_path_test.cpp.
#include "platform/host_path.h"

#include <gtest/gtest.h>

#include "platform/dos_files.h"
#include "platform/dos_search.h"
#include "platform/drive_map.h"
#include "platform_fixtures.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::ScopedEnv;

const bool windows = host_backslash_separates();

// On Windows only paths in a suite directory go through the map: here all
// of the drives under test are (POSIX maps every path with a drive).
struct SuiteDrives {
  SuiteDrives() {
    forget_suite_directories();
    for (const char* drive : {"C:", "D:", "Q:", "R:"}) note_suite_directory(drive);
  }
  ~SuiteDrives() { forget_suite_directories(); }
};

// Names are looked up without regard to case on POSIX, so every path here
// lies in the test's own directory: relative ones from a current directory
// in it whose parent holds nothing else (a parent with an "x" would turn
// "..\\X." into "../x"). Windows keeps each path as written but for the
// mapped drive, and itself drops a trailing dot when the file is opened.
TEST(HostPath, MapsDrivesSeparatorsAndTheTrailingDot) {
  test::TempDir tmp;
  test::make_dir(tmp / "here");
  test::ScopedCwd cwd(tmp / "here");
  SuiteDrives suite;
  ScopedEnv drives("VELDMOR_DRIVES", "c=" + tmp / "c" + ";D=" + tmp / "d/" + ";;junk;E=");
  const std::string c = tmp / "c", d = tmp / "d";
  struct Case {
    std::string path, posix;
    std::optional<std::string> windows;  // none: as written
  };
  const Case cases[] = {
      {"C:\\WORK\\A.IDX", c + "/WORK/A.IDX", c + "\\WORK\\A.IDX"},
      {"c:/WORK/A.IDX", c + "/WORK/A.IDX", c + "\\WORK/A.IDX"},
      {"D:FOO", d + "/FOO", d + "\\FOO"},  // a relative rest is taken from the root
      {"d:", d + "/", d + "\\"},
      {"C:\\", c + "/", c + "\\"},
      {"LOG\\A.IDX", "LOG/A.IDX", std::nullopt},
      {"QORVIND.$$$", "QORVIND.$$$", std::nullopt},
      // A host path (on Windows one without a drive: every path on the
      // drives recorded here is read the suite's way).
      {windows ? "/srv/qorv\\LOG/" : tmp / "srv/qorv\\LOG/", tmp / "srv/qorv/LOG/", std::nullopt},
      // 0x95 0x5C is one double-byte character: its 0x5C stays.
      {"LOG\\\x95\\X", "LOG/\x95\\X", std::nullopt},
      {"C:\\\x95\\", c + "/\x95\\", c + "\\\x95\\"},
      // "ABC." names ABC; not so with another dot or in a directory part.
      {"C:\\ABC.", c + "/ABC", c + "\\ABC."},
      {"ABC.", "ABC", std::nullopt},
      {"A.B.", "A.B.", std::nullopt},
      {"LOG.\\X", "LOG./X", std::nullopt},
      {"..\\X.", "../X", std::nullopt},
  };
  for (const auto& k : cases) {
    const std::string expected = windows ? k.windows.value_or(k.path) : k.posix;
    EXPECT_EQ(host_path(k.path).value_or("<none>"), expected) << k.path;
  }

  // What the user sees: "ABC." opens the file ABC, mapped or not.
  test::make_dir(c);
  test::write_bytes_behind_layer(c + "/ABC", "mapped");
  test::write_bytes_behind_layer(tmp / "here/ABC", "here");
  EXPECT_EQ(read_text_file("C:\\ABC.").value_or("<none>"), "mapped");
  EXPECT_EQ(read_text_file("ABC.").value_or("<none>"), "here");
}

// A path is resolved from memory while the map stays as it was: the map
// changed in any way, the path goes where the new map sends it.
TEST(HostPath, AChangedMapIsFollowed) {
  test::TempDir tmp;
  SuiteDrives suite;
  auto expected = [&](const std::string& root) { return root + (windows ? "\\A.IDX" : "/A.IDX"); };
  {
    ScopedEnv drives("VELDMOR_DRIVES", "C=" + tmp / "c");
    EXPECT_EQ(host_path("C:\\A.IDX").value_or("<none>"), expected(tmp / "c"));
    EXPECT_EQ(host_path("C:\\A.IDX").value_or("<none>"), expected(tmp / "c"));
    ScopedEnv other("VELDMOR_OTHER", "x");  // another variable changes nothing
    EXPECT_EQ(host_path("C:\\A.IDX").value_or("<none>"), expected(tmp / "c"));
    ScopedEnv again("VELDMOR_DRIVES", "C=" + tmp / "d");  // a value of the same length
    EXPECT_EQ(host_path("C:\\A.IDX").value_or("<none>"), expected(tmp / "d"));
  }
  ScopedEnv only_d("VELDMOR_DRIVES", "D=" + tmp / "d");
  test::capture_stderr([] { EXPECT_FALSE(host_path("C:\\A.IDX")); });
}

TEST(HostPath, AnUnmappedDriveNamesNoFileAndIsReportedOncePerDrive) {
  test::TempDir tmp;
  SuiteDrives suite;
  ScopedEnv drives("VELDMOR_DRIVES", "C=" + tmp.path);
  std::string err = test::capture_stderr([] {
    EXPECT_FALSE(host_path("Q:\\A.IDX").has_value());
    EXPECT_FALSE(host_path("q:B.IDX").has_value());
    EXPECT_FALSE(open_file("Q:\\A.IDX", OpenMode::Read).has_value());
    EXPECT_FALSE(normal_file_exists("Q:\\A.IDX"));
    EXPECT_TRUE(find_normal_files("Q:\\*.IDX").names.empty());
  });
  EXPECT_EQ(err,
            "veldmor: drive Q: is not mapped to a host directory; set VELDMOR_DRIVES, for example "
            "VELDMOR_DRIVES=\"C=/srv/pc98/c;D=/mnt/d\"\n");
  EXPECT_NE(last_file_error().find("Q:\\A.IDX: "), std::string::npos) << last_file_error();
  EXPECT_NE(last_file_error().find("VELDMOR_DRIVES"), std::string::npos);

  std::string other = test::capture_stderr([] { EXPECT_FALSE(host_path("R:X").has_value()); });
  EXPECT_NE(other.find("drive R:"), std::string::npos) << other;
  EXPECT_EQ(test::capture_stderr([] { (void)host_path("C:X"); }), "");
}

}  // namespace
}  // namespace veldmor
