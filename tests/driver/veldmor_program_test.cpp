// The program as the user meets it: title, usage, options, exit codes, the
// installation, and the walk over the files that match the targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "platform/environment.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using Args = std::vector<std::string>;

const std::string usage_bytes = test::from_hex(
    // usage: VELDMOR [-t] <target index file>
    "75 73 61 67 65 3a 20 56 45 4c 44 4d 4f 52 20 5b 2d 74 5d 20 3c 74 61 72 67 65 74 20 69 6e 64 65 "
    "78 20 66 69 6c 65 3e 0a "
    // -t : 会議室タイトルを看板ファイルから取得しインデックスファイル
    "20 20 20 20 20 20 20 20 20 2d 74 20 3a 20 89 ef 8b 63 8e ba 83 5e 83 43 "
    "83 67 83 8b 82 f0 8a c5 94 c2 83 74 83 40 83 43 83 8b 82 a9 82 e7 8e e6 93 be 82 b5 83 43 83 93 "
    "83 66 83 62 83 4e 83 58 83 74 83 40 83 43 83 8b 0a "
    // へ反映させます。このオプションが指定されている場合には、書
    "20 20 20 20 20 20 20 20 20 20 20 20 20 20 82 "
    "d6 94 bd 89 66 82 b3 82 b9 82 dc 82 b7 81 42 82 b1 82 cc 83 49 83 76 83 56 83 87 83 93 82 aa 8e "
    "77 92 e8 82 b3 82 ea 82 c4 82 a2 82 e9 8f ea 8d 87 82 c9 82 cd 81 41 8f 91 0a "
    // き込みの確認せずに処理を進めます。
    "20 20 20 20 20 20 20 20 20 20 20 20 20 20 82 ab 8d 9e 82 dd 82 cc 8a 6d 94 46 82 b9 82 b8 82 c9 "
    "8f 88 97 9d 82 f0 90 69 82 df 82 dc 82 b7 81 42 0a "
    // <target index file>
    "20 20 20 20 20 20 20 20 20 3c 74 61 72 67 65 74 20 69 6e 64 65 78 20 66 69 6c 65 3e 0a "
    // 処理対象のインデックスファイルを指定しまます。
    "20 20 20 20 20 20 20 20 20 20 20 20 20 20 8f 88 97 9d 91 ce 8f db 82 cc "
    "83 43 83 93 83 66 83 62 83 4e 83 58 83 74 83 40 83 43 83 8b 82 f0 8e 77 92 e8 82 b5 82 dc 82 dc "
    "82 b7 81 42 0a ");

const std::string reading_bytes = "\n\nReading QORV.CFG. Please wait ... \n\n\n";
const std::string missing_bytes = "veldmor: QORV.EXE, QORV.CFG not found\n";

// "\nveldmor: NAME は QORV 用のインデックスファイルではありません。\n"
std::string rejection(const std::string& name) {
  return "\nveldmor: " + name +
         test::from_hex(
             "20 82 cd 20 51 4f 52 56 20 97 70 82 cc 83 43 83 93 83 66 83 62 83 4e 83 58 83 74 83 40 "
             "83 43 83 8b 82 c5 82 cd 82 a0 82 e8 82 dc 82 b9 82 f1 81 42 0a ");
}

// The editor's announcement of a file ends "= NAME ★★★".
std::size_t announcement_at(const std::string& out, const std::string& name) {
  return out.find("= " + name + " " + test::from_hex("81 9a 81 9a 81 9a "));
}
// The editor's display of the header, shown only without -t.
bool shows_header_display(const std::string& out) { return out.find("\n ==== ") != std::string::npos; }

// The title: two lines, the tool's name with a credit, then the version.
std::size_t title_length(const std::string& out) {
  std::size_t first = out.find('\n');
  if (first == std::string::npos) return 0;
  std::size_t second = out.find('\n', first + 1);
  return second == std::string::npos ? 0 : second + 1;
}

std::string index_file(const std::string& forum, const std::string& tail = "entries of the index") {
  return test::index_file_bytes({.forum_name = forum, .body = tail});
}

// A QORV installation along PATH and a separate directory to work in.
struct Site {
  test::TempDir root;
  std::string qorv = root / "qorv";
  std::string work = root / "work";

  Site() {
    test::make_dir(qorv);
    test::make_dir(work);
    test::write_bytes(qorv + "/QORV.EXE", "MZ");
    test::write_bytes(qorv + "/QORV.CFG", "");
  }

  test::RunOptions options(const std::optional<std::string>& input = std::nullopt) const {
    test::RunOptions o;
    o.cwd = work;
    o.input = input;
    o.env = {{"VELDMOR_CONSOLE", "sjis"}, {"PATH", qorv}, {"AIR", std::nullopt},
             {"VELDMOR_DRIVES", std::nullopt}};
    return o;
  }

  test::RunResult run(const Args& args, const std::optional<std::string>& input = std::nullopt) const {
    return test::run_program(test::veldmor_binary(), args, options(input));
  }
};

TEST(VeldmorProgram, TitleThenUsageWithoutArgumentsAndNoInstallationLookup) {
  Site site;
  auto options = site.options();
  options.env["PATH"] = site.root / "empty";  // no installation: not looked for anyway
  auto r = test::run_program(test::veldmor_binary(), {}, options);
  EXPECT_EQ(r.exit_code, 1);
  std::size_t title = title_length(r.out);
  ASSERT_GT(title, 0u) << r.out;
  std::string first_line = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(first_line.rfind("QORV index mentenance tool ", 0), 0u) << first_line;
  EXPECT_GT(first_line.size(), std::string("QORV index mentenance tool ").size()) << "credit missing";
  EXPECT_EQ(r.out.substr(first_line.size() + 1, 8), " Ver1.3 ");
  EXPECT_EQ(r.out.substr(title), usage_bytes);
  EXPECT_EQ(r.err, "");
}

TEST(VeldmorProgram, OptionTable) {
  enum Mode { NoFile, Interactive, Auto };
  struct Case {
    Args args;
    int exit_code;
    bool usage;
    Mode mode;
  };
  const Case cases[] = {
      {{"-?"}, 1, true, NoFile},
      {{"/?"}, 1, true, NoFile},
      {{"-?abc", "A.IDX"}, 1, true, NoFile},
      {{"-t", "-?"}, 1, true, NoFile},
      {{"-t", "A.IDX"}, 0, false, Auto},
      {{"/T", "A.IDX"}, 0, false, Auto},
      {{"-tx", "A.IDX"}, 0, false, Auto},
      {{"-x", "A.IDX"}, 0, false, Interactive},
      {{"/", "-", "A.IDX"}, 0, false, Interactive},
      {{"A.IDX", "-t"}, 0, false, Interactive},
      {{"A.IDX", "-?"}, 0, false, Interactive},
      {{"-t"}, 0, false, NoFile},
      {{"NONE.IDX"}, 0, false, NoFile},
  };
  for (const auto& c : cases) {
    Site site;
    test::write_bytes(site.work + "/A.IDX", index_file("FABCD"));
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    auto r = site.run(c.args, "0\n");
    EXPECT_EQ(r.exit_code, c.exit_code) << label << r.err;
    std::string after_title = r.out.substr(title_length(r.out));
    if (c.usage) {
      EXPECT_EQ(after_title, usage_bytes) << label;
      continue;
    }
    ASSERT_EQ(after_title.substr(0, reading_bytes.size()), reading_bytes) << label;
    std::string per_file = after_title.substr(reading_bytes.size());
    if (c.mode == NoFile) {
      EXPECT_EQ(per_file, "") << label;
    } else {
      EXPECT_NE(announcement_at(per_file, "A.IDX"), std::string::npos) << label << per_file;
      EXPECT_EQ(shows_header_display(per_file), c.mode == Interactive) << label << per_file;
    }
  }
}

TEST(VeldmorProgram, InstallationThroughCurrentDirectoryAndPath) {
  struct Case {
    const char* label;
    bool exe_in_cwd, cfg_in_cwd, along_path;
    std::optional<std::string> path;  // "{qorv}" stands for the installation
    bool found;
    std::string work_name = "work";
  };
  const Case cases[] = {
      {"both in the current directory", true, true, false, "", true},
      {"along PATH, after an empty entry and another directory", false, false, true,
       ":/nonexistent:{qorv}", true},
      {"QORV.CFG alone in the current directory, installation along PATH", false, true, true,
       "{qorv}", true},
      {"QORV.EXE alone in the current directory binds it", true, false, true, "{qorv}", false},
      {"PATH unset", false, false, true, std::nullopt, false},
      {"both in a current directory whose host name holds a backslash", true, true, false, "", true,
       "we\\ird"},
  };
  for (const auto& c : cases) {
    test::TempDir root;
    std::string qorv = root / "qorv", work = root / c.work_name;
    test::make_dir(qorv);
    test::make_dir(work);
    if (c.along_path) {
      test::write_bytes(qorv + "/QORV.EXE", "MZ");
      test::write_bytes(qorv + "/QORV.CFG", "");
    }
    if (c.exe_in_cwd) test::write_bytes(work + "/QORV.EXE", "MZ");
    if (c.cfg_in_cwd) test::write_bytes(work + "/QORV.CFG", "");
    test::RunOptions options;
    options.cwd = work;
    options.env = {{"VELDMOR_CONSOLE", "sjis"}, {"AIR", std::nullopt}};
    if (c.path) {
      // Written with ':' between entries: the host's separator.
      std::string path = *c.path;
      std::replace(path.begin(), path.end(), ':', path_list_separator());
      if (auto at = path.find("{qorv}"); at != std::string::npos) path.replace(at, 6, qorv);
      options.env["PATH"] = path;
    } else {
      options.env["PATH"] = std::nullopt;
    }
    auto r = test::run_program(test::veldmor_binary(), {"-t", "NONE.IDX"}, options);
    std::string after_title = r.out.substr(title_length(r.out));
    if (c.found) {
      EXPECT_EQ(r.exit_code, 0) << c.label << r.err;
      EXPECT_EQ(after_title, reading_bytes) << c.label;
    } else {
      EXPECT_EQ(r.exit_code, 1) << c.label;
      EXPECT_EQ(after_title, missing_bytes) << c.label;
    }
  }
}

TEST(VeldmorProgram, WithoutATargetTheInstallationAndConfigurationAreStillRead) {
  Site site;
  auto options = site.options();
  options.env["PATH"] = site.root / "empty";
  auto r = test::run_program(test::veldmor_binary(), {"-t"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.substr(title_length(r.out)), missing_bytes);

  // A configuration that the [TITLE] check refuses ends the run, target or not.
  test::write_bytes(site.qorv + "/QORV.CFG", "[TITLE]\ntc#1title\n");
  r = site.run({"-t"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.substr(title_length(r.out)), reading_bytes);
  EXPECT_NE(r.err.find("QORV.CFG format error"), std::string::npos) << r.err;
}

TEST(VeldmorProgram, ConfigurationSeesTheFirstTargetAsTyped) {
  Site site;
  // '*?' matches only a literal '?': the typed pattern F?.IDX, not the
  // found name F1.IDX.
  test::write_bytes(site.qorv + "/QORV.CFG", "[HPATIO]\n*?.IDX\\P\n");
  test::write_bytes(site.work + "/F1.IDX", index_file("FABCD"));
  auto r = site.run({"F?.IDX"}, "0\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(announcement_at(r.out, "F1.IDX"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PATIO"), std::string::npos) << r.out;

  r = site.run({"F1.IDX"}, "0\n");
  EXPECT_NE(announcement_at(r.out, "F1.IDX"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("PATIO"), std::string::npos) << r.out;
}

// Targets from the shell: each is a target as typed, so the [HPATIO] line
// that names one makes that one alone a patio, in either order; a typed
// pattern is matched as typed.
TEST(VeldmorProgram, EachTargetIsMatchedAgainstTheRulesOnItsOwn) {
  Site site;
  test::write_bytes(site.qorv + "/QORV.CFG", "[HPATIO]\nP*.IDX\\P\n");
  test::write_bytes(site.work + "/P1.IDX", index_file("PTGOLF"));
  test::write_bytes(site.work + "/F1.IDX", index_file("FTABI"));
  struct Case {
    Args args;
    std::vector<std::pair<std::string, bool>> files;  // in order, and whether a patio
  };
  const Case cases[] = {
      {{"P1.IDX", "F1.IDX"}, {{"P1.IDX", true}, {"F1.IDX", false}}},
      {{"F1.IDX", "P1.IDX"}, {{"F1.IDX", false}, {"P1.IDX", true}}},
      {{"P1.IDX", "*.IDX"}, {{"P1.IDX", true}, {"F1.IDX", false}, {"P1.IDX", false}}},
      {{"P?.IDX", "F1.IDX"}, {{"P1.IDX", true}, {"F1.IDX", false}}},
  };
  for (const Case& c : cases) {
    std::string label = c.args[0] + " " + c.args[1];
    auto r = site.run(c.args, "0\n0\n0\n");
    EXPECT_EQ(r.exit_code, 0) << label << r.err;
    std::size_t at = 0;
    std::vector<std::size_t> starts;
    for (const auto& [name, patio] : c.files) {
      std::size_t found = announcement_at(r.out.substr(at), name);
      ASSERT_NE(found, std::string::npos) << label << " " << name << r.out;
      at += found;
      starts.push_back(at);
      ++at;
    }
    starts.push_back(r.out.size());
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      std::string part = r.out.substr(starts[i], starts[i + 1] - starts[i]);
      EXPECT_EQ(part.find("PATIO") != std::string::npos, c.files[i].second) << label << " " << i << part;
    }
  }
}

TEST(VeldmorProgram, PatternWalksFilesInOrderAndRejectsNonIndexFiles) {
  Site site;
  const std::string not_index = std::string(200, 'x');
  const std::string short_one = "qorv index file ver1.9" + std::string(40, '\0');  // 62 bytes
  test::write_bytes(site.work + "/A.IDX", index_file("FORUMA"));
  test::write_bytes(site.work + "/B.IDX", not_index);
  test::write_bytes(site.work + "/C.IDX", short_one);
  test::write_bytes(site.work + "/D.IDX", index_file("FORUMD"));
  test::write_bytes(site.work + "/NOTE.TXT", index_file("NOTE"));
  // The quoted pattern is searched by the program; the expanded list comes
  // from the shell, with an option among the targets that is ignored.
  for (const Args& args : {Args{"*.IDX"}, Args{"A.IDX", "B.IDX", "-t", "C.IDX", "D.IDX"}}) {
    auto r = site.run(args, "0\n0\n");
    EXPECT_EQ(r.exit_code, 0) << args.size() << r.err;
    std::size_t a = announcement_at(r.out, "A.IDX");
    std::size_t b = r.out.find(rejection("B.IDX"));
    std::size_t c = r.out.find(rejection("C.IDX"));
    std::size_t d = announcement_at(r.out, "D.IDX");
    ASSERT_NE(a, std::string::npos) << r.out;
    ASSERT_NE(b, std::string::npos) << r.out;
    ASSERT_NE(c, std::string::npos) << r.out;
    ASSERT_NE(d, std::string::npos) << r.out;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
    EXPECT_EQ(r.out.find("NOTE"), std::string::npos);
    // -t after the first target is ignored: D is worked on with the menu.
    EXPECT_TRUE(shows_header_display(r.out.substr(d)));
  }
  EXPECT_EQ(test::read_bytes(site.work + "/B.IDX"), not_index);
  EXPECT_EQ(test::read_bytes(site.work + "/C.IDX"), short_one);
}

// Targets typed on a UTF-8 terminal are converted to the Shift-JIS names
// the files are stored under, as typed answers are; the Shift-JIS bytes a
// shell's wild card gives are taken as they stand; an argument with no
// Shift-JIS form ends the run with a message that names it. (On Windows,
// where arguments come as wide characters: WindowsProgram.)
TEST(VeldmorProgram, ArgumentsTypedInTheConsolesCodesetNameTheShiftJisFiles) {
  const std::string hyo_sjis = "\x95\x5C", hyo_utf8 = "\xE8\xA1\xA8";         // 表
  const std::string tilde_sjis = "\x81\x60", wave_dash_utf8 = "\xE3\x80\x9C";  // U+301C typed
  const std::string smile_utf8 = "\xF0\x9F\x98\x80";                         // no Shift-JIS form
  struct Case {
    Args args;
    std::string found;  // the file announced, as the UTF-8 console shows it; empty: the run is refused
    std::string refusal;
  };
  const Case cases[] = {
      {{hyo_utf8 + "_3.IDX"}, hyo_utf8 + "_3.IDX", ""},
      {{"-t", "X" + wave_dash_utf8 + ".IDX"}, "X\xEF\xBD\x9E.IDX", ""},  // shown as U+FF5E
      {{hyo_sjis + "_3.IDX"}, hyo_utf8 + "_3.IDX", ""},
      {{smile_utf8 + ".IDX"}, "", "veldmor: argument 1 holds characters that Shift-JIS cannot write\n"},
      {{"-t", hyo_utf8 + "_3.IDX", "\xFF" + smile_utf8}, "",
       "veldmor: argument 3 holds characters that Shift-JIS cannot write\n"},
  };
  Site site;
  test::write_bytes(site.work + "/" + hyo_sjis + "_3.IDX", index_file("FHYO"));
  test::write_bytes(site.work + "/X" + tilde_sjis + ".IDX", index_file("FTILDE"));
  for (const Case& c : cases) {
    std::string label = c.args.back();
    auto options = site.options("0\n");
    options.env["VELDMOR_CONSOLE"] = "UTF-8";
    auto r = test::run_program(test::veldmor_binary(), c.args, options);
    if (c.found.empty()) {
      EXPECT_EQ(r.exit_code, 1) << label;
      EXPECT_EQ(r.out, "") << label;
      EXPECT_EQ(r.err, c.refusal) << label;
      continue;
    }
    EXPECT_EQ(r.exit_code, 0) << label << r.err;
    EXPECT_EQ(r.err, "") << label;
    EXPECT_NE(r.out.find("= " + c.found + " \xE2\x98\x85"), std::string::npos) << label << r.out;
  }
}

// A typed line with no Shift-JIS form is asked for again with the question
// shown again, so that the next line answers the question on the screen.
TEST(VeldmorProgram, ALineToTypeAgainIsAskedForWithThePromptShownAgain) {
  const std::string smile = "\xF0\x9F\x98\x80";
  const std::string name_prompt = "フォーラム名 = ";
  const std::string question = "よろしいですか？(y/n)";
  struct Case {
    std::string input;
    std::string shown;  // where the line was typed again
  };
  const Case cases[] = {
      {"1\n" + smile + "\nNEW\ny\nn\ny\n", name_prompt + name_prompt + "フォーラム名を次の様に変更します。: NEW\n"},
      {"1\nNEW\n" + smile + "\ny\nn\ny\n", ": NEW\n" + question + question + "他の項目"},
  };
  for (const Case& c : cases) {
    Site site;
    test::write_bytes(site.work + "/A.IDX", index_file("FABCD"));
    auto options = site.options(c.input);
    options.env["VELDMOR_CONSOLE"] = "UTF-8";
    auto r = test::run_program(test::veldmor_binary(), {"A.IDX"}, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "veldmor: the line holds characters that Shift-JIS cannot write; please type it again\n");
    EXPECT_EQ(test::read_bytes(site.work + "/A.IDX").substr(57, 4), std::string("NEW\0", 4));
  }
}

// A target whose name begins with '-' goes to the archiver as ".\-A.IDX",
// which no switch scan takes for a switch: the README's templates work,
// with our archiver run inside and as a program of its own (a redirection
// makes the line run as one).
TEST(VeldmorProgram, TargetBeginningWithADashGoesToTheArchiverAsAPath) {
  for (const std::string redirect : {"", " >NUL"}) {
    SCOPED_TRACE("[" + redirect + "]");
    Site site;
    test::make_dir(site.root / "tmp");
    test::write_bytes(site.qorv + "/QORV.CFG", "[OPTION]\ntd " + site.root / "tmp" + "\nim 2\n"
                                               "ut veldmor-lzh e $z $d" + redirect + "\n"
                                               "pt veldmor-lzh a $z $f" + redirect + "\n");
    test::write_bytes(site.work + "/-A.IDX", index_file("FDASH"));
    auto options = site.options("2\n12\ny\nn\ny\n");
    const std::string lzh_dir = std::filesystem::path(VELDMOR_LZH_BINARY).parent_path().string();
    options.env["PATH"] = site.qorv + path_list_separator() + lzh_dir;
    // The plain file is packed into an archive, which the next run unpacks
    // and shows with the room number stored.
    auto packed = test::run_program(test::veldmor_binary(), {"--", "-A.IDX"}, options);
    EXPECT_EQ(packed.exit_code, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    EXPECT_EQ(test::read_bytes(site.work + "/-A.IDX").substr(2, 5), "-lh5-") << "not packed";
    options.input = "0\n";
    auto unpacked = test::run_program(test::veldmor_binary(), {"--", "-A.IDX"}, options);
    EXPECT_EQ(unpacked.exit_code, 0) << unpacked.err;
    EXPECT_EQ(unpacked.err, "");
    EXPECT_NE(announcement_at(unpacked.out, "-A.IDX"), std::string::npos) << unpacked.out;
    EXPECT_NE(unpacked.out.find("= FDASH\n"), std::string::npos) << unpacked.out;
    EXPECT_NE(unpacked.out.find("= 12\n"), std::string::npos) << unpacked.out;
  }
}

TEST(VeldmorProgram, LowerCaseTargetIsWorkedOnUnderTheStoredName) {
  Site site;
  test::write_bytes(site.work + "/FOO.IDX", index_file("FABCD"));
  auto r = site.run({"foo.idx"}, "0\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(announcement_at(r.out, "FOO.IDX"), std::string::npos) << r.out;
}

TEST(VeldmorProgram, TargetInAnotherDirectoryEditsTheFileFoundThere) {
  const std::string rest = "entries of the index";
  for (const char* form : {"absolute", "relative DOS"}) {
    Site site;
    test::make_dir(site.root / "log");
    const std::string log_file = site.root / "log/FOO.IDX";
    const std::string work_file = site.work + "/FOO.IDX";
    test::write_bytes(log_file, index_file("LOGFORUM", rest));
    test::write_bytes(work_file, index_file("WORKFORUM", rest));
    std::string target = std::string(form) == "absolute" ? log_file : "..\\log\\FOO.IDX";
    // Item 1, the new name, yes; no further item; yes to the final question.
    auto r = site.run({target}, "1\nNEWNAME\ny\nn\ny\n");
    EXPECT_EQ(r.exit_code, 0) << form << r.err;
    EXPECT_NE(announcement_at(r.out, "FOO.IDX"), std::string::npos) << form << r.out;
    EXPECT_NE(r.out.find("LOGFORUM"), std::string::npos) << form;
    EXPECT_EQ(r.out.find("WORKFORUM"), std::string::npos) << form;
    std::string expected = index_file("LOGFORUM", rest);
    expected.replace(57, 8, std::string("NEWNAME\0", 8));
    EXPECT_EQ(test::read_bytes(log_file), expected) << form;
    EXPECT_EQ(test::read_bytes(work_file), index_file("WORKFORUM", rest)) << form;
  }
}

TEST(VeldmorProgram, HiddenFilesAndDirectoriesAreNotWorkedOn) {
  Site site;
  test::write_bytes(site.work + "/.H.IDX", index_file("HIDDEN"));
  test::make_dir(site.work + "/D.IDX");
  test::write_bytes(site.work + "/E.IDX", index_file("FORUME"));
  auto r = site.run({"*.IDX"}, "0\n");
  EXPECT_EQ(r.exit_code, 0);
  std::string per_file = r.out.substr(title_length(r.out) + reading_bytes.size());
  EXPECT_NE(announcement_at(per_file, "E.IDX"), std::string::npos) << per_file;
  EXPECT_EQ(per_file.find("H.IDX"), std::string::npos) << per_file;
  EXPECT_EQ(per_file.find("D.IDX"), std::string::npos) << per_file;
}

TEST(VeldmorProgram, FailedStoreIsReportedAndEndsWithCode2) {
  Site site;
  test::write_bytes(site.work + "/A.IDX", index_file("FORUMA"));
  test::write_bytes(site.work + "/B.IDX", index_file("FORUMB"));
  // No file may grow past 0 bytes: every write of a header fails (with the
  // signal ignored, as EFBIG).
  auto options = site.options("1\nX\ny\nn\ny\n1\nY\ny\nn\ny\n");
  Args args{"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"", test::veldmor_binary(), "*.IDX"};
  auto r = test::run_program("/bin/sh", args, options);
  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("A.IDX"), std::string::npos) << r.err;
  // The loop went on with the next file.
  EXPECT_NE(announcement_at(r.out, "B.IDX"), std::string::npos) << r.out;
  EXPECT_EQ(test::read_bytes(site.work + "/A.IDX"), index_file("FORUMA"));
}

}  // namespace
}  // namespace veldmor
