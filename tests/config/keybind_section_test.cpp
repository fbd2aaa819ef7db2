#include "config/keybind_section.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace veldmor {
namespace {

// Reads `body` as the lines after the [KEYBIND] header.
SuiteSettings read_body(const std::string& body) {
  SuiteSettings settings;
  TextReader reader{body};
  read_keybind_section(settings, reader);
  return settings;
}

TEST(KeybindKeyName, KeyWordsGiveTheirCodes) {
  SuiteSettings settings;  // no prefix keys
  struct Case { std::string word; std::uint16_t code; };
  const Case cases[] = {
      {"ROLLUP", 0x1036}, {"rolldown", 0x1037}, {"Ins", 0x1038}, {"DEL", 0x1039},
      {"UP", 0x103A}, {"up", 0x103A}, {"Up", 0x103A}, {"LEFT", 0x103B},
      {"RIGHT", 0x103C}, {"DOWN", 0x103D}, {"HOME", 0x103E}, {"HELP", 0x103F},
      {"^ROLLUP", 0x3036}, {"\\ins", 0x5038}, {"@DOWN", 0x903D}, {"^help", 0x303F},
      // HOME with any prefix is 0xAE; CLR is '\HOME'.
      {"^HOME", 0x30AE}, {"\\HOME", 0x50AE}, {"@home", 0x90AE}, {"CLR", 0x50AE},
      {"ESC", 0x1B}, {"BS", 0x08}, {"TAB", 0x09}, {"SPACE", 0x20}, {"return", 0x0D},
      // After '^' these six read as a control letter.
      {"^ESC", 0x05}, {"^CLR", 0x03}, {"^BS", 0x02}, {"^TAB", 0x14}, {"^SPACE", 0x13},
      {"^RETURN", 0x12},
      {"\\CLR", 0x0100}, {"@ESC", 0x0100}, {"\\x", 0x0100}, {"@", 0x0100}, {"\\", 0x0100},
      {"^A", 0x01}, {"^Z", 0x1A}, {"^a", 0x21}, {"^z", 0x3A}, {"^Kxyz", 0x0B},
      {"^", 0x0100}, {"^1", 0x0100}, {"^[", 0x0100}, {"^\x82\xA0", 0x0100},
      {"x", 0x78}, {";", 0x3B}, {"[", 0x5B}, {"\x82", 0x0100}, {"\xFF", 0x0100},
      // The word ends at a blank or the line end.
      {"UP ; arrow", 0x103A}, {"x\tcomment", 0x78}, {"Up\r\n", 0x103A}, {";;x\n", 0x0100},
      {"UPPER", 0x0100}, {"HOMEHOMEHOMEHOMEHOME", 0x0100}, {"", 0x0100}, {" UP", 0x0100},
      {"\n", 0x0100}, {"xy", 0x0100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_key_name(c.word, settings), c.code) << c.word;
  }
}

TEST(KeybindKeyName, PrefixKeysMakeTwoStrokeKeys) {
  SuiteSettings settings;
  settings.key_commands[0x0B] = 1;  // ^K
  settings.key_commands[0x01] = 2;  // ^A
  settings.key_commands[0x21] = 3;  // ^a
  settings.key_commands[0x08] = 1;  // ^H
  settings.key_commands[0x0C] = 6;  // ^L holds a command, not a prefix number
  struct Case { std::string word; std::uint16_t code; };
  const Case cases[] = {
      {"^K^B", 0x0202}, {"^K^a", 0x0221}, {"^K^@", 0x0200}, {"^Kx", 0x0278},
      {"^K1", 0x0231}, {"^K", 0x0200}, {"^K ^B", 0x0200}, {"^k", 0x2B},
      {"^A^Z", 0x041A}, {"^ax", 0x0878}, {"^a", 0x0800},
      // Below 0 after the second '^', nothing after it, or a byte >= 0x80.
      {"^K^?", 0x0100}, {"^K^1", 0x0100}, {"^K^", 0x0100}, {"^K\x82", 0x0100},
      {"^K^\x82", 0x0100},
      // Special names come before the prefix: ^H is a prefix, ^HOME is HOME.
      {"^HOME", 0x30AE}, {"^HX", 0x0258},
      {"^L^B", 0x0C},
      // Only a word after '^' is read as a prefix key.
      {"\x0B", 0x0B},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_key_name(c.word, settings), c.code) << c.word;
  }
}

TEST(KeybindCommandValue, DigitsLettersAndOthersModulo256) {
  struct Case { char command; int value; };
  const Case cases[] = {
      {'0', 41}, {'9', 50}, {'L', 41}, {'a', 4}, {'z', 29}, {'A', 30}, {'Z', 55},
      {'$', 1}, {'%', 2}, {'&', 3}, {'#', 0}, {'!', 254}, {'\n', 231},
      {'\x82', 95}, {'\xFF', 220},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keybind_command_value(c.command), c.value) << int(c.command);
  }
}

TEST(KeybindSection, PrefixBlockBeforeBindingGivesTwoStrokeBinding) {
  SuiteSettings s = read_body("2s\n^K\n;;\nkc\n^K^B\n;;\n");
  EXPECT_EQ(s.key_commands[0x0B], 1);
  EXPECT_EQ(s.two_stroke_lists[0].count, 1);
  EXPECT_EQ(s.two_stroke_lists[0].second_keys[0], 0x02);
  EXPECT_EQ(s.two_stroke_lists[0].commands[0], 6);
  EXPECT_EQ(s.key_commands[0x02], 0);
}

TEST(KeybindSection, BindingBeforePrefixBlockBindsThePlainControlKey) {
  SuiteSettings alone = read_body("kc\n^K^B\n;;\n");
  EXPECT_EQ(alone.key_commands[0x0B], 6);
  EXPECT_EQ(alone.two_stroke_lists[0].count, 0);

  SuiteSettings s = read_body("kc\n^K^B\n;;\n2s\n^K\n;;\n");
  EXPECT_EQ(s.key_commands[0x0B], 1);  // the prefix number replaces the 6
  for (const auto& list : s.two_stroke_lists) EXPECT_EQ(list.count, 0);
}

TEST(KeybindSection, CommandValuesOneToThreeMakePrefixKeys) {
  SuiteSettings s = read_body("k%\n^K\n;;\nkc\n^K^B\n^K\n;;\n");
  EXPECT_EQ(s.key_commands[0x0B], 2);
  ASSERT_EQ(s.two_stroke_lists[1].count, 2);
  EXPECT_EQ(s.two_stroke_lists[1].second_keys[0], 0x02);
  EXPECT_EQ(s.two_stroke_lists[1].second_keys[1], 0x00);  // the prefix key alone
  EXPECT_EQ(s.two_stroke_lists[1].commands[1], 6);
  EXPECT_EQ(s.two_stroke_lists[0].count, 0);
}

TEST(KeybindSection, PrefixBlockTakesThreePlainKeysAndRestartsNumbering) {
  SuiteSettings s = read_body(
      "2s\nUP\nxy\n^A\n^B\n^C\n"  // UP and xy do not count; the block ends after ^C
      "^D\n"                      // outside any block
      "kc\n^D^B\n;;\n"            // ^D is no prefix key: plain ^D
      "2s\n^A^B\n^E\n;;\n");      // ^A^B is a two-stroke key, passed over
  EXPECT_EQ(s.key_commands[0x01], 1);
  EXPECT_EQ(s.key_commands[0x02], 2);
  EXPECT_EQ(s.key_commands[0x03], 3);
  EXPECT_EQ(s.key_commands[0x04], 6);
  EXPECT_EQ(s.key_commands[0x05], 1);
  EXPECT_EQ(s.special_key_commands[special_row_plain][4], 0);
}

TEST(KeybindSection, SpecialKeysGoToTheRowOfTheirPrefix) {
  SuiteSettings s = read_body("kc\nHOME\n^HOME\nCLR\n@UP\n\\HELP\nROLLUP\n;;\nkd\nrollup\n;;\n");
  const auto& rows = s.special_key_commands;
  EXPECT_EQ(rows[special_row_plain][8], 6);
  EXPECT_EQ(rows[special_row_plain][10], 0);
  EXPECT_EQ(rows[special_row_caret][10], 6);
  EXPECT_EQ(rows[special_row_backslash][10], 6);
  EXPECT_EQ(rows[special_row_at][4], 6);
  EXPECT_EQ(rows[special_row_backslash][9], 6);
  EXPECT_EQ(rows[special_row_plain][0], 7);  // the later binding replaces
}

TEST(KeybindSection, LaterBindingsReplacePlainKeysAndAppendTwoStrokeKeys) {
  SuiteSettings s = read_body("2s\n^K\n;;\nka\nx\n^Kx\n;;\nkb\nx\n^Kx\n;;\n");
  EXPECT_EQ(s.key_commands['x'], 5);
  ASSERT_EQ(s.two_stroke_lists[0].count, 2);
  EXPECT_EQ(s.two_stroke_lists[0].second_keys[0], 'x');
  EXPECT_EQ(s.two_stroke_lists[0].commands[0], 4);
  EXPECT_EQ(s.two_stroke_lists[0].second_keys[1], 'x');
  EXPECT_EQ(s.two_stroke_lists[0].commands[1], 5);
}

TEST(KeybindSection, LinesInsideABlockAreKeyLinesAndOutsideAreIgnored) {
  SuiteSettings s = read_body(
      "; comment\nx\n\nKc\ny\n;;\n2S\n^K\n;;\n"  // nothing here opens a block
      "kc\n; note\n\n^K^B\n;;\n");
  EXPECT_EQ(s.key_commands[';'], 6);  // the comment line binds ';'
  EXPECT_EQ(s.key_commands['x'], 0);
  EXPECT_EQ(s.key_commands['y'], 0);
  EXPECT_EQ(s.key_commands[0x0B], 6);  // "2S" made no prefix key
}

TEST(KeybindSection, OpenBlockRunsOnIntoFollowingSections) {
  SuiteSettings s = read_body(
      "kx\nUP\n"
      "[MES_MAX]\nA\n^B\n;;\nB\n"  // still the kx block up to ";;"
      "[APPLY]\nkz\nC\n");          // this header ends the section
  const std::uint8_t x = 27;
  EXPECT_EQ(s.special_key_commands[special_row_plain][4], x);
  EXPECT_EQ(s.key_commands['A'], x);
  EXPECT_EQ(s.key_commands[0x02], x);
  EXPECT_EQ(s.key_commands['['], 0);  // "[MES_MAX]" names no key
  EXPECT_EQ(s.key_commands['B'], 0);
  EXPECT_EQ(s.key_commands['C'], 0);
}

TEST(KeybindSection, OpenPrefixBlockAlsoTakesHeaderLines) {
  // "[" alone is the plain key '['.
  SuiteSettings s = read_body("2s\n[MES_MAX]\n[\n;;\n");
  EXPECT_EQ(s.key_commands['['], 1);
}

TEST(KeybindSection, FiftyFirstTwoStrokeBindingIsIgnored) {
  std::string body = "2s\n^K\n^L\n;;\nkc\n";
  for (int i = 0; i < 51; ++i) body += "^K" + std::string(1, static_cast<char>('!' + i)) + "\n";
  body += ";;\nkd\n^Lz\n;;\n";
  SuiteSettings s = read_body(body);
  const TwoStrokeList& first = s.two_stroke_lists[0];
  EXPECT_EQ(first.count, 50);
  EXPECT_EQ(first.second_keys[49], '!' + 49);
  EXPECT_EQ(first.commands[0], 6);
  EXPECT_EQ(first.commands[49], 6);
  const TwoStrokeList& second = s.two_stroke_lists[1];
  ASSERT_EQ(second.count, 1);
  EXPECT_EQ(second.second_keys[0], 'z');
  EXPECT_EQ(second.commands[0], 7);
}

TEST(KeybindSection, StartsEmptyAndStopsAtHeaderOrEnd) {
  SuiteSettings s;
  s.key_commands['x'] = 9;
  s.special_key_commands[special_row_at][3] = 9;
  s.two_stroke_lists[2].count = 4;
  s.two_stroke_lists[2].second_keys[0] = 9;
  TextReader reader{std::string_view("[OPTION]\nkc\nx\n")};
  read_keybind_section(s, reader);
  EXPECT_EQ(s.key_commands['x'], 0);
  EXPECT_EQ(s.special_key_commands[special_row_at][3], 0);
  EXPECT_EQ(s.two_stroke_lists[2].count, 0);
  EXPECT_EQ(s.two_stroke_lists[2].second_keys[0], 0);

  // The end of the text inside a block ends it; the last line has no '\n'.
  EXPECT_EQ(read_body("kc\nx").key_commands['x'], 6);
  EXPECT_EQ(read_body("2s\n^K").key_commands[0x0B], 1);
}

TEST(KeybindSection, LongLinesAreReadInPieces) {
  // The first 99 bytes are one key line, the rest another.
  SuiteSettings s = read_body("kc\nUP" + std::string(97, ' ') + "x\n;;\n");
  EXPECT_EQ(s.special_key_commands[special_row_plain][4], 6);
  EXPECT_EQ(s.key_commands['x'], 6);
}

}  // namespace
}  // namespace veldmor
