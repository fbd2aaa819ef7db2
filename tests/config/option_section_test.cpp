/*
 * Feeds short [OPTION] bodies to the section reader and compares the settings it leaves with
 * settings built by hand. Most cases go through one table checker that turns both objects into
 * text, so a stray change in a listed field fails a case just as a missing change does. Other
 * tests call the word reader and the x-entry reader directly, or start from settings that already
 * hold values to show what a read clears and what it keeps. Environment variables are set before
 * the reads that need them and removed afterwards, and the length tests capture standard error
 * around the read.
 */
#include "config/option_section.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace veldmor {
namespace {

using namespace std::string_literals;

// Every field the [OPTION] reader may touch, one per line, so that a case
// shows both the field it should change and any field it should not.
std::string describe(const SuiteSettings& s) {
  // The int() casts matter for byte-sized fields: a std::uint8_t sent straight to a stream prints
  // as a raw character, so 0 would come out as an invisible NUL. A field missing from this list is
  // invisible to check_cases, so a new option field has to be added here too.
  std::ostringstream o;
  o << "data_dir=" << s.data_dir << "\nwork_dir=" << s.work_dir
    << "\nindex_mode=" << int(s.index_mode) << "\npack_template=" << s.pack_template
    << "\nunpack_template=" << s.unpack_template << "\nmessage_max=" << s.message_max
    << "\noption_flags=" << s.option_flags << "\noption_m_bits=" << int(s.option_m_bits)
    << "\noption_s_bits=" << int(s.option_s_bits) << "\noption_bm=" << int(s.option_bm)
    << "\nbackup_ext=" << s.backup_ext << "\noption_co=" << int(s.option_co)
    << "\noption_cr=" << int(s.option_cr) << "\noption_cm=" << int(s.option_cm)
    << "\noption_ds=" << int(s.option_ds) << "\noption_d1=" << s.option_d1
    << "\noption_d2=" << s.option_d2 << "\noption_fs=" << int(s.option_fs)
    << "\noption_i=" << s.option_i << "\noption_id=" << s.option_id
    << "\noption_is=" << s.option_is << "\noption_pf=" << s.option_pf
    << "\noption_pk=" << s.option_pk << "\noption_pl=" << s.option_pl
    << "\noption_pn=" << s.option_pn << "\noption_pp=" << int(s.option_pp)
    << "\noption_pr=" << int(s.option_pr) << "\noption_rt=" << s.option_rt
    << "\noption_s=" << s.option_s << "\noption_sd=" << int(s.option_sd)
    << "\noption_st=" << int(s.option_st) << "\noption_sk=" << s.option_sk
    << "\noption_tm=" << s.option_tm << "\noption_to1=" << s.option_to1
    << "\noption_to2=" << s.option_to2 << "\noption_to3=" << s.option_to3
    << "\noption_uf=" << int(s.option_uf) << "\noption_xd=" << s.option_xd;
  // The bar keeps the two strings apart: name "AB" with text "C" and name "A" with text "BC" give
  // different lines.
  for (const auto& x : s.option_x) o << "\nx=" << x.name << "|" << x.text;
  o << "\noption_x_marked=" << int(s.option_x_marked)
    << "\noption_version_203=" << int(s.option_version_203) << "\n";
  return o.str();
}

// Works on the caller's object instead of returning a new one, so a test can put old values in
// first and see which of them survive the read.
void read_body(SuiteSettings& s, const std::string& body) {
  TextReader reader{body};
  read_option_section(s, reader);
}

// The expected result is written as a change to default settings, so a case names just the fields
// that should differ.
struct KeyCase {
  std::string body;                          // section body, lines ended by '\n'
  std::function<void(SuiteSettings&)> expect;  // applied to fresh settings
};

// Both objects are new for every case, so cases cannot affect one another. Effects that carry from
// line to line are tested by putting several lines in one body, as in "bm 1" followed by "bM 0".
void check_cases(const std::vector<KeyCase>& cases) {
  for (const auto& c : cases) {
    SuiteSettings actual;
    read_body(actual, c.body);
    SuiteSettings expected;
    // No read is done on this object. A field that the reader resets at its start must therefore
    // be reset to its default value, or every case here would fail.
    c.expect(expected);
    EXPECT_EQ(describe(actual), describe(expected)) << "body: " << c.body;
  }
}

// For bodies that must leave the settings equal to freshly constructed ones.
void nothing(SuiteSettings&) {}

TEST(OptionSection, KeysOfTheFirstLettersAToI) {
  // Columns count from 1, so in "co  +" the sign stands in column 5 and in "ds    +" in column 7.
  // The shorter "ds +" has nothing in column 7 and turns the option off again. A near miss can
  // fall through to a more general key: "im2" lacks the blank of "im 2", so it is taken as "i"
  // with the value "m2" and sets flag 0x08.
  check_cases({
      {"a\n", [](auto& s) { s.option_flags = 0x10; }},
      {"Anything\n", [](auto& s) { s.option_flags = 0x10; }},
      {"bm 1\n", [](auto& s) { s.option_bm = 1; }},
      {"BM\n", [](auto& s) { s.option_bm = 1; }},  // ends before column 4
      {"bm 1\nbM 0\n", [](auto& s) { s.option_bm = 0; }},
      {"bx OLD\n", [](auto& s) { s.backup_ext = ".OLD"; }},
      {"bX BACKUP\n", [](auto& s) { s.backup_ext = ".BAC"; }},
      {"bx ab\n", [](auto& s) { s.backup_ext = ".ab"; }},
      {"bx\n", [](auto& s) { s.backup_ext = "."; }},
      {"bq 1\n", nothing},
      {"cr\n", [](auto& s) { s.option_cr = 1; }},
      {"CR\n", [](auto& s) { s.option_cr = 1; }},
      {"co  +\n", [](auto& s) { s.option_co = 1; }},
      {"co +\n", nothing},  // '+' in column 4, not 5
      {"co  +\nCO  -\n", [](auto& s) { s.option_co = 0; }},
      {"cm 1\n", [](auto& s) { s.option_cm = 1; }},
      {"cm 1\nCM 0\n", [](auto& s) { s.option_cm = 0; }},
      {"cm 1\ncm x\n", [](auto& s) { s.option_cm = 1; }},
      {"ds    +\n", [](auto& s) { s.option_ds = 1; }},
      {"ds    +\nds +\n", [](auto& s) { s.option_ds = 0; }},
      {"dS    +\n", nothing},  // "ds" is lower case only
      {"d1 C:\\ONE\n", [](auto& s) { s.option_d1 = "C:\\ONE\\"; }},
      {"D2 C:\\TWO\\\n", [](auto& s) { s.option_d2 = "C:\\TWO\\"; }},
      {"d C:\\DATA\n", [](auto& s) { s.data_dir = "C:\\DATA\\"; s.option_flags = 0x04; }},
      {"d     \n", nothing},
      {"d\tC:\\DATA\n", nothing},  // column 2 must be a space
      {"fs 7\n", [](auto& s) { s.option_fs = 7; }},
      {"FS 3\n", [](auto& s) { s.option_fs = 3; }},
      {"fs x\n", nothing},
      {"id C:\\IDX\n", [](auto& s) { s.option_id = "C:\\IDX\\"; }},
      {"ID\n", nothing},
      {"is=some text ; comment\n", [](auto& s) { s.option_is = "some text "; }},
      {"im 2\n", [](auto& s) { s.index_mode = 2; }},
      {"IM 9\n", [](auto& s) { s.index_mode = 9; }},
      {"im2\n", [](auto& s) { s.option_i = "m2"; s.option_flags = 0x08; }},
      {"i  value ; x\n", [](auto& s) { s.option_i = "value"; s.option_flags = 0x08; }},
      {"i\n", [](auto& s) { s.option_flags = 0x08; }},
  });
}

TEST(OptionSection, KeysOfTheFirstLettersMToX) {
  // Numbers wrap to the width of their field: 70000 - 65536 = 4464, -1 becomes 65535, -7 becomes
  // 65529, and for the 8-bit "st" 300 - 256 = 44. "sc 65537" counts as 1 for the same reason.
  // Which spellings match differs by key: "Rt" works but "RT" does not, and "XD" is refused while
  // "X6" is accepted. The digits 1 to 6 after "x" select option_x[0] to option_x[5].
  check_cases({
      {"max 500\n", [](auto& s) { s.message_max = 500; }},
      {"MAX 500\n", [](auto& s) { s.message_max = 500; }},
      {"mAx 40000\n", [](auto& s) { s.message_max = 40000; }},  // unsigned 16 bits
      {"max 70000\n", [](auto& s) { s.message_max = 4464; }},    // cut to 16 bits
      {"max\n", nothing},
      {"mm 1\n", [](auto& s) { s.option_m_bits = 0x01; }},
      {"MM 0\n", nothing},
      {"ms 1\n", [](auto& s) { s.option_m_bits = 0x02; }},
      {"mS 1\n", [](auto& s) { s.option_flags = 0x02; }},  // not "ms": the "m" row
      {"m+\n", [](auto& s) { s.option_flags = 0x40; }},
      {"m\nma 1\n", [](auto& s) { s.option_flags = 0x02; }},
      {"n\n", [](auto& s) { s.option_flags = 0x80; }},
      {"PA\n", [](auto& s) { s.option_flags = 0x01; }},
      {"pf NAME.TXT\n", [](auto& s) { s.option_pf = "NAME.TXT"; s.option_flags = 0x20; }},
      {"pk #\n", [](auto& s) { s.option_pk = '#'; }},
      {"pK #x\n", [](auto& s) { s.option_pk = '#'; }},
      {"pk x\n", nothing},
      {"pl 123\n", [](auto& s) { s.option_pl = 123; }},
      {"pl -1\n", [](auto& s) { s.option_pl = 65535; }},
      {"pn -5\n", [](auto& s) { s.option_pn = -1; }},
      {"pn 5\n", [](auto& s) { s.option_pn = 5; }},
      {"pn 70000\n", [](auto& s) { s.option_pn = 4464; }},
      {"pp big\n", [](auto& s) { s.option_pp = 0; }},
      {"pp\n", [](auto& s) { s.option_pp = 1; }},
      {"pp x\npp Big\n", [](auto& s) { s.option_pp = 0; }},
      {"pr 1\n", [](auto& s) { s.option_pr = 1; }},
      {"pr 0\n", nothing},
      {"pt lha a $z $f ; pack\n", [](auto& s) { s.pack_template = "lha a $z $f "; }},
      {"pT\n", nothing},
      {"rt 5\n", [](auto& s) { s.option_rt = 5; }},
      {"Rt 5\n", [](auto& s) { s.option_rt = 5; }},
      {"rt 40000\n", [](auto& s) { s.option_rt = 40000; }},
      {"RT 5\nrT 5\n", nothing},
      {"st 300\n", [](auto& s) { s.option_st = 44; }},  // low 8 bits
      {"sd 7\n", [](auto& s) { s.option_sd = 7; }},
      {"sc 1\n", [](auto& s) { s.option_s_bits = 0x01; }},
      {"sc 65537\n", [](auto& s) { s.option_s_bits = 0x01; }},
      {"sc 2\n", nothing},
      {"sm 1\n", [](auto& s) { s.option_s_bits = 0x02; }},
      {"sk ABC\n", [](auto& s) { s.option_sk = "ABC"; }},
      {"s 12\n", [](auto& s) { s.option_s = 12; }},
      {"S-7\n", [](auto& s) { s.option_s = 65529; }},
      {"s 9\nST 5\n", [](auto& s) { s.option_s = 0; }},  // "ST" is the "s" row, word "T"
      {"td C:\\WORK\n", [](auto& s) { s.work_dir = "C:\\WORK\\"; }},
      {"TD C:\\WORK\\ ; work\n", [](auto& s) { s.work_dir = "C:\\WORK\\"; }},
      {"td\n", nothing},
      {"td ;x\n", nothing},
      // A host path ends in the host's separator; one that has its own stays.
      {"td 50%\n", [](auto& s) { s.work_dir = test::host_separators("50%/"); }},
      {"td /srv/work\n", [](auto& s) { s.work_dir = "/srv/work" + test::host_separators("/"); }},
      {"td /srv/work/\n", [](auto& s) { s.work_dir = "/srv/work/"; }},
      {"tm c\n", [](auto& s) { s.option_tm = 1; }},
      {"TM C\n", [](auto& s) { s.option_tm = 1; }},
      {"tm x\n", nothing},
      {"to1 \"ab\"\n", [](auto& s) { s.option_to1 = "ab"; }},
      {"TO2 = \"<;>\" x\n", [](auto& s) { s.option_to2 = "<;>"; }},
      {"to3\"%X%\"\n", [](auto& s) { s.option_to3 = "%X%"; }},
      {"to4 \"ab\"\n", nothing},
      {"to1 ab\n", nothing},
      {"to1 \"ab\n", nothing},
      {"uf 1\n", [](auto& s) { s.option_uf = 1; }},
      {"UF 0\n", nothing},
      {"ut=lha e $z $d\n", [](auto& s) { s.unpack_template = "lha e $z $d"; }},
      {"ut lha e $z $d", [](auto& s) { s.unpack_template = "lha e $z $d"; }},  // no line end
      {"ver 2.03\n", [](auto& s) { s.option_version_203 = 1; }},
      {"VER 2.03 ; new\n", [](auto& s) { s.option_version_203 = 1; }},
      {"v 2.03\n", nothing},  // the word starts at column 4: ".03"
      {"ver 2.030\n", nothing},
      {"ver 2.03\nver 2.00\n", nothing},
      {"x1ABC\\xyz\n", [](auto& s) { s.option_x[0] = {"ABC", "xyz"}; s.option_x_marked = 255; }},
      {"X6N\\T\n", [](auto& s) { s.option_x[5] = {"N", "T"}; s.option_x_marked = 255; }},
      {"x7ABC\\xyz\nx0ABC\\xyz\n", nothing},
      {"xd C:\\X\n", [](auto& s) { s.option_xd = "C:\\X\\"; }},
      {"XD C:\\X\n", nothing},
  });
}

TEST(OptionSection, LinesThatAreNotKeysAndTheSectionEnd) {
  // Flags from separate lines add up, here to 0xD3. The s suffix on the NUL cases is needed
  // because a std::string made from a plain literal would stop at the first NUL. Take care when
  // editing them: an octal digit placed right after \0 would become part of the escape.
  check_cases({
      {"e\ng 1\nh\nj\nk\nl\no\nq\nw\ny\nz\n1td C:\\X\n td C:\\X\n\n", nothing},
      {";td C:\\X\n", nothing},
      {"td C:\\A\n[KEYBIND]\ntd C:\\B\nim 3\n", [](auto& s) { s.work_dir = "C:\\A\\"; }},
      {"td C:\\A\ntd C:\\B\n", [](auto& s) { s.work_dir = "C:\\B\\"; }},
      {"a\nn\nm\nm+\npa\n", [](auto& s) { s.option_flags = 0x10 | 0x80 | 0x02 | 0x40 | 0x01; }},
      // A NUL ends the line's text: the value, or the whole line.
      {"td C:\\WO\0RK\n"s, [](auto& s) { s.work_dir = "C:\\WO\\"; }},
      {"pt lha a $z\0 $f\n"s, [](auto& s) { s.pack_template = "lha a $z"; }},
      {"\0td C:\\X\n"s, nothing},
  });
}

TEST(OptionSection, StartingStepEmptiesWorkDirOptionIAndDataDirBeforeCraftDat) {
  SuiteSettings s;
  s.work_dir = "C:\\OLD\\";
  s.option_i = "old";
  s.data_dir = "C:\\DATA\\";
  // Set to 1 so that the 0 expected below has to come from the read and cannot be the value left
  // by construction.
  s.option_version_203 = 1;
  // The "a" line by itself accounts for nothing but option_flags, so the emptied fields checked
  // next show what the reader does before it handles any key.
  read_body(s, "a\n");
  EXPECT_EQ(s.work_dir, "");
  EXPECT_EQ(s.option_i, "");
  EXPECT_EQ(s.data_dir, "");
  EXPECT_EQ(s.option_version_203, 0);  // the version text starts as "2.00"

  SuiteSettings loaded;
  // With this set, the data directory must survive the starting step, whereas above it was
  // emptied.
  loaded.craft_dat_loaded = 1;
  loaded.data_dir = "C:\\DATA\\";
  read_body(loaded, "");
  EXPECT_EQ(loaded.data_dir, "C:\\DATA\\");
}

TEST(OptionSection, RawTextKeepsSixtyBytesAndLongLinesAreReadInPieces) {
  SuiteSettings s;
  std::string seventy(70, 'r');
  // The whole line has 73 bytes and so stays below the 99-byte piece size. The cut to 60 is
  // therefore the limit on the value, not the effect of a split line.
  read_body(s, "is " + seventy + "\n");
  EXPECT_EQ(s.option_is, std::string(60, 'r'));

  // 150 bytes: the first 99 are one line, the rest another, handled by its
  // own first character ("td ...").
  std::string first = "pt " + std::string(96, 'p');
  // "td C:\W" has 7 bytes and 44 blanks follow, which makes 51; with the 99 bytes of the first
  // piece that gives 150.
  std::string second = "td C:\\W" + std::string(150 - 99 - 7, ' ');
  ASSERT_EQ((first + second).size(), 150u);
  SuiteSettings pieces;
  read_body(pieces, first + second + "\n");
  // The first piece carries 96 bytes of value, of which 60 are kept. The other 36 are dropped and
  // do not spill into the next piece.
  EXPECT_EQ(pieces.pack_template, std::string(60, 'p'));
  EXPECT_EQ(pieces.work_dir, "C:\\W\\");
}

// Supplies the environment variables for the '%NAME%' cases. They are set before each test and
// removed after it, so other tests in the same process do not see them.
class ConfigValue : public ::testing::Test {
 protected:
  void SetUp() override {
    test::set_env("VELDMOR_T_DIR", "C:\\TMP");
    // Holds a blank and a ';', which end a word when they stand in the line itself. This shows
    // that substituted text is not scanned for them.
    test::set_env("VELDMOR_T_ODD", "a b;c");
    // Removed explicitly, since the environment the tests are started in might already define it.
    test::set_env("VELDMOR_T_UNSET", std::nullopt);
  }
  void TearDown() override {
    test::set_env("VELDMOR_T_DIR", std::nullopt);
    test::set_env("VELDMOR_T_ODD", std::nullopt);
  }
};

TEST_F(ConfigValue, WordsWithReferencesAndDoubleByteCharacters) {
  struct Case { std::string line; std::size_t pos; std::string word; };
  // Position 2 is the offset just past a two-letter key, so the blanks before the word belong to
  // the scan. A '%' with no partner stays as it is, while a reference to an unset variable
  // vanishes and joins its neighbours: "A%VELDMOR_T_UNSET%B" gives "AB".
  const Case cases[] = {
      {"td C:\\WORK\n", 2, "C:\\WORK"},
      {"td \t C:\\WORK;x\n", 2, "C:\\WORK"},
      {"td    \n", 2, ""},
      {"td", 2, ""},
      {"td %VELDMOR_T_DIR%\n", 2, "C:\\TMP"},
      {"td %veldmor_t_Dir%\\SUB\n", 2, "C:\\TMP\\SUB"},  // the name is upper-cased
      {"td %VELDMOR_T_UNSET%\n", 2, ""},
      {"td A%VELDMOR_T_UNSET%B\n", 2, "AB"},
      {"td %VELDMOR_T_ODD%x\n", 2, "a b;cx"},  // the value is copied whole
      {"td 50%\n", 2, "50%"},
      {"td 50%%1\n", 2, "501"},               // '%%' gives nothing
      {"td 5%0 %X%\n", 2, "5%0"},             // a blank comes before the second '%'
      {"td %VELDMOR_T_DIR%%VELDMOR_T_DIR%\n", 2, "C:\\TMPC:\\TMP"},
      {"td \x95\\X Y\n", 2, "\x95\\X"},
      {"td A\x81\n", 2, "A\x81"},             // a lone first byte never takes the line end
  };
  for (const auto& c : cases) {
    // Old content shows that the word is replaced even when the result is empty.
    std::string word = "junk";
    read_config_value(c.line, c.pos, word);
    EXPECT_EQ(word, c.word) << c.line;
  }
}

TEST_F(ConfigValue, DirectoriesFromTheEnvironment) {
  // An unset variable gives an empty word, and work_dir must then stay empty instead of becoming a
  // lone separator, which would name the root directory.
  check_cases({
      {"td %VELDMOR_T_DIR%\n", [](auto& s) { s.work_dir = "C:\\TMP\\"; }},
      {"td %VELDMOR_T_UNSET%\n", nothing},
      {"td %VELDMOR_T_DIR%\\SUB\n", [](auto& s) { s.work_dir = "C:\\TMP\\SUB\\"; }},
      // A directory ending in a double-byte character whose second byte is
      // 0x5C still gets its separator.
      {"td C:\\\x95\\\n", [](auto& s) { s.work_dir = "C:\\\x95\\\\"; }},
  });
}

TEST(OptionXEntry, NamesAndTexts) {
  struct Case { std::string line; std::string name, text; std::uint8_t marked; };
  const std::string twenty(20, 'n');
  // After 19 single bytes there is room for one more character, and a double-byte one is taken
  // whole, so the name reaches 21 bytes. Its second byte is 0x5C, the code of '\', and must not be
  // taken for the separator.
  const std::string dbcs_at_20 = std::string(19, 'n') + "\x95\\";
  // The mark becomes 255 where a '\' separates name and text, even if either is empty. With
  // another byte in that place the name ends up empty, but the text after it is still stored, as
  // in "x1ABC;xyz".
  const Case cases[] = {
      {"x1ABC\\xyz\n", "ABC", "xyz", 255},
      {"x1ABC\n", "", "", 0},
      {"x1ABC", "", "", 0},
      {"x1ABC;xyz\n", "", "xyz", 0},
      {"x1\\text;c\n", "", "text", 255},
      {"x1ABC\\\n", "ABC", "", 255},
      {"x1" + twenty + "\\T\n", twenty, "T", 255},        // the '\' right after 20 bytes
      {"x1" + twenty + "XTT\n", "", "TT", 0},             // the 21st byte is passed over
      {"x1" + dbcs_at_20 + "\\T\n", dbcs_at_20, "T", 255},  // 21 bytes; 0x5C is no separator
      {"x1\x95\\A\\B\n", "\x95\\A", "B", 255},
      {"x1N\\" + std::string(45, 't') + "\n", "N", std::string(40, 't'), 255},
  };
  for (const auto& c : cases) {
    SuiteSettings s;
    // Old values in both strings show that an entry without a separator still empties them.
    s.option_x[0] = {"old", "old"};
    // Drops the 'x', because the function expects its input to begin with the digit.
    read_option_x_entry(s, std::string_view(c.line).substr(1));
    EXPECT_EQ(s.option_x[0].name, c.name) << c.line;
    EXPECT_EQ(s.option_x[0].text, c.text) << c.line;
    EXPECT_EQ(s.option_x_marked, c.marked) << c.line;
  }
}

TEST(OptionXEntry, OtherDigitsChangeNothing) {
  SuiteSettings s;
  // Covers digits on both sides of the range 1 to 6, an entry with no digit at all, and a bare
  // line end.
  for (const char* entry : {"0A\\B\n", "7A\\B\n", "9A\\B\n", "", "\n"}) {
    read_option_x_entry(s, entry);
  }
  EXPECT_EQ(describe(s), describe(SuiteSettings{}));
}

TEST(OptionSection, ValuesTooLongForTheirFieldAreIgnoredWithAWarning) {
  // Makes the value too long through substitution while the line itself stays short, so the limit
  // has to be applied to the expanded word.
  test::set_env("VELDMOR_T_LONG", std::string(60, 'L'));
  // The key is the name printed in the warning, which can differ from the spelling in the line:
  // "ver" is reported as "v".
  struct Case { std::string line; std::string key; };
  // 49 bytes plus the added separator make 50, one more than a directory field takes.
  const std::string dir49(49, 'D');  // one more with its '\'
  const Case cases[] = {
      {"td " + dir49 + "\n", "td"},
      {"td %VELDMOR_T_LONG%\n", "td"},
      {"d1 " + dir49 + "\n", "d1"},
      {"d2 " + dir49 + "\n", "d2"},
      {"id " + dir49 + "\n", "id"},
      {"xd " + dir49 + "\n", "xd"},
      {"d " + dir49 + "\n", "d"},
      {"i " + std::string(50, 'i') + "\n", "i"},
      {"pf " + std::string(50, 'f') + "\n", "pf"},
      {"ver " + std::string(50, '2') + "\n", "v"},
      {"max 1234567890\n", "max"},
      {"pk #234567890\n", "pk"},
      {"pl 1234567890\n", "pl"},
      {"pn -234567890\n", "pn"},
      {"pp b234567890\n", "pp"},
      {"pr 1234567890\n", "pr"},
      {"rt 1234567890\n", "rt"},
      {"s 1234567890\n", "s"},
      {"sc 1234567890\n", "sc"},
      {"sd 1234567890\n", "sd"},
      {"sm 1234567890\n", "sm"},
      {"st 1234567890\n", "st"},
      {"sk 1234567890\n", "sk"},
      {"bx %VELDMOR_T_LONG%%VELDMOR_T_LONG%\n", "bx"},
      {"uf 1%VELDMOR_T_LONG%%VELDMOR_T_LONG%\n", "uf"},
      {"to1 \"12345\"\n", "to1"},
      {"to2 \"12345\"\n", "to2"},
      {"to3 \"12345\"\n", "to3"},
  };
  for (const auto& c : cases) {
    SuiteSettings s;
    // GoogleTest allows one stderr capture at a time, so each must be fetched before the next
    // begins. Capturing per line also lets the exact comparison below prove that there was one
    // warning and no more.
    testing::internal::CaptureStderr();
    read_body(s, c.line);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "QORV.CFG: value of key " + c.key + " too long, line ignored\n") << c.line;
    // This covers option_flags too: a rejected "d", "i" or "pf" line must not leave its flag 0x04,
    // 0x08 or 0x20 behind.
    EXPECT_EQ(describe(s), describe(SuiteSettings{})) << c.line;
  }
  test::set_env("VELDMOR_T_LONG", std::nullopt);

  // At the limits themselves the values are taken, without a warning.
  SuiteSettings s;
  testing::internal::CaptureStderr();
  // The longest values that fit: 48 bytes plus a separator for directories, 9 bytes for "sk" and 4
  // between the quotes for "to2". The "d1" value brings its own '\', so it is already 49 bytes
  // long and nothing may be added.
  read_body(s, "td " + std::string(48, 'D') + "\nsk 123456789\nto2 \"1234\"\nd1 " +
                   std::string(48, 'D') + "\\\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(s.work_dir, test::host_separators(std::string(48, 'D') + "/"));
  EXPECT_EQ(s.option_d1, std::string(48, 'D') + "\\");
  EXPECT_EQ(s.option_sk, "123456789");
  EXPECT_EQ(s.option_to2, "1234");
}

TEST(OptionSection, ATooLongValueKeepsTheEarlierValue) {
  SuiteSettings s;
  testing::internal::CaptureStderr();
  // Each key appears first with a value that fits and then with one of 60 bytes, which must be
  // dropped without clearing what the first line stored.
  read_body(s, "td C:\\A\ntd " + std::string(60, 'D') + "\nd C:\\D\nd " + std::string(60, 'D') +
                   "\n");
  // The text is not checked here, but the call is still needed to end the capture and restore
  // standard error.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.work_dir, "C:\\A\\");
  EXPECT_EQ(s.data_dir, "C:\\D\\");
  // The flag comes from the first "d" line and stays set when the second is rejected.
  EXPECT_EQ(s.option_flags, 0x04);
}

}  // namespace
}  // namespace veldmor
