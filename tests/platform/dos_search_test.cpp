#include "platform/dos_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform_fixtures.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

TEST(DosWildcard, MatchesNameAndExtensionFieldsByTheDosRules) {
  struct Case { const char* name; const char* pattern; bool match; };
  const Case cases[] = {
      {"FOO.IDX", "*.IDX", true},
      {"foo.idx", "*.IDX", true},
      {"FOO.IDXX", "*.IDX", false},
      {"FOO", "*.IDX", false},
      {"FOO.IDX", "FOO.*", true},
      {"FOO", "FOO.*", true},
      {"FOOD.IDX", "FOO.*", false},
      // Without a '.' the pattern's extension field is empty.
      {"FOO", "*", true},
      {"FOO.IDX", "*", false},
      {"FOO.IDX", "*.*", true},
      // '?' is one character or the end of the field.
      {"FOO.IDX", "F?O.IDX", true},
      {"FO.IDX", "F?O.IDX", false},
      {"FO.IDX", "FO?.IDX", true},
      {"FO.I", "FO??.I??", true},
      {"FO.IDX", "FO?X.IDX", false},
      // '*' takes the rest of its field; what follows it there is ignored.
      {"FAB.IDX", "F*X.IDX", true},
      // Split at the last '.'.
      {"A.B.C", "*.C", true},
      {"A.B.C", "A.*", false},
      {"A.B.C", "A.B.*", true},
      {"FOO.", "FOO", true},
      // Long names are compared whole.
      {"LONGNAME1.IDX", "LONGNAME.IDX", false},
      {"LONGNAME1.IDX", "LONGNAM?.IDX", false},
      {"LONGNAME1.IDX", "LONGNAM*.IDX", true},
      {"ABCD.IDXX", "ABCD.IDX", false},
      // A double-byte character is one character, its bytes compared exactly.
      {"\x83\x41.IDX", "?.IDX", true},
      {"\x83\x41X", "?X", true},
      {"\x83\x61", "\x83\x41", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(match_dos_wildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
  }
}

struct SearchDir : ::testing::Test {
  SearchDir() {
    for (const char* name : {"ABCD_3.IDX", "abcd_4.idx", "FO.IDX", "FOO.IDX", "FOO", "FOO.TXT",
                             "LONGNAME1.IDX", ".HIDDEN.IDX"}) {
      test::write_bytes(tmp / name, name);
    }
    test::make_dir(tmp / "SUB.IDX");
    test::write_bytes(tmp / "SUB.IDX/IN.IDX", "x");
    EXPECT_EQ(::symlink((tmp / "FOO.IDX").c_str(), (tmp / "LINK.IDX").c_str()), 0);
    EXPECT_EQ(::symlink((tmp / "none").c_str(), (tmp / "DEAD.IDX").c_str()), 0);
  }
  test::TempDir tmp;
  test::ScopedEnv drives{"VELDMOR_DRIVES", "C=" + tmp.path};
};

using Names = std::vector<std::string>;

TEST_F(SearchDir, ReportsNormalFilesInByteOrderAsStored) {
  struct Case { std::string pattern; Names names; };
  const Case cases[] = {
      {"*.IDX", {"ABCD_3.IDX", "FO.IDX", "FOO.IDX", "LINK.IDX", "LONGNAME1.IDX", "abcd_4.idx"}},
      {"FOO.*", {"FOO", "FOO.IDX", "FOO.TXT"}},
      {"*", {"FOO"}},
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
    EXPECT_EQ(found.names, c.names) << c.pattern;
    EXPECT_EQ(found.dir_prefix, "") << c.pattern;
  }
}

TEST_F(SearchDir, SearchesThePatternsDirectoryAndKeepsItAsWritten) {
  test::make_dir(tmp / "Log");
  test::write_bytes(tmp / "Log/X.IDX", "x");
  test::ScopedCwd cwd(tmp / "Log");
  struct Case { std::string pattern, prefix; Names names; };
  const Case cases[] = {
      {"C:\\*.TXT", "C:\\", {"FOO.TXT"}},
      {"C:*.TXT", "C:", {"FOO.TXT"}},
      {"c:\\log\\*.idx", "c:\\log\\", {"X.IDX"}},
      {"..\\F?.IDX", "..\\", {"FO.IDX"}},
      {tmp.path + "/*.TXT", tmp.path + "/", {"FOO.TXT"}},
      {"C:\\SUB.IDX\\*.*", "C:\\SUB.IDX\\", {"IN.IDX"}},
      {"C:\\NONE\\*.*", "C:\\NONE\\", {}},
      {"C:\\", "C:\\", {}},
  };
  for (const auto& c : cases) {
    FoundFiles found = find_normal_files(c.pattern);
    EXPECT_EQ(found.dir_prefix, c.prefix) << c.pattern;
    EXPECT_EQ(found.names, c.names) << c.pattern;
  }
}

}  // namespace
}  // namespace veldmor
