// The listing line of one file: its fields, their escapes, and the preview of
// what a -t run would write.
#include "index/index_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/host_path.h"
#include "platform/platform_fixtures.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::from_hex;

// A header with the magic, the forum name and room title fields as given
// (each padded with NULs to its size), and a body behind it.
std::string index_bytes(const std::string& forum_field, std::int16_t room, const std::string& title_field) {
  std::string bytes = std::string("qorv index file ver1.9") + std::string(33, '\0');
  bytes += static_cast<char>(room & 0xFF);
  bytes += static_cast<char>((room >> 8) & 0xFF);
  bytes += forum_field + std::string(12 - forum_field.size(), '\0');
  bytes += title_field + std::string(41 - title_field.size(), '\0');
  return bytes + "entries";
}

struct Listing : ::testing::Test {
  test::TempDir dir;
  test::ScopedCwd cwd{dir.path};
  SuiteSettings settings;

  void SetUp() override {
    test::make_dir(dir / "SIGN");
    test::write_bytes(dir / "SIGN/ABCD_",
                      "ABCD forum\n" + from_hex("94 D4 8D 86 81 40 94 AD 8C BE 20 28 96 A2 93 C7 29") + "\n" +
                          room_line(3, "Room three") + room_line(4, "Tab\there"));
    test::write_bytes(dir / "SIGN/HPCAT_", "Home of cats\nsecond line\n");
    settings.signboard_dir = "SIGN\\";
    forget_directory_cache();
  }

  static std::string room_line(int number, const std::string& title) {
    std::string line = std::to_string(number);
    line.resize(28, ' ');
    return line + title + "\n";
  }

  std::string list(const std::string& name, const std::string& bytes, bool preview,
                   ForumKind kind = ForumKind::Forum) {
    test::write_bytes_behind_layer(dir / name, bytes);
    settings.target_path = name;
    settings.forum_kind = kind;
    return list_index_file(settings, name, preview);
  }
};

TEST_F(Listing, FieldsOfTheHeader) {
  EXPECT_EQ(list("ABCD_3.IDX", index_bytes("FABCD", 3, "Room three"), false),
            "ABCD_3.IDX\tFABCD\t3\tforum\tRoom three\n");
  // 0xFFFF is shown signed; a home party and a patio show the stored number.
  EXPECT_EQ(list("ABCD_3.IDX", index_bytes("FABCD", -1, ""), false), "ABCD_3.IDX\tFABCD\t-1\tforum\t\n");
  EXPECT_EQ(list("HPCAT.IDX", index_bytes("HPCAT", 7, "cats"), false, ForumKind::HomeParty),
            "HPCAT.IDX\tHPCAT\t7\tHP\tcats\n");
  EXPECT_EQ(list("ABCD_3.IDX", index_bytes("FABCD", 3, "x"), false, ForumKind::Patio),
            "ABCD_3.IDX\tFABCD\t3\tPATIO\tx\n");
  // Fields without a NUL run to their end: 12 bytes of forum name, 41 of title.
  EXPECT_EQ(list("ABCD_3.IDX", index_bytes("ABCDEFGHIJKL", 3, std::string(41, 'T')), false),
            "ABCD_3.IDX\tABCDEFGHIJKL\t3\tforum\t" + std::string(41, 'T') + "\n");
  // Tabs and line ends inside fields keep the line one line of five fields.
  EXPECT_EQ(list("ABCD_3.IDX", index_bytes("F\tA\nB", 3, "two\r\nlines\t"), false),
            "ABCD_3.IDX\tF\\tA\\nB\t3\tforum\ttwo\\r\\nlines\\t\n");
}

TEST_F(Listing, FilesThatAreNoIndexFiles) {
  const std::string good = index_bytes("FABCD", 3, "Room three");
  std::string wrong_case = good;
  wrong_case.replace(0, 10, "QORV INDEX");
  for (bool preview : {false, true}) {
    std::string mark = preview ? "!\t" : "";
    EXPECT_EQ(list("A.IDX", wrong_case, preview), mark + "A.IDX\tnot an index file\n");
    EXPECT_EQ(list("A.IDX", good.substr(0, 109), preview), mark + "A.IDX\tnot an index file\n");
    EXPECT_EQ(list("A.IDX", "", preview), mark + "A.IDX\tnot an index file\n");
    std::string err = test::capture_stderr([&] {
      settings.target_path = "GONE.IDX";
      EXPECT_EQ(list_index_file(settings, "GONE.IDX", preview), mark + "GONE.IDX\tcannot be read\n");
    });
    EXPECT_NE(err.find("GONE.IDX"), std::string::npos) << err;
  }
}

TEST_F(Listing, PreviewMarksWhatTheAutoTitleRunWouldChange) {
  struct Case {
    const char* label;
    std::string name;
    std::string bytes;
    ForumKind kind;
    std::string tail;  // mark and the title -t would write
  };
  std::string remnant = index_bytes("FABCD", 3, std::string("Room three\0old", 14));
  const Case cases[] = {
      {"another title", "ABCD_3.IDX", index_bytes("FABCD", 3, "Room 3"), ForumKind::Forum, "*|Room three"},
      {"the same title", "ABCD_3.IDX", index_bytes("FABCD", 3, "Room three"), ForumKind::Forum, "=|Room three"},
      // The run clears the bytes behind the title's NUL: the header changes.
      {"the same title, older bytes behind it", "ABCD_3.IDX", remnant, ForumKind::Forum, "*|Room three"},
      {"a tab in the signboard's title", "ABCD_4.IDX", index_bytes("FABCD", 4, ""), ForumKind::Forum,
       "*|Tab\\there"},
      {"no room line", "ABCD_5.IDX", index_bytes("FABCD", 5, "t"), ForumKind::Forum,
       "-|<no title in the signboard file>"},
      {"no signboard file", "NONE_1.IDX", index_bytes("FNONE", 1, "t"), ForumKind::Forum, "-|<no signboard file>"},
      // A patio takes room 1, which this signboard lacks; a home party its first line.
      {"patio", "ABCD_3.IDX", index_bytes("FABCD", 3, "t"), ForumKind::Patio,
       "-|<no title in the signboard file>"},
      {"home party", "HPCAT.IDX", index_bytes("HPCAT", 0, "cats"), ForumKind::HomeParty, "*|Home of cats"},
  };
  for (const Case& c : cases) {
    std::string line = list(c.name, c.bytes, true, c.kind);
    std::string mark = c.tail.substr(0, 1);
    std::string title = c.tail.substr(2);
    ASSERT_GE(line.size(), 2u) << c.label;
    EXPECT_EQ(line.substr(0, 2), mark + "\t") << c.label << ": " << line;
    EXPECT_EQ(line.substr(line.rfind('\t') + 1), title + "\n") << c.label << ": " << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << c.label << ": " << line;
    EXPECT_EQ(test::read_bytes(dir / c.name), c.bytes) << c.label;
  }
}

TEST_F(Listing, ReadOnlyFileIsListedAndThePreviewSaysTheRunWouldNotWriteIt) {
  const std::string bytes = index_bytes("FABCD", 3, "Room 3");
  test::write_bytes(dir / "ABCD_3.IDX", bytes);
  ASSERT_TRUE(test::make_read_only(dir / "ABCD_3.IDX"));
  forget_directory_cache();
  settings.target_path = "ABCD_3.IDX";
  EXPECT_EQ(list_index_file(settings, "ABCD_3.IDX", false), "ABCD_3.IDX\tFABCD\t3\tforum\tRoom 3\n");
  EXPECT_EQ(list_index_file(settings, "ABCD_3.IDX", true),
            "-\tABCD_3.IDX\tFABCD\t3\tforum\tRoom 3\t<read-only>\n");
}

}  // namespace
}  // namespace veldmor
