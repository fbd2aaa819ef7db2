// Reading archives written by jlha at each header level, and refusing
// damaged or cut-short ones.
#include "lzh/lzh_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lzh/lzh_bomb.h"
#include "lzh/lzh_fixtures.h"
#include "lzh/lzh_handmade.h"
#include "lzh/lzh_writer.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::NamedBytes;
using test::TempDir;

TEST(LzhCrc16, CheckValueAndChaining) {
  EXPECT_EQ(lzh_crc16("123456789"), 0xBB3D);
  EXPECT_EQ(lzh_crc16("56789", lzh_crc16("1234")), 0xBB3D);
  EXPECT_EQ(lzh_crc16(""), 0);
}

TEST(LooksLikeLzh, TellsHeadersFromOtherBytes) {
  TempDir dir;
  std::string archive = test::jlha_archive(dir.path, "a", {{"A.TXT", "hello hello hello"}});
  ASSERT_FALSE(archive.empty());
  EXPECT_TRUE(looks_like_lzh(archive));
  EXPECT_FALSE(looks_like_lzh(archive.substr(0, 10)));
  EXPECT_FALSE(looks_like_lzh(""));
  EXPECT_FALSE(looks_like_lzh(std::string("qorv index file ver1.9") + std::string(88, '\0')));
  EXPECT_FALSE(looks_like_lzh(std::string(200, ' ')));
}

struct JlhaCase {
  const char* command;  // jlha's command letters: header level, method
  int level;
  const char* method;
};

class JlhaArchives : public ::testing::TestWithParam<JlhaCase> {};

// Members of every kind an index file archive may meet: the working copy's
// name in capitals, an empty file, a file in a directory, text long enough
// for several blocks.
TEST_P(JlhaArchives, ListAndDecodeEveryMember) {
  const JlhaCase& c = GetParam();
  TempDir dir;
  std::vector<NamedBytes> files = {
      {"QORVIND.$$$", test::index_like(2000)},
      {"EMPTY.TXT", ""},
      {"sub/Note.txt", test::sjis_text(150000)},
      {"RANDOM.BIN", test::random_bytes(5000)},
  };
  std::string bytes = test::jlha_archive(dir.path, c.command, files);
  ASSERT_FALSE(bytes.empty());

  LzhArchive listed = list_lzh_archive(bytes);
  ASSERT_TRUE(listed.ok) << listed.error;
  ASSERT_EQ(listed.members.size(), files.size());
  EXPECT_EQ(listed.end_offset + 1, bytes.size());
  const char* names[] = {"QORVIND.$$$", "EMPTY.TXT", "Note.txt", "RANDOM.BIN"};
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const LzhMember& m = listed.members[i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.name, names[i]);
    EXPECT_EQ(m.directory, i == 2 ? "sub" : "");
    EXPECT_EQ(m.header_level, c.level);
    EXPECT_EQ(m.original_size, files[i].bytes.size());
    EXPECT_EQ(m.crc, lzh_crc16(files[i].bytes));
    EXPECT_EQ(m.header_offset, at);
    EXPECT_FALSE(m.is_directory);
    if (i == 0) {
      EXPECT_EQ(m.method, c.method);
    }
    at = m.header_offset + m.header_size + m.packed_size;
    std::string error;
    auto data = extract_lzh_member(bytes, i, &error);
    ASSERT_TRUE(data) << error;
    EXPECT_TRUE(*data == files[i].bytes);
  }
  if (c.level < 2) {
    EXPECT_NE(listed.members[0].dos_time, 0u);
  } else {
    EXPECT_NE(listed.members[0].unix_time, 0);
  }

  std::string path = dir / "made.lzh";
  LzhArchive checked = check_lzh_archive(path);
  EXPECT_TRUE(checked.ok) << checked.error;
  EXPECT_EQ(checked.members.size(), files.size());
}

INSTANTIATE_TEST_SUITE_P(LevelsAndMethods, JlhaArchives,
                         ::testing::Values(JlhaCase{"a0", 0, "-lh5-"}, JlhaCase{"a1", 1, "-lh5-"},
                                           JlhaCase{"a2", 2, "-lh5-"}, JlhaCase{"a1o6", 1, "-lh6-"},
                                           JlhaCase{"a2o7", 2, "-lh7-"}, JlhaCase{"a1z", 1, "-lh0-"}),
                         [](const ::testing::TestParamInfo<JlhaCase>& info) {
                           std::string method = info.param.method;
                           return "level" + std::to_string(info.param.level) + "_" + method.substr(1, 3);
                         });

// One archive for the damage cases: two members, the second compressed.
class DamagedArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes = test::jlha_archive(dir.path, "a1", {{"A.TXT", test::sjis_text(3000)}, {"QORVIND.$$$", test::index_like(300)}});
    ASSERT_FALSE(bytes.empty());
    listed = list_lzh_archive(bytes);
    ASSERT_TRUE(listed.ok) << listed.error;
    ASSERT_EQ(listed.members.size(), 2u);
  }
  TempDir dir;
  std::string bytes;
  LzhArchive listed;
};

TEST_F(DamagedArchive, FlippedDataBitIsACrcOrDecodeError) {
  const LzhMember& m = listed.members[1];
  // Bits all through the member's data, one at a time.
  int refused = 0;
  for (std::uint64_t at = m.header_offset + m.header_size; at < m.header_offset + m.header_size + m.packed_size;
       at += 7) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    LzhArchive checked = check_lzh_bytes(damaged);
    std::string error;
    auto data = extract_lzh_member(damaged, 1, &error);
    // A flip that leaves the decoded bytes the same is no damage.
    if (data && *data == test::index_like(300)) continue;
    EXPECT_FALSE(checked.ok) << "offset " << at;
    EXPECT_FALSE(data) << "offset " << at;
    EXPECT_NE(error.find("QORVIND.$$$"), std::string::npos) << error;
    ++refused;
  }
  EXPECT_GT(refused, 0);
}

// Level 0 has no header CRC, so the recorded data CRC can be changed with
// only the header's checksum mended.
TEST(LzhRecordedCrc, ChangedIsReported) {
  TempDir dir;
  std::string bytes = test::jlha_archive(dir.path, "a0", {{"A.TXT", test::sjis_text(3000)}});
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(check_lzh_bytes(bytes).ok);
  std::size_t crc_at = 22 + 5;
  bytes[crc_at] = static_cast<char>(bytes[crc_at] ^ 0x01);
  unsigned sum = 0;
  std::size_t base = static_cast<unsigned char>(bytes[0]);
  for (std::size_t i = 2; i < base + 2; ++i) sum += static_cast<unsigned char>(bytes[i]);
  bytes[1] = static_cast<char>(sum & 0xFF);
  ASSERT_TRUE(list_lzh_archive(bytes).ok);
  LzhArchive checked = check_lzh_bytes(bytes);
  EXPECT_FALSE(checked.ok);
  EXPECT_NE(checked.error.find("A.TXT: CRC error"), std::string::npos) << checked.error;
}

TEST_F(DamagedArchive, DamagedHeaderIsRefused) {
  std::string damaged = bytes;
  damaged[listed.members[1].header_offset + 9] ^= 0x40;  // packed size, checksum now wrong
  LzhArchive l = list_lzh_archive(damaged);
  EXPECT_FALSE(l.ok);
  EXPECT_NE(l.error.find("damaged"), std::string::npos) << l.error;
}

// A cut inside a member is refused. A cut just after one is an archive
// without the end mark (as some DOS archivers write them): the members
// before it, whole.
TEST_F(DamagedArchive, EveryCopyCutInsideAMemberIsRefused) {
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    std::size_t whole = 0;
    for (const LzhMember& m : listed.members) {
      if (m.header_offset + m.header_size + m.packed_size == size) whole = &m - listed.members.data() + 1;
    }
    LzhArchive checked = check_lzh_bytes(bytes.substr(0, size));
    EXPECT_EQ(checked.ok, whole > 0) << "size " << size << ": " << checked.error;
    EXPECT_EQ(checked.error.empty(), whole > 0) << "size " << size;
    if (whole > 0) {
      EXPECT_EQ(checked.members.size(), whole);
      EXPECT_FALSE(checked.has_end_mark);
      EXPECT_EQ(checked.end_offset, size);
    }
  }
  EXPECT_TRUE(list_lzh_archive(bytes).has_end_mark);
}

TEST_F(DamagedArchive, LeadingOrTrailingBytes) {
  EXPECT_FALSE(list_lzh_archive("MZ" + bytes).ok);
  LzhArchive trailing = list_lzh_archive(bytes + "\x1A\x1A");
  EXPECT_TRUE(trailing.ok) << trailing.error;
  EXPECT_EQ(trailing.end_offset + 3, bytes.size() + 2);
}

// A member is decoded as a stream: its data reaches the caller in pieces,
// and a header that declares more or less than the data holds is refused
// as the data passes, also when it declares a gigabyte over a few bytes.
TEST(LzhStreamDecode, DataMustBeTheDeclaredSize) {
  const std::uint64_t size = 1 + 256 * 1000;
  struct Case {
    const char* name;
    std::uint64_t declared;
    LzhDecode result;
    const char* says;
  };
  const Case cases[] = {
      {"the size", size, LzhDecode::Ok, ""},
      {"one byte more", size + 1, LzhDecode::Damaged, "ends after 256001 of the 256002 bytes"},
      {"a gigabyte", std::uint64_t{1} << 30, LzhDecode::Damaged, "ends after 256001 of the 1073741824 bytes"},
      {"one match less", size - 256, LzhDecode::Damaged, "goes on past the 255745 bytes"},
      {"one byte less", size - 1, LzhDecode::Damaged, "goes on past the 256000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string archive = test::zero_bomb_archive(size, c.declared, "A.BIN");
    LzhArchive listed = list_lzh_archive(archive);
    ASSERT_TRUE(listed.ok) << listed.error;
    std::uint64_t got = 0;
    std::size_t largest = 0;
    bool all_zero = true;
    auto count = [&](std::string_view piece) {
      got += piece.size();
      largest = std::max(largest, piece.size());
      all_zero = all_zero && piece.find_first_not_of('\0') == std::string_view::npos;
      return true;
    };
    std::string error;
    EXPECT_EQ(decode_lzh_member(archive, listed.members[0], count, &error), c.result);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_LE(got, std::min(size, c.declared));
    EXPECT_LE(largest, 65536u);
    EXPECT_TRUE(all_zero);
    EXPECT_EQ(check_lzh_bytes(archive).ok, c.result == LzhDecode::Ok);
  }
}

// What is read into memory has a limit, checked against the header before
// anything is decoded; the sink may stop the decoding.
TEST(LzhStreamDecode, MemoryLimitAndStoppingSink) {
  std::string archive = test::zero_bomb_archive(1 + 256 * 1000, "A.BIN");
  LzhArchive listed = list_lzh_archive(archive);
  ASSERT_TRUE(listed.ok) << listed.error;
  std::string error;
  auto data = extract_lzh_member(archive, listed.members[0], &error);
  ASSERT_TRUE(data.has_value()) << error;
  EXPECT_EQ(*data, std::string(256001, '\0'));
  EXPECT_FALSE(extract_lzh_member(archive, listed.members[0], &error, 256000));
  EXPECT_NE(error.find("declares 256001 bytes, more than the 256000"), std::string::npos) << error;
  std::string gigabyte = test::zero_bomb_archive(1 + 256 * 1000, std::uint64_t{1} << 30, "A.BIN");
  EXPECT_FALSE(extract_lzh_member(gigabyte, 0, &error));
  EXPECT_NE(error.find("declares 1073741824 bytes"), std::string::npos) << error;
  int pieces = 0;
  auto stop_at_second = [&](std::string_view) { return ++pieces < 2; };
  EXPECT_EQ(decode_lzh_member(archive, listed.members[0], stop_at_second, &error), LzhDecode::Stopped);
  EXPECT_EQ(pieces, 2);
}

// An archive file is read through a buffer: members decode from the file,
// in any order, as from the bytes.
TEST(LzhArchiveFile, DecodesFromTheFile) {
  TempDir dir;
  std::string error;
  std::vector<LzhFileToStore> files = {{"A.TXT", test::sjis_text(300000, 3)}, {"B.BIN", test::random_bytes(100000, 4)}};
  std::string bytes = updated_lzh_archive("", LzhArchive{}, files, &error).value_or("");
  ASSERT_FALSE(bytes.empty()) << error;
  test::write_bytes(dir / "ARC.LZH", bytes);
  auto archive = open_lzh_archive(dir / "ARC.LZH", &error);
  ASSERT_TRUE(archive.has_value()) << error;
  ASSERT_TRUE(archive->listed.ok) << archive->listed.error;
  ASSERT_EQ(archive->listed.members.size(), 2u);
  for (std::size_t i : {0, 1, 0}) {
    std::string from_file;
    auto keep = [&](std::string_view piece) {
      from_file.append(piece);
      return true;
    };
    ASSERT_EQ(decode_lzh_member(*archive, archive->listed.members[i], keep, &error), LzhDecode::Ok) << error;
    EXPECT_EQ(from_file, extract_lzh_member(bytes, archive->listed.members[i], &error).value_or("?"));
  }
  EXPECT_TRUE(close_lzh_archive(*archive));
  EXPECT_TRUE(check_lzh_archive(dir / "ARC.LZH").ok);
}

// What other archivers wrote: directory entries at level 0 (with and
// without the '/' after the name), an Amiga file comment after a NUL in
// the name, an empty member named "DIR/"; every file member listed with
// its name and decoded.
TEST(OtherArchivers, DirectoryEntriesAndCommentsAreListed) {
  using test::HandMember;
  const std::string unix_area = std::string("U\0", 2) + std::string("\x00\x00\x00\x5E\xED\x41\xE8\x03\xE8\x03", 10);
  struct Case {
    const char* what;
    HandMember entry;          // comes first, before the file DIR/A.TXT
    const char* entry_name;    // as listed
    const char* comment;       // the file's
  };
  auto file = [](int level, std::string name) {
    HandMember m;
    m.level = level;
    m.name = std::move(name);
    m.data = "hello world";
    return m;
  };
  HandMember dir0{0, "-lhd-", "DIR", "", "", 'M', 0x1E6C5A2Fu, unix_area};
  HandMember dir0_slash{0, "-lhd-", "DIR/", "", "", 'M', 0x1E6C5A2Fu, unix_area};
  HandMember empty_dir{0, "-lh0-", "DIR\\", "", "", 'M', 0x1E6C5A2Fu, ""};
  HandMember dir1{1, "-lhd-", "DIR", "", "", 'U', 0x1E6C5A2Fu, ""};
  HandMember dir1_extension{1, "-lhd-", "", "X\xFF" "DIR", "", 'U', 0x1E6C5A2Fu, ""};
  std::vector<Case> cases = {
      {"level-0 directory entry without '/'", dir0, "DIR", ""},
      {"level-1 directory entry without '/'", dir1, "DIR", ""},
      {"level-0 directory entry with '/'", dir0_slash, "DIR", ""},
      {"empty member named DIR\\", empty_dir, "DIR", ""},
      {"level-1 directory extension", dir1_extension, "DIR", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<HandMember> members = {c.entry, file(0, "DIR/A.TXT"), file(1, std::string("READ.ME\0a note", 14)),
                                       file(0, std::string("B.TXT\0", 6))};
    std::string bytes = test::hand_archive(members);
    LzhArchive checked = check_lzh_bytes(bytes);
    ASSERT_TRUE(checked.ok) << checked.error;
    ASSERT_EQ(checked.members.size(), 4u);
    EXPECT_TRUE(checked.members[0].is_directory);
    EXPECT_EQ(checked.members[0].name, c.entry_name);
    EXPECT_EQ(checked.members[0].directory, c.entry.directory.empty() ? "" : "X");
    EXPECT_EQ(checked.members[0].header_size + checked.members[0].packed_size, checked.members[1].header_offset);
    EXPECT_EQ(checked.members[1].directory, "DIR");
    EXPECT_EQ(checked.members[1].name, "A.TXT");
    EXPECT_EQ(checked.members[2].name, "READ.ME");
    EXPECT_EQ(checked.members[2].comment, "a note");
    EXPECT_EQ(checked.members[2].stored_name, std::string("READ.ME\0a note", 14));
    EXPECT_EQ(checked.members[3].name, "B.TXT");
    std::string error;
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(extract_lzh_member(bytes, i, &error).value_or("?"), "hello world");
  }
  // A directory entry whose checksum does not hold is damage.
  std::string bad = test::hand_archive({dir0, file(0, "A.TXT")});
  bad[1] = static_cast<char>(bad[1] ^ 1);
  LzhArchive refused = list_lzh_archive(bad);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("the member at offset 0 is unreadable"), std::string::npos) << refused.error;
}

// A Macintosh member's data is a MacBinary image: a file gets its data
// fork alone, where the image is one; anything else is the data as it is.
TEST(OtherArchivers, MacBinaryDataForkForAFile) {
  using test::HandMember;
  const std::string text = "hello world";
  const std::string image = test::macbinary_image("hello", text);
  const std::string with_resource = test::macbinary_image("hello", text, std::string(300, 'r'));
  std::string not_image = image;
  not_image[0] = 1;  // MacBinary's first byte is 0
  std::string bad_crc = image;
  bad_crc[124] = static_cast<char>(bad_crc[124] ^ 1);
  std::string too_short = image.substr(0, 128);  // the data fork is not there
  struct Case {
    const char* what;
    char os;
    std::string data;
    std::string file;  // what the file gets
  };
  const Case cases[] = {
      {"MacBinary image", 'm', image, text},
      {"with a resource fork", 'm', with_resource, text},
      {"unpadded last fork", 'm', image.substr(0, 128 + text.size()), text},
      {"not MacBinary", 'm', not_image, not_image},
      {"header CRC wrong", 'm', bad_crc, bad_crc},
      {"forks larger than the data", 'm', too_short, too_short},
      {"short data", 'm', text, text},
      {"MS-DOS member", 'M', image, image},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandMember m{1, "-lh0-", "hello", "", c.data, c.os, 0x1E6C5A2Fu, ""};
    std::string bytes = test::hand_archive({m});
    LzhArchive listed = list_lzh_archive(bytes);
    ASSERT_TRUE(listed.ok) << listed.error;
    EXPECT_EQ(listed.members[0].os_id, c.os);
    std::string got;
    auto keep = [&](std::string_view piece) {
      got.append(piece);
      return true;
    };
    std::string error;
    ASSERT_EQ(decode_lzh_member(bytes, listed.members[0], lzh_file_data_sink(listed.members[0], keep), &error),
              LzhDecode::Ok)
        << error;
    EXPECT_TRUE(got == c.file) << got.size() << " bytes";
  }
}

TEST(CheckLzhArchive, MissingFileNamesThePath) {
  TempDir dir;
  LzhArchive checked = check_lzh_archive(dir / "NONE.LZH");
  EXPECT_FALSE(checked.ok);
  EXPECT_NE(checked.error.find("NONE.LZH"), std::string::npos) << checked.error;
}

}  // namespace
}  // namespace veldmor
