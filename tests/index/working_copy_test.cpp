// The working copy and the archive round trip, with the real LZH archiver
// and with misbehaving archivers of the tests' own.
#include "index/working_copy.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "index/archived_site.h"
#include "index/index_editor.h"
#include "index/index_header.h"
#include "index/round_trip_files.h"
#include "index/stopped_run_leftovers.h"
#include "index/work_dir_lock.h"
#include "lzh/lzh_bomb.h"
#include "lzh/lzh_fixtures.h"
#include "lzh/lzh_reader.h"
#include "platform/console.h"
#include "platform/dir_lock.h"
#include "platform/fault_hook.h"
#include "platform/host_path.h"
#include "support/child_run.h"
#include "support/file_bytes.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::file_exists;
using test::read_bytes;
using test::TempDir;

// Files written behind the layer's back: its cached listings are dropped.
const auto write_bytes = test::write_bytes_behind_layer;

const std::string veldmor_lzh = VELDMOR_LZH_BINARY;
// A pack command that stores its file right: "PACK ARCHIVE FILE".
const std::string good_pack = "veldmor-lzh a";
#ifndef _WIN32
// jlha, another archiver, for what it does that ours does not; lhasa reads
// what ours wrote.
// Each by its own name: Debian's `lha` may be either.
const std::string jlha = "/usr/bin/jlha";
const std::string lhasa = "/usr/bin/lhasa";

void write_script(const std::string& path, const std::string& body) {
  write_bytes(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}
#endif

// A 110-byte header with the magic, then a body that tells the files apart.
std::string index_file(const std::string& tag, std::int16_t room = 3) {
  std::string body;
  for (int i = 0; i < 40; ++i) body += "body of " + tag + " ";
  return test::index_file_bytes(
      {.room_number = room, .forum_name = "FORUM", .room_title = "TITLE " + tag, .body = body});
}

std::string with_room(std::string bytes, std::int16_t room) {
  auto number = static_cast<std::uint16_t>(room);
  bytes[test::index_room_number_at] = static_cast<char>(number & 0xFF);
  bytes[test::index_room_number_at + 1] = static_cast<char>(number >> 8);
  return bytes;
}

#ifdef _WIN32
// No other archiver on Windows: the archive is read by our own reader, in
// the test process (the Linux run reads it with lhasa).
LzhArchive listed_archive(const std::string& path) {
  LzhArchive archive = list_lzh_archive(read_bytes(path));
  EXPECT_TRUE(archive.ok) << path << ": " << archive.error;
  return archive;
}

std::string archive_content(const std::string& path) {
  std::string bytes = read_bytes(path);
  LzhArchive archive = listed_archive(path);
  std::string content;
  for (std::size_t i = 0; i < archive.members.size(); ++i) {
    std::string error;
    auto member = extract_lzh_member(bytes, i, &error);
    EXPECT_TRUE(member) << error;
    if (member) content += *member;
  }
  return content;
}

std::vector<std::string> archive_members(const std::string& path) {
  std::vector<std::string> names;
  for (const LzhMember& member : listed_archive(path).members) {
    std::string name = member.name;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  return names;
}
#else
// What an LZH archive holds, all members one after the other.
std::string archive_content(const std::string& path) {
  auto r = test::run_program(lhasa, {"pq", path});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// Member names as lhasa lists them (it shows the names of MS-DOS archives
// in lower case), in upper case.
std::vector<std::string> archive_members(const std::string& path) {
  auto r = test::run_program(lhasa, {"l", path});
  std::vector<std::string> names;
  std::size_t pos = 0;
  int rule = 0;
  while (pos < r.out.size()) {
    std::size_t end = r.out.find('\n', pos);
    if (end == std::string::npos) end = r.out.size();
    std::string line = r.out.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("----------", 0) == 0) {
      ++rule;
      continue;
    }
    if (rule == 1) names.push_back(line.substr(line.rfind(' ') + 1));
  }
  for (std::string& name : names) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return names;
}
#endif

// An archive of the one member QORVIND.$$$, made by our archiver run in the
// file's directory with the bare name, as on DOS.
void make_archive(const std::string& archive, const std::string& content, const TempDir& scratch) {
  std::string dir = scratch / "dosmade";
  std::filesystem::remove_all(test::fs_path(dir));
  test::make_dir(dir);
  write_bytes(dir + "/QORVIND.$$$", content);
  test::RunOptions options;
  options.cwd = dir;
  auto r = test::run_program(veldmor_lzh, {"a", archive, "QORVIND.$$$"}, options);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  forget_directory_cache();
  ASSERT_EQ(archive_content(archive), content);
}

// The lock file that this test process keeps in the work directory while it
// holds it (a run removes it at its end) is left out.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename() != dir_lock_name) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;


struct ArchivedIndex : ::testing::Test {
  TempDir dir;
  std::string log = dir / "log";
  std::string work = dir / "work";
  std::string bin = dir / "bin";
  std::string target = log + "/ABCD_3.IDX";
  std::string original = index_file("original");
  std::string edited = with_room(original, 12);
  SuiteSettings settings;
  test::PathInFront path{{std::filesystem::path(veldmor_lzh).parent_path().string(), bin}};

  void SetUp() override {
    test::make_dir(log);
    test::make_dir(work);
    test::make_dir(bin);
    settings.index_mode = 2;
    settings.work_dir = work + "/";
    settings.unpack_template = "veldmor-lzh e $z $d";
    settings.pack_template = "veldmor-lzh a $z $f";
    forget_directory_cache();
  }
  // The locks a run holds go at its end; here with the case, before its
  // directory is removed (Windows removes no file that is held open).
  void TearDown() override { release_work_dir(); }

  std::string w() const { return work + "/QORVIND.$$$"; }
  std::string aside(int n) const { return set_aside_path(settings, n); }
  std::string backup() const { return log + "/.ABCD_3.IDX.veldmor-backup"; }
  std::string keep() const { return work + "/.QORVIND.$$$.veldmor-keep"; }

  // Opens, sets the room number, writes the header and closes: the editor's
  // part of the round trip. Returns close_index_file's result.
  bool edit(std::int16_t room, const std::string& file) {
    auto stream = open_index_file(settings, file);
    if (!stream) {
      ADD_FAILURE() << "open_index_file gave none for " << file;
      return false;
    }
    IndexHeader header;
    EXPECT_EQ(read_index_header(*stream, header), HeaderRead::Ok);
    EXPECT_TRUE(has_index_magic(header));
    header.room_number = room;
    EXPECT_TRUE(write_index_header(*stream, header));
    return close_index_file(settings, &*stream, file);
  }
  bool edit(std::int16_t room) { return edit(room, target); }
};

std::string captured_stderr_of(const std::function<void()>& fn) {
  ::testing::internal::CaptureStderr();
  fn();
  console_flush();
  return ::testing::internal::GetCapturedStderr();
}

struct Closed {
  bool ok = false;
  std::string err;
};

// The editor's part once the file is open: the room number set and the
// header written back, then the close, with what it said on standard error.
Closed set_room_and_close(const SuiteSettings& settings, DosFile& stream, const std::string& file,
                          std::int16_t room) {
  IndexHeader header;
  read_index_header(stream, header);
  header.room_number = room;
  write_index_header(stream, header);
  Closed closed;
  closed.err = captured_stderr_of([&] { closed.ok = close_index_file(settings, &stream, file); });
  return closed;
}

TEST_F(ArchivedIndex, PlainTargetGoesIntoArchivedFormAndComesBackForTheNextEdit) {
  write_bytes(target, original);
  auto stream = open_index_file(settings, target);
  ASSERT_TRUE(stream);
  EXPECT_EQ(read_bytes(target), original);  // stays until the pack
  EXPECT_EQ(read_bytes(w()), original);
  IndexHeader header;
  ASSERT_EQ(read_index_header(*stream, header), HeaderRead::Ok);
  header.room_number = 12;
  ASSERT_TRUE(write_index_header(*stream, header));
  ASSERT_TRUE(close_index_file(settings, &*stream, target));

  EXPECT_NE(read_bytes(target).substr(0, 10), "qorv index");
  EXPECT_EQ(archive_content(target), edited);
  EXPECT_EQ(archive_members(target), Names{"QORVIND.$$$"});
  EXPECT_EQ(names_in(work), Names{});
  EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});  // no backup, no archiver leftovers

  // The next edit unpacks it and packs it back into the same one member.
  ASSERT_TRUE(edit(13));
  EXPECT_EQ(archive_content(target), with_room(original, 13));
  EXPECT_EQ(archive_members(target), Names{"QORVIND.$$$"});
  EXPECT_EQ(names_in(work), Names{});
  EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
}

// An archive that jlha made of the bare name, as on DOS (on Windows the
// committed copy of that archive), with an empty work directory.
TEST_F(ArchivedIndex, ArchiveMadeOnDosIsUpdatedInPlaceWithWorkDirEmpty) {
  std::string cwd = dir / "cwd";
  test::make_dir(cwd);
  std::string jlha_dir = dir / "jlha";
  test::make_dir(jlha_dir);
  std::string made = test::jlha_archive(jlha_dir, "a", {{"QORVIND.$$$", original}});
  ASSERT_FALSE(made.empty());
  write_bytes(target, made);
  ASSERT_EQ(archive_content(target), original);
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(test::fs_path(cwd));
  settings.work_dir = "";
  write_bytes(log + "/ABCD_3.bak", "a file of the user's");

  bool ok = edit(12);
  std::filesystem::current_path(old_cwd);
  ASSERT_TRUE(ok);
  EXPECT_EQ(archive_content(target), edited);
  EXPECT_EQ(archive_members(target), Names{"QORVIND.$$$"});
  EXPECT_EQ(names_in(cwd), Names{});
  EXPECT_EQ(read_bytes(log + "/ABCD_3.bak"), "a file of the user's");
  EXPECT_EQ(names_in(log), (Names{"ABCD_3.IDX", "ABCD_3.bak"}));
}

TEST_F(ArchivedIndex, TargetWithoutExtensionIsPackedUnderItsOwnName) {
  std::string bare = log + "/ABCD_3";
  write_bytes(bare, original);
  ASSERT_TRUE(edit(12, bare));
  EXPECT_EQ(archive_content(bare), edited);
  EXPECT_EQ(names_in(log), Names{"ABCD_3"});
}

TEST_F(ArchivedIndex, MemberThatIsNoIndexFileStaysAndIsSetAsideByTheNextUnpack) {
  std::string foreign = "not an index file at all, but long enough to be read as a header ..........";
  make_archive(target, foreign, dir);
  auto stream = open_index_file(settings, target);
  ASSERT_TRUE(stream);
  IndexHeader header;
  read_index_header(*stream, header);
  EXPECT_FALSE(has_index_magic(header));
  close_file(*stream);  // the editor's plain close: nothing is packed
  EXPECT_EQ(read_bytes(w()), foreign);

  std::string other = log + "/OTHER.IDX";
  make_archive(other, original, dir);
  // The set-aside says what the file is: this run's unpack of the target.
  std::string err = captured_stderr_of([&] { ASSERT_TRUE(edit(12, other)); });
  EXPECT_NE(err.find(w() + " holds what " + target + " unpacked to, which is no index file; it is set aside as " +
                     aside(1)),
            std::string::npos)
      << err;
  EXPECT_EQ(read_bytes(aside(1)), foreign);
  EXPECT_EQ(archive_content(other), edited);
  EXPECT_EQ(archive_content(target), foreign);

  // One that this run did not make is an earlier run's, said by what it holds.
  struct Left {
    std::string bytes;
    std::string said;
  };
  const Left lefts[] = {
      {foreign, " was left by an earlier run as its working copy, and is no index file; it is set aside as "},
      {original, " is an index file that an earlier run left as its working copy (it may hold an edit that run did"
                 " not store); it is set aside as "},
  };
  int n = 2;
  for (const Left& left : lefts) {
    write_bytes(w(), left.bytes);
    err = captured_stderr_of([&] { ASSERT_TRUE(edit(13, other)); });
    EXPECT_NE(err.find(w() + left.said + aside(n)), std::string::npos) << err;
    EXPECT_EQ(read_bytes(aside(n++)), left.bytes);
  }
}

TEST_F(ArchivedIndex, SetAsideTakesTheFirstFreeNumber) {
  struct Case {
    Names present;
    std::string expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{"QORVIND.$$$"}, "QORVIND.001"},
      {{"QORVIND.$$$", "QORVIND.001"}, "QORVIND.002"},
      {{"QORVIND.$$$", "QORVIND.001", "QORVIND.003"}, "QORVIND.002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.present));
    std::filesystem::remove_all(work);
    test::make_dir(work);
    for (const std::string& name : c.present) write_bytes(work + "/" + name, name);
    forget_directory_cache();
    SetAsideResult r = set_aside_working_copy(settings);
    if (c.expected.empty()) {
      EXPECT_EQ(r.outcome, SetAsideOutcome::NothingThere);
      continue;
    }
    EXPECT_EQ(r.outcome, SetAsideOutcome::SetAside);
    EXPECT_EQ(r.path, work + "/" + c.expected);
    EXPECT_EQ(read_bytes(work + "/" + c.expected), "QORVIND.$$$");
    EXPECT_FALSE(file_exists(w()));
  }
}

// What a stopped run left in the work directory is found also when it
// appears after the directory was last looked at: a working copy whose name
// is in another case, and a copy kept for a pack alone.
TEST_F(ArchivedIndex, ALeftWorkingCopyInAnotherCaseOrALoneKeepCopyIsSetAside) {
  const std::string lefts[] = {"qorvind.$$$", ".QORVIND.$$$.veldmor-keep"};
  for (const std::string& left : lefts) {
    SCOPED_TRACE(left);
    std::filesystem::remove_all(work);
    test::make_dir(work);
    forget_directory_cache();
    ASSERT_EQ(set_aside_working_copy(settings).outcome, SetAsideOutcome::NothingThere);
    write_bytes(work + "/" + left, "left");
    SetAsideResult r = set_aside_working_copy(settings);
    EXPECT_EQ(r.outcome, SetAsideOutcome::SetAside);
    EXPECT_EQ(read_bytes(aside(1)), "left");
  }
}

TEST_F(ArchivedIndex, AllSetAsideNamesTakenSkipsTheFile) {
  write_bytes(target, original);
  write_bytes(w(), "edit of an earlier run");
  for (int n = 1; n <= 999; ++n) write_bytes(aside(n), "x");
  std::optional<DosFile> stream;
  std::string err = captured_stderr_of([&] { stream = open_index_file(settings, target); });
  EXPECT_FALSE(stream);
  EXPECT_NE(err.find("all taken"), std::string::npos) << err;
  EXPECT_EQ(read_bytes(w()), "edit of an earlier run");
  EXPECT_EQ(read_bytes(target), original);
  EXPECT_EQ(read_bytes(aside(999)), "x");
}

// Unfinished temporaries of a stopped run, the layer's copies and what
// veldmor-lzh was writing, are removed from the target's directory and the
// work directory, once per directory in a run; in the plain form nothing is
// looked at.
TEST_F(ArchivedIndex, TemporariesOfAStoppedRunAreRemovedOncePerDirectory) {
  write_bytes(target, original);
  struct Left {
    std::string path;
    std::string said;
  };
  const Left left[] = {
      {log + "/.veldmor-copy-Ab12Cd", "an unfinished copy"},
      {work + "/.veldmor-copy-Xy34Zw", "an unfinished copy"},
      {log + "/.veldmor-lzh-Qr56St", "an unfinished file left by veldmor-lzh"},
      {work + "/.veldmor-lzh-Uv78Wx", "an unfinished file left by veldmor-lzh"},
  };
  for (const Left& l : left) write_bytes(l.path, "part of a file");
  write_bytes(log + "/.veldmor-copy", "not one of them");
  write_bytes(work + "/.veldmor-lzh", "nor this");
  // One that cannot be removed stays, named once with the reason.
  const std::string stuck = log + "/.veldmor-lzh-Ro90Ly";
  write_bytes(stuck, "part of a file");
  ASSERT_TRUE(test::make_read_only(stuck));

  settings.index_mode = 1;
  prepare_directory(settings, log + "/");
  EXPECT_TRUE(file_exists(left[0].path));

  settings.index_mode = 2;
  std::string err = captured_stderr_of([&] { EXPECT_TRUE(edit(12)); });
  for (const Left& l : left) EXPECT_NE(err.find("removed " + l.path + ", " + l.said), std::string::npos) << err;
  EXPECT_NE(err.find("cannot remove " + stuck + ": file is read-only\n"), std::string::npos) << err;
  EXPECT_EQ(names_in(log), (Names{".veldmor-copy", ".veldmor-lzh-Ro90Ly", "ABCD_3.IDX"}));
  EXPECT_EQ(names_in(work), Names{".veldmor-lzh"});
  EXPECT_EQ(archive_content(target), edited);

  // Later files of the same run do not list the directories again.
  write_bytes(left[0].path, "a copy under way");
  prepare_directory(settings, log + "/");
  EXPECT_TRUE(file_exists(left[0].path));
}

TEST_F(ArchivedIndex, PlainFormTouchesNothingButTheTarget) {
  for (std::uint8_t mode : {0, 1}) {
    SCOPED_TRACE(int(mode));
    settings.index_mode = mode;
    settings.pack_template = "false";
    write_bytes(target, original);
    ASSERT_TRUE(edit(12));
    EXPECT_EQ(read_bytes(target), edited);
    EXPECT_EQ(names_in(work), Names{});
    EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
  }
}

TEST_F(ArchivedIndex, UnpackOrCopyThatLeavesNoWorkingCopyIsReported) {
#ifdef _WIN32
  test::write_fake_archiver(bin + "/false", "exit 1\n");
#endif
  make_archive(target, original, dir);
  std::string before = read_bytes(target);
  struct Case {
    std::string unpack;
    std::string expected;
  };
  const Case cases[] = {
      {"false $z", "false " + target + " (exit status 1)"},
      {"NOSUCHARC e $z", "NOSUCHARC e " + target + " (exit status 127)"},
      {"veldmor-lzh e $d", "veldmor-lzh e " + work + "/ (exit status"},
      // An empty key: nothing is run, and the message names the key.
      {"", "veldmor: " + target + " is left as it was and not unpacked: the unpack command is empty (key \"ut\""},
      {" \t", "the unpack command is empty (key \"ut\" of [OPTION] in QORV.CFG)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unpack);
    settings.unpack_template = c.unpack;
    std::optional<DosFile> stream;
    std::string err = captured_stderr_of([&] { stream = open_index_file(settings, target); });
    EXPECT_FALSE(stream);
    EXPECT_NE(err.find(c.expected), std::string::npos) << err;
    EXPECT_EQ(err.find(": : "), std::string::npos) << err;
    EXPECT_EQ(read_bytes(target), before);
  }
  settings.unpack_template = "veldmor-lzh e $z $d";
  // An empty pack command: neither an archive nor a plain file is opened for
  // an edit that could not be stored.
  settings.pack_template = "";
  for (bool plain : {false, true}) {
    if (plain) write_bytes(target, original);
    std::string was = read_bytes(target);
    std::optional<DosFile> stream;
    std::string err = captured_stderr_of([&] { stream = open_index_file(settings, target); });
    EXPECT_FALSE(stream);
    EXPECT_EQ(err, "veldmor: " + target + " is skipped: the pack command is empty (key \"pt\" of [OPTION] in QORV.CFG)"
                   "; an archived index file is rewritten by the pack\n");
    EXPECT_EQ(read_bytes(target), was);
    EXPECT_EQ(names_in(work), Names{});
  }
  settings.pack_template = good_pack + " $z $f";
  // The copy of a plain target onto a directory in the working copy's way.
  write_bytes(target, original);
  test::make_dir(w());
  forget_directory_cache();
  std::optional<DosFile> stream;
  std::string err = captured_stderr_of([&] { stream = open_index_file(settings, target); });
  EXPECT_FALSE(stream);
  EXPECT_NE(err.find("copy " + target + "," + w()), std::string::npos) << err;
  EXPECT_EQ(read_bytes(target), original);
  EXPECT_TRUE(std::filesystem::is_directory(w()));

  // A work directory that is not there is named before anything is run.
  settings.work_dir = dir / "nodir/";
  err = captured_stderr_of([&] { stream = open_index_file(settings, target); });
  EXPECT_FALSE(stream);
  EXPECT_NE(err.find("no file can be made in the work directory (" + dir / "nodir/: "), std::string::npos) << err;
}

// An unpack that reports a failure may have left a cut or spoilt member; it
// is not edited and packed over the archive.
TEST_F(ArchivedIndex, UnpackThatFailsIsNotTakenThoughItLeftAWorkingCopy) {
  make_archive(target, original, dir);
  std::string before = read_bytes(target);
  write_bytes(dir / "part", original.substr(0, 120));
  test::write_fake_archiver(bin + "/cutunpack", "copy $2 $1QORVIND.$$$\nexit 2\n");
  settings.unpack_template = "cutunpack $d " + dir / "part";
  std::optional<DosFile> stream;
  std::string err = captured_stderr_of([&] { stream = open_index_file(settings, target); });
  EXPECT_FALSE(stream);
  EXPECT_NE(err.find("cutunpack " + work + "/ " + dir / "part (exit status 2)"), std::string::npos) << err;
  if (stream) close_index_file(settings, &*stream, target);  // what the editor would do next
  EXPECT_EQ(read_bytes(target), before);
  EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
  EXPECT_EQ(names_in(work), Names{});
}

// An LZH target: whatever the unpack command's exit status says, its
// working copy is taken only when it is the member the archive records.
TEST_F(ArchivedIndex, UnpackIsCheckedAgainstTheArchive) {
  make_archive(target, original, dir);
  const std::string good = read_bytes(target);
  const std::string same_size_other = index_file("0riginal");
  ASSERT_EQ(same_size_other.size(), original.size());
  write_bytes(dir / "part", original.substr(0, 120));
  write_bytes(dir / "other", same_size_other);
  test::write_fake_archiver(bin + "/putunpack", "copy $2 $1QORVIND.$$$\n");
  struct Case {
    std::string name;
    std::string archive;
    std::string unpack;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"cut short", good, "putunpack $d " + dir / "part",
       "the working copy holds 120 bytes, the member QORVIND.$$$ " + std::to_string(original.size())},
      {"another file's content", good, "putunpack $d " + dir / "other", "the working copy's CRC-16 is"},
  };
#ifndef _WIN32
  // jlha extracts a damaged member, and stores a second member of that name
  // with a directory.
  std::string flipped = good;
  flipped[flipped.size() - 3] ^= 0x10;  // in the member's data
  std::string two_dir = dir / "two";
  test::make_dir(two_dir);
  write_bytes(two_dir + "/QORVIND.$$$", original);
  std::string two = dir / "two.lzh";
  make_archive(two, original, dir);
  ASSERT_EQ(test::run_program(jlha, {"aq", two, two_dir + "/QORVIND.$$$"}).exit_code, 0);
  forget_directory_cache();
  cases.push_back({"a damaged member that the archiver extracts", flipped, "jlha eiqw=$d $z",
                   "the member QORVIND.$$$ is damaged"});
  // Refused before the unpack runs.
  cases.push_back({"two members of that name", read_bytes(two), "jlha eiqw=$d $z",
                   "not unpacked: the archive holds 2 members (QORVIND.$$$, "});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(target, c.archive);
    settings.unpack_template = c.unpack;
    std::optional<DosFile> stream;
    std::string err = captured_stderr_of([&] { stream = open_index_file(settings, target); });
    EXPECT_FALSE(stream);
    if (stream) close_file(*stream);
    bool before_unpack = c.reason.starts_with("not unpacked");
    EXPECT_NE(err.find((before_unpack ? "" : "(exit status 0, but ") + c.reason), std::string::npos) << err;
    EXPECT_NE(err.find(target + " is left as it was"), std::string::npos) << err;
    EXPECT_EQ(read_bytes(target), c.archive);
    EXPECT_EQ(names_in(work), Names{});  // removed, not set aside: it holds no edit
    EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
  }
}

// An unpack that runs as a program of its own may change the archive too:
// its working copy is checked against the archive as the unpack left it,
// not as the run read it before.
TEST_F(ArchivedIndex, UnpackThatRewritesTheArchiveIsCheckedAgainstWhatItLeft) {
  make_archive(target, original, dir);
  const std::string before = read_bytes(target);
  write_bytes(dir / "copy", original);
  make_archive(dir / "other.lzh", index_file("0riginal"), dir);
  test::write_fake_archiver(bin + "/swapunpack", "copy $2 $1QORVIND.$$$\ncopy $3 $4\n");
  settings.unpack_template = "swapunpack $d " + dir / "copy" + " " + dir / "other.lzh" + " $z";
  std::optional<DosFile> stream;
  std::string err = captured_stderr_of([&] { stream = open_index_file(settings, target); });
  EXPECT_FALSE(stream);
  if (stream) close_index_file(settings, &*stream, target);
  EXPECT_NE(err.find("(exit status 0, but the working copy's CRC-16 is"), std::string::npos) << err;
  EXPECT_EQ(names_in(work), Names{});
  EXPECT_NE(read_bytes(target), before);  // as the unpack left it
}

// The editor's write of the header failed: the working copy may hold part of
// it, so it is not packed over the archive; it stays for the next unpack.
// In a child: the target is opened (unpacked), then its header edited
// through a stream opened for reading only, on which the write fails.
// Arguments: the target, the work directory, the pack template.
int failed_header_write_child(const std::vector<std::string>& args) {
  const std::string& target = args.at(0);
  SuiteSettings settings;
  settings.index_mode = 2;
  settings.work_dir = args.at(1);
  settings.unpack_template = "veldmor-lzh e $z $d";
  settings.pack_template = args.at(2);
  settings.target_path = "ABCD_3.IDX";
  auto stream = open_index_file(settings, target);
  if (!stream) return 101;
  close_file(*stream);
  auto read_only = open_file(settings.work_dir + "QORVIND.$$$", OpenMode::Read);
  if (!read_only) return 102;
  return static_cast<int>(edit_index_header(settings, *read_only, target));
}
const bool failed_header_write_registered =
    test::register_child_body("failed-header-write", &failed_header_write_child);

TEST_F(ArchivedIndex, WorkingCopyWhoseHeaderWriteFailedIsNotPacked) {
  make_archive(target, original, dir);
  std::string before = read_bytes(target);
  test::write_fake_archiver(bin + "/markpack", "write " + dir / "packed" + " packed\nexit 0\n");
  test::RunOptions options;
  options.input = "2\n12\ny\nn\ny\n";
  test::ChildResult r =
      test::run_in_child("failed-header-write", {target, settings.work_dir, "markpack $z $f"}, options);
  forget_directory_cache();
  EXPECT_EQ(r.exit_code, static_cast<int>(EditResult::StoreFailed)) << r.err;
  EXPECT_FALSE(file_exists(dir / "packed"));
  EXPECT_EQ(read_bytes(target), before);
  EXPECT_EQ(read_bytes(w()), original);
}

// The target is the working copy itself (a left QORVIND.$$$ met by the
// search): it is set aside like any left working copy, and the message says so.
TEST_F(ArchivedIndex, TargetThatIsTheWorkingCopyIsSetAsideAndSaidToBe) {
  settings.work_dir = log + "/";
  std::string left = log + "/QORVIND.$$$";
  write_bytes(left, original);
  std::optional<DosFile> stream;
  std::string err = captured_stderr_of([&] { stream = open_index_file(settings, left); });
  EXPECT_FALSE(stream);
  EXPECT_NE(err.find("set aside as " + log + "/QORVIND.001"), std::string::npos) << err;
  EXPECT_EQ(err.find("left as it was"), std::string::npos) << err;
  EXPECT_EQ(read_bytes(log + "/QORVIND.001"), original);
  EXPECT_EQ(names_in(log), Names{"QORVIND.001"});
}

// A pack command that fails its check in each way an archiver can: the
// target keeps its content, the edit is in QORVIND.001, nothing else is left.
// Among them, packs that exit 0 but leave an archive that does not hold the
// working copy as its one member QORVIND.$$$ (the message gives the reason).
TEST_F(ArchivedIndex, FailedPackKeepsTheOriginalAtTheTargetAndTheEditAside) {
  // Archives a pack may leave, made beforehand: one whose member lost bytes,
  // and one whose member's data has a flipped bit.
  const std::string cut_archive = dir / "cut.lzh", flipped_archive = dir / "flipped.lzh";
  make_archive(cut_archive, edited.substr(0, 200), dir);
  make_archive(flipped_archive, edited, dir);
  std::string flipped = read_bytes(flipped_archive);
  flipped[flipped.size() - 3] ^= 0x10;  // in the member's data
  write_bytes(flipped_archive, flipped);
  struct Case {
    std::string name;
    std::string steps;  // of the tests' fake archiver, called as "badpack ARCHIVE FILE"
    std::string reason = "";
    bool needs_archive_before = false;
    std::string posix_script = "";  // instead of the steps, a shell script (POSIX only)
  };
  std::vector<Case> cases = {
      {"exits non-zero", "exit 3\n"},
      {"exits 0 and writes nothing", "exit 0\n"},
      {"removes its input", "remove $2\nexit 0\n"},
      {"removes its input and fails", "remove $2\nexit 1\n"},
      {"leaves garbage and fails", "write $1 garbage\nexit 1\n"},
      // The edit comes from the copy kept before the pack, not from the input.
      {"overwrites its input and fails", "write $2 spoiled\nexit 1\n"},
      {"drops bytes", "copy " + cut_archive + " $1\n",
       "holds 200 bytes, the working copy " + std::to_string(original.size())},
      {"flips a bit of the member's data", "copy " + flipped_archive + " $1\n", "the archive does not decode"},
      {"leaves garbage", "write $1 garbage\n", "the archive does not decode", true},
  };
#ifndef _WIN32
  // The DOS-style template with jlha (which also leaves NAME.bak behind).
  cases.push_back({"adds a second member", "", "2 members named QORVIND.$$$, not one", true,
                   "jlha a \"$1\" \"$2\"\nrm -f \"${1%.*}.bak\"\n"});
#endif
  for (bool archived_before : {false, true}) {
    for (const Case& c : cases) {
      if (c.needs_archive_before && !archived_before) continue;
      SCOPED_TRACE(c.name + (archived_before ? ", archive before" : ", plain before"));
      std::filesystem::remove_all(test::fs_path(work));
      std::filesystem::remove_all(test::fs_path(log));
      test::make_dir(work);
      test::make_dir(log);
      forget_directory_cache();
      if (archived_before) {
        make_archive(target, original, dir);
      } else {
        write_bytes(target, original);
      }
      std::string target_before = read_bytes(target);
      const auto time_before = std::filesystem::last_write_time(test::fs_path(target));
#ifndef _WIN32
      struct stat st_before {};
      ASSERT_EQ(::stat(target.c_str(), &st_before), 0);
      if (!c.posix_script.empty()) write_script(bin + "/badpack", c.posix_script);
#endif
      if (c.posix_script.empty()) test::write_fake_archiver(bin + "/badpack", c.steps);
      settings.pack_template = "veldmor-lzh a $z $f";
      auto stream = open_index_file(settings, target);
      ASSERT_TRUE(stream);
      settings.pack_template = "badpack $z $f";
      auto [ok, err] = set_room_and_close(settings, *stream, target, 12);
      EXPECT_FALSE(ok);
      EXPECT_EQ(read_bytes(target), target_before);
      // The pack worked on a copy: the original is back in the file it was
      // in, which no archiver wrote to.
      EXPECT_EQ(std::filesystem::last_write_time(test::fs_path(target)), time_before);
#ifndef _WIN32
      struct stat st_after {};
      ASSERT_EQ(::stat(target.c_str(), &st_after), 0);
      EXPECT_EQ(st_after.st_ino, st_before.st_ino);
#endif
      EXPECT_EQ(read_bytes(aside(1)), edited);
      EXPECT_NE(err.find("badpack " + target), std::string::npos) << err;
      EXPECT_NE(err.find(c.reason), std::string::npos) << err;
      EXPECT_NE(err.find("kept as " + aside(1)), std::string::npos) << err;
      EXPECT_EQ(names_in(work), Names{"QORVIND.001"});
      EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
      release_work_dir();
    }
  }
}

// Our own archiver runs inside and updates the archive through its
// backup's second name: one that refuses the pack (the archive was spoiled
// while the editor held the file) leaves the archive as it found it, and
// only the edit is set aside. One that stores it leaves the archive in a
// file of its own and nothing beside it.
TEST_F(ArchivedIndex, OwnArchiverThatRefusesThePackLeavesTheArchiveAsItWas) {
  make_archive(target, original, dir);
  auto stream = open_index_file(settings, target);
  ASSERT_TRUE(stream);
  write_bytes(target, "spoiled while the editor held it");
  auto [ok, err] = set_room_and_close(settings, *stream, target, 12);
  EXPECT_FALSE(ok);
  EXPECT_EQ(read_bytes(target), "spoiled while the editor held it");
  EXPECT_EQ(read_bytes(aside(1)), edited);
  EXPECT_NE(err.find("veldmor-lzh: " + target), std::string::npos) << err;
  EXPECT_NE(err.find("kept as " + aside(1)), std::string::npos) << err;
  EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
  EXPECT_EQ(names_in(work), Names{"QORVIND.001"});

  std::filesystem::remove(target);
  make_archive(target, original, dir);
#ifndef _WIN32
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
#endif
  ASSERT_TRUE(edit(12));
#ifndef _WIN32
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
#endif
  EXPECT_EQ(name_count(target), std::optional<std::uint64_t>(1));
  EXPECT_EQ(archive_content(target), edited);
  EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
}

// An archive with a second name of the user's: the pack would put a new
// file at this name alone, so it is refused before the unpack (our archiver
// would refuse the pack too); both names keep the archive from before, and
// there is no edit to set aside.
TEST_F(ArchivedIndex, ArchiveWithASecondNameIsRefusedAndLeftWhole) {
  make_archive(target, original, dir);
  const std::string second = dir / "SECOND.IDX";
  std::filesystem::create_hard_link(test::fs_path(target), test::fs_path(second));
  const std::string before = read_bytes(target);
  std::optional<DosFile> stream;
  std::string err = captured_stderr_of([&] { stream = open_index_file(settings, target); });
  EXPECT_FALSE(stream);
  if (stream) close_file(*stream);
  EXPECT_NE(err.find(target + " is skipped: the file has 2 names (hard links)"), std::string::npos) << err;
  EXPECT_FALSE(file_exists(aside(1)));
  // Told by the layer: the library gives one name on Windows.
  EXPECT_TRUE(is_same_file(target, second));
  EXPECT_EQ(name_count(target), std::optional<std::uint64_t>(2));
  EXPECT_TRUE(read_bytes(target) == before);
  EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
  EXPECT_EQ(names_in(work), Names{});
}

// A failed pack whose backup cannot be put back (the archiver left a file
// that may not be replaced): the messages say where the content from before
// is, and the next open brings it back.
TEST_F(ArchivedIndex, FailedPackWhoseBackupCannotBePutBackSaysWhereTheOriginalIs) {
  make_archive(target, original, dir);
  const std::string target_before = read_bytes(target);
  test::write_fake_archiver(bin + "/lockpack", "write $1 garbage\nread-only $1\nexit 1\n");
  auto stream = open_index_file(settings, target);
  ASSERT_TRUE(stream);
  settings.pack_template = "lockpack $z $f";
  auto [ok, err] = set_room_and_close(settings, *stream, target, 12);
  EXPECT_FALSE(ok);
  EXPECT_EQ(read_bytes(backup()), target_before);
  EXPECT_EQ(read_bytes(aside(1)), edited);
  EXPECT_NE(err.find("cannot put " + backup() + " back as " + target), std::string::npos) << err;
  EXPECT_NE(err.find("; the content from before is kept in " + backup() + "; the edited index file is kept as " +
                     aside(1)),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("keeps its content from before"), std::string::npos) << err;

  settings.pack_template = good_pack + " $z $f";
  err = captured_stderr_of([&] { EXPECT_TRUE(edit(13)); });
  EXPECT_NE(err.find("set aside as " + log + "/ABCD_3.001"), std::string::npos) << err;
  EXPECT_EQ(read_bytes(log + "/ABCD_3.001"), "garbage");
  EXPECT_EQ(archive_content(target), with_room(original, 13));
}

TEST_F(ArchivedIndex, LeftBackupWithItsTargetMissingIsPutBack) {
  // By the open of another file in the directory.
  write_bytes(backup(), original);
  std::string other = log + "/OTHER.IDX";
  write_bytes(other, index_file("other"));
  std::string err = captured_stderr_of([&] { EXPECT_TRUE(edit(5, other)); });
  EXPECT_EQ(read_bytes(target), original);
  EXPECT_FALSE(file_exists(backup()));
  EXPECT_NE(err.find("put back " + target + " from " + backup()), std::string::npos) << err;
}

// Archives built to hurt: an index member that decodes to 80 MiB of zeros
// in a few hundred bytes, and one whose header declares a gigabyte over a
// few bytes. Neither is unpacked: the file is left at once with a
// message, and the archive and the work directory stay as they were.
TEST_F(ArchivedIndex, IndexMemberLargerThanAnIndexFileIsNotUnpacked) {
  const std::string bombs[] = {test::zero_bomb_archive(1 + 256 * 327680),
                               test::zero_bomb_archive(1 + 256 * 1000, std::uint64_t{1} << 30, "QORVIND.$$$")};
  for (const std::string& bomb : bombs) {
    write_bytes(target, bomb);
    auto started = std::chrono::steady_clock::now();
    std::string err = captured_stderr_of([&] { EXPECT_FALSE(open_index_file(settings, target)); });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_NE(err.find(target + " is left as it was and not unpacked: the member QORVIND.$$$ declares "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("bytes, more than an index file holds"), std::string::npos) << err;
    EXPECT_EQ(read_bytes(target), bomb);
    EXPECT_EQ(names_in(work), Names{});
    EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
  }
}

// A backup beside a target that exists is settled and the file is then
// worked on: a finished pack (a sound archive holding an index file) keeps
// the target; anything else is set aside under a visible name and the
// backup comes back.
TEST_F(ArchivedIndex, LeftBackupBesideItsTargetIsSettled) {
  const std::string stored = index_file("stored");
  make_archive(target, stored, dir);
  const std::string stored_archive = read_bytes(target);
  make_archive(target, "no index file, but a sound member all the same", dir);
  const std::string foreign_archive = read_bytes(target);
  std::string flipped = stored_archive;
  // In the member's tables: the data decodes to other bytes (a flip near its
  // end may only change a distance to another copy of the same bytes).
  const LzhMember stored_member = list_lzh_archive(stored_archive).members.at(0);
  flipped[stored_member.header_offset + stored_member.header_size + 3] ^= 0x10;
  // Two sound members, the first an index file, neither named QORVIND.$$$:
  // no pack of the round trip leaves that.
  const std::string two_dir = dir / "two";
  test::make_dir(two_dir);
  write_bytes(two_dir + "/A.IDX", stored);
  write_bytes(two_dir + "/B.TXT", "another file");
  test::RunOptions in_two;
  in_two.cwd = two_dir;
  ASSERT_EQ(test::run_program(veldmor_lzh, {"a", "TWO.LZH", "A.IDX", "B.TXT"}, in_two).exit_code, 0);
  const std::string two_members = read_bytes(two_dir + "/TWO.LZH");
  struct Case {
    std::string name;
    std::string at_target;
    bool pack_finished;
  };
  const Case cases[] = {
      {"a finished pack", stored_archive, true},
      {"the same bytes as the backup", "", true},
      {"a damaged archive", flipped, false},
      {"a cut-short archive", stored_archive.substr(0, stored_archive.size() / 2), false},
      {"an archive without an index file", foreign_archive, false},
      {"not an archive at all", "garbage", false},
      {"two members, neither named QORVIND.$$$", two_members, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(log);
    test::make_dir(log);
    make_archive(backup(), original, dir);
    std::string backup_bytes = read_bytes(backup());
    std::string at_target = c.at_target.empty() ? backup_bytes : c.at_target;
    write_bytes(target, at_target);
    write_bytes(log + "/ABCD_3.001", "a file of the user's");
    std::string err = captured_stderr_of([&] { EXPECT_TRUE(edit(13)); });
    EXPECT_FALSE(file_exists(backup())) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(read_bytes(log + "/ABCD_3.001"), "a file of the user's");
    // The file was worked on: the edit went into what stayed at the target.
    bool target_kept = c.pack_finished && !c.at_target.empty();
    EXPECT_EQ(archive_content(target), with_room(target_kept ? stored : original, 13));
    if (c.pack_finished) {
      EXPECT_NE(err.find("removed " + backup()), std::string::npos) << err;
      EXPECT_EQ(names_in(log), (Names{"ABCD_3.001", "ABCD_3.IDX"}));
    } else {
      EXPECT_NE(err.find("set aside as " + log + "/ABCD_3.002"), std::string::npos) << err;
      EXPECT_EQ(read_bytes(log + "/ABCD_3.002"), at_target);
      EXPECT_EQ(names_in(log), (Names{"ABCD_3.001", "ABCD_3.002", "ABCD_3.IDX"}));
    }
  }
}

// The editor's part of a run, in a child of its own to be stopped there:
// open, the room number 12 written into the header, and close. Arguments:
// the target, the work directory, the unpack and pack templates, and
// "stop-before-close" to end the child at once while it holds the file (as
// the fault hook ends a run). Exits 0 when the close stored the edit, 10 when
// the file did not open, 11 when the close failed.
int stopped_run_child(const std::vector<std::string>& args) {
#ifndef _WIN32
  // A process group of its own, which a stop signal for the group reaches
  // with the archiver, as Ctrl-C does.
  ::setpgid(0, 0);
#endif
  SuiteSettings settings;
  settings.index_mode = 2;
  settings.work_dir = args.at(1);
  settings.unpack_template = args.at(2);
  settings.pack_template = args.at(3);
  const std::string& target = args.at(0);
  auto stream = open_index_file(settings, target);
  if (!stream) return 10;
  IndexHeader header;
  read_index_header(*stream, header);
  header.room_number = 12;
  write_index_header(*stream, header);
  if (args.at(4) == "stop-before-close") stop_for_fault(FaultStop::Kill);
  return close_index_file(settings, &*stream, target) ? 0 : 11;
}
const bool stopped_run_registered = test::register_child_body("stopped-run", &stopped_run_child);

// The run is stopped at a chosen step: ended at once by the archiver (SIGKILL
// on POSIX, TerminateProcess on Windows) or while the editor holds the file,
// or, on POSIX, by SIGTERM/SIGINT during the pack. Every content must still
// be in a named file; the next run tidies up.
struct StoppedRun : ArchivedIndex {
  void start(bool archived_before) {
    // The locks of the test's own last run go: the child takes them.
    release_work_dir();
    std::filesystem::remove_all(work);
    std::filesystem::remove_all(log);
    test::make_dir(work);
    test::make_dir(log);
    if (archived_before) {
      make_archive(target, original, dir);
    } else {
      write_bytes(target, original);
    }
    forget_directory_cache();
  }

  // Open, header write and close in a child process, with the fixture's
  // settings.
  test::ChildResult run_child(bool stop_before_close = false) {
    console_flush();
    test::ChildResult r =
        test::run_in_child("stopped-run", {target, settings.work_dir, settings.unpack_template,
                                           settings.pack_template, stop_before_close ? "stop-before-close" : ""});
    forget_directory_cache();
    return r;
  }

  // Ended at once from outside: by SIGKILL on POSIX, by TerminateProcess
  // with the stop's status 137 on Windows.
  static bool killed(const test::ChildResult& r) {
#ifdef _WIN32
    return r.exit_code == 137;
#else
    return r.end_signal == SIGKILL;
#endif
  }

  // The next run with the real archiver opens and closes the file without
  // a change: the original is packed at the target, the edit set aside.
  void next_run_keeps_both() {
    settings.unpack_template = "veldmor-lzh e $z $d";
    settings.pack_template = "veldmor-lzh a $z $f";
    std::string err = captured_stderr_of([&] {
      auto stream = open_index_file(settings, target);
      ASSERT_TRUE(stream);
      EXPECT_TRUE(close_index_file(settings, &*stream, target));
    });
    EXPECT_EQ(archive_content(target), original) << err;
    EXPECT_EQ(read_bytes(aside(1)), edited) << err;
    EXPECT_EQ(names_in(work), Names{"QORVIND.001"});
    EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
    // The user is told once where the kept edit is now.
    const std::string told = w() + " is an index file that an earlier run left as its working copy (it may hold an"
                                   " edit that run did not store); it is set aside as " + aside(1);
    std::size_t at = err.find(told);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(told, at + 1), std::string::npos) << err;
  }
};

TEST_F(StoppedRun, KilledBeforeThePackWrites) {
  test::write_fake_archiver(bin + "/killpack", "kill-parent\n");
  for (bool archived_before : {false, true}) {
    SCOPED_TRACE(archived_before ? "archive before" : "plain before");
    start(archived_before);
    std::string target_before = read_bytes(target);
    settings.pack_template = "killpack $z $f";
    test::ChildResult r = run_child();
    ASSERT_TRUE(killed(r)) << r.exit_code << "\n" << r.err;
    // The original is in the backup (and still at the target when it was an
    // archive, which is copied); the edit is in the working copy.
    EXPECT_EQ(read_bytes(backup()), target_before);
    EXPECT_EQ(file_exists(target), archived_before);
    EXPECT_EQ(read_bytes(w()), edited);
    EXPECT_EQ(read_bytes(keep()), edited);
    next_run_keeps_both();
  }
}

TEST_F(StoppedRun, KilledAfterThePackWroteIsSettledByTheNextRun) {
  test::write_fake_archiver(bin + "/packkill", "run " + veldmor_lzh + " a $1 $2\nkill-parent\n");
  start(false);
  settings.pack_template = "packkill $z $f";
  test::ChildResult r = run_child();
  ASSERT_TRUE(killed(r)) << r.exit_code << "\n" << r.err;
  EXPECT_EQ(archive_content(target), edited);
  EXPECT_EQ(read_bytes(backup()), original);

  // The edit is stored: the backup goes and the file is worked on again.
  settings.pack_template = "veldmor-lzh a $z $f";
  std::string err = captured_stderr_of([&] { EXPECT_TRUE(edit(13)); });
  EXPECT_NE(err.find("removed " + backup()), std::string::npos) << err;
  EXPECT_EQ(archive_content(target), with_room(original, 13));
  EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
  EXPECT_EQ(read_bytes(aside(1)), edited);  // the killed run's working copy, reported as set aside
  EXPECT_NE(err.find("set aside as " + aside(1)), std::string::npos) << err;
}

TEST_F(StoppedRun, KilledWhileTheEditorHoldsTheFile) {
  start(false);
  test::ChildResult r = run_child(true);
  ASSERT_TRUE(killed(r)) << r.exit_code << "\n" << r.err;
  EXPECT_EQ(read_bytes(target), original);
  EXPECT_EQ(read_bytes(w()), edited);
  next_run_keeps_both();
}

TEST_F(StoppedRun, KilledDuringTheUnpack) {
  test::write_fake_archiver(bin + "/killunpack", "kill-parent\n");
  start(true);
  std::string target_before = read_bytes(target);
  settings.unpack_template = "killunpack $z $d";
  test::ChildResult r = run_child();
  ASSERT_TRUE(killed(r)) << r.exit_code << "\n" << r.err;
  EXPECT_EQ(read_bytes(target), target_before);
  EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
  EXPECT_EQ(names_in(work), Names{});
}

#ifndef _WIN32
// Signals as POSIX has them: a stop signal waits for the pack and its
// clean-up (the Windows stop ends the run at once, as in the cases above).
TEST_F(StoppedRun, StopSignalDuringThePackTakesEffectAfterItsCleanUp) {
  // SIGTERM to this process alone: the pack goes on and is stored.
  write_script(bin + "/termpack", "kill -s TERM $PPID\nexec veldmor-lzh a \"$@\"\n");
  start(false);
  settings.pack_template = "termpack $z $f";
  test::ChildResult r = run_child();
  ASSERT_EQ(r.end_signal, SIGTERM) << r.exit_code << "\n" << r.err;
  EXPECT_EQ(archive_content(target), edited);
  EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
  EXPECT_EQ(names_in(work), Names{});

  // SIGINT to the whole process group, as Ctrl-C does: the archiver stops,
  // the original goes back, the edit is set aside, then the process stops.
  write_script(bin + "/intpack", "kill -s INT -- -$PPID\nsleep 1\n");
  start(false);
  settings.pack_template = "intpack $z $f";
  r = run_child();
  ASSERT_EQ(r.end_signal, SIGINT) << r.exit_code << "\n" << r.err;
  EXPECT_EQ(read_bytes(target), original);
  EXPECT_EQ(read_bytes(aside(1)), edited);
  EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
  EXPECT_EQ(names_in(work), Names{"QORVIND.001"});
}

#endif

}  // namespace
}  // namespace veldmor

namespace veldmor {
namespace {

// The flushes, renames and removals of the layer, as the fault hook tells
// them, each with the bare names of its paths.
struct FileStep {
  std::string step, name, to;
};
std::vector<FileStep> file_steps;

std::string bare_name(std::string_view path) {
  std::size_t at = path.find_last_of("/\\");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

struct WatchedFileSteps {
  WatchedFileSteps() {
    file_steps.clear();
    watch_file_steps([](std::string_view step, std::string_view path, std::string_view to) {
      file_steps.push_back({std::string(step), bare_name(path), to.empty() ? "" : bare_name(to)});
    });
  }
  ~WatchedFileSteps() { watch_file_steps(nullptr); }
  WatchedFileSteps(const WatchedFileSteps&) = delete;
  WatchedFileSteps& operator=(const WatchedFileSteps&) = delete;

  // Where the first step of this kind on this name (and, for a rename,
  // onto `to`) comes, from `after` on; -1 when none does.
  static long at(const std::string& step, const std::string& name, const std::string& to = "", long after = 0) {
    for (std::size_t i = static_cast<std::size_t>(after); i < file_steps.size(); ++i) {
      const FileStep& f = file_steps[i];
      bool name_fits = name.back() == '*' ? f.name.starts_with(name.substr(0, name.size() - 1)) : f.name == name;
      if (f.step == step && name_fits && f.to == to) return static_cast<long>(i);
    }
    return -1;
  }
  static std::string all() {
    std::string text;
    for (const FileStep& f : file_steps) text += f.step + " " + f.name + (f.to.empty() ? "" : " " + f.to) + "\n";
    return text;
  }
};

// A power loss may keep any of the steps that are not yet on the disk: the
// backup, which holds the content from before, goes only once what replaces
// it is there, flushed and (POSIX) with its directory flushed after the
// rename. Our archiver run inside does that itself; after another one,
// whose flushes veldmor cannot see, veldmor does it; and so does the next
// run before it removes a backup left beside a finished pack.
TEST_F(ArchivedIndex, WhatReplacesTheBackupIsOnTheDiskBeforeTheBackupGoes) {
  test::write_fake_archiver(bin + "/otherpack", "run " + veldmor_lzh + " a $1 $2\n");
  const std::string backup_name = ".ABCD_3.IDX.veldmor-backup";
  struct Case {
    std::string name;
    bool archive_before;
    std::string pack;
    bool inside;
  };
  const Case cases[] = {
      {"our archiver inside", true, good_pack + " $z $f", true},
      {"our archiver inside, a plain file before", false, good_pack + " $z $f", true},
      {"another archiver", true, "otherpack $z $f", false},
      {"another archiver, a plain file before", false, "otherpack $z $f", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(test::fs_path(log));
    test::make_dir(log);
    if (c.archive_before) {
      make_archive(target, original, dir);
    } else {
      write_bytes(target, original);
    }
    settings.pack_template = c.pack;
    bool ok = false;
    std::string err;
    {
      WatchedFileSteps watched;
      err = captured_stderr_of([&] { ok = edit(12); });
      const long removed = watched.at("remove", backup_name);
      ASSERT_GE(removed, 0) << watched.all();
      long renamed = -1;
      if (c.inside) {
        // The new archive is flushed under its temporary name, renamed into
        // place, then its directory is flushed.
        const long flushed = watched.at("sync", ".veldmor-lzh-*");
        ASSERT_GE(flushed, 0) << watched.all();
        renamed = watched.at("rename", file_steps[static_cast<std::size_t>(flushed)].name, "ABCD_3.IDX", flushed);
        EXPECT_GT(renamed, flushed) << watched.all();
      } else {
        const long flushed = watched.at("sync", "ABCD_3.IDX");
        EXPECT_GE(flushed, 0) << watched.all();
        EXPECT_LT(flushed, removed) << watched.all();
        renamed = flushed;
      }
#ifndef _WIN32
      const long dir_flushed = watched.at("sync-dir", "log", "", renamed);
      EXPECT_GT(dir_flushed, renamed) << watched.all();
      EXPECT_LT(dir_flushed, removed) << watched.all();
#endif
      EXPECT_LT(renamed, removed) << watched.all();
    }
    EXPECT_TRUE(ok) << err;
    EXPECT_EQ(archive_content(target), edited);
    EXPECT_EQ(names_in(log), Names{"ABCD_3.IDX"});
  }

  // A backup left beside the archive of a finished pack.
  make_archive(target, original, dir);
  make_archive(backup(), index_file("before"), dir);
  forget_directory_cache();
  settings.pack_template = good_pack + " $z $f";
  WatchedFileSteps watched;
  std::string err = captured_stderr_of([&] { EXPECT_TRUE(edit(13)); });
  EXPECT_NE(err.find("removed " + backup()), std::string::npos) << err;
  const long removed = watched.at("remove", backup_name);
  const long flushed = watched.at("sync", "ABCD_3.IDX");
  ASSERT_GE(removed, 0) << watched.all();
  EXPECT_GE(flushed, 0) << watched.all();
  EXPECT_LT(flushed, removed) << watched.all();
#ifndef _WIN32
  const long dir_flushed = watched.at("sync-dir", "log");
  EXPECT_GE(dir_flushed, 0) << watched.all();
  EXPECT_LT(dir_flushed, removed) << watched.all();
#endif
}

// A file that took the backup's name while the dialogue ran is the user's:
// the pack does not start, and the file, the target and the edit are kept.
TEST_F(ArchivedIndex, FileThatAppearsAtTheBackupNameIsNotOverwritten) {
  for (bool archive_before : {true, false}) {
    SCOPED_TRACE(archive_before ? "archive before" : "plain before");
    release_work_dir();  // Windows removes no file that is held open
    std::filesystem::remove_all(test::fs_path(log));
    std::filesystem::remove_all(test::fs_path(work));
    test::make_dir(log);
    test::make_dir(work);
    if (archive_before) {
      make_archive(target, original, dir);
    } else {
      write_bytes(target, original);
    }
    const std::string before = read_bytes(target);
    auto stream = open_index_file(settings, target);
    ASSERT_TRUE(stream);
    write_bytes(backup(), "a file of the user's");
    auto [ok, err] = set_room_and_close(settings, *stream, target, 12);
    EXPECT_FALSE(ok);
    EXPECT_EQ(read_bytes(backup()), "a file of the user's");
    EXPECT_EQ(read_bytes(target), before);
    EXPECT_EQ(read_bytes(aside(1)), edited);
    EXPECT_NE(err.find("kept as " + aside(1)), std::string::npos) << err;
    EXPECT_EQ(names_in(work), Names{"QORVIND.001"});
  }
}

// Whole runs with archivers that lie: each exits 0, but what it left does
// not hold the confirmed edit. The pack has failed: the run ends with code
// 2, the target keeps its content, and the clean edit is set aside (named
// in the host's form). The LZH targets are unpacked and packed by our
// archiver, run from another program (so after whatever that did first);
// the others are archives of the fake archivers' own form.
TEST(LyingArchiver, PackThatExitsZeroWithoutStoringTheEditFails) {
  const std::string original = test::tagged_index_file("A");
  const std::string edit = test::with_room_number(original, 12);
  const std::string run_lzh = "run " + veldmor_lzh + " ";
  struct Case {
    std::string name;
    bool lzh;
    std::string pack;
    std::string reason;
  };
  const Case cases[] = {
      {"overwrites its input with other bytes and stores them", true, "write $2 other bytes\n" + run_lzh + "a $1 $2\n",
       "holds 11 bytes, the working copy " + std::to_string(edit.size())},
      {"changes one byte of its input and stores it", true, "flip $2 60\n" + run_lzh + "a $1 $2\n", "CRC-16"},
      {"writes nothing", false, "exit 0\n", "the archive was not written"},
      {"rewrites the old content", false, "sleep 20\nrewrite $1\n", "the archive was not written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ArchivedSite site;
    if (c.lzh) {
      const std::string made = site.root / "made";
      test::make_dir(made);
      test::write_bytes(made + "/QORVIND.$$$", original);
      ASSERT_EQ(test::run_lzh({"a", "A.LZH", "QORVIND.$$$"}, made).exit_code, 0);
      test::write_bytes(site.log + "/A.IDX", read_bytes(made + "/A.LZH"));
      site.write_archiver("unpack", run_lzh + "e $1 $2\n");
    } else {
      site.put_archive("A.IDX", original);
    }
    site.write_archiver("pack", c.pack);
    const std::string before = read_bytes(site.log + "/A.IDX");
    test::RunResult r = site.run({"A.IDX"}, test::room_answers(12));
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("the pack command failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("A.IDX keeps its content from before"), std::string::npos) << r.err;
    const std::string kept = site.work + "/QORVIND.001";
#ifdef _WIN32
    EXPECT_NE(r.err.find("kept as " + site.work + "\\QORVIND.001"), std::string::npos) << r.err;
#else
    EXPECT_NE(r.err.find("kept as " + kept + "\n"), std::string::npos) << r.err;
#endif
    EXPECT_EQ(read_bytes(site.log + "/A.IDX"), before);
    EXPECT_EQ(read_bytes(kept), edit);
    EXPECT_EQ(site.files_in(site.work), (std::map<std::string, std::string>{{"QORVIND.001", edit}}));
    EXPECT_EQ(site.files_in(site.log).size(), 1u);
  }
}

// Where the file system gives no second names (injected here; Windows
// gives none), the archive is moved to its backup and a copy of it is put
// back for the pack to update: an archive of the fake archivers' form with
// a second member keeps it.
TEST(LyingArchiver, PackIntoACopyKeepsTheArchivesOtherMember) {
  const std::string original = test::tagged_index_file("A");
  const std::string other = "\n--other member--\nthe other member's bytes";
  for (const char* fault : {"", "link:1:FAIL"}) {
    SCOPED_TRACE(fault);
    test::ArchivedSite site;
    site.write_archiver("unpack", "unpack-member $1 $2QORVIND.$$$\n");
    site.write_archiver("pack", "pack-member $2 $1\n");
    test::write_bytes(site.log + "/A.IDX", "ARCHIVE\n" + original + other);
    test::RunResult r = site.run({"A.IDX"}, test::room_answers(12), {{"VELDMOR_FAULT", std::string(fault)}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_bytes(site.log + "/A.IDX"), "ARCHIVE\n" + test::with_room_number(original, 12) + other);
    EXPECT_EQ(site.files_in(site.log).size(), 1u);
    EXPECT_EQ(site.files_in(site.work).size(), 0u);
  }
}

TEST_F(ArchivedIndex, ReadOnlyTargetIsNotTakenSinceThePackRewritesIt) {
  write_bytes(target, original);
  ASSERT_TRUE(test::make_read_only(target));
  std::optional<DosFile> stream;
  std::string err = captured_stderr_of([&] { stream = open_index_file(settings, target); });
  EXPECT_FALSE(stream);
  EXPECT_NE(err.find("cannot be written"), std::string::npos) << err;
  EXPECT_EQ(read_bytes(target), original);
  EXPECT_EQ(names_in(work), Names{});
}

}  // namespace
}  // namespace veldmor
