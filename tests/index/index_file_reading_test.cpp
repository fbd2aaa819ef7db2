// Opening an index file for reading alone: the file and its archive stay
// as they are, and the working copy of an unpack goes again.
#include "index/index_file_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "index/index_header.h"
#include "index/stopped_run_leftovers.h"
#include "index/work_dir_lock.h"
#include "platform/host_path.h"
#include "platform/platform_fixtures.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::read_bytes;
using Names = std::vector<std::string>;
const auto write_bytes = test::write_bytes_behind_layer;

std::string index_file(const std::string& tag) {
  std::string bytes = std::string("qorv index file ver1.9") + std::string(88, '\0');
  return bytes + "body of " + tag;
}

Names names_in(const std::string& dir) {
  Names names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string lzh = VELDMOR_LZH_BINARY;

struct ReadingArchived : ::testing::Test {
  test::TempDir dir;
  std::string log = dir / "log";
  std::string work = dir / "work";
  std::string target = log + "/ABCD_3.IDX";
  SuiteSettings settings;

  void SetUp() override {
    test::make_dir(log);
    test::make_dir(work);
    settings.index_mode = 2;
    settings.work_dir = work + "/";
#ifdef _WIN32
    settings.unpack_template = test::host_separators(lzh) + " e $z $d";
#else
    settings.unpack_template = "jlha eiqw=$d $z";
#endif
    // Never run by a reading: a pack would fail loudly.
    settings.pack_template = "false";
    forget_directory_cache();
  }

  // The archive of one member QORVIND.$$$: by jlha on Linux, by our
  // archiver on Windows.
  void make_archive(const std::string& content) {
    std::string scratch = dir / "scratch";
    test::make_dir(scratch);
    write_bytes(scratch + "/QORVIND.$$$", content);
    test::RunOptions options;
    options.cwd = scratch;
#ifdef _WIN32
    auto r = test::run_program(lzh, {"a", target, "QORVIND.$$$"}, options);
#else
    auto r = test::run_program("/usr/bin/jlha", {"a", target, "QORVIND.$$$"}, options);
#endif
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::filesystem::remove_all(scratch);
    forget_directory_cache();
  }

  // Opens, reads all, closes; the bytes read, or "<none>".
  std::string read_through(std::string* err = nullptr, ReadOpening* outcome = nullptr) {
    std::string bytes = "<none>";
    std::string messages = test::capture_stderr([&] {
      IndexFileForReading file = open_index_file_for_reading(settings, target);
      if (outcome != nullptr) *outcome = file.outcome;
      if (file.outcome != ReadOpening::Opened) return;
      bytes.clear();
      if (file.from_archive) {
        bytes = file.head;
        EXPECT_TRUE(close_index_file_for_reading(settings, file));
        return;
      }
      std::string chunk;
      while (read_file(file.stream, 4096, chunk) && !chunk.empty()) bytes += chunk;
      EXPECT_TRUE(close_index_file_for_reading(settings, file));
    });
    release_work_dir();  // as at the end of a run
    if (err != nullptr) *err = messages;
    return bytes;
  }
};

// An LZH archive is read here, as the round trip's checks read it: no
// command runs and nothing in the work directory is touched.
TEST_F(ReadingArchived, LzhArchiveIsReadItselfWithoutACommand) {
  make_archive(index_file("archived"));
  ASSERT_TRUE(test::make_read_only(target));  // reading needs no write access
  const std::string archive = read_bytes(target);
  const FileStamp stamp = stat_file(target);
  settings.unpack_template = "false";
  write_bytes(work + "/QORVIND.$$$", "left by an earlier run");

  std::string err;
  EXPECT_EQ(read_through(&err), index_file("archived").substr(0, 110));
  EXPECT_EQ(err, "");
  EXPECT_EQ(read_bytes(target), archive);
  EXPECT_EQ(stat_file(target).mtime_ns, stamp.mtime_ns);
  EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
  EXPECT_EQ(names_in(work), Names{"QORVIND.$$$"});
  EXPECT_EQ(read_bytes(work + "/QORVIND.$$$"), "left by an earlier run");
}

// Another archiver's archive: unpacked into the working copy (one left from
// before is set aside first), read, and the working copy removed.
TEST_F(ReadingArchived, OtherArchiveIsUnpackedReadAndItsWorkingCopyRemoved) {
  std::string bin = dir / "bin";
  test::make_dir(bin);
  test::write_fake_archiver(bin + "/other-unpack", "copy-skip 8 $1 $2QORVIND.$$$\n");
  settings.unpack_template = test::host_separators(bin + "/other-unpack") + " $z $d";
  write_bytes(target, "ARCHIVE\n" + index_file("other"));
  write_bytes(work + "/QORVIND.$$$", "left by an earlier run");
  EXPECT_EQ(read_through(), index_file("other"));
  EXPECT_EQ(read_bytes(target), "ARCHIVE\n" + index_file("other"));
  EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
  EXPECT_EQ(names_in(work), Names{"QORVIND.001"});
  EXPECT_EQ(read_bytes(work + "/QORVIND.001"), "left by an earlier run");
}

// What the next editing run would work on, where a stopped pack left a
// backup beside the target: that run puts the backup back when the target
// is missing or is no sound archive of an index file, so the reading takes
// the backup then, and says so.
TEST_F(ReadingArchived, BackupOfAStoppedPackIsReadWhereTheNextEditPutsItBack) {
  make_archive(index_file("before"));
  const std::string before = read_bytes(target);
  make_archive(index_file("after"));
  const std::string after = read_bytes(target);
  const std::string backup = log + "/.ABCD_3.IDX.veldmor-backup";
  struct Case {
    const char* label;
    std::optional<std::string> at_target;
    std::string read;
    bool said;
  };
  const Case cases[] = {
      {"the target missing", std::nullopt, "before", true},
      {"the target cut short", after.substr(0, after.size() / 2), "before", true},
      {"the pack had finished", after, "after", false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(test::fs_path(target));
    if (c.at_target) write_bytes(target, *c.at_target);
    write_bytes(backup, before);
    forget_directory_cache();
    EXPECT_EQ(names_only_in_backups(settings, log + "/"),
              c.at_target ? Names{} : Names{"ABCD_3.IDX"}) << c.label;
    std::string err;
    EXPECT_EQ(read_through(&err), index_file(c.read).substr(0, 110)) << c.label;
    EXPECT_EQ(err.find(backup) != std::string::npos, c.said) << c.label << ": " << err;
    EXPECT_EQ(read_bytes(backup), before) << c.label;  // nothing is put back by a reading
    EXPECT_EQ(names_in(work), Names{}) << c.label;
  }
  settings.index_mode = 1;
  EXPECT_EQ(names_only_in_backups(settings, log + "/"), Names{});
}

TEST_F(ReadingArchived, PlainIndexFileIsReadWhereItIsWithoutACommand) {
  write_bytes(target, index_file("plain"));
  settings.unpack_template = "false";
  write_bytes(work + "/QORVIND.$$$", "left by an earlier run");
  for (std::uint8_t mode : {0, 1, 2}) {
    settings.index_mode = mode;
    EXPECT_EQ(read_through(), index_file("plain")) << int(mode);
    EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
    // Not a copy over the left working copy, not even a set-aside.
    EXPECT_EQ(names_in(work), Names{"QORVIND.$$$"});
    EXPECT_EQ(read_bytes(work + "/QORVIND.$$$"), "left by an earlier run");
  }
}

TEST_F(ReadingArchived, UnpackThatFailsGivesNoIndexFileAndLeavesNothing) {
  std::string bin = dir / "bin";
  test::make_dir(bin);
  // Leaves a cut working copy and fails; or succeeds and leaves none.
  test::write_fake_archiver(bin + "/cut-unpack", "write $1QORVIND.$$$ qorv index cut\nexit 3\n");
  test::write_fake_archiver(bin + "/empty-unpack", "exit 0\n");
  write_bytes(target, "an archive of some other archiver");
  // What is said: the failed command, or that nothing came of the file.
  const std::pair<const char*, const char*> cases[] = {
      {"cut-unpack", "cut-unpack"}, {"empty-unpack", "the unpack command made no working copy of it (exit status 0)"}};
  for (const auto& [unpack, said] : cases) {
    settings.unpack_template = test::host_separators(bin + "/" + unpack) + " $d $z";
    std::string err;
    ReadOpening outcome = ReadOpening::Opened;
    EXPECT_EQ(read_through(&err, &outcome), "<none>") << unpack;
    EXPECT_EQ(outcome, ReadOpening::NoIndexFile) << unpack;
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(names_in(work), Names{}) << unpack;
    EXPECT_EQ(read_bytes(target), "an archive of some other archiver");
  }
}

// A damaged LZH archive is not read, and named as damaged; no command runs.
TEST_F(ReadingArchived, DamagedLzhArchiveIsNotReadAndNamedAsDamaged) {
  make_archive(index_file("archived"));
  std::string damaged = read_bytes(target);
  damaged[damaged.size() - 3] ^= 0x10;  // in the member's data
  write_bytes(target, damaged);
  settings.unpack_template = "false";
  std::string err;
  ReadOpening outcome = ReadOpening::Opened;
  EXPECT_EQ(read_through(&err, &outcome), "<none>");
  EXPECT_EQ(outcome, ReadOpening::Unreadable);
  EXPECT_NE(err.find(target + " is not read: the archive is damaged: "), std::string::npos) << err;
  EXPECT_EQ(read_bytes(target), damaged);
  EXPECT_EQ(names_in(work), Names{});
}

TEST_F(ReadingArchived, MissingTargetIsUnreadableAndNamed) {
  for (std::uint8_t mode : {1, 2}) {
    settings.index_mode = mode;
    std::string err;
    ReadOpening outcome = ReadOpening::Opened;
    EXPECT_EQ(read_through(&err, &outcome), "<none>");
    EXPECT_EQ(outcome, ReadOpening::Unreadable);
    EXPECT_NE(err.find(target), std::string::npos) << err;
    EXPECT_EQ(names_in(work), Names{});
  }
}

}  // namespace
}  // namespace veldmor
