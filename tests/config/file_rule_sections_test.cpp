/*
 * Checks the readers for the bodies of [MES_MAX], [HPATIO] and [APPLY]. The bodies start without
 * their own header, since a reader begins on the line after it; read_body sets the target, runs
 * the reader and returns the settings. The first two readers compare patterns with the target's
 * file name and stop at the line that decides. The [APPLY] reader compares nothing: it turns lines
 * into table entries, and the target only supplies the text for $f.
 */
#include "config/file_rule_sections.h"

#include <gtest/gtest.h>

#include <string>

namespace veldmor {
namespace {

// Runs a reader over a section body, the reader standing on its first line.
template <typename Reader>
SuiteSettings read_body(Reader read, const std::string& target, const std::string& body,
                        TextReader* after = nullptr) {
  SuiteSettings settings;
  settings.target_path = target;
  TextReader reader{body};
  read(settings, reader);
  // The copied reader still views `body`, which may be a temporary made from a literal; after the
  // call only its `pos` may be used, unless the caller keeps the string.
  if (after) *after = reader;
  return settings;
}

TEST(MesMaxSection, FirstMatchingLineWithANonZeroNumberWins) {
  struct Case { const char* target; const char* body; int message_max; };
  // Zero stands for "nothing taken", the value in fresh settings. The number is read up to the
  // first byte that is no digit, so "300x" gives 300, and 65537 - 65536 leaves 1. The refused long
  // pattern has 14 characters and the accepted one 13.
  const Case cases[] = {
      {"F1.IDX", "*.IDX\\0\n*.IDX\\800\n", 800},
      {"F1.IDX", "*.IDX\\ 500\n", 0},            // a space is no digit
      {"F1.IDX", "*.IDX\\300x\n*.IDX\\900\n", 300},
      {"F1.IDX", "*.TXT\\300\nf?.idx\\400\n", 400},
      {"C:\\LOG\\F1.IDX", "F1.IDX\\200\n", 200},  // the directory takes no part
      {"README", "*.\\250\n", 250},
      {"F1.IDX", ";*.IDX\\100\n*.IDX\\110\n", 110},
      {"F1.IDX", "*.IDX 100\n", 0},              // no '\'
      {"F1.IDX", "*.IDX\\65537\n", 1},           // 16 bits wrap
      // A pattern of more than 13 characters never takes effect.
      {"ABCDEFGH.IDX", "*A*BCDEFGH.IDX\\100\n", 0},
      {"ABCDEFGH.IDX", "*ABCDEFGH.IDX\\100\n", 100},
      // The section ends at the next header.
      {"F1.IDX", "*.TXT\\100\n[APPLY]\n*.IDX\\100\n", 0},
  };
  for (const auto& c : cases) {
    SuiteSettings s = read_body(read_mes_max_section, c.target, c.body);
    EXPECT_EQ(s.message_max, c.message_max) << c.body;
  }
}

TEST(MesMaxSection, NoMatchKeepsTheValueFromOptionAndMatchStopsReading) {
  SuiteSettings settings;
  settings.target_path = "F1.IDX";
  settings.message_max = 123;
  // The second line fits the target, but its number is 0, so it counts as no match and 123 stays.
  std::string body = "*.TXT\\5\n*.IDX\\0\n";
  TextReader reader{body};
  read_mes_max_section(settings, reader);
  EXPECT_EQ(settings.message_max, 123);

  TextReader after;
  read_body(read_mes_max_section, "F1.IDX", "*.IDX\\7\nnext\n", &after);
  // "*.IDX\7" and its line end make 8 bytes.
  EXPECT_EQ(after.pos, 8u);  // the line after the match was not read
}

// Unlike in [MES_MAX], a matching line ends the search even when its letter is unknown or absent:
// "X" on the first line keeps the kind at Forum although the second line says "P".
TEST(HpatioSection, FirstMatchingLineDecidesTheKind) {
  struct Case { const char* target; const char* body; ForumKind kind; };
  const Case cases[] = {
      {"F1.IDX", "*.IDX\\H\n", ForumKind::Patio},  // "H" gives Patio too
      {"F1.IDX", "*.IDX\\p\n", ForumKind::Patio},
      {"F1.IDX", "*.IDX\\X\n*.IDX\\P\n", ForumKind::Forum},
      {"F1.IDX", "*.IDX\\\n*.IDX\\P\n", ForumKind::Forum},
      {"F1.IDX", "*.TXT\\P\n;*.IDX\\P\n", ForumKind::Forum},
      {"F1.IDX", "*.TXT\\P\nF1*\\P\n", ForumKind::Patio},
      {"F1.IDX", "[X]\n*.IDX\\P\n", ForumKind::Forum},
      {"ABCDEFGH.IDX", "*A*BCDEFGH.IDX\\P\n", ForumKind::Forum},
      // A target typed with a long directory is matched by its file name.
      {"../../archive/1995/forum-logs/kept-from-the-old-machine/golf-patio/rooms/PTGOLF_3.IDX",
       "PT*.IDX\\P\n", ForumKind::Patio},
  };
  for (const auto& c : cases) {
    SuiteSettings s = read_body(read_hpatio_section, c.target, c.body);
    EXPECT_EQ(s.forum_kind, c.kind) << c.body;
  }
}

TEST(ApplySection, PatternLinesFillEntriesFromOne) {
  struct Case { const char* line; const char* pattern; const char* command; int flags; };
  // An opening brace gives flag 0x01, a backslash ending a plain command 0x02, and a C or c right
  // after that backslash adds 0x04, hence 0x06. A plain command ends at a blank or backslash and
  // otherwise keeps its line end. Only the pattern's first letter is raised ("lzh" becomes "Lzh"),
  // and a pattern is cut at 13 characters.
  const Case cases[] = {
      {"*.LZH\\{copy $f B:}\n", "*.LZH", "copy A:F1.IDX B:", 0x01},
      {"*.LZH\\{copy $F;$f}\n", "*.LZH", "copy $F;A:F1.IDX", 0x01},
      {"*.LZH\\{open\n", "*.LZH", "open\n", 0x01},
      {"*.TXT\\ABC\\C ;x\n", "*.TXT", "ABC", 0x06},
      {"*.TXT\\ABC\\c\n", "*.TXT", "ABC", 0x06},
      {"*.TXT\\ABC\\x\n", "*.TXT", "ABC", 0x02},
      {"*.TXT\\ABC\n", "*.TXT", "ABC\n", 0x00},
      {"*.TXT\\AB CD\n", "*.TXT", "AB", 0x00},
      {"lzh\\{x}\n", "Lzh", "x", 0x01},
      {"\n", "\n", "", 0x00},
      {"ABCDEFGHIJKLMNOP\\X\n", "ABCDEFGHIJKLM", "X\n", 0x00},
      // Plain commands stop at the fortieth character; the one after decides
      // the flags.
      {"P\\1234567890123456789012345678901234567890\\C\n", "P",
       "1234567890123456789012345678901234567890", 0x06},
      {"P\\12345678901234567890123456789012345678901\n", "P",
       "1234567890123456789012345678901234567890", 0x00},
  };
  for (const auto& c : cases) {
    SuiteSettings s = read_body(read_apply_section, "A:F1.IDX", c.line);
    EXPECT_EQ(s.apply_count, 2) << c.line;
    EXPECT_EQ(s.apply_table[1].pattern, c.pattern) << c.line;
    EXPECT_EQ(s.apply_table[1].command, c.command) << c.line;
    EXPECT_EQ(s.apply_table[1].flags, c.flags) << c.line;
    EXPECT_EQ(s.apply_table[0].command, "") << c.line;
  }
}

TEST(ApplySection, ReturnLineFillsEntryZero) {
  struct Case { const char* line; const char* command; int flags; };
  // The one character after "{RTN}" is skipped whatever it is, a backslash, a blank or an "x". A
  // ";" ends the command even inside braces, which it does not do on a pattern line.
  const Case cases[] = {
      {"{RTN}\\{COPY $f A:}\n", "COPY $f A:", 0x01},  // "$f" stays here
      {"{RTN}\\{A;B}\n", "A", 0x01},
      {"{RTN} ED\\c\n", "ED", 0x06},
      {"{RTN}xED X\n", "ED", 0x00},
      {"{RTN}\n", "", 0x00},
      {"{RTN}", "", 0x00},
  };
  for (const auto& c : cases) {
    SuiteSettings s = read_body(read_apply_section, "F1.IDX", c.line);
    EXPECT_EQ(s.apply_count, 1) << c.line;
    EXPECT_EQ(s.apply_table[0].pattern, "") << c.line;
    EXPECT_EQ(s.apply_table[0].command, c.command) << c.line;
    EXPECT_EQ(s.apply_table[0].flags, c.flags) << c.line;
  }
  // A later "{RTN}" line fills entry 0 again; "{rtn}" is an ordinary line.
  SuiteSettings s = read_body(read_apply_section, "F1.IDX",
                              "{RTN}\\A\n{rtn}\\B\n{RTN}\\{C}\n");
  // The "{RTN}" lines add nothing to the count: it is entry 0 and the one for "{rtn}".
  EXPECT_EQ(s.apply_count, 2);
  EXPECT_EQ(s.apply_table[0].command, "C");
  EXPECT_EQ(s.apply_table[0].flags, 0x01);
  EXPECT_EQ(s.apply_table[1].pattern, "{rtn}");
  EXPECT_EQ(s.apply_table[1].command, "B\n");
}

TEST(ApplySection, CountsEntriesAndStopsAtTheTableEnd) {
  // The count starts at 1 because entry 0 is reserved for "{RTN}", even when no such line comes.
  EXPECT_EQ(read_body(read_apply_section, "F1.IDX", "").apply_count, 1);
  EXPECT_EQ(read_body(read_apply_section, "F1.IDX", "; only a comment\n").apply_count, 1);
  EXPECT_EQ(read_body(read_apply_section, "F1.IDX", "A\\x\n[TITLE]\nB\\y\n").apply_count, 2);
  // A line whose text a NUL ends at once still takes an entry, an empty one.
  SuiteSettings nul_line = read_body(read_apply_section, "F1.IDX", std::string("\0A\\x\nB\\y\n", 9));
  EXPECT_EQ(nul_line.apply_count, 3);
  EXPECT_EQ(nul_line.apply_table[1].pattern, "");
  EXPECT_EQ(nul_line.apply_table[1].command, "");
  EXPECT_EQ(nul_line.apply_table[2].pattern, "B");

  std::string body;
  for (int i = 0; i < 17; ++i) body += std::string("P") + std::to_string(i) + "\\C\n";
  TextReader after;
  SuiteSettings s = read_body(read_apply_section, "F1.IDX", body, &after);
  // Entry 0 and 15 pattern lines fill the 16 slots, so line P0 is in entry 1 and P14 in entry 15.
  EXPECT_EQ(s.apply_count, 16);
  EXPECT_EQ(s.apply_table[15].pattern, "P14");
  // The reader stopped right after the fifteenth line.
  EXPECT_EQ(body.substr(after.pos), "P15\\C\nP16\\C\n");
}

TEST(ApplySection, BracedCommandIsCutAtFortyNineEvenInsideTheTargetPath) {
  std::string target = "C:\\" + std::string(40, 'D') + "\\F1.IDX";  // 50 bytes
  SuiteSettings s = read_body(read_apply_section, target, "*\\{cmd $f tail}\n");
  // The limit applies after $f is replaced: "cmd " takes 4 of the 49 bytes, which leaves 45 of the
  // 50-byte path and nothing of " tail".
  EXPECT_EQ(s.apply_table[1].command, "cmd " + target.substr(0, 45));

  std::string long_text(60, 'x');
  s = read_body(read_apply_section, "F1.IDX", "*\\{" + long_text + "}\n{RTN}\\{" + long_text + "}\n");
  EXPECT_EQ(s.apply_table[1].command, std::string(49, 'x'));
  EXPECT_EQ(s.apply_table[0].command, std::string(49, 'x'));
  // A plain "{RTN}" command also runs to 49 characters, not to the 40 of a plain command on a
  // pattern line.
  s = read_body(read_apply_section, "F1.IDX", "{RTN}\\" + long_text + "\n");
  EXPECT_EQ(s.apply_table[0].command, std::string(49, 'x'));
}

}  // namespace
}  // namespace veldmor
