// veldmor-lzh a on an archive with other names (POSIX: symbolic and hard
// links are made with the POSIX calls): a symbolic link is followed and
// stays, an archive with a second name is not split from it, except for the
// backup that a round trip keeps beside its target. And a member name with
// a '/' after a lead byte, against a directory and a link of that name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lzh/lzh_reader.h"
#include "lzh/lzh_writer.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::run_lzh;

using test::RunResult;
using test::TempDir;

bool is_symlink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The names of the archive's members.
std::vector<std::string> member_names(const std::string& path) {
  LzhArchive listed = list_lzh_archive(test::read_bytes(path));
  EXPECT_TRUE(listed.ok) << path << ": " << listed.error;
  std::vector<std::string> names;
  for (const LzhMember& m : listed.members) names.push_back(m.name);
  return names;
}

// Hidden names beginning with the temporaries' prefix, left in `dir`.
int temporaries_in(const std::string& dir) {
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(".veldmor-", 0) == 0) ++count;
  }
  return count;
}

struct ArchiveNames : ::testing::Test {
  void SetUp() override {
    test::make_dir(dir / "REAL");
    test::make_dir(dir / "LINKS");
    test::write_bytes(dir / "FIRST.TXT", "first");
    test::write_bytes(dir / "SECOND.TXT", "second");
    RunResult r = run_lzh({"a", dir / "REAL/ARC.LZH", dir / "FIRST.TXT"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    old_bytes = test::read_bytes(dir / "REAL/ARC.LZH");
  }
  TempDir dir;
  std::string old_bytes;
};

TEST_F(ArchiveNames, AnArchiveBehindSymbolicLinksIsUpdatedWhereTheyPoint) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
  };
  const std::vector<Case> cases = {
      {"relative", {{"LINKS/ARC.LZH", "../REAL/ARC.LZH"}}},
      {"absolute", {{"LINKS/ARC.LZH", dir / "REAL/ARC.LZH"}}},
      {"a chain", {{"LINKS/ARC.LZH", "MID.LZH"}, {"LINKS/MID.LZH", "../REAL/ARC.LZH"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_bytes(dir / "REAL/ARC.LZH", old_bytes);
    for (const auto& [name, target] : c.links) {
      std::filesystem::remove(dir / name);
      ASSERT_EQ(::symlink(target.c_str(), (dir / name).c_str()), 0);
    }
    RunResult r = run_lzh({"a", "LINKS/ARC.LZH", "SECOND.TXT"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const auto& link : c.links) EXPECT_TRUE(is_symlink(dir / link.first)) << link.first;
    EXPECT_EQ(member_names(dir / "REAL/ARC.LZH"), (std::vector<std::string>{"FIRST.TXT", "SECOND.TXT"}));
    EXPECT_EQ(temporaries_in(dir / "REAL"), 0);
    EXPECT_EQ(temporaries_in(dir / "LINKS"), 0);
  }
  // A link to a file that is not there yet: the archive is made there.
  ASSERT_EQ(::symlink("../REAL/NEW.LZH", (dir / "LINKS/NEW.LZH").c_str()), 0);
  RunResult r = run_lzh({"a", "LINKS/NEW.LZH", "SECOND.TXT"}, dir.path);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(is_symlink(dir / "LINKS/NEW.LZH"));
  EXPECT_EQ(member_names(dir / "REAL/NEW.LZH"), (std::vector<std::string>{"SECOND.TXT"}));
  // A loop is refused.
  ASSERT_EQ(::symlink("LOOP.LZH", (dir / "LINKS/LOOP.LZH").c_str()), 0);
  r = run_lzh({"a", "LINKS/LOOP.LZH", "SECOND.TXT"}, dir.path);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.err.find("LOOP.LZH"), std::string::npos) << r.err;
  EXPECT_TRUE(is_symlink(dir / "LINKS/LOOP.LZH"));
}

// Every name of the archive's file sees the update, or none is updated: the
// one extra name allowed is the round trip's backup, which is there to keep
// the archive from before.
TEST_F(ArchiveNames, AnArchiveWithOtherNamesIsRefusedUnlessTheOtherIsTheBackup) {
  struct Case {
    const char* what;
    std::vector<std::string> second_names;
    bool updated;
  };
  const std::vector<Case> cases = {
      {"a second name", {"REAL/COPY.LZH"}, false},
      {"a second name in another directory", {"LINKS/ARC.LZH"}, false},
      {"the backup", {"REAL/.ARC.LZH.veldmor-backup"}, true},
      {"a backup of another file's name", {"REAL/.OTHER.LZH.veldmor-backup"}, false},
      {"the backup and another name", {"REAL/.ARC.LZH.veldmor-backup", "REAL/COPY.LZH"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "REAL/ARC.LZH");
    test::write_bytes(dir / "REAL/ARC.LZH", old_bytes);
    for (const std::string& name : c.second_names) {
      std::filesystem::remove(dir / name);
      ASSERT_EQ(::link((dir / "REAL/ARC.LZH").c_str(), (dir / name).c_str()), 0);
    }
    RunResult r = run_lzh({"a", "REAL/ARC.LZH", "SECOND.TXT"}, dir.path);
    for (const std::string& name : c.second_names) {
      EXPECT_TRUE(test::read_bytes(dir / name) == old_bytes) << name;
    }
    if (c.updated) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(member_names(dir / "REAL/ARC.LZH"), (std::vector<std::string>{"FIRST.TXT", "SECOND.TXT"}));
    } else {
      EXPECT_EQ(r.exit_code, 2) << r.err;
      EXPECT_NE(r.err.find("REAL/ARC.LZH: the archive has " + std::to_string(1 + c.second_names.size()) +
                           " names (hard links)"),
                std::string::npos)
          << r.err;
      EXPECT_TRUE(test::read_bytes(dir / "REAL/ARC.LZH") == old_bytes);
    }
    EXPECT_EQ(temporaries_in(dir / "REAL"), 0);
    for (const std::string& name : c.second_names) std::filesystem::remove(dir / name);
  }
}

// A symbolic link of a member's name in DIR is neither written through nor
// replaced, with -o or without.
TEST_F(ArchiveNames, ALinkOfAMembersNameIsNotExtractedOver) {
  test::make_dir(dir / "OUT");
  ASSERT_EQ(::symlink((dir / "REAL/ARC.LZH").c_str(), (dir / "OUT/FIRST.TXT").c_str()), 0);
  for (const char* overwrite : {"", "-o"}) {
    SCOPED_TRACE(overwrite);
    std::vector<std::string> args = {"e", "REAL/ARC.LZH", "OUT"};
    if (*overwrite) args.insert(args.begin() + 1, overwrite);
    RunResult r = run_lzh(args, dir.path);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(*overwrite ? "FIRST.TXT: is a symbolic link" : "FIRST.TXT exists"), std::string::npos)
        << r.err;
    EXPECT_TRUE(is_symlink(dir / "OUT/FIRST.TXT"));
    EXPECT_TRUE(test::read_bytes(dir / "REAL/ARC.LZH") == old_bytes);
    EXPECT_EQ(temporaries_in(dir / "OUT"), 0);
  }
}

// A lead byte before a '/' hides it no more: the member is not written into
// a subdirectory of that name, nor through a link of that name out of DIR.
TEST_F(ArchiveNames, ALeadByteBeforeASlashReachesNoSubdirectory) {
  test::make_dir(dir / "OUT");
  test::make_dir(dir / "OUT/\x81");
  ASSERT_EQ(::symlink((dir / "REAL").c_str(), (dir / "OUT/\x82").c_str()), 0);
  for (const char* name : {"\x81/X.TXT", "\x82/ARC.LZH"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(name)));
    std::string error;
    auto member = lzh_member_bytes(LzhFileToStore{name, "payload", 0, 0}, 1, &error);
    ASSERT_TRUE(member) << error;
    test::write_bytes(dir / "M.LZH", *member + std::string(1, '\0'));
    RunResult r = run_lzh({"e", "-o", "M.LZH", "OUT"}, dir.path);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("its name is not a file name"), std::string::npos) << r.err;
    EXPECT_FALSE(test::file_exists(dir / "OUT/\x81/X.TXT"));
    EXPECT_TRUE(test::read_bytes(dir / "REAL/ARC.LZH") == old_bytes);
  }
}

}  // namespace
}  // namespace veldmor
