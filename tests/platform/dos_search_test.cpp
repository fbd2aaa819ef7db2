#include "platform/dos_search.h"

#include <algorithm>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform_fixtures.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

struct SearchDir : ::testing::Test {
  SearchDir() {
    for (const char* name : {"ABCD_3.IDX", "abcd_4.idx", "FO.IDX", "FOO.IDX", "FOO", "FOO.TXT",
                             "LONGNAME1.IDX", ".HIDDEN.IDX", "BAR"}) {
      test::write_bytes(tmp / name, name);
    }
    test::make_dir(tmp / "SUB.IDX");
    test::write_bytes(tmp / "SUB.IDX/IN.IDX", "x");
#ifndef _WIN32
    // Names a Windows folder cannot hold, and where "W\X.IDX" and "BAR."
    // would lead when read as DOS paths; links to a file and to nothing.
    for (const char* name : {"W\\X.IDX", "BAR."}) test::write_bytes(tmp / name, name);
    test::make_dir(tmp / "W");
    test::write_bytes(tmp / "W/X.IDX", "x");
    EXPECT_EQ(::symlink((tmp / "FOO.IDX").c_str(), (tmp / "LINK.IDX").c_str()), 0);
    EXPECT_EQ(::symlink((tmp / "none").c_str(), (tmp / "DEAD.IDX").c_str()), 0);
#endif
  }
  test::TempDir tmp;
  test::ScopedEnv drives{"VELDMOR_DRIVES", "C=" + tmp.path};
};

using Names = std::vector<std::string>;

TEST_F(SearchDir, ReportsNormalFilesInByteOrderAsStored) {
  struct Case { std::string pattern; Names names; };
  const Case cases[] = {
      // Not "W\X.IDX": read as a DOS path it names X.IDX in W.
      {"*.IDX", {"ABCD_3.IDX", "FO.IDX", "FOO.IDX", "LINK.IDX", "LONGNAME1.IDX", "abcd_4.idx"}},
      {"FOO.*", {"FOO", "FOO.IDX", "FOO.TXT"}},
      {"*", {"BAR", "FOO"}},  // not "BAR.", which names BAR in DOS form
      {"F?O.IDX", {"FOO.IDX"}},
      {"abcd_?.IDX", {"ABCD_3.IDX", "abcd_4.idx"}},
      {"LONGNAME.*", {}},
      {"*.X", {}},
      // No wild card: one name, looked up without regard to case.
      {"foo.idx", {"FOO.IDX"}},
      {"SUB.IDX", {}},
      {".HIDDEN.IDX", {}},
      {"DEAD.IDX", {}},
      {"FOO.", {"FOO"}},
  };
  test::ScopedCwd cwd(tmp.path);
  for (const auto& c : cases) {
    FoundFiles found = find_normal_files(c.pattern);
    Names expected = c.names;
#ifdef _WIN32
    std::erase(expected, "LINK.IDX");  // the POSIX fixture's link
#endif
    EXPECT_EQ(found.names, expected) << c.pattern;
    EXPECT_EQ(found.dir_prefix, "") << c.pattern;
  }
}

TEST_F(SearchDir, SearchesThePatternsDirectoryAndKeepsItAsWritten) {
  test::make_dir(tmp / "Log");
  test::write_bytes(tmp / "Log/X.IDX", "x");
  test::ScopedCwd cwd(tmp / "Log");
  struct Case { std::string pattern, prefix; Names names; };
  std::vector<Case> cases = {
      {"..\\F?.IDX", "..\\", {"FO.IDX"}},
      {tmp.path + "/*.TXT", tmp.path + "/", {"FOO.TXT"}},
      {tmp.path + "\\SUB.IDX\\*.*", tmp.path + "\\SUB.IDX\\", {"IN.IDX"}},
  };
#ifndef _WIN32
  // Patterns on the mapped drive (on Windows a pattern with a drive is this
  // PC's own path, as the host path above is).
  const Case on_drive[] = {
      {"C:\\*.TXT", "C:\\", {"FOO.TXT"}},
      // A drive with a relative rest: the drive's current directory, Log.
      {"C:*.IDX", "C:", {"X.IDX"}},
      {"C:*.TXT", "C:", {}},
      {"C:..\\*.TXT", "C:..\\", {"FOO.TXT"}},
      {"c:\\log\\*.idx", "c:\\log\\", {"X.IDX"}},
      {"C:\\SUB.IDX\\*.*", "C:\\SUB.IDX\\", {"IN.IDX"}},
      {"C:\\NONE\\*.*", "C:\\NONE\\", {}},
      {"C:\\", "C:\\", {}},
  };
  cases.insert(cases.end(), std::begin(on_drive), std::end(on_drive));
#endif
  for (const auto& c : cases) {
    FoundFiles found = find_normal_files(c.pattern);
    EXPECT_EQ(found.dir_prefix, c.prefix) << c.pattern;
    EXPECT_EQ(found.names, c.names) << c.pattern;
  }
}

}  // namespace
}  // namespace veldmor
