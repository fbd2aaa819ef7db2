// The veldmor-lzh program: its commands on real files, and every failure
// ending with a message, a non-zero status and nothing changed.
#include <cctype>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "lzh/lzh_bomb.h"
#include "lzh/backup_name.h"
#include "lzh/lzh_fixtures.h"
#include "lzh/lzh_handmade.h"
#include "lzh/lzh_reader.h"
#include "lzh/lzh_tool.h"
#include "lzh/lzh_writer.h"
#include "platform/console.h"
#include "platform/host_path.h"
#include "platform/durable_files.h"
#include "support/held_file.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::run_lzh;

using test::RunResult;
using test::TempDir;

const std::string lzh = VELDMOR_LZH_BINARY;

// Every file under `dir` (hidden ones too): its size and CRC.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string bytes = test::read_bytes(e.path().string());
    files[e.path().string()] = std::to_string(bytes.size()) + " bytes, CRC " + std::to_string(lzh_crc16(bytes));
  }
  return files;
}

#ifndef _WIN32
std::uint32_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}
#endif

LzhArchive listed_file(const std::string& path) { return list_lzh_archive(test::read_bytes(path)); }

// veldmor-lzh run inside the test, as veldmor runs it (the same code as the
// program, without a process per case): paths are absolute, and what it
// writes on standard output and error is taken.
RunResult run_inside(const std::vector<std::string>& args) {
  forget_directory_cache();  // the test changed the directories
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  RunResult r;
  r.exit_code = run_lzh_tool(args);
  console_flush();
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

TEST(VeldmorLzh, AddListTestExtract) {
  TempDir dir;
  std::string index = test::index_like(300);
  std::string text = test::sjis_text(20000);
  test::write_bytes(dir / "QORVIND.$$$", index);
  test::write_bytes(dir / "NOTE.TXT", text);
  ASSERT_TRUE(test::set_local_file_time(dir / "QORVIND.$$$", 1995, 3, 12, 10, 20, 30));

  // Switches before and after the command letter are taken and ignored.
  RunResult r = run_lzh({"-m", "a", "/c", "ARC.LZH", "QORVIND.$$$", dir / "NOTE.TXT"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  LzhArchive listed = listed_file(dir / "ARC.LZH");
  ASSERT_TRUE(listed.ok) << listed.error;
  ASSERT_EQ(listed.members.size(), 2u);
  EXPECT_EQ(listed.members[0].name, "QORVIND.$$$");
  EXPECT_EQ(listed.members[0].header_level, 1);
  EXPECT_EQ(listed.members[0].dos_time, dos_date_time(1995, 3, 12, 10, 20, 30));
  EXPECT_EQ(listed.members[1].name, "NOTE.TXT");  // the bare name of a path

  r = run_lzh({"l", "ARC.LZH"}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("QORVIND.$$$"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1995-03-12 10:20:30"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(std::to_string(text.size())), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("-lh5-"), std::string::npos) << r.out;

  r = run_lzh({"t", "ARC.LZH"}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("2 members"), std::string::npos) << r.out;

#ifndef _WIN32
  // The independent reader (a Linux program) agrees.
  r = test::run_program(test::lhasa_program(), {"t", dir / "ARC.LZH"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
#endif

  test::make_dir(dir / "OUT");
  r = run_lzh({"e", "ARC.LZH", "OUT/"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(test::read_bytes(dir / "OUT/QORVIND.$$$") == index);
  EXPECT_TRUE(test::read_bytes(dir / "OUT/NOTE.TXT") == text);
  EXPECT_EQ(snapshot(dir / "OUT").size(), 2u);  // no temporary left
  // The extracted file has the member's time, as the DOS archivers gave it.
  EXPECT_EQ(std::filesystem::last_write_time(test::fs_path(dir / "OUT/QORVIND.$$$")),
            std::filesystem::last_write_time(test::fs_path(dir / "QORVIND.$$$")));
}

// Host paths only: VELDMOR_DRIVES is veldmor's, so a DOS form names no file
// here (nothing is made under the drive's directory), and the host paths
// veldmor hands over are used as they stand.
TEST(VeldmorLzh, TakesHostPathsOnly) {
  TempDir dir;
  test::make_dir(dir / "WORK");
  test::make_dir(dir / "LOG");
  test::write_bytes(dir / "WORK/QORVIND.$$$", test::index_like(50));
  std::map<std::string, std::optional<std::string>> env = {{"VELDMOR_DRIVES", "C=" + dir.path}};
  RunResult r;
#ifndef _WIN32
  // (On Windows a drive letter is part of a host path.)
  r = run_lzh({"a", "C:\\LOG\\A.IDX", dir / "WORK/QORVIND.$$$"}, "", env);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("C:\\LOG\\A.IDX: a drive letter names no directory on this host"), std::string::npos)
      << r.err;
  EXPECT_FALSE(test::file_exists(dir / "LOG/A.IDX"));
#endif
  r = run_lzh({"a", dir / "LOG/A.IDX", dir / "WORK/QORVIND.$$$"}, "", env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::filesystem::remove(dir / "WORK/QORVIND.$$$");
  r = run_lzh({"e", dir / "log/a.idx", "C:\\WORK\\"}, "", env);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_FALSE(test::file_exists(dir / "WORK/QORVIND.$$$"));
  // Names are looked up without regard to case, as everywhere.
  r = run_lzh({"e", dir / "log/a.idx", dir / "work\\"}, "", env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(test::read_bytes(dir / "WORK/QORVIND.$$$") == test::index_like(50));
}

// jlha's archives at each level, members in directories: extracted under
// their bare names.
TEST(VeldmorLzh, ExtractsJlhaArchives) {
  for (const char* command : {"a0", "a1", "a2"}) {
    SCOPED_TRACE(command);
    TempDir dir;
    std::string archive = test::jlha_archive(dir.path, command,
                                             {{"QORVIND.$$$", test::index_like(80)}, {"sub/X.TXT", "in a directory"}});
    ASSERT_FALSE(archive.empty());
    test::make_dir(dir / "OUT");
    RunResult r = run_lzh({"x", dir / "made.lzh", dir / "OUT"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(test::read_bytes(dir / "OUT/QORVIND.$$$") == test::index_like(80));
    EXPECT_EQ(test::read_bytes(dir / "OUT/X.TXT"), "in a directory");
  }
}

// The update: the member replaced at its level, the others kept byte for
// byte, the archive's permission bits kept, jlha reads the result (the
// last two on POSIX).
TEST(VeldmorLzh, UpdateKeepsOtherMembersAndPermissions) {
  TempDir dir;
  std::string old = test::jlha_archive(dir.path, "a2",
                                       {{"A.TXT", test::sjis_text(5000)}, {"QORVIND.$$$", test::index_like(60)},
                                        {"Z.BIN", test::random_bytes(900)}});
  ASSERT_FALSE(old.empty());
#ifndef _WIN32
  ASSERT_EQ(::chmod((dir / "made.lzh").c_str(), 0640), 0);
#endif
  std::string edited = test::index_like(61);
  test::make_dir(dir / "WORK");
  test::write_bytes(dir / "WORK/qorvind.$$$", edited);
  RunResult r = run_lzh({"a", dir / "made.lzh", dir / "WORK/qorvind.$$$"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
#ifndef _WIN32
  EXPECT_EQ(mode_of(dir / "made.lzh"), 0640u);
#endif
  std::string now = test::read_bytes(dir / "made.lzh");
  LzhArchive before = list_lzh_archive(old), after = list_lzh_archive(now);
  ASSERT_TRUE(after.ok) << after.error;
  ASSERT_EQ(after.members.size(), 3u);
  for (std::size_t i : {0u, 2u}) {
    const LzhMember& a = before.members[i];
    const LzhMember& b = after.members[i];
    EXPECT_TRUE(old.substr(a.header_offset, a.header_size + a.packed_size) ==
                now.substr(b.header_offset, b.header_size + b.packed_size));
  }
  EXPECT_EQ(after.members[1].header_level, 2);
  EXPECT_EQ(after.members[1].name, "QORVIND.$$$");  // the member's name, as stored
  std::string error;
  EXPECT_TRUE(*extract_lzh_member(now, 1, &error) == edited);
#ifndef _WIN32
  test::make_dir(dir / "J");
  test::RunOptions in_j;
  in_j.cwd = dir / "J";
  r = test::run_program(test::jlha_program(), {"e", dir / "made.lzh"}, in_j);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(test::read_bytes(dir / "J/QORVIND.$$$") == edited);
#endif
  EXPECT_EQ(snapshot(dir.path).count(dir / ".veldmor-lzh"), 0u);
}

// Archives as other archivers wrote them, built by hand: each is listed,
// tested and extracted (stored directories and directory entries passed
// over), and where the independent reader takes it, it extracts the same.
// An update writes the end mark that the archive lacked.
TEST(VeldmorLzh, ExtractsWhatOtherArchiversWrote) {
  using test::HandMember;
  auto member = [](int level, std::string name, std::string data, char os = 'M') {
    HandMember m;
    m.level = level;
    m.name = std::move(name);
    m.data = std::move(data);
    m.os = os;
    return m;
  };
  HandMember dir_entry = member(0, "DIR", "");
  dir_entry.method = "-lhd-";
  dir_entry.level0_area = std::string("U\0\0\0\0\x5E\xED\x41\xE8\x03\xE8\x03", 12);
  HandMember dir_entry_slash = dir_entry;
  dir_entry_slash.name = "DIR/";
  struct Case {
    const char* what;
    std::string archive;
    std::vector<std::pair<std::string, std::string>> files;  // in OUT
    bool lhasa_reads;  // the independent reader extracts the same
  };
  const std::vector<Case> cases = {
      {"no end mark", test::hand_archive({member(0, "A.TXT", "first"), member(0, "B.TXT", "second")}, false),
       {{"A.TXT", "first"}, {"B.TXT", "second"}}, true},
      {"level-0 directory entry", test::hand_archive({dir_entry, member(0, "DIR/A.TXT", "in DIR")}),
       {{"A.TXT", "in DIR"}}, false},
      {"level-0 directory entry with '/'", test::hand_archive({dir_entry_slash, member(0, "DIR/A.TXT", "in DIR")}),
       {{"A.TXT", "in DIR"}}, true},
      {"Amiga comment", test::hand_archive({member(1, std::string("READ.ME\0about it", 16), "amiga text", 'A')}),
       {{"READ.ME", "amiga text"}}, true},
      {"MacBinary", test::hand_archive({member(1, "HELLO", test::macbinary_image("HELLO", "hello world"), 'm')}),
       {{"HELLO", "hello world"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::write_bytes(dir / "ARC.LZH", c.archive);
    test::make_dir(dir / "OUT");
    RunResult r = run_inside({"t", dir / "ARC.LZH"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = run_inside({"l", dir / "ARC.LZH"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = run_inside({"e", dir / "ARC.LZH", dir / "OUT"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(test::read_bytes(dir / ("OUT/" + name)), bytes) << name;
    EXPECT_EQ(snapshot(dir / "OUT").size(), c.files.size());  // nothing else
#ifndef _WIN32
    if (c.lhasa_reads) {
      test::make_dir(dir / "L");
      test::RunOptions in_l;
      in_l.cwd = dir / "L";
      r = test::run_program(test::lhasa_program(), {"e", dir / "ARC.LZH"}, in_l);
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      // lhasa makes the stored directories, and gives names of capitals
      // alone in small letters.
      auto lower = [](std::string name) {
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return name;
      };
      std::map<std::string, std::string> by_lhasa;
      for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "L")) {
        if (e.is_regular_file()) by_lhasa[lower(e.path().filename().string())] = test::read_bytes(e.path().string());
      }
      std::map<std::string, std::string> ours;
      for (const auto& [name, bytes] : c.files) ours[lower(name)] = bytes;
      EXPECT_EQ(by_lhasa, ours);
    }
#endif
  }
  TempDir dir;
  test::write_bytes(dir / "ARC.LZH", cases[0].archive);
  test::write_bytes(dir / "C.TXT", "third");
  RunResult r = run_inside({"a", dir / "ARC.LZH", dir / "C.TXT"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string now = test::read_bytes(dir / "ARC.LZH");
  EXPECT_TRUE(now.substr(0, cases[0].archive.size()) == cases[0].archive);
  LzhArchive listed = check_lzh_bytes(now);
  ASSERT_TRUE(listed.ok) << listed.error;
  EXPECT_TRUE(listed.has_end_mark);
  EXPECT_EQ(listed.members.size(), 3u);
}

// u stores a file only when it is newer than its member, by the member's
// clock: the DOS date and time (two-second steps) or the Unix time of a
// level-2 member; a stores it in any case. A file with no member is added.
TEST(VeldmorLzh, UpdateStoresOnlyNewerFiles) {
  TempDir dir;
  test::write_bytes(dir / "QORVIND.$$$", "the new content");
  ASSERT_TRUE(test::set_local_file_time(dir / "QORVIND.$$$", 1995, 3, 12, 10, 20, 30));
  std::string error;
  auto file_time = modification_time(dir / "QORVIND.$$$", &error);
  ASSERT_TRUE(file_time) << error;
  struct Case {
    const char* what;
    int level;
    std::uint32_t member_time;
    bool stored;
  };
  const std::uint32_t unix_time = static_cast<std::uint32_t>(*file_time);
  const Case cases[] = {
      {"DOS time, older member", 1, dos_date_time(1995, 3, 12, 10, 20, 28), true},
      {"DOS time, the same", 1, dos_date_time(1995, 3, 12, 10, 20, 30), false},
      {"DOS time, newer member", 1, dos_date_time(1995, 3, 12, 10, 20, 32), false},
      {"Unix time, one second older member", 2, unix_time - 1, true},
      {"Unix time, the same", 2, unix_time, false},
      {"Unix time, one second newer member", 2, unix_time + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::HandMember m{c.level, "-lh0-", "QORVIND.$$$", "", "the old content", 'M', c.member_time, ""};
    const std::string old = test::hand_archive({m});
    test::write_bytes(dir / "ARC.LZH", old);
    RunResult r = run_inside({"u", dir / "ARC.LZH", dir / "QORVIND.$$$"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string error2;
    std::string now = test::read_bytes(dir / "ARC.LZH");
    EXPECT_EQ(extract_lzh_member(now, 0, &error2).value_or("?"), c.stored ? "the new content" : "the old content");
    if (!c.stored) {
      EXPECT_TRUE(now == old);
      EXPECT_NE(r.out.find("QORVIND.$$$ is not newer than its member"), std::string::npos) << r.out;
    }
    r = run_inside({"a", dir / "ARC.LZH", dir / "QORVIND.$$$"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(extract_lzh_member(test::read_bytes(dir / "ARC.LZH"), 0, &error2).value_or("?"), "the new content");
  }
  test::write_bytes(dir / "NEW.TXT", "not in the archive");
  RunResult r = run_inside({"u", dir / "ARC.LZH", dir / "QORVIND.$$$", dir / "NEW.TXT"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(listed_file(dir / "ARC.LZH").members.size(), 2u);
}

// The command line as DOS users typed it: an archive named without an
// extension is NAME.LZH when no file NAME exists ("NAME." is NAME itself,
// and so is a NAME whose round-trip backup stands beside it); the
// directory to extract to must exist; a switch may follow the operands;
// /?, -h and --help show the usage.
TEST(VeldmorLzh, CommandLineOfTheDosArchivers) {
  TempDir dir;
  test::write_bytes(dir / "A.TXT", "a text");
  RunResult r = run_lzh({"a", "ARC", "A.TXT"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(test::file_exists(dir / "ARC.LZH"));
  EXPECT_FALSE(test::file_exists(dir / "ARC"));
  for (const char* command : {"l", "t"}) {
    r = run_lzh({command, "ARC"}, dir.path);
    EXPECT_EQ(r.exit_code, 0) << command << ": " << r.err;
  }
  r = run_lzh({"a", "NOEXT.", "A.TXT"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(test::file_exists(dir / "NOEXT"));
  EXPECT_FALSE(test::file_exists(dir / "NOEXT.LZH"));
  r = run_lzh({"t", "NOEXT"}, dir.path);  // the file NOEXT exists: it is the archive
  EXPECT_EQ(r.exit_code, 0) << r.err;
  test::write_bytes(backup_path(dir / "PLAIN"), "a plain index file moved aside by a round trip");
  r = run_lzh({"a", "PLAIN", "A.TXT"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(test::file_exists(dir / "PLAIN"));
  EXPECT_FALSE(test::file_exists(dir / "PLAIN.LZH"));

  // The directory to extract to is not made.
  auto before = snapshot(dir.path);
  r = run_lzh({"e", "ARC.LZH", "NEWDIR/"}, dir.path);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("NEWDIR/: no such directory; nothing is extracted"), std::string::npos) << r.err;
  r = run_lzh({"e", "ARC.LZH", "A.TXT"}, dir.path);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("A.TXT: not a directory; nothing is extracted"), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(dir.path), before);
  EXPECT_FALSE(test::file_exists(dir / "NEWDIR"));

  // A switch after the operands; a directory whose name begins with '-'
  // is still a directory.
  test::make_dir(dir / "OUT");
  test::write_bytes(dir / "OUT/A.TXT", "was there");
  r = run_lzh({"e", "ARC.LZH", "OUT", "-o"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test::read_bytes(dir / "OUT/A.TXT"), "a text");
  r = run_lzh({"e", "ARC.LZH", "OUT", "/c"}, dir.path);  // without -o: A.TXT is in the way
  EXPECT_EQ(r.exit_code, 1) << r.err;
  test::make_dir(dir / "-LOG");
  r = run_lzh({"e", "ARC.LZH", "-LOG"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test::read_bytes(dir / "-LOG/A.TXT"), "a text");

  for (const std::vector<std::string>& args : {std::vector<std::string>{"/?"}, {"-h"}, {"--help"}, {"e", "/?"}}) {
    r = run_lzh(args, dir.path);
    EXPECT_EQ(r.exit_code, 0) << args.back();
    EXPECT_EQ(r.out.rfind("usage: veldmor-lzh ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// A fixture for the failures: an archive, a file to add, a directory to
// extract into that already holds a file.
class VeldmorLzhFails : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_bytes(dir / "QORVIND.$$$", test::random_bytes(6000, 5) + test::index_like(200));
    test::write_bytes(dir / "OTHER.TXT", test::sjis_text(3000));
    RunResult r = run_lzh({"a", "ARC.LZH", "QORVIND.$$$", "OTHER.TXT"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    archive = test::read_bytes(dir / "ARC.LZH");
    listed = list_lzh_archive(archive);
    ASSERT_TRUE(listed.ok);
    test::make_dir(dir / "OUT");
    test::write_bytes(dir / "OUT/QORVIND.$$$", "what was there before");
  }
  // A failed run: its status, a message naming `named`, nothing changed.
  void expect_failure(const RunResult& r, int status, const std::string& named,
                      const std::map<std::string, std::string>& before) {
    EXPECT_EQ(r.exit_code, status) << r.err;
    EXPECT_NE(r.err.find("veldmor-lzh: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(dir.path), before);
  }
  std::string damaged_data() const {
    std::string bytes = archive;
    const LzhMember& m = listed.members[1];
    std::size_t at = m.header_offset + m.header_size + m.packed_size / 2;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
  }
  TempDir dir;
  std::string archive;
  LzhArchive listed;
};

TEST_F(VeldmorLzhFails, CommandLineAndMissingFiles) {
  auto before = snapshot(dir.path);
  expect_failure(run_lzh({"q", "ARC.LZH"}, dir.path), 3, "unknown command 'q'", before);
  expect_failure(run_lzh({}, dir.path), 3, "no command", before);
  expect_failure(run_lzh({"a", "ARC.LZH"}, dir.path), 3, "no file", before);
  expect_failure(run_lzh({"e", "ARC.LZH", "OUT/", "X"}, dir.path), 3, "'X'", before);
  for (const char* command : {"e", "l", "t"}) {
    expect_failure(run_lzh({command, "NONE.LZH"}, dir.path), 2, "NONE.LZH", before);
  }
  expect_failure(run_lzh({"a", "ARC.LZH", "QORVIND.$$$", "MISSING.TXT"}, dir.path), 2, "MISSING.TXT", before);
  expect_failure(run_lzh({"e", "ARC.LZH", "NODIR/"}, dir.path), 2, "NODIR", before);
}

TEST_F(VeldmorLzhFails, DamagedArchiveAndCrcError) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* named;
  };
  std::string header_damage = archive;
  header_damage[listed.members[1].header_offset + 8] ^= 0x01;
  std::vector<Case> cases = {
      {"damaged header", header_damage, "damaged"},
      {"cut short", archive.substr(0, archive.size() - 40), "cut short"},
      {"CRC error", damaged_data(), "OTHER.TXT"},
      {"not an archive", "plain text, not an archive\n", "not an LZH archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_bytes(dir / "ARC.LZH", c.bytes);
    auto before = snapshot(dir.path);
    for (const char* command : {"t", "e"}) {
      std::vector<std::string> args = {command, "ARC.LZH"};
      if (std::string(command) == "e") args.push_back("OUT");
      RunResult r = run_lzh(args, dir.path);
      expect_failure(r, 1, c.named, before);
      EXPECT_NE(r.err.find("ARC.LZH"), std::string::npos) << r.err;
    }
    // Nor is a damaged archive updated (the damaged member would be kept).
    expect_failure(run_lzh({"a", "ARC.LZH", "QORVIND.$$$"}, dir.path), 1, "ARC.LZH", before);
  }
}

TEST_F(VeldmorLzhFails, ReadOnlyArchiveAndTarget) {
  ASSERT_TRUE(test::make_read_only(dir / "ARC.LZH"));
  auto before = snapshot(dir.path);
  expect_failure(run_lzh({"a", "ARC.LZH", "OTHER.TXT"}, dir.path), 2, "ARC.LZH: file is read-only", before);
  ASSERT_TRUE(test::make_read_only(dir / "OUT/QORVIND.$$$"));
  expect_failure(run_lzh({"e", "-o", "ARC.LZH", "OUT/"}, dir.path), 2, "QORVIND.$$$: file is read-only", before);
}

// The new archive is written and checked, and then cannot take the old
// one's name: a failure, the old archive as it was, no temporary left.
TEST_F(VeldmorLzhFails, AReplaceThatFailsLeavesNoTemporary) {
  test::write_bytes(dir / "OTHER.TXT", test::sjis_text(2000, 8));
  auto before = snapshot(dir.path);
  test::ReplaceBarred barred(dir / "ARC.LZH");
  if (!barred.barred) GTEST_SKIP() << "the archive's name cannot be barred from a rename here";
  RunResult r = run_lzh({"a", "ARC.LZH", "OTHER.TXT"}, dir.path);
  expect_failure(r, 2, "ARC.LZH: could not be replaced", before);
}

// Members at header level 3: listed, tested and extracted under their names
// as stored; an update replaces one at level 2 and keeps the other byte for
// byte.
TEST(VeldmorLzh, Level3HeadersAreReadAndReplacedAtLevel2) {
  TempDir dir;
  const std::string first = test::level3_member("A.TXT", "the first member\n");
  test::write_bytes(dir / "ARC.LZH", first + test::level3_member("QORVIND.$$$", "old index") + '\0');
  RunResult r = run_lzh({"l", "ARC.LZH"}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("1995-05-09"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" A.TXT\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" QORVIND.$$$\n"), std::string::npos) << r.out;
  r = run_lzh({"t", "ARC.LZH"}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  test::make_dir(dir / "OUT");
  r = run_lzh({"e", "ARC.LZH", "OUT"}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(test::fs_path(dir / "OUT"))) {
    names.push_back(test::path_bytes(e.path().filename()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "QORVIND.$$$"}));
  EXPECT_EQ(test::read_bytes(dir / "OUT/QORVIND.$$$"), "old index");

  test::write_bytes(dir / "QORVIND.$$$", test::index_like(30));
  r = run_lzh({"a", "ARC.LZH", "QORVIND.$$$"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string now = test::read_bytes(dir / "ARC.LZH");
  LzhArchive listed = list_lzh_archive(now);
  ASSERT_TRUE(listed.ok) << listed.error;
  ASSERT_EQ(listed.members.size(), 2u);
  EXPECT_TRUE(now.substr(0, first.size()) == first);
  EXPECT_EQ(listed.members[1].name, "QORVIND.$$$");
  EXPECT_EQ(listed.members[1].header_level, 2);
  std::string error;
  auto back = extract_lzh_member(now, 1, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(*back == test::index_like(30));
#ifndef _WIN32
  r = test::run_program(test::lhasa_program(), {"t", dir / "ARC.LZH"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
#endif
}

// Inputs whose bytes repeat at the window's size, one byte less and one
// more, of sizes around its multiples and around the encoder's 256 KB
// segments: every match at the window's edge must be one the decoder can
// follow, or the check of the new archive refuses it.
TEST(VeldmorLzh, InputsAtTheWindowsEdgesAreStored) {
  TempDir dir;
  const std::size_t window = 8192;
  struct File {
    std::string name, bytes;
    std::size_t period;
  };
  std::vector<File> files = {{"TEXT16K.TXT", test::sjis_text(16384, 3), 0}};
  auto add = [&](std::size_t size, std::size_t period) {
    std::string piece = test::random_bytes(period, 40 + static_cast<std::uint32_t>(files.size()));
    std::string bytes;
    while (bytes.size() < size) bytes += piece;
    bytes.resize(size);
    files.push_back({"E" + std::to_string(files.size()) + ".BIN", bytes, period});
  };
  for (std::size_t k = 1; k <= 4; ++k) {
    for (std::size_t size : {k * window - 1, k * window, k * window + 1}) {
      for (std::size_t period : {window - 1, window, window + 1}) add(size, period);
    }
  }
  for (std::size_t size : {std::size_t{262144} - 1, std::size_t{262144} + window + 1}) {
    for (std::size_t period : {window, window + 1}) add(size, period);
  }
  std::vector<std::string> args = {"a", "ARC.LZH"};
  for (const File& f : files) {
    test::write_bytes(dir / f.name, f.bytes);
    args.push_back(f.name);
  }
  RunResult r = run_lzh(args, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string archive = test::read_bytes(dir / "ARC.LZH");
  LzhArchive listed = list_lzh_archive(archive);
  ASSERT_EQ(listed.members.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    std::string error;
    auto back = extract_lzh_member(archive, i, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(*back == files[i].bytes);
    // A repeat a whole window back is found: each copy after the first
    // costs next to nothing.
    if (files[i].period != 0 && files[i].period <= window && files[i].bytes.size() >= 2 * window) {
      EXPECT_EQ(listed.members[i].method, "-lh5-");
      EXPECT_LT(listed.members[i].packed_size, window + window / 8 + files[i].bytes.size() / 64);
    }
  }
#ifndef _WIN32
  test::make_dir(dir / "L");
  test::RunOptions in_l;
  in_l.cwd = dir / "L";
  r = test::run_program(test::lhasa_program(), {"xq", dir / "ARC.LZH"}, in_l);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  for (const File& f : files) {
    std::string lower;
    for (char c : f.name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    EXPECT_TRUE(test::read_bytes(dir / ("L/" + lower)) == f.bytes) << f.name;
  }
#endif
}

TEST_F(VeldmorLzhFails, SameNameTwiceIsRefused) {
  // ARC.LZH followed by a second archive's member of the same name.
  test::make_dir(dir / "B");
  test::write_bytes(dir / "B/QORVIND.$$$", "second");
  RunResult r = run_lzh({"a", "TWO.LZH", "B/QORVIND.$$$"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string two = archive.substr(0, archive.size() - 1) + test::read_bytes(dir / "TWO.LZH");
  test::write_bytes(dir / "ARC.LZH", two);
  auto before = snapshot(dir.path);
  expect_failure(run_lzh({"a", "ARC.LZH", "QORVIND.$$$"}, dir.path), 1, "more than one member named QORVIND.$$$",
                 before);
  expect_failure(run_lzh({"e", "ARC.LZH", "OUT"}, dir.path), 1, "more than one member", before);
  // Another member is updated with both kept.
  r = run_lzh({"a", "ARC.LZH", "OTHER.TXT"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(listed_file(dir / "ARC.LZH").members.size(), 3u);
}

#ifndef _WIN32
// A write that fails part way: the file size limit (ulimit -f) makes the
// system refuse the rest, as a full disk does.
TEST_F(VeldmorLzhFails, ShortWrite) {
  auto before = snapshot(dir.path);
  auto limited = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"", lzh};
    all.insert(all.end(), args.begin(), args.end());
    test::RunOptions options;
    options.cwd = dir.path;
    return test::run_program("/bin/sh", all, options);
  };
  test::write_bytes(dir / "BIG.BIN", test::random_bytes(20000, 9));
  before = snapshot(dir.path);
  expect_failure(limited({"a", "ARC.LZH", "BIG.BIN"}), 2, "ARC.LZH", before);
  expect_failure(limited({"a", "NEW.LZH", "BIG.BIN"}), 2, "NEW.LZH", before);
  expect_failure(limited({"e", "/o", "ARC.LZH", "OUT"}), 2, "QORVIND.$$$", before);
}

// A full file system where the sandbox lets a test mount a small one.
TEST_F(VeldmorLzhFails, FullFileSystem) {
  std::string mnt = dir / "SMALL";
  test::make_dir(mnt);
  if (::geteuid() != 0 || ::system(("mount -t tmpfs -o size=48k tmpfs '" + mnt + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a small file system here; ShortWrite covers the failed write";
  }
  // 12 pages of 4 KB: the file and the archive take 5 each, a new copy of
  // either does not fit.
  test::write_bytes(mnt + "/BIG.BIN", test::random_bytes(18000, 3));
  RunResult r = run_lzh({"a", "ARC.LZH", "BIG.BIN"}, mnt);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  test::write_bytes(mnt + "/BIG.BIN", test::random_bytes(18000, 4));
  auto before = snapshot(dir.path);
  RunResult full = run_lzh({"a", "ARC.LZH", "BIG.BIN"}, mnt);
  auto after = snapshot(dir.path);
  RunResult extract = run_lzh({"e", "-o", "ARC.LZH", "."}, mnt);
  auto after_extract = snapshot(dir.path);
  ::system(("umount '" + mnt + "'").c_str());
  EXPECT_EQ(full.exit_code, 2) << full.err;
  EXPECT_NE(full.err.find("ARC.LZH"), std::string::npos) << full.err;
  EXPECT_EQ(after, before);
  EXPECT_EQ(extract.exit_code, 2) << extract.err;
  EXPECT_NE(extract.err.find("BIG.BIN"), std::string::npos) << extract.err;
  EXPECT_EQ(after_extract, before);
}

// veldmor-lzh run with its address space limited (ulimit -v), the way a
// small machine or a careful administrator runs it. The sanitizers reserve
// far more address space than any limit here, so their builds cannot run it.
constexpr int memory_limit_mb = 24;

RunResult run_lzh_limited(const std::vector<std::string>& args, const std::string& cwd) {
  std::string line = "ulimit -v " + std::to_string(memory_limit_mb * 1024) + " && exec '" + lzh + "'";
  for (const std::string& a : args) line += " '" + a + "'";
  test::RunOptions options;
  options.cwd = cwd;
  return test::run_program("/bin/sh", {"-c", line}, options);
}

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers reserve more address space than the limit"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

// A 1 KB archive of 40 MiB of zeros is tested and extracted within a limit
// below its size; one that declares a gigabyte over 256 KB of data is
// refused at once, and nothing is extracted.
TEST(VeldmorLzhBomb, DecodedWithinBoundedMemoryOrRefused) {
  SKIP_UNDER_SANITIZERS();
  TempDir dir;
  const std::uint64_t size = 1 + 256 * 163840;
  test::write_bytes(dir / "BOMB.LZH", test::zero_bomb_archive(size));
  test::write_bytes(dir / "LIAR.LZH", test::zero_bomb_archive(1 + 256 * 1000, std::uint64_t{1} << 30, "QORVIND.$$$"));
  ASSERT_LT(std::filesystem::file_size(dir / "BOMB.LZH"), 1024u);
  test::make_dir(dir / "OUT");

  RunResult r = run_lzh_limited({"t", "BOMB.LZH"}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = run_lzh_limited({"e", "BOMB.LZH", "OUT"}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(std::filesystem::file_size(dir / "OUT/QORVIND.$$$"), size);
  std::filesystem::remove(dir / "OUT/QORVIND.$$$");

  auto started = std::chrono::steady_clock::now();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"t", "LIAR.LZH"}, {"e", "LIAR.LZH", "OUT"}}) {
    r = run_lzh_limited(args, dir.path);
    EXPECT_EQ(r.exit_code, 1) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("ends after 256001 of the 1073741824 bytes its header declares"), std::string::npos) << r.err;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "OUT"));
}

// Packing holds a block of the input, not the input: 32 MiB of zeros and
// 6 MB of random bytes (stored as -lh0-) are packed within the limit, and
// the archive then holds them.
TEST(VeldmorLzhBomb, PackingLargeFilesTakesBoundedMemory) {
  SKIP_UNDER_SANITIZERS();
  TempDir dir;
  {
    std::ofstream zeros(dir / "ZEROS.BIN", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (int i = 0; i < 32; ++i) zeros.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  const std::string random = test::random_bytes(6000000, 9);
  test::write_bytes(dir / "RANDOM.BIN", random);
  RunResult r = run_lzh_limited({"a", "ARC.LZH", "ZEROS.BIN", "RANDOM.BIN"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  LzhArchive listed = check_lzh_archive(dir / "ARC.LZH");
  ASSERT_TRUE(listed.ok) << listed.error;
  ASSERT_EQ(listed.members.size(), 2u);
  EXPECT_EQ(listed.members[0].original_size, std::uint64_t{32} << 20);
  EXPECT_EQ(listed.members[0].method, "-lh5-");
  EXPECT_LT(listed.members[0].packed_size, 10000u);
  EXPECT_EQ(listed.members[1].method, "-lh0-");
  EXPECT_EQ(listed.members[1].packed_size, random.size());
  EXPECT_EQ(listed.members[1].crc, lzh_crc16(random));
}

// The time per member stays the same from 400 to 4,000 members, for the
// listing, the test and the extraction (which once read the directory it
// extracts to again for every member).
TEST(VeldmorLzhManyMembers, TimeGrowsWithTheMemberCount) {
  TempDir dir;
  auto seconds_per_member = [&](std::size_t members) {
    std::vector<LzhFileToStore> files;
    for (std::size_t i = 0; i < members; ++i) {
      files.push_back({"F" + std::to_string(i) + ".TXT", "member " + std::to_string(i) + "\n", 0, 0, {}});
    }
    std::string error;
    auto archive = updated_lzh_archive("", LzhArchive{}, files, &error);
    EXPECT_TRUE(archive.has_value()) << error;
    std::string name = "M" + std::to_string(members);
    test::write_bytes(dir / (name + ".LZH"), archive.value_or(""));
    std::string out = dir / name;
    test::make_dir(out);
    auto started = std::chrono::steady_clock::now();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"l", name + ".LZH"}, {"t", name + ".LZH"}, {"e", name + ".LZH", out}}) {
      RunResult r = run_lzh(args, dir.path);
      EXPECT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), static_cast<long>(members));
    return took.count() / static_cast<double>(members);
  };
  double few = seconds_per_member(400);
  double many = seconds_per_member(4000);
  EXPECT_LT(many, few * 3) << "per member: " << few * 1e6 << " us with 400, " << many * 1e6 << " us with 4000";
}

#endif

}  // namespace
}  // namespace veldmor
