// veldmor-lzh.exe on Windows: what it writes goes through hidden temporary
// files, and what it leaves in place is neither hidden nor left over.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "lzh/lzh_bomb.h"
#include "platform/dir_entries.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::run_lzh;

DWORD attributes(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }

TEST(WindowsLzhProgram, StoredAndExtractedFilesAreVisibleAndNoTemporaryIsLeft) {
  test::TempDir dir;
  test::make_dir(dir / "OUT");
  const std::string index = "index bytes \x83\x5C\x95\x5C";
  test::write_bytes(dir / "QORVIND.$$$", index);
  for (int round = 0; round < 2; ++round) {  // a new archive, then one replaced in place
    test::RunResult r = run_lzh({"a", "ARC.LZH", "QORVIND.$$$"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(attributes(dir / "ARC.LZH") & FILE_ATTRIBUTE_HIDDEN, 0u) << round;
  }
  test::RunResult r = run_lzh({"e", "ARC.LZH", dir / "OUT\\"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test::read_bytes(dir / "OUT/QORVIND.$$$"), index);
  EXPECT_EQ(attributes(dir / "OUT/QORVIND.$$$") & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(list_directory_names(dir.path), (std::vector<std::string>{"ARC.LZH", "OUT", "QORVIND.$$$"}));
  EXPECT_EQ(list_directory_names(dir / "OUT"), (std::vector<std::string>{"QORVIND.$$$"}));
}

TEST(WindowsLzhProgram, AReadOnlyArchiveIsNotReplaced) {
  test::TempDir dir;
  test::write_bytes(dir / "QORVIND.$$$", "first");
  ASSERT_EQ(run_lzh({"a", "ARC.LZH", "QORVIND.$$$"}, dir.path).exit_code, 0);
  std::string before = test::read_bytes(dir / "ARC.LZH");
  ASSERT_TRUE(::SetFileAttributesA((dir / "ARC.LZH").c_str(), FILE_ATTRIBUTE_READONLY));
  test::write_bytes(dir / "QORVIND.$$$", "second");
  test::RunResult r = run_lzh({"a", "ARC.LZH", "QORVIND.$$$"}, dir.path);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
  EXPECT_EQ(test::read_bytes(dir / "ARC.LZH"), before);
}

// cmd.exe hands "*.TXT" on as it is typed: the archiver expands it, as the
// DOS archivers did, with the DOS rules (short names never match).
TEST(WindowsLzhProgram, WildCardsInTheFilesToStoreAreExpandedAndOneMatchingNothingFails) {
  test::TempDir dir;
  test::make_dir(dir / "SUB");
  for (const char* name : {"A.TXT", "B.TXT", "LONGNAME.TXTX", "C.DAT", "SUB/D.TXT"}) {
    test::write_bytes(dir / name, std::string("bytes of ") + name);
  }
  test::RunResult r = run_lzh({"a", "ARC.LZH", "*.TXT", "SUB\\?.TXT", "C.DAT"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run_lzh({"l", "ARC.LZH"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* member : {"A.TXT", "B.TXT", "D.TXT", "C.DAT"}) {
    EXPECT_NE(r.out.find(member), std::string::npos) << member << "\n" << r.out;
  }
  EXPECT_EQ(r.out.find("LONGNAME"), std::string::npos) << r.out;
  test::make_dir(dir / "OUT");
  ASSERT_EQ(run_lzh({"e", "ARC.LZH", dir / "OUT\\"}, dir.path).exit_code, 0);
  EXPECT_EQ(test::read_bytes(dir / "OUT/D.TXT"), "bytes of SUB/D.TXT");

  std::string before = test::read_bytes(dir / "ARC.LZH");
  r = run_lzh({"a", "ARC.LZH", "A.TXT", "*.NONE"}, dir.path);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "veldmor-lzh: *.NONE: no file matches\n");
  EXPECT_EQ(test::read_bytes(dir / "ARC.LZH"), before);
  EXPECT_EQ(run_lzh({"a", "NEW.LZH", "*.NONE"}, dir.path).exit_code, 2);
  EXPECT_FALSE(test::file_exists(dir / "NEW.LZH"));
}

// An archive whose member declares a gigabyte over a few hundred bytes of
// data is refused as soon as the data ends, and nothing is extracted.
TEST(WindowsLzhProgram, MemberDeclaringAGigabyteIsRefusedAtOnce) {
  test::TempDir dir;
  test::make_dir(dir / "OUT");
  test::write_bytes(dir / "LIAR.LZH", test::zero_bomb_archive(1 + 256 * 1000, std::uint64_t{1} << 30, "QORVIND.$$$"));
  auto started = std::chrono::steady_clock::now();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"t", "LIAR.LZH"}, {"e", "LIAR.LZH", "OUT"}}) {
    test::RunResult r = run_lzh(args, dir.path);
    EXPECT_EQ(r.exit_code, 1) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("ends after 256001 of the 1073741824 bytes its header declares"), std::string::npos) << r.err;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(list_directory_names(dir / "OUT"), std::vector<std::string>{});
}

}  // namespace
}  // namespace veldmor
