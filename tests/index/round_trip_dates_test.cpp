// What a run leaves of a file's date and modes: a member that was only
// looked at keeps its date, an edited one gets the edit's, a plain index
// file turned into an archive keeps its date in the member and its
// permission bits on the archive. And a pack that fails for a file that was
// not changed loses nothing and says so. Whole runs with our own archiver,
// on both hosts.
#include <filesystem>
#include <optional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "index/archived_site.h"
#include "lzh/lzh_reader.h"
#include "lzh/lzh_writer.h"
#include "support/file_bytes.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

namespace fs = std::filesystem;

const std::string index_a =
    test::index_file_bytes({.forum_name = "FORUM", .room_title = "TITLE A", .body = "entries of A"});

// The member's date of the old disk, a local time.
const std::uint32_t old_date = dos_date_time(1995, 3, 12, 10, 20, 30);

struct Site {
  Site() {
    for (const std::string& d : {qorv, log, work, scratch}) test::make_dir(d);
    test::write_bytes(qorv + "/QORV.EXE", "MZ");
    test::write_bytes(qorv + "/QORV.CFG",
                      "[OPTION]\ntd " + work + "\nim 2\nut veldmor-lzh e $z $d\npt veldmor-lzh a $z $f\n");
  }

  // log/A.IDX: an archive whose one member is dated old_date (`archive`,
  // made once by archive_of_old_date), or the plain file with that time.
  void put(bool archived, const std::string& archive = "") const {
    if (archived) {
      test::write_bytes(log + "/A.IDX", archive);
      return;
    }
    test::write_bytes(log + "/A.IDX", index_a);
    ASSERT_TRUE(test::set_local_file_time(log + "/A.IDX", 1995, 3, 12, 10, 20, 30));
  }

  // The bytes of an archive of index_a whose member is dated old_date, made
  // by our archiver.
  std::string archive_of_old_date() const {
    test::write_bytes(scratch + "/QORVIND.$$$", index_a);
    EXPECT_TRUE(test::set_local_file_time(scratch + "/QORVIND.$$$", 1995, 3, 12, 10, 20, 30));
    test::RunResult r = test::run_lzh({"a", scratch + "/OLD.LZH", "QORVIND.$$$"}, scratch);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return test::read_bytes(scratch + "/OLD.LZH");
  }

  test::RunResult run(const std::vector<std::string>& args, const std::string& input,
                      const std::optional<std::string>& fault = std::nullopt) const {
    test::RunOptions o;
    o.cwd = log;
    o.input = input;
    std::string lzh_dir = fs::path(VELDMOR_LZH_BINARY).parent_path().string();
    o.env = {{"PATH", qorv + test::path_list_separator + lzh_dir},
             {"AIR", std::nullopt},
             {"VELDMOR_DRIVES", std::nullopt},
             {"VELDMOR_FAULT", fault}};
    return test::run_program(test::veldmor_binary(), args, o);
  }

  test::TempDir root;
  std::string qorv = root / "qorv";
  std::string log = root / "log";
  std::string work = root / "work";
  std::string scratch = root / "scratch";
};

TEST(RoundTripDates, LookedAtKeepsTheMembersDateEditedGetsTheEdits) {
  struct Case {
    const char* label;
    bool archived;
    std::vector<std::string> args;
    std::string input;
    bool edited;
  };
  const Case cases[] = {
      {"item 0", true, {"A.IDX"}, "0\n", false},
      {"the final question declined", true, {"A.IDX"}, "2\n12\ny\nn\nn\n", false},
      {"the same title typed and confirmed", true, {"A.IDX"}, "3\nTITLE A\ny\nn\ny\n", false},
      {"-t without a signboard file", true, {"-t", "A.IDX"}, "", false},
      {"a room number stored", true, {"A.IDX"}, test::room_answers(12), true},
      {"plain, item 0", false, {"A.IDX"}, "0\n", false},
      {"plain, a room number stored", false, {"A.IDX"}, test::room_answers(12), true},
  };
  const std::string archive = Site().archive_of_old_date();
  ASSERT_EQ(list_lzh_archive(archive).members.at(0).dos_time, old_date);
  for (const Case& c : cases) {
    Site site;
    site.put(c.archived, archive);
#ifndef _WIN32
    ASSERT_EQ(::chmod((site.log + "/A.IDX").c_str(), 0600), 0);
#endif
    test::RunResult r = site.run(c.args, c.input);
    EXPECT_EQ(r.exit_code, 0) << c.label << ": " << r.err;
    std::string bytes = test::read_bytes(site.log + "/A.IDX");
    LzhArchive archive = list_lzh_archive(bytes);
    ASSERT_TRUE(archive.ok) << c.label << ": " << archive.error;
    ASSERT_EQ(archive.members.size(), 1u) << c.label;
    std::uint32_t date = archive.members[0].dos_time;
    if (c.edited) {
      EXPECT_EQ(extract_lzh_member(bytes, 0, nullptr), test::with_room_number(index_a, 12)) << c.label;
      EXPECT_GE(1980 + static_cast<int>(date >> 25), 2025) << c.label << ": the edit's date";
    } else {
      EXPECT_EQ(extract_lzh_member(bytes, 0, nullptr), index_a) << c.label;
      EXPECT_EQ(date, old_date) << c.label << ": the member's date from before";
    }
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat((site.log + "/A.IDX").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << c.label << ": the target's permission bits";
#endif
    EXPECT_TRUE(fs::is_empty(site.work)) << c.label;
  }
}

// The site's pack fails. An edit is kept aside with exit code 2; a file
// that was only looked at loses nothing: it keeps its content, its working
// copy goes, and the run ends with 0.
TEST(RoundTripDates, FailedPackOfAFileNotChangedSaysNothingWasChanged) {
  struct Case {
    const char* label;
    std::string input;
    int exit_code;
    std::string said;
    std::vector<std::string> in_work;
  };
  const Case cases[] = {
      {"looked at", "0\n", 0, "; nothing was changed: A.IDX keeps its content", {}},
      {"edited", test::room_answers(12), 2, "; the edited index file is kept as ", {"QORVIND.001"}},
  };
  for (const Case& c : cases) {
    test::ArchivedSite site;
    site.put_archive("A.IDX", index_a);
    site.write_archiver("pack", "exit 1\n");
    std::string before = test::read_bytes(site.log + "/A.IDX");
    test::RunResult r = site.run({"A.IDX"}, c.input);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.label << ": " << r.err;
    EXPECT_NE(r.err.find("the pack command failed: "), std::string::npos) << c.label << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.label << ": " << r.err;
    EXPECT_EQ(test::read_bytes(site.log + "/A.IDX"), before) << c.label;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : site.files_in(site.work)) names.push_back(name);
    EXPECT_EQ(names, c.in_work) << c.label;
  }
}

// A plain index file whose first pack was stopped right after it was moved
// to its backup exists only as that backup. A listing shows it under its
// own name, as the next editing run will find it (that run puts it back
// first), and puts nothing back itself.
TEST(RoundTripDates, FileLeftOnlyAsItsBackupIsListed) {
  Site site;
  site.put(false);
  test::write_bytes(site.log + "/B.IDX", index_a);
  test::RunResult r = site.run({"A.IDX"}, test::room_answers(12), "backup:1");
  ASSERT_TRUE(test::stopped_at_once(r)) << r.err;
  const std::string backup = site.log + "/.A.IDX.veldmor-backup";
  ASSERT_TRUE(test::file_exists(backup));
  ASSERT_FALSE(test::file_exists(site.log + "/A.IDX"));

  r = site.run({"--list", "*.IDX"}, "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string line = "\tFORUM\t3\tforum\tTITLE A\n";
  EXPECT_EQ(r.out.substr(r.out.find("A.IDX\t")), "A.IDX" + line + "B.IDX" + line) << r.out;
  EXPECT_NE(r.err.find("A.IDX exists only as its backup .A.IDX.veldmor-backup, "), std::string::npos) << r.err;
  EXPECT_TRUE(test::file_exists(backup));
  EXPECT_FALSE(test::file_exists(site.log + "/A.IDX"));

  // The next edit finds it, put back, and stores its edit.
  r = site.run({"A.IDX"}, test::room_answers(12));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string bytes = test::read_bytes(site.log + "/A.IDX");
  EXPECT_EQ(extract_lzh_member(bytes, 0, nullptr), test::with_room_number(index_a, 12));
  EXPECT_FALSE(test::file_exists(backup));
}

// A file that is neither an index file nor an archive is rejected with the
// archiver's own words; veldmor adds one short line only after an archiver
// that ended as if it had worked.
TEST(RoundTripDates, FileThatIsNoArchiveIsRejectedWithTheArchiversWords) {
  Site site;
  test::write_bytes(site.log + "/A.IDX", "a note of the user's, neither an index file nor an archive");
  test::RunResult r = site.run({"A.IDX"}, "0\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("veldmor: A.IDX "), std::string::npos) << r.out;  // the rejection
  EXPECT_EQ(r.err, "veldmor-lzh: A.IDX: not an LZH archive (it does not begin with a member header)\n");

  test::ArchivedSite other;
  other.put_plain("A.IDX", "a note of the user's, neither an index file nor an archive");
  other.write_archiver("unpack", "exit 0\n");
  r = other.run({"A.IDX"}, "0\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "veldmor: A.IDX: the unpack command made no working copy of it (exit status 0)\n");
}

}  // namespace
}  // namespace veldmor
