#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/dir_entries.h"
#include "platform/dos_search.h"
#include "platform/drive_map.h"
#include "platform/wide_text.h"
#include "platform/platform_fixtures.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using Names = std::vector<std::string>;

// For a missing file this is INVALID_FILE_ATTRIBUTES, with every bit set, so a test of one bit
// means something only when the file is known to exist.
DWORD attributes(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }

// Replaces the whole attribute set rather than adding to it. A failed assertion leaves only this
// helper, and the calling test goes on.
void set_attributes(const std::string& path, DWORD attrs) {
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), attrs)) << path;
}

// Drive C: is a folder of the test, as a copy of an old PC's drive would be,
// and its paths are the suite's, as those of QORV.CFG are.
struct WindowsFiles : ::testing::Test {
  // Must stay the first member: c and drives are built from it, and members are initialised in the
  // order they are declared.
  test::TempDir tmp;
  std::string c = tmp / "c";
  // The root ends in a backslash on purpose: a mapped path must still have a single separator
  // after "c".
  test::ScopedEnv drives{"VELDMOR_DRIVES", "C=" + tmp.path + "\\c\\"};
  void SetUp() override {
    test::make_dir(c + "/QORV/LOG");
    note_suite_directory("C:");
  }
  void TearDown() override { forget_suite_directories(); }
};

TEST_F(WindowsFiles, MappedDriveNamesItsFolderAndOtherDrivesStandAsWritten) {
  EXPECT_EQ(host_path("C:\\QORV\\LOG\\A.IDX"), tmp.path + "\\c\\QORV\\LOG\\A.IDX");
  // A relative rest starts at the mapped root here, as the current directory is not inside it.
  EXPECT_EQ(host_path("c:QORV"), tmp.path + "\\c\\QORV");
  // D: is in no suite directory, so it is a host path and needs no entry in the map.
  EXPECT_EQ(host_path("D:\\X\\A.IDX"), "D:\\X\\A.IDX");
  // The 0x5C here is the second byte of a double-byte character, not a separator.
  EXPECT_EQ(host_path("LOG\\\x83\x5C.IDX"), "LOG\\\x83\x5C.IDX");
  test::write_bytes(c + "/QORV/LOG/A.IDX", "abc");
  EXPECT_EQ(read_text_file("c:/qorv/log/a.idx"), "abc");
  test::ScopedCwd cwd(c + "/QORV");
  // The way back: the host's current directory is reported in its drive form.
  EXPECT_EQ(current_directory(), "C:\\QORV");
}

TEST_F(WindowsFiles, SearchSkipsShortNamesHiddenSystemDevicesAndUnwritableNames) {
  std::string log = c + "/QORV/LOG/";
  // LOG.IDXBAK can have a short name ending in .IDX, which a Windows search for *.IDX matches too.
  // The search must go by the long name.
  for (const char* name : {"LOG.IDX", "LOG.IDXBAK", "A.IDX", "H.IDX", "S.IDX", ".DOT.IDX", "B.IDX"}) {
    test::write_bytes(log + name, name);
  }
  set_attributes(log + "H.IDX", FILE_ATTRIBUTE_HIDDEN);
  set_attributes(log + "S.IDX", FILE_ATTRIBUTE_SYSTEM);
  set_attributes(log + "B.IDX", FILE_ATTRIBUTE_READONLY);
  test::make_dir(log + "DIR.IDX");
  // A name with a Shift-JIS form (0x83 0x5C) and one without any: U+00E9
  // would become "e" by best fit.
  auto sjis_name = cp932_to_wide("\x83\x5C.IDX");
  ASSERT_TRUE(sjis_name);
  for (const std::wstring& name : {*sjis_name, std::wstring(L"\u00e9.IDX")}) {
    auto wide = cp932_to_wide(log);
    ASSERT_TRUE(wide);
    // The wide call is needed because U+00E9 has no Shift-JIS bytes to pass.
    HANDLE h = ::CreateFileW((*wide + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ::CloseHandle(h);
  }
  FoundFiles found = find_normal_files("C:\\QORV\\LOG\\*.IDX");
  // Read-only B.IDX stays in, as only hidden and system files, directories and dot names are left
  // out. The order is by byte value, which puts 0x83 last.
  EXPECT_EQ(found.names, (Names{"A.IDX", "B.IDX", "LOG.IDX", "\x83\x5C.IDX"}));
  EXPECT_EQ(found.dir_prefix, "C:\\QORV\\LOG\\");
  // A name without wildcards follows the same rules: the hidden file is not found even when asked
  // for exactly.
  EXPECT_EQ(find_normal_files("C:\\QORV\\LOG\\h.idx").names, Names{});
  // The answer has the spelling stored on disk, not the one asked for.
  EXPECT_EQ(find_normal_files("C:\\QORV\\LOG\\a.idx").names, Names{"A.IDX"});
  EXPECT_EQ(find_normal_files("C:\\QORV\\LOG\\\x83\x5C.IDX").names, Names{"\x83\x5C.IDX"});
  EXPECT_FALSE(normal_file_exists("C:\\QORV\\LOG\\S.IDX"));
  EXPECT_FALSE(normal_file_exists("C:\\QORV\\LOG\\DIR.IDX"));
  EXPECT_TRUE(normal_file_exists("C:\\QORV\\LOG\\B.IDX"));
  // Every name with a Shift-JIS form, hidden ones too.
  auto all = list_directory_names("C:\\QORV\\LOG");
  ASSERT_TRUE(all);
  // The U+00E9 name is absent: listing it as "e.IDX" would name a file that does not exist.
  EXPECT_EQ(*all, (Names{".DOT.IDX", "A.IDX", "B.IDX", "DIR.IDX", "H.IDX", "LOG.IDX", "LOG.IDXBAK",
                         "S.IDX", "\x83\x5C.IDX"}));
}

TEST_F(WindowsFiles, ReadOnlyAttributeRefusesEveryWriteAlsoWhereWineWouldGrantIt) {
  std::string ro = c + "/QORV/RO.IDX";
  test::write_bytes(ro, "keep");
  test::write_bytes(c + "/QORV/OTHER.IDX", "other");
  set_attributes(ro, FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(open_file("C:\\QORV\\RO.IDX", OpenMode::ReadWrite));
  // The message has the path as the caller wrote it, not the mapped host path.
  EXPECT_NE(last_file_error().find("C:\\QORV\\RO.IDX: file is read-only"), std::string::npos) << last_file_error();
  EXPECT_FALSE(open_file("C:\\QORV\\RO.IDX", OpenMode::Create));
  EXPECT_FALSE(delete_file("C:\\QORV\\RO.IDX"));
  // Here the read-only file is the target, which a rename or copy would replace.
  EXPECT_FALSE(rename_file("C:\\QORV\\OTHER.IDX", "C:\\QORV\\RO.IDX"));
  EXPECT_FALSE(copy_file("C:\\QORV\\OTHER.IDX", "C:\\QORV\\RO.IDX"));
  EXPECT_EQ(test::read_bytes(ro), "keep");
  // A refused rename must leave its source in place too.
  EXPECT_EQ(test::read_bytes(c + "/QORV/OTHER.IDX"), "other");
  // An open for reading says what the attribute forbids, as the listing
  // needs to know.
  auto reader = open_file("C:\\QORV\\RO.IDX", OpenMode::Read);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->read_only);
  close_file(*reader);
  auto other = open_file("C:\\QORV\\OTHER.IDX", OpenMode::Read);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->read_only);
  close_file(*other);
}

TEST_F(WindowsFiles, DevicesAreNeverOpenedAsFiles) {
  // Windows knows a device by the part before the dot, in any case and in any directory, so
  // nul.idx and C:\QORV\CON.CFG are devices as well.
  for (const std::string name : {"NUL", "nul.idx", "C:\\QORV\\CON.CFG", "AUX", "PRN.DAT", "COM1", "LPT2.IDX"}) {
    EXPECT_FALSE(open_file(name, OpenMode::Read)) << name;
    EXPECT_FALSE(open_file(name, OpenMode::Create)) << name;
    EXPECT_FALSE(normal_file_exists(name)) << name;
    EXPECT_FALSE(read_text_file(name)) << name;
    EXPECT_TRUE(find_normal_files(name).names.empty()) << name;
  }
  EXPECT_NE(last_file_error().find("is a device"), std::string::npos) << last_file_error();
}

TEST_F(WindowsFiles, BackupsAreHiddenUnderTheirDotNameAndShownWhenPutBack) {
  test::write_bytes(c + "/QORV/A.IDX", "archive");
  // The hidden attribute follows the new name: set by a rename to the dot name, cleared by the
  // rename back.
  ASSERT_TRUE(rename_file("C:\\QORV\\A.IDX", "C:\\QORV\\.A.IDX.veldmor-backup"));
  EXPECT_NE(attributes(c + "/QORV/.A.IDX.veldmor-backup") & FILE_ATTRIBUTE_HIDDEN, 0u);
  ASSERT_TRUE(rename_file("C:\\QORV\\.A.IDX.veldmor-backup", "C:\\QORV\\A.IDX"));
  EXPECT_EQ(attributes(c + "/QORV/A.IDX") & FILE_ATTRIBUTE_HIDDEN, 0u);
  ASSERT_TRUE(copy_file("C:\\QORV\\A.IDX", "C:\\QORV\\.A.IDX.veldmor-backup"));
  EXPECT_NE(attributes(c + "/QORV/.A.IDX.veldmor-backup") & FILE_ATTRIBUTE_HIDDEN, 0u);
  // A plain Windows copy takes the source's attributes along, which would leave B.IDX hidden.
  ASSERT_TRUE(copy_file("C:\\QORV\\.A.IDX.veldmor-backup", "C:\\QORV\\B.IDX"));
  EXPECT_EQ(attributes(c + "/QORV/B.IDX") & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(test::read_bytes(c + "/QORV/B.IDX"), "archive");
  // The copies went through temporary files, none of which is left.
  auto names = list_directory_names("C:\\QORV");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (Names{".A.IDX.veldmor-backup", "A.IDX", "B.IDX", "LOG"}));
}

TEST_F(WindowsFiles, PositionedWritePutsThePointerBackAndCreateTruncates) {
  test::write_bytes(c + "/QORV/P.IDX", "0123456789");
  auto file = open_file("C:\\QORV\\P.IDX", OpenMode::ReadWrite);
  ASSERT_TRUE(file);
  std::string got;
  ASSERT_TRUE(read_file(*file, 4, got));
  // The read left the pointer at 4. Writing two bytes at 0 would move it to 2, and the next read
  // would give "23" instead of "45".
  ASSERT_TRUE(write_file_at(*file, 0, "AB"));
  ASSERT_TRUE(read_file(*file, 2, got));
  // Each read replaces the contents of got; appended, it would be "012345".
  EXPECT_EQ(got, "45");
  // Another reader may look in while the file is open for writing.
  EXPECT_EQ(read_text_file("C:\\QORV\\P.IDX"), "AB23456789");
  ASSERT_TRUE(close_file(*file));
  // The file held ten bytes: without truncation "new" would be followed by the old "B" and the
  // rest, and the size would stay 10.
  auto created = open_file("C:\\QORV\\P.IDX", OpenMode::Create);
  ASSERT_TRUE(created);
  ASSERT_TRUE(write_file(*created, "new"));
  ASSERT_TRUE(close_file(*created));
  EXPECT_EQ(test::read_bytes(c + "/QORV/P.IDX"), "new");
  FileStamp stamp = stat_file("C:\\QORV\\P.IDX");
  EXPECT_TRUE(stamp.exists);
  EXPECT_EQ(stamp.size, 3u);
}

TEST(WindowsCodePage, TheRunHasTheSystemCodePageItWasStartedFor) {
  // The test command runs the tests once with a Western and once with a
  // Japanese system code page; nothing else may depend on it.
  auto expected = test::get_env("VELDMOR_EXPECT_ACP");
  // A run by hand, without the variable, skips the check instead of failing.
  if (!expected) GTEST_SKIP() << "VELDMOR_EXPECT_ACP is not set";
  EXPECT_EQ(std::to_string(::GetACP()), *expected);
}

// A rename that may not replace, and what a name is: a hidden name keeps
// its hidden attribute through the rename, an existing file stops it.
TEST_F(WindowsFiles, RenameToANewNameNeverReplacesAndNamesAreOfOneFile) {
  const std::string log = c + "/QORV/LOG";
  test::write_bytes(log + "/NEW", "new");
  test::write_bytes(log + "/OLD", "old");
  test::make_dir(log + "/SUB");
  EXPECT_FALSE(rename_file_new("C:\\QORV\\LOG\\NEW", "C:\\QORV\\LOG\\OLD"));
  EXPECT_NE(last_file_error().find("exists"), std::string::npos) << last_file_error();
  // A directory of that name stops the rename just as a file does.
  EXPECT_FALSE(rename_file_new("C:\\QORV\\LOG\\NEW", "C:\\QORV\\LOG\\SUB"));
  EXPECT_EQ(test::read_bytes(log + "/OLD"), "old");
  EXPECT_TRUE(rename_file_new("C:\\QORV\\LOG\\NEW", "C:\\QORV\\LOG\\.HIDDEN"));
  EXPECT_NE(attributes(log + "/.HIDDEN") & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(name_kind("C:\\QORV\\LOG\\SUB"), NameKind::Directory);
  EXPECT_EQ(name_kind("C:\\QORV\\LOG\\OLD"), NameKind::File);
  EXPECT_EQ(name_kind("C:\\QORV\\LOG\\NONE"), NameKind::Missing);
  // With no link to follow, the path comes back in its suite form, not as the host path.
  EXPECT_EQ(link_followed_path("C:\\QORV\\LOG\\OLD"), "C:\\QORV\\LOG\\OLD");
  EXPECT_EQ(name_count("C:\\QORV\\LOG\\OLD"), 1u);
  // Case and the kind of slash do not matter: both spellings lead to one file.
  EXPECT_TRUE(is_same_file("C:\\QORV\\LOG\\OLD", "c:/qorv/log/old"));
  EXPECT_FALSE(is_same_file("C:\\QORV\\LOG\\OLD", "C:\\QORV\\LOG\\.HIDDEN"));
}

}  // namespace
}  // namespace veldmor
