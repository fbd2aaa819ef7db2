// veldmor-lzh e on a directory that already holds files: nothing there is
// replaced unless -o asks, a failure part way leaves the directory as it
// was, member names that could leave DIR are refused, and names reach the
// terminal escaped. Archives come from our own writer, so that the tests run
// on both hosts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lzh/lzh_reader.h"
#include "lzh/lzh_writer.h"
#include "platform/dir_entries.h"
#include "platform/dos_files.h"
#include "platform/host_path.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::run_lzh;

using test::RunResult;
using test::TempDir;

struct Member {
  std::string name;
  std::string data;
  int level = 1;
  bool damaged = false;  // its last byte changed: the CRC does not match
};

// An archive of the members, in order, as our writer writes them.
std::string archive_of(const std::vector<Member>& members) {
  std::string bytes;
  for (const Member& m : members) {
    LzhFileToStore file{m.name, m.data, 0, dos_date_time(2001, 2, 3, 4, 5, 6)};
    std::string error;
    auto member = lzh_member_bytes(file, m.level, &error);
    EXPECT_TRUE(member) << error;
    if (!member) continue;
    if (m.damaged) member->back() = static_cast<char>(member->back() ^ 0x21);
    bytes += *member;
  }
  return bytes + std::string(1, '\0');
}

// Every name in `dir` (hidden ones too) with its bytes, read through the
// platform layer; a directory shows as "<directory>".
std::map<std::string, std::string> snapshot(const std::string& dir) {
  forget_directory_cache();  // the program changed the directory
  std::map<std::string, std::string> files;
  auto names = list_directory_names(dir);
  EXPECT_TRUE(names);
  if (!names) return files;
  for (const std::string& name : *names) {
    auto bytes = read_archive_file(dir + "/" + name, nullptr);
    files[name] = bytes ? *bytes : "<directory>";
  }
  return files;
}

struct ExtractInto : ::testing::Test {
  void SetUp() override {
    test::make_dir(dir / "OUT");
    test::write_bytes(dir / "OUT/QORVIND.001", "an edit set aside before");
    test::write_bytes(dir / "OUT/notes.txt", "the user's notes");
  }
  std::string put_archive(const std::vector<Member>& members) {
    test::write_bytes(dir / "ARC.LZH", archive_of(members));
    return dir / "ARC.LZH";
  }
  TempDir dir;
};

TEST_F(ExtractInto, ExistingFilesAreReplacedOnlyWithTheSwitch) {
  // NOTES.TXT meets notes.txt: names are looked up without regard to case.
  std::string archive = put_archive({{"NEW.TXT", "new"}, {"QORVIND.001", "from the archive"},
                                     {"NOTES.TXT", "notes from the archive"}});
  auto before = snapshot(dir / "OUT");
  RunResult r = run_lzh({"e", archive, dir / "OUT"}, dir.path);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("QORVIND.001 exists"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("NOTES.TXT exists"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("-o"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("NEW.TXT"), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(dir / "OUT"), before);  // NEW.TXT is not written either

  for (const char* overwrite : {"-o", "/O"}) {
    SCOPED_TRACE(overwrite);
    r = run_lzh({"e", overwrite, archive, dir / "OUT"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(snapshot(dir / "OUT"), (std::map<std::string, std::string>{{"NEW.TXT", "new"},
                                                                          {"NOTES.TXT", "notes from the archive"},
                                                                          {"QORVIND.001", "from the archive"}}));
  }
}

// The directory byte for byte as before (no temporary, no file moved
// aside), whether the extraction is refused before it writes, when a later
// member fails its check after earlier ones are decoded, or when a member
// is renamed into place.
TEST_F(ExtractInto, AFailureLeavesTheDirectoryAsItWas) {
  test::make_dir(dir / "OUT/SUB");
  test::write_bytes(dir / "OUT/KEEP.TXT", "read-only, kept");
  ASSERT_TRUE(test::make_read_only(dir / "OUT/KEEP.TXT"));
  // Longer than any file system takes a name; the temporary beside it is
  // written, the rename into place fails.
  const std::string too_long(300, 'N');
  struct Case {
    const char* what;
    std::vector<Member> members;
    bool overwrite;
    int status;
    std::string named;
  };
  const std::vector<Case> cases = {
      {"a directory of a member's name", {{"A.TXT", "a"}, {"SUB", "file"}}, false, 1, "SUB exists"},
      {"a directory of a member's name, -o", {{"A.TXT", "a"}, {"SUB", "file"}}, true, 1, "SUB: is a directory"},
      {"a name the file system refuses, after others are in place",
       {{"A.TXT", "a"}, {"B.TXT", "b"}, {too_long, "c", 2}}, false, 2, too_long},
      {"the same with -o, after files are replaced",
       {{"QORVIND.001", "replaced"}, {"B.TXT", "b"}, {"NOTES.TXT", "replaced too"}, {too_long, "c", 2}},
       true, 2, too_long},
      {"a CRC error in the last member", {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c", 1, true}}, false, 1,
       "C.TXT"},
      {"the same with -o, over files that exist",
       {{"QORVIND.001", "replaced"}, {"NOTES.TXT", "replaced too"}, {"C.TXT", "c", 2, true}}, true, 1, "C.TXT"},
      {"a name that is not a file name after good ones", {{"A.TXT", "a"}, {"B.TXT", "b"}, {"..", "up"}}, false, 1,
       ".."},
      // Looked up without regard to case, last, after others are decoded.
      {"a read-only file of a member's name, -o",
       {{"QORVIND.001", "replaced"}, {"A.TXT", "a"}, {"keep.txt", "overwritten"}}, true, 2,
       "keep.txt: file is read-only"},
      {"the same without -o", {{"A.TXT", "a"}, {"keep.txt", "overwritten"}}, false, 1, "keep.txt exists"},
  };
  auto before = snapshot(dir / "OUT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string archive = put_archive(c.members);
    std::vector<std::string> args = {"e", archive, dir / "OUT"};
    if (c.overwrite) args.insert(args.begin() + 1, "-o");
    RunResult r = run_lzh(args, dir.path);
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    if (c.status == 2) {
      EXPECT_NE(r.err.find("nothing is extracted"), std::string::npos) << r.err;
    }
    EXPECT_EQ(snapshot(dir / "OUT"), before);
    EXPECT_TRUE(test::is_read_only(dir / "OUT/KEEP.TXT"));
  }
}

// Two members that would be written to one file: refused before anything
// is written (or, where only the system knows that "B." is B, when the
// second is put in place, which takes the first back).
TEST_F(ExtractInto, TwoMembersOfOneFileAreRefused) {
  auto before = snapshot(dir / "OUT");
  for (const auto& [first, second] : {std::pair<std::string, std::string>{"A.TXT", "a.txt"}, {"B", "B."}}) {
    SCOPED_TRACE(second);
    std::string archive = put_archive({{"X.TXT", "x"}, {first, "one"}, {second, "two"}});
    RunResult r = run_lzh({"e", archive, dir / "OUT"}, dir.path);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find(second), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(dir / "OUT"), before);
  }
}

// A lead byte takes the byte after it as its second byte only where that
// byte can be one: a '/' after it still separates, so the name is refused.
TEST_F(ExtractInto, MemberNamesThatLeaveTheDirectoryAreRefused) {
  struct Case {
    std::string name;
    bool refused;
  };
  const Case cases[] = {
      {"\x81/X.TXT", true},
      {"\x9F/X.TXT", true},
      {"\xE0/..", true},
      {"\x81:X.TXT", true},
      {"A\x81\x01", true},
      {"\x95\x5C.TXT", false},  // the second byte 0x5C is no separator
      {"\x83\x5C\x83\x74\x83\x67.TXT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    TempDir out;
    std::string archive = put_archive({{"A.TXT", "a"}, {c.name, "payload"}});
    RunResult r = run_lzh({"e", archive, out.path}, dir.path);
    auto files = snapshot(out.path);
    if (c.refused) {
      EXPECT_EQ(r.exit_code, 1) << r.err;
      EXPECT_NE(r.err.find("its name is not a file name"), std::string::npos) << r.err;
      EXPECT_TRUE(files.empty());
    } else {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(files, (std::map<std::string, std::string>{{"A.TXT", "a"}, {c.name, "payload"}}));
    }
  }
}

// Control bytes in member names are shown escaped, never sent raw: in the
// listing and in each message that names a member.
TEST_F(ExtractInto, MemberNamesReachTheTerminalEscaped) {
  const std::string hostile = "\x1B]0;owned\x07\x1B[2J\x95\x5C\r\n.TXT";
  const std::string shown = "\\x1B]0;owned\\x07\\x1B[2J\x95\x5C\\r\\n.TXT";
  std::string archive = put_archive({{hostile, "data"}});
  RunResult r = run_lzh({"l", archive}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << r.out;

  r = run_lzh({"e", archive, dir / "OUT"}, dir.path);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;

  // A CRC error names the member too.
  std::string bytes = test::read_bytes(archive);
  LzhArchive listed = list_lzh_archive(bytes);
  ASSERT_TRUE(listed.ok) << listed.error;
  const LzhMember& m = listed.members.front();
  bytes[m.header_offset + m.header_size] ^= 0x55;
  test::write_bytes(archive, bytes);
  r = run_lzh({"t", archive}, dir.path);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
}

}  // namespace
}  // namespace veldmor
