/*
 * Checks the search for section headers, the loading of settings from configuration text or a
 * file, and the matching of its rules against a further target. The search tests read one line
 * after a hit, which shows where the search left the reader. The load tests compare fields of
 * SuiteSettings and the returned optional, where nullopt means the configuration was accepted and
 * a string is the refusal. The last test keeps a LoadedConfig from one load, applies it to another
 * target and compares the outcome with a fresh load.
 */
#include "config/config_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "support/test_support.h"

namespace veldmor {
namespace {

// The line the reader stands on after a successful search.
std::string next_line(TextReader& reader) {
  // This moves the reader on, so a second call gives the line after; the limit per read is
  // reader_line_limit, and a longer line would come back cut.
  std::string line;
  read_text_line(reader, reader_line_limit, line);
  return line;
}

// A name matches without regard to case, but whole and from the first byte of the line: a blank
// before or inside the brackets, or a longer name such as [OPTIONS], spoils it. What follows the
// closing bracket does not count.
TEST(FindConfigSection, HeaderNames) {
  struct Case { std::string text; int number; int found; };
  const Case cases[] = {
      {"[OPTION]\nbody\n", section_option, 1},
      {"[option]\nbody\n", section_option, 1},
      {"[Option] ; comment\nbody\n", section_option, 1},
      {"[ OPTION ]\nbody\n", section_option, 0},
      {"[OPTIONS]\nbody\n", section_option, 0},
      {"[OPTION\nbody\n", section_option, 0},
      {" [OPTION]\nbody\n", section_option, 0},
      {"[FKEYBIND]\nbody\n", section_keybind, 0},
      {"[FKEYBIND]\nbody\n", section_fkeybind, 1},
      {"[KEYBIND]\nbody\n", section_keybind, 1},
      {"[TITLE]\nbody\n", section_title, 1},
      {"[colors]\nbody\n", section_colors, 1},
      {"[Apply]\nbody\n", section_apply, 1},
      {"[log-dependence]\nbody\n", section_log_dependence, 1},
      {"[mes_max]\nbody\n", section_mes_max, 1},
      {"[HPATIO]x\nbody\n", section_hpatio, 1},
      {"[OPTION" + std::string(11, 'X') + "]\nbody\n", section_option, 0},
      {"", section_option, 0},
      {"text before\n[MES_MAX]\nbody\n", section_mes_max, 1},
  };
  for (const auto& c : cases) {
    TextReader reader{c.text};
    // The number is printed too, because one text is searched for two sections: [FKEYBIND] must
    // answer to its own number and not to section_keybind, whose name is its tail.
    EXPECT_EQ(find_config_section(reader, c.number), c.found) << c.text << " #" << c.number;
    if (c.found) {
      EXPECT_EQ(next_line(reader), "body\n") << c.text;
    }
  }
}

TEST(FindConfigSection, AHeaderWithoutBracketOnTheLastLineEndsAtTheFileEnd) {
  // Without a line end after it, the name is the rest of the line and matches.
  struct Case { std::string text; int number; int found; };
  // In "[OPTION\n" the line end comes between the name and the end of the text, so it fails;
  // "[OPTIO" fails because the rest of the line must be the whole name, not its beginning.
  const Case cases[] = {
      {"[OPTION", section_option, 1},
      {"x\n[title", section_title, 1},
      {"[OPTION\n", section_option, 0},
      {"[OPTIO", section_option, 0},
  };
  for (const auto& c : cases) {
    TextReader reader{c.text};
    EXPECT_EQ(find_config_section(reader, c.number), c.found) << c.text;
  }
}

// The unclosed [TITLE at the end of the text counts as found, with an empty body. A title section
// without a rule refuses the load, although the [OPTION] section before it is sound.
TEST(LoadSuiteConfig, ATitleHeaderAsTheLastBytesIsCheckedAndRefused) {
  SuiteSettings s;
  EXPECT_EQ(load_suite_config_text(s, "[OPTION]\ntd C:\\W\n[TITLE"),
            "QORV.CFG format error    no title picup rule(tc#n/tp#n)");
}

TEST(FindConfigSection, EverySearchStartsAgainAndTheFirstOfANameWins) {
  const std::string text = "[TITLE]\nt\n[OPTION]\nfirst\n[OPTION]\nsecond\n";
  TextReader reader{text};
  ASSERT_EQ(find_config_section(reader, section_option), 1);
  EXPECT_EQ(next_line(reader), "first\n");
  // [TITLE] lies before the place where the last search stopped, so it is found only if the search
  // goes back to the start of the text.
  ASSERT_EQ(find_config_section(reader, section_title), 1);
  EXPECT_EQ(next_line(reader), "t\n");
  ASSERT_EQ(find_config_section(reader, section_option), 1);
  EXPECT_EQ(next_line(reader), "first\n");
  EXPECT_EQ(find_config_section(reader, section_apply), 0);
}

TEST(FindConfigSection, LongLinesAreReadIn159BytePieces) {
  // A body line whose 160th byte begins a header: that piece is a header.
  std::string hidden(159, 'x');
  // The 159 bytes of x fill the first piece exactly, so "[APPLY]" opens the second one and looks
  // like the start of a line.
  hidden += "[APPLY]\nbody\n";
  TextReader reader{hidden};
  ASSERT_EQ(find_config_section(reader, section_apply), 1);
  EXPECT_EQ(next_line(reader), "body\n");

  // A header longer than 159 bytes: its remainder is the next line.
  const std::string long_header = "[OPTION]" + std::string(151, ' ') + "td C:\\W\n";
  // The header's 8 bytes and 151 blanks make 159, so the first read ends just before "td". The
  // load must then take "td C:\W" as the first line of the section body.
  TextReader second{long_header};
  ASSERT_EQ(find_config_section(second, section_option), 1);
  EXPECT_EQ(next_line(second), "td C:\\W\n");
  SuiteSettings s;
  EXPECT_EQ(load_suite_config_text(s, long_header), std::nullopt);
  EXPECT_EQ(s.work_dir, "C:\\W\\");
}

TEST(LoadSuiteConfig, OnlyTheFirstOptionSectionIsRead) {
  SuiteSettings s;
  EXPECT_EQ(load_suite_config_text(s,
                                   "td C:\\BEFORE\n"
                                   "[HPATIO]\n"
                                   "[OPTION]\n"
                                   "td C:\\FIRST\n"
                                   "[FKEYBIND]\n"
                                   "im 3\n"
                                   "[OPTION]\n"
                                   "td C:\\SECOND\n"
                                   "pt second\n"),
            std::nullopt);
  // Only "td C:\FIRST" lies between the first [OPTION] and the next header. The line before any
  // section, "im 3" under [FKEYBIND] and the second [OPTION] leave no trace.
  EXPECT_EQ(s.work_dir, "C:\\FIRST\\");
  EXPECT_EQ(s.index_mode, 0);
  EXPECT_EQ(s.pack_template, "");
}

TEST(LoadSuiteConfig, SectionsAreReadInTheFixedOrderNotTheFileOrder) {
  SuiteSettings s;
  // The target has to be set before the load, because the load itself matches the [MES_MAX]
  // patterns against it.
  s.target_path = "F1.IDX";
  // [TITLE] runs to the end of the file and [MES_MAX] stands first, yet
  // [OPTION] is read, and read before [MES_MAX], whose match overrides "max".
  EXPECT_EQ(load_suite_config_text(s,
                                   "[TITLE]\n"
                                   "tc#1x\n"
                                   "tp#1*\n"
                                   "[MES_MAX]\n"
                                   "*.IDX\\800\n"
                                   "[OPTION]\n"
                                   "max 500\n"
                                   "td C:\\W\n"),
            std::nullopt);
  EXPECT_EQ(s.message_max, 800);
  EXPECT_EQ(s.work_dir, "C:\\W\\");
  EXPECT_EQ(s.title_class_count, 1);

  // F1.TXT does not fit *.IDX, so the 500 from [OPTION] stays; the 800 above therefore came from
  // the match and not from the mere presence of [MES_MAX].
  SuiteSettings no_match;
  no_match.target_path = "F1.TXT";
  EXPECT_EQ(load_suite_config_text(no_match, "[MES_MAX]\n*.IDX\\800\n[OPTION]\nmax 500\n"), std::nullopt);
  EXPECT_EQ(no_match.message_max, 500);
}

TEST(LoadSuiteConfig, WithoutAnOptionSectionNothingIsEmptied) {
  SuiteSettings s;
  // Both directories are filled beforehand so that a clearing would show. Neither "td" line
  // counts, as one stands under [FKEYBIND] and the other under [OPTIONS], which is a different
  // name.
  s.work_dir = "C:\\KEEP\\";
  s.data_dir = "C:\\DATA\\";
  EXPECT_EQ(load_suite_config_text(s, "[FKEYBIND]\ntd C:\\X\n[OPTIONS]\ntd C:\\Y\n"), std::nullopt);
  EXPECT_EQ(s.work_dir, "C:\\KEEP\\");
  EXPECT_EQ(s.data_dir, "C:\\DATA\\");
  EXPECT_EQ(s.option_version_203, 0);
}

TEST(LoadSuiteConfig, ReadsTheFileAsText) {
  test::TempDir dir;
  // Carriage returns are dropped and Ctrl-Z ends the file.
  test::write_bytes(dir / "QORV.CFG",
                    "[OPTION]\r\ntd C:\\WORK\r\nim 2\r\npt lha a $z $f\r\n\x1Aut=never\r\n");
  SuiteSettings s;
  EXPECT_EQ(load_suite_config(s, dir / "QORV.CFG"), std::nullopt);
  EXPECT_EQ(s.work_dir, "C:\\WORK\\");
  EXPECT_EQ(s.index_mode, 2);
  // The template is the rest of its line, blanks included, with $z and $f left as they are and no
  // carriage return at its end.
  EXPECT_EQ(s.pack_template, "lha a $z $f");
  EXPECT_EQ(s.unpack_template, "");
}

TEST(LoadSuiteConfig, AMissingFileIsRefused) {
  test::TempDir dir;
  SuiteSettings s;
  // The message names QORV.CFG whatever the path, with no line end.
  EXPECT_EQ(load_suite_config(s, dir / "OTHER.CFG"), "Can't find QORV.CFG");
  // Without a path, QORV.CFG of the current directory.
  test::write_bytes(dir / "QORV.CFG", "[OPTION]\ntd C:\\HERE\n");
  // Given a null buffer, getcwd allocates the string itself, so it is copied and then freed. The
  // path is needed because chdir moves the whole process, including the tests that run after this
  // one.
  char* cwd = ::getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  const std::string saved = cwd;
  std::free(cwd);
  ASSERT_EQ(::chdir(dir.path.c_str()), 0);
  SuiteSettings here;
  // Both loads without a path only store their results; the old directory is restored before they
  // are compared.
  std::optional<std::string> refusal = load_suite_config(here, std::nullopt);
  ::unlink("QORV.CFG");
  std::optional<std::string> missing = load_suite_config(s, std::nullopt);
  ASSERT_EQ(::chdir(saved.c_str()), 0);
  EXPECT_EQ(refusal, std::nullopt);
  EXPECT_EQ(here.work_dir, "C:\\HERE\\");
  EXPECT_EQ(missing, "Can't find QORV.CFG");
}

// Each target as typed gets what a load with it alone gives, whatever the
// first target or an earlier file left in the settings.
TEST(LoadSuiteConfig, RulesAreMatchedAgainstEachTargetAsTyped) {
  const std::string text =
      "[OPTION]\nmax 500\n"
      "[MES_MAX]\nPT*.IDX\\200\n"
      "[APPLY]\nPT*.IDX\\{copy $f A:}\nF*.IDX\\VIEW\n"
      "[HPATIO]\nPT*.IDX\\P\n";
  // Gives the expected settings: a load into fresh settings with this target alone, so nothing
  // from an earlier target can be in them.
  auto as_loaded = [&](const std::string& target) {
    SuiteSettings s;
    s.target_path = target;
    EXPECT_EQ(load_suite_config_text(s, text), std::nullopt);
    return s;
  };
  // The pairs go from a target with rules of its own to one without, the other way round, and from
  // a wildcard to a path with a directory. Only the first element names the pair type; the others
  // are built from their braces to match it.
  for (const auto& [first, next] : {std::pair<std::string, std::string>{"PTGOLF_3.IDX", "FTABI_3.IDX"},
                                    {"FTABI_3.IDX", "PTGOLF_3.IDX"},
                                    {"PT*.IDX", "C:\\LOG\\PTX.IDX"}}) {
    SCOPED_TRACE(first + " then " + next);
    SuiteSettings s;
    s.target_path = first;
    LoadedConfig config;
    ASSERT_EQ(load_suite_config_text(s, text, &config), std::nullopt);
    // What the first target's files left: a found name, a kind from CRAFT.DAT.
    s.target_path = "PTGOLF_3.IDX";
    s.forum_kind = ForumKind::HomeParty;
    // Values of the first target must be undone as well as new ones set: after PTGOLF_3.IDX
    // message_max is 200, and FTABI_3.IDX, which fits no [MES_MAX] line, must get back the 500 of
    // [OPTION].
    match_target_rules(s, config, next);
    const SuiteSettings want = as_loaded(next);
    EXPECT_EQ(s.target_path, next);
    EXPECT_EQ(s.message_max, want.message_max);
    EXPECT_EQ(s.forum_kind, want.forum_kind);
    EXPECT_EQ(s.apply_count, want.apply_count);
    // The whole table is compared, not just apply_count entries, so that a leftover in an unused
    // slot is noticed too.
    for (std::size_t i = 0; i < apply_table_slots; ++i) {
      EXPECT_EQ(s.apply_table[i].pattern, want.apply_table[i].pattern) << i;
      EXPECT_EQ(s.apply_table[i].flags, want.apply_table[i].flags) << i;
      EXPECT_EQ(s.apply_table[i].command, want.apply_table[i].command) << i;
    }
  }
  // The table of the cases above tells the targets apart.
  EXPECT_EQ(as_loaded("FTABI_3.IDX").forum_kind, ForumKind::Forum);
  EXPECT_EQ(as_loaded("FTABI_3.IDX").message_max, 500);
  EXPECT_EQ(as_loaded("PTGOLF_3.IDX").forum_kind, ForumKind::Patio);
  EXPECT_EQ(as_loaded("PTGOLF_3.IDX").message_max, 200);
  // Entry 1 holds the first pattern line of [APPLY]; its $f becomes the target as typed, directory
  // included.
  EXPECT_EQ(as_loaded("C:\\LOG\\PTX.IDX").apply_table[1].command, "copy C:\\LOG\\PTX.IDX A:");
}

}  // namespace
}  // namespace veldmor
