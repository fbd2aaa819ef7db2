// The sample installation that scripts/run-sample.sh and the whole-run tests
// use: its files must keep the formats the program reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "config/config_loader.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

namespace fs = std::filesystem;
using test::find_on_path;
using test::from_hex;
using test::read_bytes;
using test::run_program;

#ifdef VELDMOR_MAKE_SAMPLE
const std::string make_sample = VELDMOR_MAKE_SAMPLE;
#else
const std::string make_sample = std::string(VELDMOR_BUILD_DIR) + "/tools/make_sample";
#endif

// Splits at CR LF. Text after the last CR LF is kept as a line, but a closing CR LF adds no empty
// one: "a\r\nb" gives "a" and "b", "a\r\n" gives only "a". Without a further CR LF, end becomes
// the size and start moves past it, which ends the loop.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Every LF is preceded by a CR and every CR followed by an LF.
bool only_crlf_line_ends(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
  }
  return true;
}

// The text of a NUL-padded field. Without a NUL, find returns npos and the whole field comes back,
// so a missing terminator shows up as a longer string in the comparison.
std::string c_string_at(const std::string& bytes, std::size_t at, std::size_t size) {
  std::string field = bytes.substr(at, size);
  return field.substr(0, field.find('\0'));
}

// The unsigned char casts keep a byte of 0x80 or more from being sign-extended into the other
// half; the int16_t cast then makes the result signed, so FF FF reads as -1. Both bytes must
// exist, so callers check the size first.
int le16_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                   (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// "番号　発言 (未読" : the first 16 bytes of the column header line.
test::RunOptions with_timeout(int seconds) {
  test::RunOptions options;
  options.timeout_seconds = seconds;
  return options;
}

test::RunOptions in_directory(const std::string& dir) {
  test::RunOptions options;
  options.cwd = dir;
  return options;
}

// Exactly as long as the 16 bytes that the compare calls below look at; a shorter or longer
// constant would never compare equal.
const std::string column_header_start = from_hex("94 D4 8D 86 81 40 94 AD 8C BE 20 28 96 A2 93 C7");

// Runs the generator once for the whole suite and shares its output through the static members.
// The tests must therefore only read the files, or they would depend on the order they run in.
class SampleInstallation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmp_ = new test::TempDir;
    root_ = tmp_->path + "/sample";
    result_ = run_program(make_sample, {root_}, with_timeout(120));
  }
  static void TearDownTestSuite() { delete tmp_; }

  // A fatal failure here skips the test body, so a failed generator run is reported with its own
  // error output and not as a series of missing files.
  void SetUp() override { ASSERT_EQ(result_.exit_code, 0) << result_.err; }

  static std::string c(const std::string& rel) { return root_ + "/c/" + rel; }

  static test::TempDir* tmp_;
  static std::string root_;
  static test::RunResult result_;
};

test::TempDir* SampleInstallation::tmp_ = nullptr;
std::string SampleInstallation::root_;
test::RunResult SampleInstallation::result_;

TEST_F(SampleInstallation, CraftDatHasTheSignatureDirectoriesAndPartyRecords) {
  std::string dat = read_bytes(c("AIR/CRAFT.DAT"));
  // 17544 + 64 * 97 = 23752, the end of the last party record, so the loop below stays inside the
  // data.
  ASSERT_GE(dat.size(), 23752u);
  EXPECT_EQ(dat.substr(0, 4), from_hex("17 24 00 00"));
  EXPECT_EQ(c_string_at(dat, 0x1F04, 128), "C:\\AIR\\KANBAN\\");
  EXPECT_EQ(c_string_at(dat, 0x1F84, 192), "C:\\AIR\\DATA\\");
  EXPECT_TRUE(fs::is_directory(c("AIR/KANBAN")));

  std::set<std::pair<std::string, int>> parties;
  for (std::size_t r = 0; r < 64; ++r) {
    // In a party record the name follows the 16-byte id, and the kind byte follows the 77-byte
    // name: 16 + 77 = 93. A slot with an empty name counts as unused.
    std::size_t at = 17544 + 97 * r;
    std::string name = c_string_at(dat, at + 16, 77);
    if (!name.empty()) parties.insert({name, dat[at + 93]});
  }
  EXPECT_EQ(parties, (std::set<std::pair<std::string, int>>{{"HPNEKO", 0}, {"PTGOLF_3", 1}}));
  // The name in the party record is also the base name of its index file, so the two tables in the
  // generator have to change together.
  for (const auto& [name, kind] : parties) EXPECT_TRUE(test::file_exists(c("QORV/LOG/" + name + ".IDX"))) << name;
}

TEST_F(SampleInstallation, SignboardFilesListRoomsBelowTheColumnHeader) {
  for (const char* name : {"FTABI_", "FPROG_", "FGOURM_", "HPNEKO_", "PTGOLF_"}) {
    SCOPED_TRACE(name);
    std::string bytes = read_bytes(c("AIR/KANBAN/") + name);
    EXPECT_TRUE(only_crlf_line_ends(bytes));
    std::vector<std::string> lines = lines_of(bytes);
    std::size_t header = 0;
    while (header < lines.size() && lines[header].compare(0, 16, column_header_start) != 0) ++header;
    ASSERT_LT(header, lines.size());
    EXPECT_GE(header, 2u) << "a few lines come before the column header";

    int expected_number = 1;
    // The room list ends at the first empty line or at the end of the file; text after that is not
    // checked.
    for (std::size_t i = header + 1; i < lines.size() && !lines[i].empty(); ++i) {
      const std::string& line = lines[i];
      // The right-aligned number, message count and unread count with their separators take 4 + 1
      // + 5 + 2 + 4 + 2 = 18 bytes. Eight bytes for the update field reach offset 26, and two
      // spaces put the title at 28.
      ASSERT_GT(line.size(), 28u) << line;
      EXPECT_EQ(std::atoi(line.c_str()), expected_number++);
      EXPECT_EQ(line.substr(26, 2), "  ");
      EXPECT_NE(line[28], ' ');
      EXPECT_LE(line.size(), 98u) << "read as one line";
    }
    // The counter ends one past the last room, so 3 means at least two rooms were listed.
    EXPECT_GE(expected_number, 3);
  }

  // The forums' rooms: a dozen, one title of exactly 40 bytes, one longer.
  auto titles = [&](const std::string& name) {
    std::vector<std::string> lines = lines_of(read_bytes(c("AIR/KANBAN/") + name));
    std::vector<std::string> out;
    bool below = false;
    for (const std::string& line : lines) {
      if (below && line.size() > 28) out.push_back(line.substr(28));
      // Set after the length test above, so that the column header itself is not taken for a room.
      // Unlike the loop before, this one doesn't stop at an empty line: later lines longer than 28
      // bytes would count as titles too.
      if (line.compare(0, 16, column_header_start) == 0) below = true;
    }
    return out;
  };
  std::vector<std::string> tabi = titles("FTABI_"), prog = titles("FPROG_");
  EXPECT_EQ(tabi.size(), 12u);
  EXPECT_EQ(prog.size(), 12u);
  EXPECT_EQ(tabi[11].size(), 40u);
  EXPECT_GT(prog[10].size(), 40u);
  EXPECT_EQ(prog[10].substr(0, 3), "C++");
  // Without the cast a signed char would be negative for these bytes and the comparison would
  // fail.
  for (const std::string& title : tabi) EXPECT_GE(static_cast<unsigned char>(title[0]), 0x80u) << title;
}

TEST_F(SampleInstallation, IndexFilesPlainAndArchivedCarryTheirHeaders) {
  struct Expected {
    std::string name;
    bool archived;
    std::string forum;
    int room;
  };
  // Forum and room are spelled out because they can't be derived from the file name: FTABI_.IDX
  // holds room 10, and FPROG%5.IDX carries the forum name FPRG.
  const std::vector<Expected> files = {
      {"FTABI_3.IDX", false, "FTABI", 3},   {"FTABI_.IDX", true, "FTABI", 10},
      {"FTABI~2.IDX", false, "FTABI", 12},  {"FTABI&.IDX", false, "FTABI", 20},
      {"FPROG_1.IDX", true, "FPROG", 1},    {"FPROG%5.IDX", true, "FPRG", 15},
      {"FPROG&1.IDX", true, "FPROG", 11},   {"FGOURM_7.IDX", false, "FGOURM", 7},
      {"HPNEKO.IDX", false, "HPNEKO", 0},   {"PTGOLF_3.IDX", true, "PTGOLF", 1},
  };
  // lhasa, a reader apart from the archiver that made the archives.
  std::string lhasa = find_on_path("lhasa");
  ASSERT_FALSE(lhasa.empty()) << "lhasa is needed (scripts/install-deps.sh)";

  std::set<std::string> expected_names{"OLDLOG.IDX"}, names;
  for (const auto& f : files) expected_names.insert(f.name);
  for (const auto& entry : fs::directory_iterator(c("QORV/LOG"))) names.insert(entry.path().filename());
  // Comparing whole sets catches a surplus file as well as a missing one.
  EXPECT_EQ(names, expected_names);

  for (const Expected& f : files) {
    SCOPED_TRACE(f.name);
    std::string path = c("QORV/LOG/" + f.name);
    std::string bytes = read_bytes(path);
    std::string index = bytes;
    // Holds in both directions: a plain file must begin with the signature, and an archived one
    // must not, since its first bytes belong to the archive.
    EXPECT_EQ(bytes.compare(0, 10, "qorv index") == 0, !f.archived);
    if (f.archived) {
      test::RunResult list = run_program(lhasa, {"l", path});
      ASSERT_EQ(list.exit_code, 0) << list.err;
      std::size_t first = list.out.find("qorvind.$$$");  // lhasa shows MS-DOS names in lower case
      EXPECT_NE(first, std::string::npos) << list.out;
      // The member may be listed only once. If the first search found nothing, first + 1 wraps
      // round to 0 and this search simply covers the whole listing again.
      EXPECT_EQ(list.out.find("qorvind.$$$", first + 1), std::string::npos) << list.out;
      EXPECT_NE(list.out.find("[MS-DOS]"), std::string::npos) << list.out;
      EXPECT_NE(list.out.find(" 1 file"), std::string::npos) << list.out;

      test::TempDir out;
      // Unpacks into the working directory, which is a new one for each archive, so the listing
      // below shows exactly what the archive held.
      test::RunResult unpack = run_program(lhasa, {"eq", path}, in_directory(out.path));
      ASSERT_EQ(unpack.exit_code, 0) << unpack.err;
      std::vector<std::string> unpacked;
      for (const auto& entry : fs::directory_iterator(out.path)) unpacked.push_back(entry.path().filename());
      ASSERT_EQ(unpacked, std::vector<std::string>{"qorvind.$$$"});
      index = read_bytes(out / "qorvind.$$$");
    }
    // More than the 110-byte header, so at least some record data follows and the fixed offsets
    // read below all exist.
    ASSERT_GT(index.size(), 110u);
    EXPECT_EQ(index.substr(0, 22), "qorv index file ver1.9");
    // The fields adjoin: the room number at 55 takes 2 bytes, the forum name at 57 takes 12, and
    // the title at 69 takes 41, ending at 110.
    EXPECT_EQ(le16_at(index, 55), f.room);
    EXPECT_EQ(c_string_at(index, 57, 12), f.forum);
    // Only a NUL somewhere in the field is required, not padding up to its end: the generator can
    // leave remnant text behind the title's NUL.
    EXPECT_NE(index.substr(69, 41).find('\0'), std::string::npos);
  }

  std::string not_index = read_bytes(c("QORV/LOG/OLDLOG.IDX"));
  // Long enough to hold the signature, so the mismatch below comes from the content and not from a
  // short file.
  EXPECT_GT(not_index.size(), 10u);
  EXPECT_NE(not_index.compare(0, 10, "qorv index"), 0);
}

TEST_F(SampleInstallation, QorvCfgHasEverySectionTheReaderHandles) {
  EXPECT_TRUE(test::file_exists(c("QORV/QORV.EXE")));
  std::string cfg = read_bytes(c("QORV/QORV.CFG"));
  ASSERT_FALSE(cfg.empty());
  EXPECT_EQ(cfg.back(), '\x1A');
  // The end-of-file mark follows the last CR LF; left in place, lines_of would return it as one
  // more line.
  cfg.pop_back();
  EXPECT_TRUE(only_crlf_line_ends(cfg));

  std::vector<std::string> lines = lines_of(cfg), sections;
  std::set<std::string> keys;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '[') sections.push_back(line);
    keys.insert(line.substr(0, 3));
  }
  for (const char* s : {"[OPTION]", "[KEYBIND]", "[MES_MAX]", "[APPLY]", "[HPATIO]", "[TITLE]"})
    EXPECT_EQ(std::count(sections.begin(), sections.end(), s), 1) << s;
  EXPECT_EQ(sections.back(), "[TITLE]") << "[TITLE] is read to the end of the file";
  // Keys are the first three bytes of a line, or all of a shorter one, so "2s" is found only if a
  // line consists of just those two characters.
  for (const char* k : {"im ", "td ", "pt ", "ut ", "2s", "tc#", "tp#"}) EXPECT_TRUE(keys.count(k)) << k;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "im 2"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "td C:\\QORV\\WORK"), lines.end());
  EXPECT_TRUE(fs::is_directory(c("QORV/WORK")));
}

// The configuration as the suite's reader takes it, for targets that the
// [MES_MAX] and [HPATIO] patterns tell apart.
TEST_F(SampleInstallation, QorvCfgIsReadAsItsCommentsSay) {
  // The environment is shared with the other tests in the process, so the old value is put back at
  // the end. The checks in between are all EXPECT, because a failing ASSERT would return before
  // that.
  std::optional<std::string> saved_air = test::get_env("AIR");
  test::set_env("AIR", "C:\\AIR");
  struct Case {
    std::string target;
    ForumKind kind;
    int message_max;
  };
  for (const Case& t : {Case{"*.IDX", ForumKind::Forum, 300}, Case{"FPROG_1.IDX", ForumKind::Forum, 500},
                        Case{"PTGOLF_3.IDX", ForumKind::Patio, 300}}) {
    SCOPED_TRACE(t.target);
    SuiteSettings settings;
    // Has to be set before loading, since the forum kind and message limit depend on which
    // patterns match the target. Each case starts from fresh settings, so no counts carry over.
    settings.target_path = t.target;
    EXPECT_EQ(load_suite_config(settings, c("QORV/QORV.CFG")), std::nullopt);
    // The file's td line has no closing backslash; the reader adds it.
    EXPECT_EQ(settings.work_dir, "C:\\QORV\\WORK\\");
    EXPECT_EQ(settings.index_mode, 2);
    for (const char* mark : {"$z", "$f"}) EXPECT_NE(settings.pack_template.find(mark), std::string::npos);
    for (const char* mark : {"$z", "$d"}) EXPECT_NE(settings.unpack_template.find(mark), std::string::npos);
    EXPECT_EQ(settings.option_d1, "C:\\AIR\\DOWN\\");
    EXPECT_EQ(settings.option_version_203, 1);
    EXPECT_EQ(settings.forum_kind, t.kind);
    EXPECT_EQ(settings.message_max, t.message_max);
    EXPECT_EQ(settings.two_stroke_lists[0].count, 2);  // ^KX ^KQ
    EXPECT_EQ(settings.two_stroke_lists[1].count, 3);  // ^QR ^QC ^QF
    EXPECT_EQ(settings.apply_count, 5);  // {RTN}, three patterns, and the blank line before [HPATIO]
    EXPECT_EQ(settings.title_class_count, 3);
  }
  test::set_env("AIR", saved_air);
}

TEST(SampleGenerator, RewritesItsOwnSampleAndRefusesOtherDirectories) {
  test::TempDir tmp;
  std::string root = tmp / "sample";
  ASSERT_EQ(run_program(make_sample, {root}, with_timeout(120)).exit_code, 0);
  // A file the generator doesn't write itself; it disappears only if the second run clears the old
  // sample instead of writing over it.
  test::write_bytes(root + "/c/QORV/LOG/STRAY.IDX", "x");
  ASSERT_EQ(run_program(make_sample, {root}, with_timeout(120)).exit_code, 0);
  EXPECT_FALSE(test::file_exists(root + "/c/QORV/LOG/STRAY.IDX"));
  EXPECT_TRUE(test::file_exists(root + "/c/QORV/LOG/FTABI_3.IDX"));

  std::string other = tmp / "other";
  test::make_dir(other);
  // Not empty and without the generator's marker file, so the directory must be refused before
  // anything in it is touched.
  test::write_bytes(other + "/KEEP.TXT", "mine");
  test::RunResult refused = run_program(make_sample, {other});
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_NE(refused.err.find("not removing"), std::string::npos) << refused.err;
  EXPECT_EQ(read_bytes(other + "/KEEP.TXT"), "mine");
}

}  // namespace
}  // namespace veldmor
