// Compiled to CP932: the expected texts here are Shift-JIS bytes, written
// out independently of the program's own texts.
#include "index/index_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "index/console_input.h"
#include "index/working_copy.h"
#include "support/child_run.h"
#include "support/dialogue_texts.h"
#include "support/file_bytes.h"
#include "support/test_support.h"

namespace veldmor {
namespace {
using namespace test::dialogue;

TEST(EditorTexts, SomeTextsAgainstTheirBytes) {
  EXPECT_EQ(item_prompt(), test::from_hex("8D 80 96 DA 94 D4 8D 86 28 30 2D 34 29 20 3E"));
  EXPECT_EQ(another(), test::from_hex("91 BC 82 CC 8D 80 96 DA 82 F0 8F 43 90 B3 82 B5 82 DC 82 B7 "
                                    "82 A9 81 48 20 28 79 2F 6E 29 20 3A 20"));
  EXPECT_EQ(home_party_room_line(),
            test::from_hex("82 51 81 44 82 67 82 6F 82 C8 82 CC 82 C5 89 EF 8B 63 8E BA 94 D4 "
                           "8D 86 82 CD 82 A0 82 E8 82 DC 82 B9 82 F1 0A"));
  EXPECT_EQ(announce("X"), test::from_hex("0A 20 81 9A 81 9A 81 9A 20 91 80 8D EC 91 CE 8F DB 83 "
                                          "74 83 40 83 43 83 8B 96 BC 20 3D 20 58 20 81 9A 81 9A "
                                          "81 9A 0A"));
  EXPECT_EQ(title_taken("X"), test::from_hex("89 EF 8B 63 8E BA 83 5E 83 43 83 67 83 8B 81 46 20 58 0A"));
  EXPECT_EQ(signboard_missing("P"), test::from_hex("8A C5 94 C2 83 74 83 40 83 43 83 8B 28 20 50 20 29 "
                                                   "20 82 AA 8C A9 82 C2 82 A9 82 E8 82 DC 82 B9 82 F1 0A"));
}

// --- Running the editor on a fixture file ----------------------------------

// A header whose text fields hold bytes behind their NULs, and data behind
// the header: a write must change the field's bytes and nothing else.
std::string index_file() {
  std::string leading = std::string("qorv index file ver1.9") + '\0';
  for (std::size_t i = leading.size(); i < test::index_leading_area_size; ++i) leading += static_cast<char>(0x80 + i);
  return test::index_file_bytes({.leading_area = leading,
                                 .room_number = 3,
                                 .forum_name = std::string("FABCD\0zzzzzz", 12),
                                 .room_title = std::string("Old title\0", 10) + std::string(31, 'q'),
                                 .body = "rest of the index file\x01\x02"});
}

struct EditRun {
  int result = -1;
  std::string out;
  std::string err;
  std::string file;  // the index file afterwards
};

constexpr int not_index_file = static_cast<int>(EditResult::NotIndexFile);
constexpr int done = static_cast<int>(EditResult::Done);
constexpr int store_failed = static_cast<int>(EditResult::StoreFailed);

struct EditSetup {
  std::string target = "ABCD_3.IDX";
  ForumKind kind = ForumKind::Forum;
  bool auto_title = false;
  std::string signboard;          // contents of the signboard file ABCD_, when given
  bool signboard_here = false;    // signboard_dir empty, file in the current directory
  bool read_only_stream = false;  // the stream cannot be written
  std::string file = index_file();
};

// The editor on one file, in a child run in the file's directory: the
// directory, the target, then the kind and the flags of EditSetup.
int editor_child(const std::vector<std::string>& args) {
  const std::string& dir = args.at(0);
  SuiteSettings settings;
  settings.target_path = args.at(1);
  settings.forum_kind = static_cast<ForumKind>(std::stoi(args.at(2)));
  settings.auto_title = args.at(3) == "1" ? 1 : 0;
  if (args.at(4) != "1") settings.signboard_dir = dir + "/kanban/";
  const std::string path = dir + "/" + settings.target_path;
  std::optional<DosFile> stream = args.at(5) == "1" ? open_file(path, OpenMode::Read)
                                                    : open_index_file(settings, path);
  if (!stream) return 101;
  return static_cast<int>(edit_index_header(settings, *stream, path));
}
const bool editor_registered = test::register_child_body("editor", &editor_child);

EditRun run_editor(const EditSetup& setup, const std::string& input, test::TempDir& dir) {
  test::make_dir(dir / "kanban");
  std::string path = dir / setup.target;
  test::write_bytes(path, setup.file);
  if (!setup.signboard.empty()) {
    test::write_bytes(setup.signboard_here ? dir / "ABCD_" : dir / "kanban/ABCD_", setup.signboard);
  }
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  test::RunOptions options;
  options.cwd = dir.path;
  options.input = input;
  // A dialogue that never ends is a failure, not a hang.
  options.timeout_seconds = 20;
  test::ChildResult r = test::run_in_child(
      "editor",
      {dir.path, setup.target, std::to_string(static_cast<int>(setup.kind)), flag(setup.auto_title),
       flag(setup.signboard_here), flag(setup.read_only_stream)},
      options);
  return {r.exit_code, r.out, r.err, test::read_bytes(path)};
}

EditRun run_editor(const EditSetup& setup, const std::string& input) {
  test::TempDir dir;
  return run_editor(setup, input, dir);
}

// Where the header's fields begin, for the bytes a write changes.
constexpr std::size_t room_number_at = test::index_room_number_at;
constexpr std::size_t forum_name_at = test::index_forum_name_at;
constexpr std::size_t room_title_at = test::index_room_title_at;

std::string with(std::string bytes, std::size_t offset, const std::string& part) {
  return bytes.replace(offset, part.size(), part);
}

const std::string start = announce("ABCD_3.IDX") + display("FABCD", forum_room_line("3"), "Old title") + menu();

TEST(Editor, ChoiceZeroFirstEndsWithoutQuestionOrWrite) {
  EditRun run = run_editor({}, "0\n");
  EXPECT_EQ(run.result, done);
  EXPECT_EQ(run.out, start + item_prompt());
  EXPECT_EQ(run.file, index_file());
}

TEST(Editor, DisplayShowsNegativeNumbersAndFieldsWithoutNul) {
  EditSetup setup;
  setup.file = with(index_file(), room_number_at, "\xFF\xFF" "ABCDEFGHIJKL");  // no NUL in the forum name
  EditRun run = run_editor(setup, "0\n");
  EXPECT_EQ(run.out, announce("ABCD_3.IDX") +
                         display("ABCDEFGHIJKL", forum_room_line("-1"), "Old title") + menu() +
                         item_prompt());
}

TEST(Editor, ForumNameChangedAndWritten) {
  EditRun run = run_editor({}, "1\nNEWNAME\ny\nn\ny\n");
  EXPECT_EQ(run.result, done);
  EXPECT_EQ(run.out, start + item_prompt() + forum_name_asked("NEWNAME") + another() +
                         display("NEWNAME", forum_room_line("3"), "Old title") + final_question());
  EXPECT_EQ(run.file, with(index_file(), forum_name_at, std::string("NEWNAME\0", 8)));
  EXPECT_EQ(run.err, "");
}

TEST(Editor, FieldValuesAreCutToTheirLimits) {
  struct Case {
    std::string item, typed, shown;
    std::size_t offset;
    std::string stored;
  };
  const std::string t45 = "0123456789012345678901234567890123456789ABCDE";
  const Case cases[] = {
      {"1", "ABCDEFGHIJKLM", "ABCDEFGHIJK", forum_name_at, std::string("ABCDEFGHIJK\0", 12)},
      {"1", "", "", forum_name_at, std::string("\0", 1)},  // an empty value empties the field
      {"2", "123", "12", room_number_at, "\x0C\x00"},
      {"2", "-5", "-5", room_number_at, "\xFB\xFF"},
      {"2", "ab", "ab", room_number_at, std::string("\0\0", 2)},
      {"2", " 7", " 7", room_number_at, std::string("\x07\0", 2)},
      {"3", t45, t45.substr(0, 40), room_title_at, t45.substr(0, 40) + std::string("\0", 1)},
      // The plain byte cut of a field may keep a lead byte alone; the user saw it.
      {"3", std::string(39, 'a') + "会", std::string(39, 'a') + "\x89", room_title_at,
       std::string(39, 'a') + "\x89" + std::string("\0", 1)},
  };
  for (const auto& c : cases) {
    EditRun run = run_editor({}, c.item + "\n" + c.typed + "\ny\nn\ny\n");
    std::string asked = c.item == "1"   ? forum_name_asked(c.shown)
                        : c.item == "2" ? room_number_asked(c.shown)
                                        : room_title_asked(c.shown);
    EXPECT_NE(run.out.find(asked + another()), std::string::npos) << c.typed;
    EXPECT_EQ(run.file, with(index_file(), c.offset, c.stored)) << c.typed;
  }
}

TEST(Editor, RoomNumberShownAfterTheChangeAndOtherItemsAfterAYes) {
  // 05 begins with 0 but is a change; the next cycle shows the display again.
  EditRun run = run_editor({}, "2\n05\ny\ny\n3\nNew\ny\nn\ny\n");
  EXPECT_EQ(run.out, start + item_prompt() + room_number_asked("05") + another() +
                         display("FABCD", forum_room_line("5"), "Old title") + menu() + item_prompt() +
                         room_title_asked("New") + another() +
                         display("FABCD", forum_room_line("5"), "New") + final_question());
  EXPECT_EQ(run.file, with(with(index_file(), room_number_at, std::string("\x05\0", 2)), room_title_at,
                           std::string("New\0", 4)));
}

TEST(Editor, FieldAnsweredNoRepeatsThePromptWithoutTheDisplay) {
  EditRun run = run_editor({}, "1\nX\nn\n\n9\n0\n");
  // Then an empty line and an unknown item: the prompt again each time.
  EXPECT_EQ(run.out, start + item_prompt() + forum_name_asked("X") + item_prompt() + item_prompt() +
                         item_prompt());
  EXPECT_EQ(run.file, index_file());
}

TEST(Editor, FinalQuestionAnsweredNoWritesNothing) {
  EditRun run = run_editor({}, "1\nX\ny\nn\nn\n");
  EXPECT_EQ(run.result, done);
  EXPECT_EQ(run.out, start + item_prompt() + forum_name_asked("X") + another() +
                         display("X", forum_room_line("3"), "Old title") + final_question());
  EXPECT_EQ(run.file, index_file());
}

TEST(Editor, YesIsAFirstByteOfYInEitherCase) {
  struct Case { std::string answer; bool yes; };
  const Case cases[] = {{"y", true}, {"Y", true}, {"yes", true}, {"Yes", true},
                        {"", false}, {"n", false}, {" y", false}, {"ｙ", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(is_yes_answer(c.answer), c.yes) << c.answer;
    EditRun run = run_editor({}, "1\nX\ny\nn\n" + c.answer + "\n");
    EXPECT_EQ(run.file == index_file(), !c.yes) << c.answer;
  }
}

TEST(Editor, EndOfInputEndsTheDialogue) {
  // In a field prompt: the confirmation reads an empty line, the item
  // prompt then reads "0".
  EditRun run = run_editor({}, "1\nX\n");
  EXPECT_EQ(run.result, done);
  EXPECT_EQ(run.out, start + item_prompt() + forum_name_asked("X") + item_prompt());
  EXPECT_EQ(run.file, index_file());

  // After a change: no further change, and the final question is a no.
  run = run_editor({}, "1\nX\ny");
  EXPECT_EQ(run.result, done);
  EXPECT_EQ(run.out, start + item_prompt() + forum_name_asked("X") + another() +
                         display("X", forum_room_line("3"), "Old title") + final_question());
  EXPECT_EQ(run.file, index_file());

  run = run_editor({}, "");
  EXPECT_EQ(run.out, start + item_prompt());
}

TEST(Editor, LongLinesKeepTheirFirstBytes) {
  // The rest of a line longer than 99 bytes is dropped, not read as the next answer.
  EditRun run = run_editor({}, "1" + std::string(150, 'y') + "\nNAME\ny\nn\ny\n");
  EXPECT_EQ(run.file, with(index_file(), forum_name_at, std::string("NAME\0", 5)));
}

TEST(Editor, ANulEndsWhatWasTyped) {
  // Only "AB" and its NUL are stored; the bytes behind keep what they held.
  EditRun run = run_editor({}, std::string("1\nAB\0XY\ny\nn\ny\n", 15));
  EXPECT_EQ(run.file, with(index_file(), forum_name_at, std::string("AB\0", 3)));
  EXPECT_NE(run.out.find(forum_name_asked("AB")), std::string::npos) << run.out;
}

TEST(Editor, FilesWithoutTheMagicAreLeftAlone) {
  for (const std::string& bytes : {"QORV INDEX file ver1.9" + std::string(100, '\0'),
                                   index_file().substr(0, 109), std::string()}) {
    EditSetup setup;
    setup.file = bytes;
    EditRun run = run_editor(setup, "1\nX\ny\nn\ny\n");
    EXPECT_EQ(run.result, not_index_file);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.file, bytes);
  }
}

TEST(Editor, FailedWriteIsReported) {
  EditSetup setup;
  setup.read_only_stream = true;
  EditRun run = run_editor(setup, "1\nX\ny\nn\ny\n");
  EXPECT_EQ(run.result, store_failed);
  EXPECT_NE(run.err.find("ABCD_3.IDX"), std::string::npos) << run.err;
  EXPECT_EQ(run.file, index_file());

  // Declined at the final question: nothing to store, nothing failed.
  run = run_editor(setup, "1\nX\ny\nn\nn\n");
  EXPECT_EQ(run.result, done);
  EXPECT_EQ(run.err, "");
}

// --- The room title from the signboard file --------------------------------

std::string room_line(const std::string& token, const std::string& title) {
  return test::signboard_room_line(token, title);
}

const std::string signboard = "ABCD forum\r\n番号　発言 (未読)  タイトル\r\n" +
                              room_line("1", "第一会議室") + room_line("3", "Room three") +
                              room_line("3", "Second three");

TEST(Editor, SignboardTitleTaken) {
  test::TempDir dir;
  EditSetup setup;
  setup.signboard = signboard;
  EditRun run = run_editor(setup, "4\ny\nn\ny\n", dir);
  EXPECT_EQ(run.out, start + item_prompt() + title_confirm("Room three") + another() +
                         display("FABCD", forum_room_line("3"), "Room three") + final_question());
  // Forty bytes of title and NULs; the field's last byte stays.
  EXPECT_EQ(run.file, with(index_file(), room_title_at, "Room three" + std::string(30, '\0')));
}

TEST(Editor, SignboardTitleDeclinedOrNotFound) {
  EditSetup setup;
  setup.signboard = signboard;
  // Declined: no message, the prompt repeats; the second line of room 3 is not offered.
  EditRun run = run_editor(setup, "4\nn\n0\n");
  EXPECT_EQ(run.out, start + item_prompt() + title_confirm("Room three") + item_prompt());
  EXPECT_EQ(run.file, index_file());

  setup.target = "ABCD_5.IDX";  // no line for room 5
  run = run_editor(setup, "4\n0\n");
  EXPECT_EQ(run.out, announce("ABCD_5.IDX") + display("FABCD", forum_room_line("3"), "Old title") +
                         menu() + item_prompt() + not_found() + item_prompt());

  test::TempDir dir;
  setup = EditSetup{};  // no signboard file
  run = run_editor(setup, "4\n0\n", dir);
  EXPECT_EQ(run.out, start + item_prompt() + signboard_missing(dir / "kanban/ABCD_") + not_found() +
                         item_prompt());
  EXPECT_EQ(run.file, index_file());
}

TEST(Editor, AutoTitleWritesWithoutQuestions) {
  EditSetup setup;
  setup.auto_title = true;
  setup.signboard = signboard;
  EditRun run = run_editor(setup, "");
  EXPECT_EQ(run.result, done);
  EXPECT_EQ(run.out, announce("ABCD_3.IDX") + title_taken("Room three"));
  EXPECT_EQ(run.file, with(index_file(), room_title_at, "Room three" + std::string(30, '\0')));

  // The signboard file in the current directory when no directory is known.
  setup.signboard_here = true;
  setup.target = "ABCD%1.IDX";
  run = run_editor(setup, "");
  EXPECT_EQ(run.out, announce("ABCD%1.IDX") + title_taken("第一会議室"));
  EXPECT_EQ(run.file, with(index_file(), room_title_at, "第一会議室" + std::string(30, '\0')));

  // A name stored in lower case gives the same room and signboard file.
  setup.signboard_here = false;
  setup.target = "abcd_3.idx";
  run = run_editor(setup, "");
  EXPECT_EQ(run.out, announce("abcd_3.idx") + title_taken("Room three"));
  EXPECT_EQ(run.file, with(index_file(), 69, "Room three" + std::string(30, '\0')));

  test::TempDir dir;
  setup = EditSetup{};
  setup.auto_title = true;
  run = run_editor(setup, "", dir);
  EXPECT_EQ(run.result, done);
  EXPECT_EQ(run.out, announce("ABCD_3.IDX") + signboard_missing(dir / "kanban/ABCD_") + not_found());
  EXPECT_EQ(run.file, index_file());
}

TEST(Editor, HomePartyShowsNoRoomNumberAndTakesTheFirstLine) {
  EditSetup setup;
  setup.kind = ForumKind::HomeParty;
  setup.signboard = "ＨＰの題名\r\n" + signboard;
  EditRun run = run_editor(setup, "2\n4\ny\nn\ny\n");
  std::string hp_start = announce("ABCD_3.IDX") + display("FABCD", home_party_room_line(), "Old title") + menu();
  // Item 2 does nothing; the title is shown with its line end.
  EXPECT_EQ(run.out, hp_start + item_prompt() + item_prompt() + title_confirm("ＨＰの題名\n") + another() +
                         display("FABCD", home_party_room_line(), "ＨＰの題名") + final_question());
  EXPECT_EQ(run.file, with(index_file(), room_title_at, "ＨＰの題名" + std::string(30, '\0')));
}

TEST(Editor, PatioShowsTheFixedLineAndTakesRoomOne) {
  EditSetup setup;
  setup.kind = ForumKind::Patio;
  setup.signboard = signboard;
  EditRun run = run_editor(setup, "2\n4\ny\nn\ny\n");
  std::string patio_start = announce("ABCD_3.IDX") + display("FABCD", patio_room_line(), "Old title") + menu();
  EXPECT_EQ(run.out, patio_start + item_prompt() + item_prompt() + title_confirm("第一会議室") + another() +
                         display("FABCD", patio_room_line(), "第一会議室") + final_question());
  EXPECT_EQ(run.file, with(index_file(), room_title_at, "第一会議室" + std::string(30, '\0')));
}

}  // namespace
}  // namespace veldmor
