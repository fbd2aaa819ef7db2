#include "comms/craft_dat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "support/child_run.h"
#include "support/file_bytes.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::craft_data_dir_at;
using test::craft_data_dir_slot;
using test::craft_party_record_size;
using test::craft_party_table_at;

// The forum table names files too, but it decides nothing.
std::string craft_dat(const std::string& signboard_dir, const std::string& data_dir,
                      const std::vector<test::CraftParty>& parties) {
  return test::craft_dat_bytes({.signboard_dir = signboard_dir,
                                .data_dir = data_dir,
                                .forums = {"FOR"},
                                .parties = parties,
                                .filler = true});
}

// The reader for each target in turn, in a child: the configured kind, then
// the targets; one line per target: kind, loaded flag and the two
// directories. Between targets, "+AIR=VALUE" sets AIR and "+TO<FROM" copies
// the file FROM over TO, as a user may while a run goes on.
int reader_child(const std::vector<std::string>& args) {
  SuiteSettings settings;
  settings.forum_kind = static_cast<ForumKind>(std::stoi(args.at(0)));
  settings.data_dir = "CFG\\";
  CraftDatState state;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].rfind("+AIR=", 0) == 0) {
      test::set_env("AIR", args[i].substr(5));
      continue;
    }
    if (std::size_t from = args[i].find('<'); args[i][0] == '+' && from != std::string::npos) {
      test::write_bytes_behind_layer(args[i].substr(1, from - 1), test::read_bytes(args[i].substr(from + 1)));
      continue;
    }
    settings.target_path = args[i];
    read_craft_dat(settings, state);
    console_out(std::to_string(static_cast<int>(settings.forum_kind)) + " " +
                std::to_string(settings.craft_dat_loaded) + " [" + settings.signboard_dir + "] [" +
                settings.data_dir + "]\n");
  }
  return 0;
}
const bool reader_registered = test::register_child_body("craft-dat-reader", &reader_child);

// Runs the reader child in `cwd`, with AIR as given (nullopt: unset).
std::vector<std::string> run_reader(const std::string& cwd, std::optional<std::string> air,
                                    const std::vector<std::string>& targets,
                                    ForumKind configured = ForumKind::Forum) {
  std::vector<std::string> args{std::to_string(static_cast<int>(configured))};
  args.insert(args.end(), targets.begin(), targets.end());
  test::RunOptions options;
  options.cwd = cwd;
  options.env["AIR"] = air;
  test::ChildResult r = test::run_in_child("craft-dat-reader", args, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(r.out.substr(start, nl - start));
  return lines;
}

TEST(CraftDat, KindOfEachFileFromTheHomePartyAndPatioTable) {
  test::TempDir dir;
  test::write_bytes(dir / "CRAFT.DAT",
                    craft_dat("C:\\AIR\\KANBAN\\", "C:\\AIR\\DATA\\",
                              {{"HP0", 0}, {"PAT", 1}, {"HP2", 2}, {"abc", 1},
                               {"DUP", 1}, {"DUP", 0}, {"ABC", 0}, {"HPNEKO", 0},
                               {"PTGOLF_3", 1}, {"\x83\x41", 1}}));
  struct Case { std::string target; int kind; };
  const Case cases[] = {
      {"HP0.IDX", 1},  {"PAT.IDX", 2}, {"HP2.IDX", 1},
      {"DUP.IDX", 2},                   // the first of two records decides
      {"ABC.IDX", 2},  {"ABC.LOG", 2},  // case aside, "abc" comes first; any extension
      {"abc", 2},      {"FOR.IDX", 0},  // names in the forum table count for nothing
      {"PAT_3.IDX", 0},                 // the whole name, not its name part
      {"HPNEK.IDX", 0},                 // nor the start of a longer name
      {"hpneko.idx", 1}, {"ptgolf_3.idx", 2},  // names stored in lower case
      // The second byte of a double-byte character is not a letter to fold.
      {"\x83\x41.IDX", 2}, {"\x83\x61.IDX", 0},
  };
  std::vector<std::string> targets;
  for (const auto& c : cases) targets.push_back(c.target);
  auto lines = run_reader(dir.path, dir.path, targets);
  ASSERT_EQ(lines.size(), targets.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], std::to_string(cases[i].kind) + " 1 [C:\\AIR\\KANBAN\\] [C:\\AIR\\DATA\\]")
        << cases[i].target;
  }
}

TEST(CraftDat, EachFileStartsFromTheConfiguredKind) {
  test::TempDir dir;
  test::write_bytes(dir / "CRAFT.DAT", craft_dat("K\\", "D\\", {{"HP", 0}, {"PAT", 1}}));
  auto lines = run_reader(dir.path, dir.path, {"PAT.IDX", "OTHER.IDX", "HP.IDX", "X.IDX"});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 1), "2");
  EXPECT_EQ(lines[1].substr(0, 1), "0");
  EXPECT_EQ(lines[2].substr(0, 1), "1");
  EXPECT_EQ(lines[3].substr(0, 1), "0");

  // The kind the configuration gave ([HPATIO]) is what each file starts from.
  lines = run_reader(dir.path, dir.path, {"HP.IDX", "OTHER.IDX"}, ForumKind::Patio);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 1), "1");
  EXPECT_EQ(lines[1].substr(0, 1), "2");
}

// A run reads CRAFT.DAT for every file: what changed in it, or in AIR,
// since the file before counts for the next.
TEST(CraftDat, EachFileReadsItAnew) {
  test::TempDir dir;
  test::make_dir(dir / "air");
  test::write_bytes(dir / "air/CRAFT.DAT", craft_dat("K\\", "D\\", {{"HP", 0}, {"PAT", 1}}));
  // The same size: only the kinds and names of the parties differ.
  test::write_bytes(dir / "swapped", craft_dat("K\\", "D\\", {{"HP", 1}, {"PA", 0}}));
  test::write_bytes(dir / "CRAFT.DAT", craft_dat("HERE\\", "HERE\\", {{"PAT", 0}}));
  auto lines = run_reader(dir.path, dir / "air",
                          {"HP.IDX", "PAT.IDX", "+" + dir / "air/CRAFT.DAT<" + dir / "swapped", "HP.IDX",
                           "PAT.IDX", "PA.IDX", "+AIR=", "PAT.IDX"});
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "1 1 [K\\] [D\\]");
  EXPECT_EQ(lines[1], "2 1 [K\\] [D\\]");
  EXPECT_EQ(lines[2], "2 1 [K\\] [D\\]");
  EXPECT_EQ(lines[3], "0 1 [K\\] [D\\]");
  EXPECT_EQ(lines[4], "1 1 [K\\] [D\\]");
  EXPECT_EQ(lines[5], "1 1 [HERE\\] [HERE\\]");  // AIR emptied: the current directory's
}

TEST(CraftDat, AirWithAndWithoutBackslashAndUnset) {
  test::TempDir dir;
  test::make_dir(dir / "air");
  test::write_bytes(dir / "air/CRAFT.DAT", craft_dat("SIGN\\", "DATA\\", {}));
  test::write_bytes(dir / "CRAFT.DAT", craft_dat("HERE\\", "HERE\\", {}));
  const std::string expected_air = "0 1 [SIGN\\] [DATA\\]";
  EXPECT_EQ(run_reader(dir.path, dir / "air", {"A.IDX"}),
            std::vector<std::string>{expected_air});
  EXPECT_EQ(run_reader(dir.path, dir / "air\\", {"A.IDX"}),
            std::vector<std::string>{expected_air});
  EXPECT_EQ(run_reader(dir.path, std::string("air"), {"A.IDX"}),
            std::vector<std::string>{expected_air});
  // Unset or empty: CRAFT.DAT in the current directory.
  EXPECT_EQ(run_reader(dir.path, std::nullopt, {"A.IDX"}),
            std::vector<std::string>{"0 1 [HERE\\] [HERE\\]"});
  EXPECT_EQ(run_reader(dir.path, std::string(""), {"A.IDX"}),
            std::vector<std::string>{"0 1 [HERE\\] [HERE\\]"});
  // Missing: nothing changes.
  EXPECT_EQ(run_reader(dir.path, dir / "nowhere", {"A.IDX"}),
            std::vector<std::string>{"0 0 [] [CFG\\]"});
}

TEST(CraftDat, ForeignOrShortFilesChangeNothing) {
  const std::string unchanged = "0 0 [] [CFG\\]";
  const std::size_t block_end = craft_data_dir_at + craft_data_dir_slot;  // the directory block's end
  std::string good = craft_dat("SIGN\\", "DATA\\", {{"PAT", 1}});
  struct Case { std::string name; std::string bytes; std::string expected; };
  std::string second_word = good;
  second_word[2] = '\x01';
  std::string swapped = good;
  swapped[0] = '\x24';
  swapped[1] = '\x17';
  const Case cases[] = {
      {"good", good, "2 1 [SIGN\\] [DATA\\]"},
      {"second word not zero", second_word, unchanged},
      {"byte order swapped", swapped, unchanged},
      {"three bytes", good.substr(0, 3), unchanged},
      {"ends inside the directory block", good.substr(0, block_end - 1), unchanged},
      {"ends after the directory block", good.substr(0, block_end), "0 1 [SIGN\\] [DATA\\]"},
      // The patio record is cut one byte short: only full records count.
      {"ends inside the first record", good.substr(0, craft_party_table_at + craft_party_record_size - 1),
       "0 1 [SIGN\\] [DATA\\]"},
      {"ends after the first record", good.substr(0, craft_party_table_at + craft_party_record_size),
       "2 1 [SIGN\\] [DATA\\]"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::write_bytes(dir / "CRAFT.DAT", c.bytes);
    EXPECT_EQ(run_reader(dir.path, dir.path, {"PAT.IDX"}), std::vector<std::string>{c.expected})
        << c.name;
  }
}

TEST(CraftDat, DirectoryStringsFillTheirSlotsWithoutCut) {
  test::TempDir dir;
  std::string sign(128, 'S');   // no NUL in its slot: taken whole
  std::string data(150, 'D');   // longer than 49, NUL inside its slot
  std::string bytes = craft_dat(sign, data, {});
  bytes.replace(craft_data_dir_at + craft_data_dir_slot, 4, "XXXX");  // behind the slot: not part of it
  test::write_bytes(dir / "CRAFT.DAT", bytes);
  EXPECT_EQ(run_reader(dir.path, dir.path, {"A.IDX"}),
            std::vector<std::string>{"0 1 [" + sign + "] [" + data + "]"});

  std::string full_data(craft_data_dir_slot, 'D');
  test::write_bytes(dir / "CRAFT.DAT", craft_dat("S\\", full_data, {}));
  EXPECT_EQ(run_reader(dir.path, dir.path, {"A.IDX"}),
            std::vector<std::string>{"0 1 [S\\] [" + full_data + "]"});
}

}  // namespace
}  // namespace veldmor
