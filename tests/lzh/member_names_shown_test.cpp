// How the messages name a member: escaped once (a name that says \x1B is
// shown so, not as \\x1B), and for `veldmor-lzh e` a file in the way under
// the path it has in DIR (the bare name; a stored directory is not made).
// Archives come from our own writer, so that the tests run on both hosts.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "lzh/lzh_writer.h"
#include "support/file_bytes.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

namespace fs = std::filesystem;

std::string archive_of(const std::vector<std::pair<std::string, std::string>>& members, int level) {
  std::string bytes;
  for (const auto& [name, data] : members) {
    std::string error;
    auto member = lzh_member_bytes({name, data, 0, 0}, level, &error);
    EXPECT_TRUE(member) << error;
    if (member) bytes += *member;
  }
  return bytes + std::string(1, '\0');
}

TEST(MemberNamesShown, VeldmorNamesExtraMembersEscapedOnce) {
  test::TempDir root;
  const std::string qorv = root / "qorv", log = root / "log", work = root / "work";
  for (const std::string& d : {qorv, log, work}) test::make_dir(d);
  test::write_bytes(qorv + "/QORV.EXE", "MZ");
  test::write_bytes(qorv + "/QORV.CFG", "[OPTION]\ntd " + work + "\nim 2\nut veldmor-lzh e $z $d\npt veldmor-lzh a $z $f\n");
  const std::string index = test::index_file_bytes({.forum_name = "FORUM", .room_title = "TITLE", .body = "entries"});
  test::write_bytes(log + "/A.IDX", archive_of({{"QORVIND.$$$", index}, {"\x1B]0;owned\x07", "x"}}, 1));
  test::RunOptions o;
  o.cwd = log;
  o.env = {{"PATH", qorv + test::path_list_separator + fs::path(VELDMOR_LZH_BINARY).parent_path().string()},
           {"AIR", std::nullopt},
           {"VELDMOR_DRIVES", std::nullopt},
           {"VELDMOR_FAULT", std::nullopt}};
  test::RunResult r = test::run_program(test::veldmor_binary(), {"--list", "A.IDX"}, o);
  EXPECT_NE(r.err.find("(QORVIND.$$$, \\x1B]0;owned\\x07)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
}

TEST(MemberNamesShown, FileInTheWayIsNamedAsItIsInTheDirectory) {
  test::TempDir dir;
  test::make_dir(dir / "OUT");
  test::write_bytes(dir / "OUT/B.TXT", "there before");
  // Level 0 keeps the stored directory in the name field.
  test::write_bytes(dir / "A.LZH", archive_of({{"SUB\\B.TXT", "new"}}, 0));
  test::RunOptions o;
  o.cwd = dir.path;
  test::RunResult r = test::run_program(VELDMOR_LZH_BINARY, {"e", "A.LZH", "OUT"}, o);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("B.TXT exists"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("SUB/B.TXT exists"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("SUB\\B.TXT exists"), std::string::npos) << r.err;
  EXPECT_EQ(test::read_bytes(dir / "OUT/B.TXT"), "there before");
}

}  // namespace
}  // namespace veldmor
