// Members written at each header level, read back by us, lhasa and jlha;
// updates that replace one member and keep every other byte for byte.
#include "lzh/lzh_writer.h"

#include <gtest/gtest.h>

#include "lzh/lzh_fixtures.h"
#include "lzh/lzh_handmade.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::TempDir;

LzhFileToStore file(const std::string& name, const std::string& data) {
  // 1995-03-12 10:20:30 local; the Unix time stands apart from it.
  return LzhFileToStore{name, data, 794996430, dos_date_time(1995, 3, 12, 10, 20, 30)};
}

std::string archive_of(const std::vector<LzhFileToStore>& files) {
  std::string error;
  auto bytes = updated_lzh_archive("", LzhArchive{}, files, &error);
  EXPECT_TRUE(bytes) << error;
  return bytes.value_or("");
}

TEST(DosDateTime, PacksAndClamps) {
  EXPECT_EQ(dos_date_time(1995, 3, 12, 10, 20, 30), (15u << 25) | (3u << 21) | (12u << 16) | (10u << 11) | (20u << 5) | 15u);
  EXPECT_EQ(dos_date_time(1970, 1, 1, 0, 0, 0), (1u << 21) | (1u << 16));
  EXPECT_EQ(dos_date_time(2200, 1, 1, 0, 0, 0) >> 25, 127u);
}

// Names of every length class: short, Shift-JIS with a '\' second byte,
// and, first, the level 2 headers whose size would end in a 0 byte, which
// a reader takes for the end mark.
TEST(LzhMemberBytes, EveryLevelReadsBackHereAndInLhasaAndJlha) {
  std::string table_name = "\x95\x5C.TXT";  // a kanji whose second byte is '\'
  for (int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    std::vector<LzhFileToStore> files = {file("QORVIND.$$$", test::index_like(500)), file("EMPTY", ""),
                                         file(table_name, test::sjis_text(4000)),
                                         file("RANDOM.BIN", test::random_bytes(3000))};
    if (level == 2) {
      // 34 + 222 = 256 and 34 + 478 = 512 header bytes.
      files.insert(files.begin(), file(std::string(222, 'N'), "padded header"));
      files.insert(files.begin() + 1, file(std::string(478, 'M'), "padded again"));
    }
    std::string archive;
    for (const auto& f : files) {
      std::string error;
      auto member = lzh_member_bytes(f, level, &error);
      ASSERT_TRUE(member) << error;
      archive += *member;
    }
    archive += '\0';
    LzhArchive listed = check_lzh_bytes(archive);
    ASSERT_TRUE(listed.ok) << listed.error;
    ASSERT_EQ(listed.members.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      const LzhMember& m = listed.members[i];
      EXPECT_EQ(m.name, files[i].name);
      EXPECT_EQ(m.directory, "");
      EXPECT_EQ(m.header_level, level);
      if (level < 2) {
        EXPECT_EQ(m.dos_time, files[i].dos_time);
      } else {
        EXPECT_EQ(m.unix_time, files[i].unix_time);
      }
      std::string error;
      auto data = extract_lzh_member(archive, i, &error);
      ASSERT_TRUE(data) << error;
      EXPECT_TRUE(*data == files[i].data);
    }
    std::size_t first = level == 2 ? 2 : 0;  // QORVIND.$$$
    EXPECT_EQ(listed.members[first].method, "-lh5-");
    EXPECT_EQ(listed.members[first + 1].method, "-lh0-");
    EXPECT_EQ(listed.members[first + 3].method, "-lh0-");  // random bytes do not shrink
    if (level == 1) {
      // A new archive's header: archive bit, MS-DOS, no extended header.
      EXPECT_EQ(archive[19], 0x20);
      EXPECT_EQ(archive[22 + 11 + 2], 'M');
      EXPECT_EQ(archive.substr(22 + 11 + 3, 2), std::string(2, '\0'));
    }

#ifndef _WIN32
    // The independent readers are Linux programs.
    TempDir dir;
    test::write_bytes(dir / "w.lzh", archive);
    // Each lists every member past the padded headers, and extracts them.
    std::string total = "Total         " + std::to_string(files.size()) + " files";
    for (const std::string& reader : level == 2 ? std::vector<std::string>{test::lhasa_program(), test::jlha_program()}
                                                : std::vector<std::string>{}) {
      auto r = test::run_program(reader, {"l", dir / "w.lzh"});
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      EXPECT_NE(r.out.find(total), std::string::npos) << reader << ":\n" << r.out;
    }
    auto r = test::run_program(test::lhasa_program(), {"t", dir / "w.lzh"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    test::make_dir(dir / "j");
    test::RunOptions in_j;
    in_j.cwd = dir / "j";
    r = test::run_program(test::jlha_program(), {"x", dir / "w.lzh"}, in_j);
    EXPECT_TRUE(test::read_bytes(dir / "j/QORVIND.$$$") == files[first].data);
    EXPECT_TRUE(test::read_bytes(dir / "j/RANDOM.BIN") == files[first + 3].data);
#endif
  }
}

TEST(LzhMemberBytes, RefusesWhatTheHeaderCannotHold) {
  std::string error;
  EXPECT_FALSE(lzh_member_bytes(file("", "x"), 1, &error));
  EXPECT_FALSE(lzh_member_bytes(file(std::string(231, 'a'), "x"), 1, &error));
  EXPECT_NE(error.find("too long"), std::string::npos);
  EXPECT_TRUE(lzh_member_bytes(file(std::string(230, 'a'), "x"), 1, &error)) << error;
  EXPECT_FALSE(lzh_member_bytes(file(std::string(234, 'a'), "x"), 0, &error));
  EXPECT_FALSE(lzh_member_bytes(file("A", "x"), 3, &error));
}

// An archive from jlha at each level: the update replaces QORVIND.$$$ (named
// in another case) at its level and keeps every other member's bytes.
TEST(UpdatedLzhArchive, ReplacesInPlaceAndKeepsTheRest) {
  for (const char* command : {"a0", "a1", "a2"}) {
    SCOPED_TRACE(command);
    TempDir dir;
    std::string old = test::jlha_archive(dir.path, command,
                                         {{"FIRST.TXT", test::sjis_text(2000)},
                                          {"qorvind.$$$", test::index_like(100)},
                                          {"sub/LAST.BIN", test::random_bytes(500)}});
    ASSERT_FALSE(old.empty());
    LzhArchive listed = list_lzh_archive(old);
    ASSERT_TRUE(listed.ok);
    std::string edited = test::index_like(120);
    std::string error;
    auto bytes = updated_lzh_archive(old, listed, {file("QORVIND.$$$", edited), file("NEW.TXT", "new one")}, &error);
    ASSERT_TRUE(bytes) << error;
    LzhArchive after = check_lzh_bytes(*bytes);
    ASSERT_TRUE(after.ok) << after.error;
    ASSERT_EQ(after.members.size(), 4u);
    auto raw = [](std::string_view b, const LzhMember& m) {
      return std::string(b.substr(m.header_offset, m.header_size + m.packed_size));
    };
    EXPECT_TRUE(raw(*bytes, after.members[0]) == raw(old, listed.members[0]));
    EXPECT_TRUE(raw(*bytes, after.members[2]) == raw(old, listed.members[2]));
    EXPECT_EQ(after.members[1].name, "qorvind.$$$");  // the member's case, not the file's
    EXPECT_EQ(after.members[1].header_level, listed.members[1].header_level);
    EXPECT_EQ(after.members[1].os_id, listed.members[1].os_id);
    EXPECT_TRUE(*extract_lzh_member(*bytes, 1, &error) == edited);
    EXPECT_EQ(after.members[3].name, "NEW.TXT");
    EXPECT_EQ(after.members[3].header_level, 1);
    EXPECT_EQ(bytes->back(), '\0');
  }
}

// A replaced member keeps its identity: its stored directory, its name as
// stored (case, Amiga comment) and its OS byte; only the data and the time
// change. Level 3 is written back at level 2; OS 'm' (a MacBinary image)
// becomes MS-DOS, as the file stored is no such image. The independent
// reader finds the new data under the old path.
TEST(UpdatedLzhArchive, ReplacedMemberKeepsItsIdentity) {
  using test::HandMember;
  struct Case {
    const char* what;
    HandMember old;
    int level;             // written back at
    const char* directory;
    const char* name;
    char os;
  };
  const std::string amiga_name("qorvind.$$$\0from the Amiga", 27);
  const std::vector<Case> cases = {
      {"level 0, directory in the name", {0, "-lh0-", "LOG\\qorvind.$$$", "", "old", 'M', 0x1E6C5A2Fu, ""}, 0, "LOG",
       "qorvind.$$$", '\0'},
      {"level 1, Unix, directory extension", {1, "-lh0-", "Qorvind.$$$", "LOG\xFF" "A", "old", 'U', 0x1E6C5A2Fu, ""}, 1,
       "LOG/A", "Qorvind.$$$", 'U'},
      {"level 1, Amiga comment", {1, "-lh0-", amiga_name, "", "old", 'A', 0x1E6C5A2Fu, ""}, 1, "", "qorvind.$$$", 'A'},
      {"level 2, Windows", {2, "-lh0-", "qorvind.$$$", "LOG", "old", 'w', 794996430u, ""}, 2, "LOG", "qorvind.$$$", 'w'},
      {"level 3", {3, "-lh0-", "qorvind.$$$", "LOG\xFF" "A", "old", 'U', 794996430u, ""}, 2, "LOG/A", "qorvind.$$$",
       'U'},
      {"level 1, Macintosh", {1, "-lh0-", "qorvind.$$$", "", "old", 'm', 0x1E6C5A2Fu, ""}, 1, "", "qorvind.$$$", 'M'},
  };
  const std::string edited = test::index_like(40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandMember other{1, "-lh0-", "OTHER.TXT", "", "other", 'M', 0x1E6C5A2Fu, ""};
    std::string old = test::hand_archive({c.old, other});
    LzhArchive listed = list_lzh_archive(old);
    ASSERT_TRUE(listed.ok) << listed.error;
    ASSERT_EQ(listed.members[0].header_level, c.old.level);
    std::string error;
    auto bytes = updated_lzh_archive(old, listed, {file("QORVIND.$$$", edited)}, &error);
    ASSERT_TRUE(bytes) << error;
    LzhArchive after = check_lzh_bytes(*bytes);
    ASSERT_TRUE(after.ok) << after.error;
    ASSERT_EQ(after.members.size(), 2u);
    const LzhMember& m = after.members[0];
    EXPECT_EQ(m.header_level, c.level);
    EXPECT_EQ(m.directory, c.directory);
    EXPECT_EQ(m.name, c.name);
    EXPECT_EQ(m.os_id, c.os);
    EXPECT_EQ(m.comment, listed.members[0].comment);
    EXPECT_EQ(m.dos_time, c.level < 2 ? dos_date_time(1995, 3, 12, 10, 20, 30) : 0u);
    EXPECT_TRUE(extract_lzh_member(*bytes, m, &error).value_or("") == edited);
#ifndef _WIN32
    TempDir dir;
    test::write_bytes(dir / "w.lzh", *bytes);
    test::RunOptions in_dir;
    in_dir.cwd = dir.path;
    auto r = test::run_program(test::lhasa_program(), {"x", dir / "w.lzh"}, in_dir);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string path = std::string(c.directory).empty() ? std::string(c.name) : std::string(c.directory) + "/" + c.name;
    EXPECT_TRUE(test::read_bytes(dir / path) == edited) << path;
#endif
  }
}

TEST(UpdatedLzhArchive, KeepsBytesAfterTheEndMark) {
  std::string old = archive_of({file("A", "aaaa")}) + "\x1A\x1A";
  LzhArchive listed = list_lzh_archive(old);
  ASSERT_TRUE(listed.ok);
  std::string error;
  auto bytes = updated_lzh_archive(old, listed, {file("A", "bbbb")}, &error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(bytes->substr(bytes->size() - 3), std::string("\0\x1A\x1A", 3));
}

// Two members of one name: neither is dropped; the one to replace is not
// guessed. Members of other names that come twice are kept, both.
TEST(UpdatedLzhArchive, SameNameTwice) {
  std::string old = archive_of({file("A.TXT", "one"), file("B.TXT", "b")});
  std::string second = archive_of({file("a.txt", "two")});
  old = old.substr(0, old.size() - 1) + second;  // A.TXT, B.TXT, a.txt
  LzhArchive listed = list_lzh_archive(old);
  ASSERT_TRUE(listed.ok);
  ASSERT_EQ(listed.members.size(), 3u);
  std::string error;
  EXPECT_FALSE(updated_lzh_archive(old, listed, {file("A.TXT", "new")}, &error));
  EXPECT_NE(error.find("more than one member named A.TXT"), std::string::npos) << error;

  auto kept = updated_lzh_archive(old, listed, {file("B.TXT", "new b")}, &error);
  ASSERT_TRUE(kept) << error;
  LzhArchive after = check_lzh_bytes(*kept);
  ASSERT_EQ(after.members.size(), 3u);
  EXPECT_EQ(*extract_lzh_member(*kept, 0, &error), "one");
  EXPECT_EQ(*extract_lzh_member(*kept, 2, &error), "two");

  EXPECT_FALSE(updated_lzh_archive("", LzhArchive{}, {file("X", "1"), file("x", "2")}, &error));
  EXPECT_NE(error.find("named twice"), std::string::npos) << error;
}

}  // namespace
}  // namespace veldmor
