#include "platform/console_encoding.h"

#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "support/child_run.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

const std::string fffd = "\xEF\xBF\xBD";
// "あ" and "漢" in CP932 and UTF-8.
const std::string a_sjis = "\x82\xA0", a_utf8 = "\xE3\x81\x82";
const std::string kan_sjis = "\x8A\xBF", kan_utf8 = "\xE6\xBC\xA2";
#ifdef _WIN32
// Windows names a codeset by its code page.
const std::string euc_jp = "20932", latin1 = "28591";
#else
const std::string euc_jp = "EUC-JP", latin1 = "ISO-8859-1";
#endif

TEST(ConsoleEncoding, CodesetFromTheSettingOrTheLocale) {
  struct Case { std::optional<std::string> setting; std::string locale, codeset; };
  const Case cases[] = {
      {"sjis", "UTF-8", ""},
      {"SHIFT_JIS", "UTF-8", ""},
      {"utf-8", "ANSI_X3.4-1968", "utf-8"},
      {"EUC-JP", "UTF-8", "EUC-JP"},
      {std::nullopt, "UTF-8", "UTF-8"},
      {"", "UTF-8", "UTF-8"},
      {std::nullopt, "ANSI_X3.4-1968", ""},
      {std::nullopt, "C", ""},
      {std::nullopt, "POSIX", ""},
      {std::nullopt, "SHIFT_JIS", ""},
      {std::nullopt, "CP932", ""},
      {std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_console_codeset(c.setting, c.locale), c.codeset)
        << c.setting.value_or("(unset)") << " / " << c.locale;
  }
  EXPECT_TRUE(console_codeset_known("UTF-8"));
  EXPECT_FALSE(console_codeset_known("NO-SUCH-CODESET"));
}

TEST(ConsoleEncoding, RawLineLimitLeavesRoomForTheCodesetAndNeverWraps) {
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(raw_line_limit("", 80), 80u);
  EXPECT_GE(raw_line_limit("UTF-8", 80), 80u * 4);
  EXPECT_EQ(raw_line_limit("UTF-8", most / 2), most);
  EXPECT_EQ(raw_line_limit("UTF-8", most), most);
}

TEST(ConsoleEncoding, OutputConvertsAndMarksBytesThatAreNoCharacter) {
  struct Case { std::string codeset, sjis, shown; };
  const Case cases[] = {
      {"UTF-8", "A" + a_sjis + kan_sjis + "\\~\n", "A" + a_utf8 + kan_utf8 + "\\~\n"},
      {"UTF-8", "\xB1", "\xEF\xBD\xB1"},  // half-width katakana
      // A cut double-byte character: the mark, then the next byte itself.
      {"UTF-8", "\x82\n", fffd + "\n"},
      {"UTF-8", "\x82" "A", fffd + "A"},
      {"UTF-8", "\x80\xA0\xFF", fffd + fffd + fffd},
      {"UTF-8", "\x85\x40X", fffd + "@X"},  // an unassigned code
      {euc_jp, a_sjis, "\xA4\xA2"},
      {latin1, "A" + kan_sjis + "B", "A?B"},  // no U+FFFD there
      {"", "A\x82\n\x80", "A\x82\n\x80"},
  };
  for (const auto& c : cases) {
    std::string carry;
    EXPECT_EQ(sjis_to_console(c.codeset, c.sjis, carry, true), c.shown) << c.codeset << " " << c.sjis;
    EXPECT_EQ(carry, "");
  }
}

TEST(ConsoleEncoding, ACharacterWrittenInTwoPiecesIsShownWhole) {
  std::string carry;
  std::string shown = sjis_to_console("UTF-8", "prompt " + kan_sjis.substr(0, 1), carry, false);
  shown += sjis_to_console("UTF-8", kan_sjis.substr(1) + "?", carry, false);
  EXPECT_EQ(shown, "prompt " + kan_utf8 + "?");
  // A lead byte still waiting when the output is flushed is marked.
  EXPECT_EQ(sjis_to_console("UTF-8", "x\x82", carry, false), "x");
  EXPECT_EQ(sjis_to_console("UTF-8", "", carry, true), fffd);
}

TEST(ConsoleEncoding, InputConvertsToShiftJisOrIsRefused) {
  EXPECT_EQ(console_to_sjis("UTF-8", "A" + a_utf8 + kan_utf8, false), "A" + a_sjis + kan_sjis);
  EXPECT_EQ(console_to_sjis("UTF-8", "\xEF\xBD\xB1", false), "\xB1");
  EXPECT_EQ(console_to_sjis("UTF-8", "\xE3\x80\x9C", false), "\x81\x60");  // wave dash
  EXPECT_EQ(console_to_sjis("", "\x82\xA0\xFF", false), "\x82\xA0\xFF");
  // An emoji has no Shift-JIS form; broken UTF-8 is no text.
  EXPECT_EQ(console_to_sjis("UTF-8", "A\xF0\x9F\x98\x80", false), std::nullopt);
  EXPECT_EQ(console_to_sjis("UTF-8", "A\xFF", false), std::nullopt);
  EXPECT_EQ(console_to_sjis("UTF-8", "A\xE3\x81", false), std::nullopt);
  // Where the line was cut, a character cut in half is dropped.
  EXPECT_EQ(console_to_sjis("UTF-8", "A\xE3\x81", true), "A");
}

// The real console in a child process: its standard input and output are
// pipes, its environment chooses the encoding.
int console_child(const std::vector<std::string>&) {
  console_out(std::string("Q") + kan_sjis.substr(0, 1));  // a prompt written in two calls
  console_out(kan_sjis.substr(1) + ":");
  std::string line;
  for (int i = 0; i < 3; ++i) {
    ConsoleRead r = console_read_line(line, 5);
    console_out(r == ConsoleRead::EndOfInput ? "<end>" : "[" + line + "]");
  }
  return 0;
}
const bool console_child_registered = test::register_child_body("console", &console_child);

test::RunResult run_console_child(const std::map<std::string, std::optional<std::string>>& env,
                                  const std::string& input) {
  test::RunOptions options;
  options.env = env;
  options.input = input;
  return test::run_in_child("console", {}, options);
}

TEST(ConsoleEncoding, RealConsoleConvertsBothWaysAndAsksAgainForUnwritableLines) {
  // Line 1 holds a character with no Shift-JIS form and is asked again;
  // line 2 is cut at 5 Shift-JIS bytes; the last line has no line end.
  std::string input = "\xF0\x9F\x98\x80\n" + a_utf8 + a_utf8 + a_utf8 + "\r\nxy";
  struct Case { std::map<std::string, std::optional<std::string>> env; };
  const Case cases[] = {
      {{{"VELDMOR_CONSOLE", "utf-8"}, {"LC_ALL", "C"}}},
#ifndef _WIN32
      // POSIX takes the codeset from the locale; Windows from the console
      // itself, and a pipe's from VELDMOR_CONSOLE alone.
      {{{"VELDMOR_CONSOLE", std::nullopt}, {"LC_ALL", "C.UTF-8"}}},
#endif
  };
  for (const auto& c : cases) {
    test::RunResult r = run_console_child(c.env, input);
    EXPECT_EQ(r.exit_code, 0);
    // Output is shown in UTF-8; the cut third "あ" leaves one lead byte,
    // shown as U+FFFD.
    EXPECT_EQ(r.out, "Q" + kan_utf8 + ":[" + a_utf8 + a_utf8 + fffd + "][xy]<end>");
    EXPECT_NE(r.err.find("Shift-JIS"), std::string::npos) << r.err;
  }
  // Bytes pass unchanged in the C locale or with "sjis".
  for (const auto& env : {std::map<std::string, std::optional<std::string>>{
                              {"VELDMOR_CONSOLE", std::nullopt}, {"LC_ALL", "C"}},
                          {{"VELDMOR_CONSOLE", "sjis"}, {"LC_ALL", "C.UTF-8"}}}) {
    test::RunResult r = run_console_child(env, "ab\r\n" + a_sjis + a_sjis + a_sjis + "\n");
    EXPECT_EQ(r.out, "Q" + kan_sjis + ":[ab][" + a_sjis + a_sjis + a_sjis.substr(0, 1) + "]<end>");
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace veldmor
