// Compiled to CP932: the expected texts here are Shift-JIS bytes, written
// out independently of the program's own texts.
//
// Whole runs of the program over a fresh sample installation, through
// pipes with the console passing Shift-JIS bytes: what the user sees, what
// lands in each index file (read back through the real archiver), and what
// must stay untouched.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/sample_site.h"
#include "support/dialogue_texts.h"
#include "support/test_support.h"

namespace veldmor::e2e {
namespace {

using test::from_hex;
using namespace test::dialogue;

const std::string reading = "\n\nReading QORV.CFG. Please wait ... \n\n\n";

// What follows the title and the "Reading" message.
std::string after_reading(const std::string& out) {
  std::size_t at = out.find(reading);
  return at == std::string::npos ? "<no reading message>" + out : out.substr(at + reading.size());
}

// --- The sample -------------------------------------------------------------

const std::vector<std::string> index_names = {
    "FGOURM_7.IDX", "FPROG%5.IDX", "FPROG&1.IDX", "FPROG_1.IDX", "FTABI&.IDX",
    "FTABI_.IDX",   "FTABI_3.IDX", "FTABI~2.IDX", "HPNEKO.IDX",  "PTGOLF_3.IDX",
};
const std::string not_index_name = "OLDLOG.IDX";

// 67 bytes in the signboard file; the header keeps 39 of them, since the
// 40th is the first byte of a double-byte character.
const std::string long_title = "C++とオブジェクト指向設計、クラスライブラリの作り方を語り合う会議室";
const std::string long_title_stored = "C++とオブジェクト指向設計、クラスライブ";

std::string le16(int value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// Every accepted file ends in archived form; none is left behind.
void expect_all_archived_and_clean(const SampleSite& site) {
  for (const std::string& name : index_names)
    EXPECT_TRUE(is_lzh_archive(test::read_bytes(site.log + "/" + name))) << name;
  EXPECT_EQ(leftovers(site), std::vector<std::string>{});
}

TEST(SampleRun, AutoTitleOverEveryFileStoresTheSignboardTitlesAndNothingElse) {
  SampleSite site;
  std::map<std::string, std::string> before = index_contents(site, index_names);
  const std::string not_index = test::read_bytes(site.log + "/" + not_index_name);
  // Plain and archived files both, as the generator wrote them.
  EXPECT_FALSE(is_lzh_archive(test::read_bytes(site.log + "/FTABI_3.IDX")));
  EXPECT_TRUE(is_lzh_archive(test::read_bytes(site.log + "/FPROG%5.IDX")));

  test::RunResult r = site.run({"-t", "*.IDX"});
  EXPECT_EQ(r.exit_code, 0) << r.err;

  struct Taken {
    std::string name;
    std::optional<std::string> shown;  // none: the room is not on its signboard
    std::string stored;
  };
  const std::vector<Taken> taken = {
      {"FGOURM_7.IDX", "お菓子作り・パン焼き", "お菓子作り・パン焼き"},
      {"FPROG%5.IDX", "ＤＯＳとバッチファイル", "ＤＯＳとバッチファイル"},
      {"FPROG&1.IDX", long_title, long_title_stored},  // room 11
      {"FPROG_1.IDX", "フォーラム案内・お知らせ", "フォーラム案内・お知らせ"},
      {"FTABI&.IDX", std::nullopt, ""},  // room 20 of twelve
      {"FTABI_.IDX", "旅の雑談室", "旅の雑談室"},  // room 10
      {"FTABI_3.IDX", "鉄道の旅と時刻表", "鉄道の旅と時刻表"},
      {"FTABI~2.IDX", "鉄道模型とジオラマ製作・運転会のお知らせ",  // room 12, 40 bytes
       "鉄道模型とジオラマ製作・運転会のお知らせ"},
      // A home party's title is its signboard's first line, shown with its
      // line end.
      {"HPNEKO.IDX", "猫と暮らす部屋\n", "猫と暮らす部屋"},
      // A patio (by its CRAFT.DAT record) takes room 1 whatever its name says.
      {"PTGOLF_3.IDX", "日曜ゴルフ倶楽部・メンバー連絡室", "日曜ゴルフ倶楽部・メンバー連絡室"},
  };
  std::string expected;
  for (const Taken& t : taken) {
    expected += announce(t.name) + (t.shown ? title_taken(*t.shown) : not_found());
    if (t.name == "HPNEKO.IDX") expected += rejected(not_index_name);
  }
  EXPECT_EQ(after_reading(r.out), expected);
  // The file without the magic was taken for an archive, which the unpack
  // could not open.
  EXPECT_NE(r.err.find(not_index_name), std::string::npos) << r.err;
  std::istringstream err_lines(r.err);
  for (std::string line; std::getline(err_lines, line);)
    EXPECT_NE(line.find(not_index_name), std::string::npos) << line;

  expect_all_archived_and_clean(site);
  std::map<std::string, std::string> after = index_contents(site, index_names);
  for (const Taken& t : taken) {
    SCOPED_TRACE(t.name);
    ASSERT_EQ(before[t.name].substr(0, 22), "qorv index file ver1.9");
    ASSERT_GT(before[t.name].size(), 110u);
    std::string expected_index = t.shown ? with_signboard_title(before[t.name], t.stored) : before[t.name];
    EXPECT_EQ(after[t.name], expected_index);
  }
  EXPECT_EQ(test::read_bytes(site.log + "/" + not_index_name), not_index);
}

// The answers correct all three fields of FPROG%5.IDX, whose forum name,
// room number and title are all wrong; the file without the magic, named
// as a second target, is reported and left alone.
TEST(SampleRun, DialogueCorrectsEveryFieldOfAnArchivedFile) {
  SampleSite site;
  const std::string name = "FPROG%5.IDX";
  std::string before = index_contents(site, {name})[name];
  const std::string not_index = test::read_bytes(site.log + "/" + not_index_name);

  test::RunResult r = site.run({name, not_index_name}, "1\nFPROG\ny\ny\n2\n5\ny\ny\n4\ny\nn\ny\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string title = "ＤＯＳとバッチファイル";
  EXPECT_EQ(after_reading(r.out),
            announce(name) + display("FPRG", forum_room_line("15"), "雑談") + menu() + item_prompt() +
                forum_name_asked("FPROG") + another() +
                display("FPROG", forum_room_line("15"), "雑談") + menu() + item_prompt() + room_number_asked("5") + another() +
                display("FPROG", forum_room_line("5"), "雑談") + menu() + item_prompt() + title_confirm(title) + another() +
                display("FPROG", forum_room_line("5"), title) + final_question() + rejected(not_index_name));

  std::string expected = with_signboard_title(before, title);
  expected.replace(55, 2, le16(5));
  expected.replace(57, 6, std::string("FPROG\0", 6));
  ASSERT_TRUE(is_lzh_archive(test::read_bytes(site.log + "/" + name)));
  EXPECT_EQ(index_contents(site, {name})[name], expected);
  EXPECT_EQ(test::read_bytes(site.log + "/" + not_index_name), not_index);
  EXPECT_EQ(leftovers(site), std::vector<std::string>{});
}

// The dialogue that the terminal test types, here through pipes with the
// console passing bytes: every byte out and the typed Shift-JIS title in
// the header, with the bytes behind its NUL kept.
TEST(SampleRun, ShiftJisConsoleDialogueByteForByte) {
  SampleSite site;
  const std::string name = "FPROG%5.IDX";
  std::string before = index_contents(site, {name})[name];
  const std::string typed = "談話室";
  ASSERT_EQ(typed, from_hex("92 6B 98 62 8E BA"));

  test::RunResult r = site.run({name}, "1\nFPROG\ny\ny\n2\n5\ny\ny\n3\n" + typed + "\ny\nn\ny\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(after_reading(r.out),
            announce(name) + display("FPRG", forum_room_line("15"), "雑談") + menu() + item_prompt() +
                forum_name_asked("FPROG") + another() +
                display("FPROG", forum_room_line("15"), "雑談") + menu() + item_prompt() + room_number_asked("5") + another() +
                display("FPROG", forum_room_line("5"), "雑談") + menu() + item_prompt() + room_title_asked(typed) + another() +
                display("FPROG", forum_room_line("5"), typed) + final_question());

  // The old field: "雑談", NUL, the remains "室（旧）" of an older title.
  ASSERT_EQ(before.substr(69, 13), "雑談" + std::string(1, '\0') + "室（旧）");
  std::string expected = before;
  expected.replace(55, 2, le16(5));
  expected.replace(57, 6, std::string("FPROG\0", 6));
  expected.replace(69, 7, typed + std::string(1, '\0'));
  EXPECT_EQ(index_contents(site, {name})[name], expected);
  EXPECT_EQ(expected.substr(69, 13), "談話室" + std::string(1, '\0') + "（旧）");
  EXPECT_EQ(leftovers(site), std::vector<std::string>{});
}

// [HPATIO] names a forum's file (no CRAFT.DAT record makes it a patio):
// the display shows the fixed room line, item 2 does nothing, and item 4
// takes room 1 although the name says room 3.
TEST(SampleRun, HpatioLineMakesAForumFileAPatio) {
  SampleSite site;
  std::string cfg = test::read_bytes(site.cfg);
  const std::string section = "[HPATIO]\r\n";
  std::size_t at = cfg.find(section);
  ASSERT_NE(at, std::string::npos);
  cfg.insert(at + section.size(), "FTABI_3.IDX\\P\r\n");
  test::write_bytes(site.cfg, cfg);
  const std::string name = "FTABI_3.IDX";
  std::string before = test::read_bytes(site.log + "/" + name);

  test::RunResult r = site.run({name}, "2\n4\ny\nn\ny\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string room1 = "総合案内・新入会員の広場";
  EXPECT_EQ(after_reading(r.out),
            announce(name) + display("FTABI", patio_room_line(), "鉄道の旅と時刻表") + menu() + item_prompt() + item_prompt() +
                title_confirm(room1) + another() + display("FTABI", patio_room_line(), room1) + final_question());
  // The stored room number stays 3.
  EXPECT_EQ(index_contents(site, {name})[name], with_signboard_title(before, room1));
  EXPECT_EQ(before.substr(55, 2), le16(3));
  EXPECT_EQ(leftovers(site), std::vector<std::string>{});
}

// Targets from the shell, a patio's before a forum's and the other way
// round: the sample's [HPATIO] line PT*.IDX names the patio's target alone,
// so the forum file is shown, previewed and given its title as a forum's
// (room 3), never as a patio's (room 1 of its signboard).
TEST(SampleRun, PatioTargetAndForumTargetEachKeepTheirOwnKind) {
  const std::string patio = "PTGOLF_3.IDX", forum = "FTABI_3.IDX";
  const std::string golf_room1 = "日曜ゴルフ倶楽部・メンバー連絡室";
  const std::string tabi_room3 = "鉄道の旅と時刻表";
  const std::map<std::string, std::string> shown = {
      {patio, announce(patio) + display("PTGOLF", patio_room_line(), "") + menu() + item_prompt()},
      {forum, announce(forum) + display("FTABI", forum_room_line("3"), tabi_room3) + menu() + item_prompt()}};
  const std::map<std::string, std::string> listed = {
      {patio, "*\t" + patio + "\tPTGOLF\t1\tPATIO\t\t" + golf_room1 + "\n"},
      {forum, "=\t" + forum + "\tFTABI\t3\tforum\t" + tabi_room3 + "\t" + tabi_room3 + "\n"}};
  const std::map<std::string, std::string> taken = {{patio, announce(patio) + title_taken(golf_room1)},
                                                    {forum, announce(forum) + title_taken(tabi_room3)}};
  for (const auto& [first, second] : {std::pair{patio, forum}, std::pair{forum, patio}}) {
    SCOPED_TRACE(first + " " + second);
    SampleSite site;
    std::map<std::string, std::string> before = index_contents(site, {patio, forum});

    test::RunResult menu_run = site.run({first, second}, "0\n0\n");
    EXPECT_EQ(menu_run.exit_code, 0) << menu_run.err;
    EXPECT_EQ(after_reading(menu_run.out), shown.at(first) + shown.at(second));

    test::RunResult preview = site.run({"--list", "-t", first, second});
    EXPECT_EQ(preview.exit_code, 0) << preview.err;
    EXPECT_EQ(after_reading(preview.out), listed.at(first) + listed.at(second));

    test::RunResult run = site.run({"-t", first, second});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(after_reading(run.out), taken.at(first) + taken.at(second));
    std::map<std::string, std::string> after = index_contents(site, {patio, forum});
    EXPECT_EQ(after[patio], with_signboard_title(before[patio], golf_room1));
    EXPECT_EQ(after[forum], before[forum]);
    EXPECT_EQ(leftovers(site), std::vector<std::string>{});
  }
}

// Standard input ends while the first of three archived files is being
// edited: the unconfirmed change is dropped, every file is still closed and
// packed back unchanged, and the run ends.
TEST(SampleRun, EndOfInputInTheMiddleOfADialogueOverSeveralFiles) {
  SampleSite site;
  const std::vector<std::string> names = {"FPROG%5.IDX", "FPROG&1.IDX", "FPROG_1.IDX"};
  std::map<std::string, std::string> before = index_contents(site, names);

  test::RunResult r = site.run({"FPROG*.IDX"}, "1\nFPROG\ny\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string out = after_reading(r.out);
  std::size_t first = out.find(announce(names[0]));
  std::size_t question = out.find(another() + display("FPROG", forum_room_line("15"), "雑談") + final_question());
  std::size_t second = out.find(announce(names[1]));
  std::size_t third = out.find(announce(names[2]));
  EXPECT_EQ(first, 0u) << out;
  EXPECT_LT(first, question);
  EXPECT_NE(second, std::string::npos);
  EXPECT_LT(question, second);
  EXPECT_LT(second, third);
  ASSERT_NE(third, std::string::npos) << out;
  // Each remaining file asks once and takes the end for 0.
  std::size_t prompts = 0;
  for (std::size_t p = out.find(item_prompt()); p != std::string::npos; p = out.find(item_prompt(), p + 1)) ++prompts;
  EXPECT_EQ(prompts, 3u) << out;

  EXPECT_EQ(index_contents(site, names), before);
  EXPECT_EQ(leftovers(site), std::vector<std::string>{});
}

// A run stopped during a pack left the backup beside a target that it had
// already moved away: the next run puts it back before the search, so the
// search meets the file and it is worked on.
TEST(SampleRun, LeftBackupIsPutBackBeforeTheSearch) {
  SampleSite site;
  const std::string name = "FPROG_1.IDX";
  std::string before = index_contents(site, {name})[name];
  const std::string backup = ".FPROG_1.IDX.veldmor-backup";
  ASSERT_EQ(std::rename((site.log + "/" + name).c_str(), (site.log + "/" + backup).c_str()), 0);

  test::RunResult r = site.run({"FPROG_*.IDX"}, "0\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("put back " + name + " from " + backup), std::string::npos) << r.err;
  EXPECT_EQ(after_reading(r.out),
            announce(name) + display("FPROG", forum_room_line("1"), "案内") + menu() + item_prompt());
  EXPECT_FALSE(test::file_exists(site.log + "/" + backup));
  EXPECT_EQ(index_contents(site, {name})[name], before);
  EXPECT_EQ(leftovers(site), std::vector<std::string>{});
}

// A pack command that exits 0 but stores the working copy cut short: the
// archive check catches it, the original stays, the edit is kept aside and
// named, and the run ends with exit code 2.
TEST(SampleRun, PackThatDropsBytesIsNotTakenForStored) {
  SampleSite site;
  const std::string name = "FPROG_1.IDX";
  const std::string before = test::read_bytes(site.log + "/" + name);
  const std::string index_before = index_contents(site, {name})[name];
  // Packs the working copy's first 150 bytes alone, with the real archiver.
  const std::string cut = site.tmp / "cut";
  test::make_dir(cut);
  test::write_fake_archiver(site.root + "/c/QORV/cutpack",
                            "copy-head 150 $2 " + cut + "/QORVIND.$$$\n"
                            "run " VELDMOR_LZH_BINARY " a $1 " + cut + "/QORVIND.$$$\n");
  std::string cfg = test::read_bytes(site.cfg);
  std::size_t at = cfg.find("pt veldmor-lzh a");
  ASSERT_NE(at, std::string::npos);
  cfg.replace(at, std::string("pt veldmor-lzh a").size(), "pt cutpack");
  test::write_bytes(site.cfg, cfg);

  test::RunResult r = site.run({"-t", name});
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.err.find("(exit status 0, but the member QORVIND.$$$ holds 150 bytes"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("kept as C:\\QORV\\WORK\\QORVIND.001"), std::string::npos) << r.err;
  EXPECT_EQ(test::read_bytes(site.log + "/" + name), before);
  std::string kept = test::read_bytes(site.work + "/QORVIND.001");
  EXPECT_EQ(kept.size(), index_before.size());
  EXPECT_EQ(kept.substr(110), index_before.substr(110));
  EXPECT_NE(kept.substr(0, 110), index_before.substr(0, 110));  // the title the run took
}

// A file skipped for a reason that is not its content gets the rejection
// line on standard output and the real reason on standard error; nothing
// is changed and nothing is left behind.
TEST(SampleRun, SkipsForOtherReasonsThanTheContentSayWhy) {
  const std::string name = "FPROG_1.IDX";
  struct Case {
    std::string label;
    std::function<void(const SampleSite&)> arrange;
    std::vector<std::string> said;  // on standard error, each
  };
  const std::vector<Case> cases = {
      {"the archiver is missing",
       [](const SampleSite& site) {
         std::string cfg = test::read_bytes(site.cfg);
         std::size_t at = cfg.find("\r\nut ");
         ASSERT_NE(at, std::string::npos);
         cfg.insert(at + 5, "NOSUCHARC/");
         test::write_bytes(site.cfg, cfg);
       },
       {"cannot run \"NOSUCHARC/", "left no working copy"}},
      {"the archive is damaged",
       [&name](const SampleSite& site) {
         std::string bytes = test::read_bytes(site.log + "/" + name);
         bytes[bytes.size() - 3] ^= 0x10;
         test::write_bytes(site.log + "/" + name, bytes);
       },
       {"left no working copy", "the archive is damaged"}},
      {"the work directory is a file",
       [](const SampleSite& site) {
         std::filesystem::remove_all(test::fs_path(site.work));
         test::write_bytes(site.work, "a file where the work directory should be");
       },
       {"no file can be made in the work directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SampleSite site;
    c.arrange(site);
    const std::string before = test::read_bytes(site.log + "/" + name);
    test::RunResult r = site.run({"-t", name});
    // A file the run was to change and could not: said, and not as "no
    // index file".
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(after_reading(r.out), "") << r.out;
    for (const std::string& said : c.said) EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
    EXPECT_EQ(test::read_bytes(site.log + "/" + name), before);
    if (std::filesystem::is_directory(test::fs_path(site.work))) {
      EXPECT_EQ(leftovers(site), std::vector<std::string>{});
    }
  }
}

// A [TITLE] section without usable rules ends the run after the "Reading"
// message, with the reader's bytes on standard error, before any file of
// the log directory or the work directory is touched.
TEST(SampleRun, RefusedTitleRulesEndTheRunBeforeAnyIndexFile) {
  SampleSite site;
  const std::string cfg = test::read_bytes(site.cfg);
  const std::size_t title_at = cfg.find("[TITLE]\r\n");
  ASSERT_NE(title_at, std::string::npos);
  const std::string no_rule = "QORV.CFG format error    no title picup rule(tc#n/tp#n)";
  struct Case {
    std::string label;
    std::string section;  // after the [TITLE] line, to the end of the file
    std::string err;
  };
  const std::vector<Case> cases = {
      {"comments only", "; タイトル取り出し規則\r\n\x1A", no_rule},
      {"a class without patterns", "tc#1発言のタイトル\r\ntc#2返信\r\ntp#2Re:*\r\n\x1A", no_rule},
      {"a pattern before its class", "tp#1タイトル：*\r\ntc#1発言のタイトル\r\n\x1A", no_rule},
      {"keys compare exactly", "tc#a発言のタイトル\r\ntp#Aタイトル：*\r\n\x1A", no_rule},
      {"an empty class text at the end of the file",
       "tc#1発言のタイトル\r\ntp#1タイトル：*\r\ntc#2", "QORV.CFG format error   no rule found in tc#2\n"},
      {"an empty class text before the Ctrl-Z",
       "tc#1発言のタイトル\r\ntp#1タイトル：*\r\ntc#3\x1A", "QORV.CFG format error   no rule found in tc#3\n"},
      {"an empty pattern text at the end of the file",
       "tc#1発言のタイトル\r\ntp#1タイトル：*\r\ntc#2返信\r\ntp#2", "QORV.CFG format error   no rule found in tp#2\n"},
  };
  const std::map<std::string, std::string> log_before = directory_snapshot(site.log);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::write_bytes(site.cfg, cfg.substr(0, title_at) + "[TITLE]\r\n" + c.section);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"*.IDX"}, {"-t", "FPROG%5.IDX"}}) {
      test::RunResult r = site.run(args, "4\ny\nn\ny\n");
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(after_reading(r.out), "");
    }
  }
  EXPECT_EQ(directory_snapshot(site.log), log_before);
  EXPECT_EQ(directory_snapshot(site.work), (std::map<std::string, std::string>{}));

  // The sample's own section passes.
  test::write_bytes(site.cfg, cfg);
  test::RunResult r = site.run({"NONE.IDX"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace veldmor::e2e
