// Compiled to CP932: the Japanese literals here are Shift-JIS bytes.
#include "index/signboard_title.h"

#include <gtest/gtest.h>

#include <string>

#include "index/signboard_texts.h"
#include "support/file_bytes.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

TEST(RoomMarker, NamePartAndRoomFromTheMarker) {
  struct Case { std::string file; std::string name_part; int room; };
  const Case cases[] = {
      {"ABCD_3.IDX", "ABCD", 3},     {"ABCD%0.IDX", "ABCD", 0},
      {"ABCD_.IDX", "ABCD", 10},     {"ABCD%X.IDX", "ABCD", 10},
      {"ABCD&2.IDX", "ABCD", 12},    {"ABCD~9.IDX", "ABCD", 19},
      {"ABCD~.IDX", "ABCD", 20},     {"ABCD&", "ABCD", 20},
      {"ABCD.IDX", "ABCD", 0},       {"ABCD", "ABCD", 0},
      {"ABCDEFGH.IDX", "ABCDEFGH", 0},
      {"AB%9X.IDX", "AB", 9},        // only the byte after the marker counts
      {"AB_3_5.IDX", "AB", 3},       // the first marker decides
      {"ABCDEFG_5.IDX", "ABCDEFG", 5},  // a marker at the 8th byte still reads the 9th
      {"ABCDEFGHI_3", "ABCDEFGH", 0},   // none among the first 8 bytes
      {"_1.IDX", "", 1},
  };
  for (const auto& c : cases) {
    RoomMarker m = find_room_marker(c.file);
    EXPECT_EQ(m.name_part, c.name_part) << c.file;
    EXPECT_EQ(m.room_number, c.room) << c.file;
  }
}

TEST(SignboardPath, DirectoryNamePartAndUnderscore) {
  EXPECT_EQ(signboard_path("C:\\AIR\\KANBAN\\", "ABCD"), "C:\\AIR\\KANBAN\\ABCD_");
  EXPECT_EQ(signboard_path("C:\\AIR\\KANBAN", "ABCD"), "C:\\AIR\\KANBAN\\ABCD_");
  EXPECT_EQ(signboard_path("", "ABCD"), "ABCD_");  // the current directory
  // A 0x5C that is the second byte of a double-byte character ends nothing.
  EXPECT_EQ(signboard_path("C:\\表", "AB"), "C:\\表\\AB_");
}

TEST(SignboardTexts, ColumnHeaderIsSixteenShiftJisBytes) {
  EXPECT_EQ(signboard_column_header, test::from_hex("94 D4 8D 86 81 40 94 AD 8C BE 20 28 96 A2 93 C7"));
}

// A room line: the first token, then blanks up to the title at offset 28.
std::string room_line(const std::string& token, const std::string& title) {
  return test::signboard_room_line(token, title, "\n");
}

const std::string column_header = "番号　発言 (未読)  タイトル\n";

TEST(SignboardReader, RoomLineBelowTheColumnHeader) {
  const std::string text =
      "ABCD forum\n" + room_line("3", "before the header") +
      " " + column_header +  // preceded by a blank: not the header
      room_line("3", "after the false header") +
      column_header +
      "--------------------\n" +
      room_line("   1", "room one") +
      room_line("  +2", "room two") +
      room_line("3", "room three") +
      room_line("3", "second room three") +
      "  4\n" +  // shorter than 28 bytes
      room_line("x5", "no leading digits") +
      room_line("7", "会議室の題名") +
      room_line("-8", "minus eight") +
      room_line("6", std::string("One\0hidden", 10)) +  // a NUL ends the line's text
      std::string("12\0", 3) + std::string(30, ' ') + "behind a NUL\n";
  struct Case { int wanted; bool found; std::string title; };
  const Case cases[] = {
      {1, true, "room one"},
      {2, true, "room two"},
      {3, true, "room three"},       // the first of two lines with the number
      {4, true, ""},                 // a short line gives an empty title
      {0, true, ""},                 // the dashes line has no leading digits
      {7, true, "会議室の題名"},
      {-8, true, "minus eight"},
      {6, true, "One"},
      {12, true, ""},
      {5, false, ""},
      {9, false, ""},
  };
  for (const auto& c : cases) {
    SignboardTitle t = find_signboard_title(text, ForumKind::Forum, c.wanted);
    EXPECT_EQ(t.found, c.found) << c.wanted;
    EXPECT_EQ(t.title, c.title) << c.wanted;
    EXPECT_EQ(t.shown, c.title) << c.wanted;
  }
}

TEST(SignboardReader, NoColumnHeaderNoTitle) {
  const std::string text = "ABCD forum\n" + room_line("3", "three") + " " + column_header +
                           room_line("3", "three");
  EXPECT_FALSE(find_signboard_title(text, ForumKind::Forum, 3).found);
  EXPECT_FALSE(find_signboard_title(text, ForumKind::Patio, 1).found);
  EXPECT_FALSE(find_signboard_title("", ForumKind::Forum, 0).found);
}

TEST(SignboardReader, TitleCutAtFortyBytes) {
  const std::string long_title = std::string(45, 'T') + " and more";
  std::string text = column_header + room_line("1", long_title);
  SignboardTitle t = find_signboard_title(text, ForumKind::Forum, 1);
  EXPECT_EQ(t.title, std::string(40, 'T'));
  EXPECT_EQ(t.shown, long_title);  // the rest of the line, without its line end

  // 39 bytes and a double-byte character: its lead byte is not kept alone.
  text = column_header + room_line("1", std::string(39, 'a') + "会議");
  EXPECT_EQ(find_signboard_title(text, ForumKind::Forum, 1).title, std::string(39, 'a'));
  // 38 bytes and one double-byte character: exactly 40 bytes, all kept.
  text = column_header + room_line("1", std::string(38, 'a') + "会議");
  EXPECT_EQ(find_signboard_title(text, ForumKind::Forum, 1).title, std::string(38, 'a') + "会");
  // A trail byte in the lead-byte range at the cut is kept.
  text = column_header + room_line("1", std::string(36, 'a') + "会\x9F\x9F");
  EXPECT_EQ(find_signboard_title(text, ForumKind::Forum, 1).title,
            std::string(36, 'a') + "会\x9F\x9F");
}

TEST(SignboardReader, HomePartyTakesTheFirstLine) {
  const std::string text = "ＨＰの題名\n" + column_header + room_line("1", "room one");
  SignboardTitle t = find_signboard_title(text, ForumKind::HomeParty, 0);
  EXPECT_TRUE(t.found);
  EXPECT_EQ(t.shown, "ＨＰの題名\n");  // with its line end
  EXPECT_EQ(t.title, "ＨＰの題名");

  t = find_signboard_title(std::string(41, 'h') + "\n", ForumKind::HomeParty, 0);
  EXPECT_EQ(t.shown, std::string(41, 'h') + "\n");
  EXPECT_EQ(t.title, std::string(40, 'h'));
  t = find_signboard_title(std::string(39, 'h') + "会\n", ForumKind::HomeParty, 0);
  EXPECT_EQ(t.title, std::string(39, 'h'));

  EXPECT_FALSE(find_signboard_title("", ForumKind::HomeParty, 0).found);
  // A NUL ends what is shown and what is stored, line end and all.
  t = find_signboard_title(std::string("HP\0title\n", 9), ForumKind::HomeParty, 0);
  EXPECT_EQ(t.shown, "HP");
  EXPECT_EQ(t.title, "HP");

  t = find_signboard_title("\nsecond\n", ForumKind::HomeParty, 0);
  EXPECT_TRUE(t.found);
  EXPECT_EQ(t.title, "");
}

// A run looks the same file up for one file after another: each lookup
// reads it anew, so a title changed between two files (the same size, in
// the same second) is the one taken.
TEST(SignboardLookup, EachLookupReadsTheFileAnew) {
  test::TempDir dir;
  const std::string board = dir.path + "/ABCD_";
  auto file_with = [](const std::string& three) {
    return "ABCD forum\r\n" + column_header + room_line("3", three) + room_line("5", "room five");
  };
  SuiteSettings settings;
  settings.signboard_dir = dir.path + "/";
  auto title_of = [&](const std::string& target) {
    settings.target_path = target;
    SignboardLookupResult r = look_up_signboard_title(settings);
    return r.outcome == SignboardLookup::Found ? r.title.title : "(" + std::to_string(static_cast<int>(r.outcome)) + ")";
  };
  test::write_bytes_behind_layer(board, file_with("room three"));
  EXPECT_EQ(title_of("ABCD_3.IDX"), "room three");
  EXPECT_EQ(title_of("ABCD_5.IDX"), "room five");
  EXPECT_EQ(title_of("ABCD_3.IDX"), "room three");
  test::write_bytes_behind_layer(board, file_with("room THREE"));
  EXPECT_EQ(title_of("ABCD_3.IDX"), "room THREE");
  EXPECT_EQ(title_of("ABCD_5.IDX"), "room five");
  settings.forum_kind = ForumKind::HomeParty;  // the first line, its CR dropped
  EXPECT_EQ(title_of("ABCD_3.IDX"), "ABCD forum");
  settings.forum_kind = ForumKind::Forum;
  test::write_bytes_behind_layer(board, file_with("room three"));
  EXPECT_EQ(title_of("ABCD_3.IDX"), "room three");
  EXPECT_EQ(title_of("ABCD_4.IDX"), "(2)");  // no room 4: NoRoom
}

TEST(SignboardTitleStore, FortyBytesAndNulsTheLastByteStays) {
  IndexHeader header;
  header.room_title.fill('Z');
  store_signboard_title(header, "abc");
  std::string expected = "abc" + std::string(37, '\0') + "Z";
  EXPECT_EQ(std::string(header.room_title.data(), header.room_title.size()), expected);

  store_signboard_title(header, std::string(40, 'x'));
  EXPECT_EQ(std::string(header.room_title.data(), header.room_title.size()),
            std::string(40, 'x') + "Z");
}

}  // namespace
}  // namespace veldmor
