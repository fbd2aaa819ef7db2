// The round trip's unpack writes nothing in the work directory but the
// working copy: an archive that holds more than the index file, or whose
// only member is named like a file there, is refused before any archiver
// runs, with `td` set and empty. Whole runs with our own archiver, on both
// hosts.
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "lzh/lzh_handmade.h"
#include "support/file_bytes.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

std::string index_file(const std::string& tag) {
  return test::index_file_bytes({.forum_name = "FORUM", .room_title = "TITLE " + tag, .body = "entries of " + tag});
}

// An installation that keeps its index files archived with veldmor-lzh; with
// `work_dir` false, td is empty and the runs start in the log directory,
// which is then the work directory too.
struct Site {
  explicit Site(bool work_dir) {
    for (const std::string& d : {qorv, log, work, scratch}) test::make_dir(d);
    test::write_bytes(qorv + "/QORV.EXE", "MZ");
    test::write_bytes(qorv + "/QORV.CFG", "[OPTION]\ntd " + (work_dir ? work : "") +
                                              "\nim 2\nut veldmor-lzh e $z $d\npt veldmor-lzh a $z $f\n");
  }

  // An archive at log/NAME of these members (name, bytes), in this order.
  void put_archive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members) const {
    fs::remove_all(scratch);
    test::make_dir(scratch);
    std::vector<std::string> args = {"a", "made.lzh"};
    for (const auto& [member, bytes] : members) {
      test::write_bytes(scratch + "/" + member, bytes);
      args.push_back(member);
    }
    test::RunOptions o;
    o.cwd = scratch;
    test::RunResult r = test::run_program(VELDMOR_LZH_BINARY, args, o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    fs::copy_file(scratch + "/made.lzh", log + "/" + name, fs::copy_options::overwrite_existing);
  }

  Files files_in(const std::string& dir) const {
    Files files;
    for (const auto& e : fs::directory_iterator(dir)) {
      files[e.path().filename().string()] = e.is_directory() ? "<dir>" : test::read_bytes(e.path().string());
    }
    return files;
  }

  test::RunResult run(const std::vector<std::string>& args, const std::string& input) const {
    test::RunOptions o;
    o.cwd = log;
    o.input = input;
    std::string lzh_dir = fs::path(VELDMOR_LZH_BINARY).parent_path().string();
    o.env = {{"PATH", qorv + test::path_list_separator + lzh_dir},
             {"AIR", std::nullopt},
             {"VELDMOR_DRIVES", std::nullopt},
             {"VELDMOR_FAULT", std::nullopt}};
    return test::run_program(test::veldmor_binary(), args, o);
  }

  test::TempDir root;
  std::string qorv = root / "qorv";
  std::string log = root / "log";
  std::string work = root / "work";
  std::string scratch = root / "scratch";
};

const std::string index_a = index_file("A");
const std::string index_b = index_file("B");
const std::string kept_edit = index_file("kept edit");
const std::string hostile = "written by the archive's extra member";

TEST(UnpackMembers, ArchiveThatCouldWriteAnotherFileIsRefusedUntouched) {
  struct Case {
    std::string label;
    bool work_dir;
    std::vector<std::pair<std::string, std::string>> members;
    std::string said;  // on standard error
  };
  const std::string two = "not unpacked: the archive holds 2 members (QORVIND.$$$, ";
  const std::string only = "not unpacked: its only member ";
  const Case cases[] = {
      {"an edit set aside", true, {{"QORVIND.$$$", index_a}, {"QORVIND.001", hostile}}, two + "QORVIND.001)"},
      {"the lock file", true, {{"QORVIND.$$$", index_a}, {".veldmor-lock", hostile}}, two + ".veldmor-lock)"},
      {"the lock file, td empty", false, {{"QORVIND.$$$", index_a}, {".veldmor-lock", hostile}}, two},
      {"another index file, td empty", false, {{"QORVIND.$$$", index_a}, {"B.IDX", hostile}}, two + "B.IDX)"},
      {"the archive itself, td empty", false, {{"QORVIND.$$$", index_a}, {"A.IDX", hostile}}, two + "A.IDX)"},
      {"an extra member first", true, {{"B.IDX", hostile}, {"QORVIND.$$$", index_a}},
       "not unpacked: the archive holds 2 members (B.IDX, "},
      {"an only member named like an edit set aside", true, {{"QORVIND.001", hostile}}, only + "QORVIND.001"},
      {"an only member named like another index file, td empty", false, {{"B.IDX", hostile}}, only + "B.IDX"},
      {"an only hidden member", true, {{".veldmor-keep", hostile}}, only + ".veldmor-keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Site site(c.work_dir);
    site.put_archive("A.IDX", c.members);
    test::write_bytes(site.log + "/B.IDX", index_b);
    test::write_bytes((c.work_dir ? site.work : site.log) + "/QORVIND.001", kept_edit);
    const Files log_before = site.files_in(site.log);
    const Files work_before = site.files_in(site.work);
    // Room 12, confirmed: nothing of it may be stored.
    test::RunResult r = site.run({"A.IDX"}, "2\n12\ny\nn\ny\n");
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("A.IDX is left as it was and " + c.said), std::string::npos) << r.err;
    EXPECT_EQ(site.files_in(site.log), log_before);
    EXPECT_EQ(site.files_in(site.work), work_before);
  }
  // A directory entry beside the index file is named as what it is.
  Site site(true);
  test::HandMember dir_entry{0, "-lhd-", "LOG", "", "", 'M', 0x1E6C5A2Fu, ""};
  test::HandMember index{1, "-lh0-", "QORVIND.$$$", "", index_a, 'M', 0x1E6C5A2Fu, ""};
  test::write_bytes(site.log + "/A.IDX", test::hand_archive({index, dir_entry}));
  const Files log_before = site.files_in(site.log);
  test::RunResult r = site.run({"A.IDX"}, "2\n12\ny\nn\ny\n");
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.err.find("not unpacked: the archive holds 2 members (QORVIND.$$$, LOG (a directory entry))"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(site.files_in(site.log), log_before);
}

// The archive of the index file alone goes through, td set and empty.
TEST(UnpackMembers, ArchiveOfTheIndexFileAloneIsEdited) {
  for (bool work_dir : {true, false}) {
    SCOPED_TRACE(work_dir ? "td set" : "td empty");
    Site site(work_dir);
    const std::string work = work_dir ? site.work : site.log;
    site.put_archive("A.IDX", {{"QORVIND.$$$", index_a}});
    test::write_bytes(work + "/QORVIND.001", kept_edit);
    test::RunResult r = site.run({"A.IDX"}, "2\n12\ny\nn\ny\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(test::read_bytes(work + "/QORVIND.001"), kept_edit);
    EXPECT_FALSE(test::file_exists(work + "/QORVIND.$$$"));
    const std::string out = site.root / "out";
    test::make_dir(out);
    ASSERT_EQ(test::run_program(VELDMOR_LZH_BINARY, {"e", site.log + "/A.IDX", out}).exit_code, 0);
    EXPECT_EQ(test::read_bytes(out + "/QORVIND.$$$")[test::index_room_number_at], 12);
  }
}

}  // namespace
}  // namespace veldmor
