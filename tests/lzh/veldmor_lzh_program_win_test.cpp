// veldmor-lzh.exe on Windows: what it writes goes through hidden temporary
// files, and what it leaves in place is neither hidden nor left over.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/dir_entries.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

DWORD attributes(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }

test::RunResult run_lzh(const std::vector<std::string>& args, const std::string& cwd) {
  test::RunOptions options;
  options.cwd = cwd;
  return test::run_program(VELDMOR_LZH_BINARY, args, options);
}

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

}  // namespace
}  // namespace veldmor
