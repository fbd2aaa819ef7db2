// Bad input of every kind through the real program: broken configuration
// files, headers, CRAFT.DAT and signboard files, odd file names, unmapped
// drives, unusable directories, read-only files and standard input that
// ends at any prompt. Each gives its documented outcome, never a crash, and
// changes no file but the one it was asked to change.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/dialogue_texts.h"
#include "support/file_bytes.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// A literal with NUL bytes inside, taken whole.
template <std::size_t N>
std::string with_nuls(const char (&s)[N]) {
  return std::string(s, N - 1);
}

const std::string good_config = "[OPTION]\nim 1\n[TITLE]\ntc#1x\ntp#1y\n";

std::string index_file(const std::string& forum = "FABCD", const std::string& title = "old title") {
  return test::index_file_bytes({.forum_name = forum, .room_title = title, .body = "entries of the index"});
}

std::string room_line(int number, const std::string& title) {
  return test::signboard_room_line("  " + std::to_string(number) + "   12 (  0)", title);
}

std::string signboard(const std::string& rooms) {
  // "番号　発言 (未読)", the column header line.
  return "FABCD signboard\r\n" + test::from_hex("94 D4 8D 86 81 40 94 AD 8C BE 20 28 96 A2 93 C7 29") +
         "\r\n" + rooms;
}

// CRAFT.DAT naming C:\AIR\KANBAN\ for signboard files and `patio` a patio.
std::string craft_dat(const std::string& patio = "ABCD_3") {
  return test::craft_dat_bytes(
      {.signboard_dir = "C:\\AIR\\KANBAN\\", .data_dir = "C:\\DATA\\", .parties = {{patio, 1}}});
}

// Every file under the root: its bytes and permission bits.
using Snapshot = std::map<std::string, std::pair<std::string, fs::perms>>;

Snapshot snapshot(const std::string& root) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(test::fs_path(root))) {
    std::string rel = test::path_bytes(fs::relative(e.path(), test::fs_path(root)));
    if (e.is_regular_file()) {
      s[rel] = {test::read_bytes(test::path_bytes(e.path())), e.status().permissions()};
    } else {
      s[rel] = {"<dir>", e.status().permissions()};
    }
  }
  return s;
}

std::set<std::string> changed_paths(const Snapshot& before, const Snapshot& after) {
  std::set<std::string> changed;
  for (const auto& [path, entry] : before) {
    auto it = after.find(path);
    if (it == after.end() || it->second != entry) changed.insert(path);
  }
  for (const auto& [path, entry] : after) {
    if (!before.count(path)) changed.insert(path);
  }
  return changed;
}

std::string joined(const std::set<std::string>& paths) {
  std::string s;
  for (const auto& p : paths) s += "[" + p + "] ";
  return s;
}

// Drive C: with QORV in C:\QORV, the index files in C:\LOG (the current
// directory), the communications program in C:\AIR and a work directory.
struct Site {
  test::TempDir root;
  std::string c = root / "c";
  std::string qorv = c + "/QORV";
  std::string log = c + "/LOG";
  std::string air = c + "/AIR";
  std::string work = c + "/WORK";

  explicit Site(const std::string& config = good_config) {
    for (const auto& d : {qorv, log, air + "/KANBAN", work}) test::make_dir(d);
    test::write_bytes(qorv + "/QORV.EXE", "MZ");
    test::write_bytes(qorv + "/QORV.CFG", config);
    test::write_bytes(air + "/CRAFT.DAT", craft_dat());
    test::write_bytes(air + "/KANBAN/ABCD_", signboard(room_line(1, "Patio room") + room_line(3, "Room three")));
  }

  test::RunResult run(const Args& args, const std::optional<std::string>& input = std::string("0\n")) const {
    test::RunOptions o;
    o.cwd = log;
    o.input = input;
    o.env = {{"VELDMOR_CONSOLE", "sjis"}, {"PATH", path_entry()}, {"AIR", air_entry()},
             {"VELDMOR_DRIVES", "C=" + c}};
    return test::run_program(test::veldmor_binary(), args, o);
  }

  // AIR, naming C:\AIR: on Windows its folder as this PC has it (there
  // C:\AIR is the PC's own folder), on POSIX the old PC's path.
  std::string air_entry() const {
#ifdef _WIN32
    return test::host_separators(air);
#else
    return "C:\\AIR";
#endif
  }

  // The PATH entry of C:\QORV. On Windows a relative one: the host path of
  // the folder begins with C: itself, which VELDMOR_DRIVES maps.
  std::string path_entry() const {
#ifdef _WIN32
    return "..\\QORV";
#else
    return qorv;
#endif
  }
};

// Runs and checks the common promises: a normal end, and no change but to
// the allowed paths.
test::RunResult run_checked(const Site& site, const Args& args, const std::optional<std::string>& input,
                            const std::set<std::string>& may_change, const std::string& label) {
  Snapshot before = snapshot(site.c);
  test::RunResult r = site.run(args, input);
  EXPECT_GE(r.exit_code, 0) << label << ": killed by a signal\n" << r.err;
  EXPECT_LE(r.exit_code, 2) << label;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << label << r.err;
  std::set<std::string> changed = changed_paths(before, snapshot(site.c));
  std::set<std::string> unexpected;
  for (const auto& p : changed)
    if (!may_change.count(p)) unexpected.insert(p);
  EXPECT_TRUE(unexpected.empty()) << label << ": changed " << joined(unexpected);
  return r;
}

// Pseudo-random bytes; without Ctrl-Z when `keep_ctrl_z` is false (a Ctrl-Z
// ends a text file, so nothing after it would be read).
std::string noise(std::size_t size, std::uint32_t seed, bool keep_ctrl_z = true) {
  std::string s(size, '\0');
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 23);
    if (!keep_ctrl_z && c == '\x1A') c = 'Z';
  }
  return s;
}

TEST(BadInput, ConfigurationFiles) {
  struct Case {
    const char* label;
    std::string config;
    int exit_code;
    std::string err;  // expected on standard error (when refused)
  };
  const std::string refused = "QORV.CFG format error";
  const Case cases[] = {
      {"binary noise", noise(64 * 1024, 7), 0, ""},
      {"binary noise before a good configuration", noise(4096, 9) + "\n" + good_config, 0, ""},
      {"one line of 1 MB", "[OPTION]\ntd " + std::string(1 << 20, 'A') + "\nim 1\n[TITLE]\ntc#1x\ntp#1y\n", 0, ""},
      {"a header line of 1 MB", "[" + std::string(1 << 20, 'O') + "]\n" + good_config, 0, ""},
      {"NUL bytes inside lines",
       with_nuls("[OPT\0ION]\nim\0 2\n[OPTION]\nim 1\ntd C:\\WO\0RK\n[TITLE]\ntc#1x\0y\ntp#1y\0\n"), 0, ""},
      {"a NUL right after a pattern's key leaves it no text",
       with_nuls("[OPTION]\nim 1\n[TITLE]\ntc#1x\ntp#1\0y\n"), 1, refused + "   no rule found in tp#1\n"},
      {"no line end at the end", "[OPTION]\nim 1\n[TITLE]\ntc#1x\ntp#1y", 0, ""},
      {"a rule cut by the end of the file", "[TITLE]\ntc#1x\ntp#1y\ntc#2", 1,
       refused + "   no rule found in tc#2\n"},
      {"noise then rules without a pattern", noise(2048, 3, false) + "\n[TITLE]\ntc#1x\n", 1,
       refused + "    no title picup rule(tc#n/tp#n)"},
      {"noise with a Ctrl-Z hides the rules behind it", noise(2048, 3) + "\x1A\n[TITLE]\ntc#1x\n", 0, ""},
  };
  for (const auto& c : cases) {
    Site site(c.config);
    test::write_bytes(site.log + "/ABCD_3.IDX", index_file());
    auto r = run_checked(site, {"ABCD_3.IDX"}, "0\n", {}, c.label);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.label << r.err;
    if (c.exit_code == 0) {
      EXPECT_NE(r.out.find(test::dialogue::announce("ABCD_3.IDX")), std::string::npos) << c.label;
    } else {
      EXPECT_EQ(r.err, c.err) << c.label;
      EXPECT_EQ(r.out.find(test::dialogue::announce("ABCD_3.IDX")), std::string::npos) << c.label;
    }
  }
}

TEST(BadInput, HeaderTextFieldsWithoutNul) {
  Site site;
  std::string bytes = index_file();
  bytes.replace(57, 12, "ABCDEFGHIJKL");
  bytes.replace(69, 41, std::string(41, 'T'));
  test::write_bytes(site.log + "/FULL.IDX", bytes);
  auto r = run_checked(site, {"FULL.IDX"}, "0\n", {}, "fields without NUL");
  EXPECT_EQ(r.exit_code, 0);
  // Each field is shown to its own end, never running into the next one.
  std::string shown = test::dialogue::display("ABCDEFGHIJKL", test::dialogue::forum_room_line("3"),
                                              std::string(41, 'T'));
  EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;

  // Shorter than a header, or without the magic: rejected, untouched.
  test::write_bytes(site.log + "/SHORT.IDX", index_file().substr(0, 60));
  test::write_bytes(site.log + "/OTHER.IDX", "QORV INDEX" + index_file().substr(10));
  auto rejected = run_checked(site, {"S*.IDX"}, "", {}, "short file");
  EXPECT_NE(rejected.out.find("veldmor: SHORT.IDX "), std::string::npos) << rejected.out;
  rejected = run_checked(site, {"OTHER.IDX"}, "1\nX\ny\nn\ny\n", {}, "no magic");
  EXPECT_NE(rejected.out.find("veldmor: OTHER.IDX "), std::string::npos) << rejected.out;
}

TEST(BadInput, CraftDatCutAtManyOffsets) {
  // Cut before the directories end: CRAFT.DAT is not used and there is no
  // signboard file where none is named. With the directories the forum room
  // 3 is used; with the first patio record complete, room 1.
  const std::size_t cuts[] = {0, 1, 2, 3, 4, 5, 4000, 7940, 7954, 8100, 8259, 8260, 8261, 11464,
                              12000, 17544, 17560, 17640, 17641, 20000, 23751, 23752};
  for (std::size_t cut : cuts) {
    Site site;
    test::write_bytes(site.air + "/CRAFT.DAT", craft_dat().substr(0, cut));
    test::write_bytes(site.log + "/ABCD_3.IDX", index_file());
    std::string label = "cut at " + std::to_string(cut);
    auto r = run_checked(site, {"-t", "ABCD_3.IDX"}, std::nullopt, {"LOG/ABCD_3.IDX"}, label);
    EXPECT_EQ(r.exit_code, 0) << label;
    std::string after = test::read_bytes(site.log + "/ABCD_3.IDX");
    std::string title = after.substr(test::index_room_title_at, after.find('\0', test::index_room_title_at) - test::index_room_title_at);
    if (cut < 8260) {
      EXPECT_EQ(after, index_file()) << label;
      EXPECT_NE(r.out.find(test::dialogue::not_found()), std::string::npos) << label;
    } else if (cut < 17641) {
      EXPECT_EQ(title, "Room three") << label;
    } else {
      EXPECT_EQ(title, "Patio room") << label;
    }
  }
}

TEST(BadInput, SignboardWithNulsAndCtrlZ) {
  Site site;
  std::string rooms = room_line(1, with_nuls("One\0hidden")) + with_nuls("\0\0\r\n") +
                      room_line(3, "Three") + "\x1A" + room_line(4, "After the end");
  test::write_bytes(site.air + "/KANBAN/ABCD_", signboard(rooms));
  // Without CRAFT.DAT no file is a patio, and the signboard file is looked
  // for in the current directory.
  test::write_bytes(site.air + "/CRAFT.DAT", "");
  test::write_bytes(site.log + "/ABCD_", signboard(rooms));
  for (const auto& [name, title] : {std::pair<std::string, std::string>{"ABCD_1.IDX", "One"},
                                    {"ABCD_3.IDX", "Three"}, {"ABCD_4.IDX", ""}}) {
    test::write_bytes(site.log + "/" + name, index_file());
    auto r = run_checked(site, {"-t", name}, std::nullopt, {"LOG/" + name}, name);
    EXPECT_EQ(r.exit_code, 0) << name;
    std::string after = test::read_bytes(site.log + "/" + name);
    if (title.empty()) {
      EXPECT_EQ(after, index_file()) << name << ": a room after the Ctrl-Z is not in the file";
      EXPECT_NE(r.out.find(test::dialogue::not_found()), std::string::npos) << name;
    } else {
      // What follows a NUL is neither stored behind the title nor shown.
      EXPECT_EQ(after.substr(test::index_room_title_at, 40), title + std::string(40 - title.size(), '\0'))
          << name;
      EXPECT_EQ(after.substr(110), index_file().substr(110)) << name;
      EXPECT_EQ(r.out.find("hidden"), std::string::npos) << name;
    }
  }
}

// An archiver (C:\QORV\fakearc) that records every argument it gets, one
// per line, and "packs" by copying the working copy over the archive.
void put_recording_archiver(const std::string& qorv, const std::string& log) {
  test::write_fake_archiver(qorv + "/fakearc", "record " + log + "\n?1=a copy $3 $2\n?1=e copy $2 $3QORVIND.$$$\n");
}

TEST(BadInput, OddFileNamesReachTheArchiverAsOneArgumentEach) {
  test::TempDir outside;
  std::string log = outside / "arguments";
  Site site("[OPTION]\nim 2\ntd C:\\WORK\npt fakearc a $z $f\nut fakearc e $z $d\n[TITLE]\ntc#1x\ntp#1y\n");
  put_recording_archiver(site.qorv, log);
#ifdef _WIN32
  // '"', '|' and '>' cannot stand in a Windows name; what cmd.exe would
  // read instead.
  const std::vector<std::string> names = {"A B.IDX", "Q'T.IDX", "S;T.IDX", "D$z$f.IDX", "B`T`.IDX", "A&B.IDX",
                                          "P%OS%.IDX", "C^D.IDX", "-X.IDX", "\x95\x5C.IDX", "(R).IDX"};
#else
  const std::vector<std::string> names = {"A B.IDX", "Q'T\".IDX", "S;T.IDX", "D$z$f.IDX", "B`T`.IDX",
                                          "P|T.IDX", "-X.IDX", "\x95\x5C.IDX", "R>NUL.IDX"};
#endif
  std::set<std::string> targets;
  for (const auto& n : names) {
    test::write_bytes(site.log + "/" + n, index_file());
    targets.insert("LOG/" + n);
  }
  std::string zeros;
  for (std::size_t i = 0; i < names.size(); ++i) zeros += "0\n";
  auto r = run_checked(site, {"*.IDX"}, zeros, targets, "odd names");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string arguments = "\n" + test::read_bytes(log);
  for (const auto& n : names) {
    EXPECT_NE(r.out.find(test::dialogue::announce(n)), std::string::npos) << n;
    // A name that begins with '-' is named through the current directory,
    // so that the archiver cannot take it for a switch.
#ifdef _WIN32
    const std::string given = n[0] == '-' ? ".\\" + n : n;
#else
    const std::string given = n[0] == '-' ? "./" + n : n;
#endif
    EXPECT_NE(arguments.find("\n" + given + "\n"), std::string::npos) << n << " as one argument in\n" << arguments;
    EXPECT_EQ(test::read_bytes(site.log + "/" + n), index_file()) << n;
  }
  EXPECT_TRUE(fs::is_empty(site.work)) << "the working copy is gone";
#ifndef _WIN32
  EXPECT_FALSE(fs::exists(site.log + "/NUL")) << "no redirection from a name";
#endif
}

TEST(BadInput, UnmappedDrive) {
  Site site;
  test::write_bytes(site.log + "/ABCD_3.IDX", index_file());
  auto r = run_checked(site, {"Q:\\LOG\\ABCD_3.IDX"}, "0\n", {}, "unmapped drive");
  EXPECT_EQ(r.exit_code, 0);
#ifdef _WIN32
  // A typed target is a path of this PC: its drive Q: is the PC's own,
  // which has no such folder; the run says so rather than nothing.
  EXPECT_NE(r.err.find("veldmor: Q:\\LOG\\ABCD_3.IDX: the directory Q:\\LOG\\ cannot be read"), std::string::npos)
      << r.err;
#else
  EXPECT_NE(r.err.find("veldmor: drive Q: is not mapped to a host directory"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("cannot be read"), std::string::npos) << r.err;
#endif
  EXPECT_EQ(r.out.find(test::dialogue::announce("ABCD_3.IDX")), std::string::npos);

  // A directory that is not there, with and without wild cards, is named;
  // a pattern that matches nothing in a directory that is there says nothing.
  for (const std::string target : {"NOSUCH/ABCD_3.IDX", "NOSUCH/*.IDX"}) {
    auto missing = run_checked(site, {target}, "", {}, "missing directory");
    EXPECT_EQ(missing.exit_code, 0);
    EXPECT_NE(missing.err.find("veldmor: " + target + ": the directory NOSUCH/ cannot be read"), std::string::npos)
        << missing.err;
  }
  auto none = run_checked(site, {"*.NONE"}, "", {}, "no match");
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_EQ(none.err.find("cannot be read"), std::string::npos) << none.err;

  // AIR on an unmapped drive: CRAFT.DAT is not read, the file is still edited.
  Site air_elsewhere;
  test::write_bytes(air_elsewhere.log + "/ABCD_3.IDX", index_file());
  test::RunOptions o;
  o.cwd = air_elsewhere.log;
  o.input = "0\n";
  o.env = {{"VELDMOR_CONSOLE", "sjis"}, {"PATH", air_elsewhere.path_entry()}, {"AIR", "Q:\\AIR"},
           {"VELDMOR_DRIVES", "C=" + air_elsewhere.c}};
  auto r2 = test::run_program(test::veldmor_binary(), {"ABCD_3.IDX"}, o);
  EXPECT_EQ(r2.exit_code, 0) << r2.err;
  EXPECT_NE(r2.out.find(test::dialogue::announce("ABCD_3.IDX")), std::string::npos);
}

TEST(BadInput, WorkDirMissingOrReadOnly) {
  const std::string config = "[OPTION]\nim 2\ntd C:\\NOWORK\npt fakearc a $z $f\n[TITLE]\ntc#1x\ntp#1y\n";
  {
    Site site(config);
    test::write_bytes(site.log + "/ABCD_3.IDX", index_file());
    auto r = run_checked(site, {"ABCD_3.IDX"}, "1\nNEW\ny\nn\ny\n", {}, "missing work_dir");
    EXPECT_EQ(r.exit_code, 2);
#ifdef _WIN32
    // The system's reason, in its language.
    const std::string refusal = "no file can be made in the work directory (C:\\NOWORK\\: ";
#else
    const std::string refusal = "no file can be made in the work directory (C:\\NOWORK\\: No such file or directory)";
#endif
    EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("veldmor: ABCD_3.IDX "), std::string::npos) << r.out;
  }
#ifndef _WIN32
  // A folder's read-only attribute does not keep files out on Windows.
  {
    test::TempDir outside;
    Site site("[OPTION]\nim 2\ntd C:\\WORK\npt fakearc a $z $f\n[TITLE]\ntc#1x\ntp#1y\n");
    put_recording_archiver(site.qorv, outside / "arguments");
    test::write_bytes(site.log + "/ABCD_3.IDX", index_file());
    ::chmod(site.work.c_str(), 0555);
    bool writable = ::access(site.work.c_str(), W_OK) == 0;  // a privileged user writes anyway
    auto r = run_checked(site, {"ABCD_3.IDX"}, "1\nNEW\ny\nn\ny\n", {"LOG/ABCD_3.IDX"}, "read-only work_dir");
    ::chmod(site.work.c_str(), 0755);
    std::string after = test::read_bytes(site.log + "/ABCD_3.IDX");
    if (writable) {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(after.substr(57, 4), std::string("NEW\0", 4));
    } else {
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(after, index_file());
      EXPECT_NE(r.err.find("no file can be made in the work directory"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::is_empty(site.work));
  }
#endif
}

TEST(BadInput, ReadOnlyIndexFile) {
  for (const std::string mode : {"1", "2"}) {
    Site site("[OPTION]\nim " + mode + "\ntd C:\\WORK\npt fakearc a $z $f\n[TITLE]\ntc#1x\ntp#1y\n");
    test::write_bytes(site.log + "/ABCD_3.IDX", index_file());
    ASSERT_TRUE(test::make_read_only(site.log + "/ABCD_3.IDX"));
    auto r = run_checked(site, {"ABCD_3.IDX"}, "1\nNEW\ny\nn\ny\n", {}, "read-only, im " + mode);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("veldmor: ABCD_3.IDX "), std::string::npos) << mode << r.out;
    EXPECT_TRUE(fs::is_empty(site.work)) << mode;
  }
}

TEST(BadInput, StandardInputEndsAtEveryPrompt) {
  // Every prompt of a full dialogue, one line each; only the whole of it
  // writes. Input that ends earlier reads as 0 and no, so nothing is written.
  const std::vector<std::string> lines = {"1", "NEWNAME", "y", "y", "2", "12", "y", "y", "3",
                                          "New title", "y", "y", "4", "y", "n", "y"};
  std::string changed_file;
  for (std::size_t n = 0; n <= lines.size(); ++n) {
    Site site;
    test::write_bytes(site.air + "/CRAFT.DAT", craft_dat("NONE"));  // a forum: item 2 is offered
    test::write_bytes(site.log + "/ABCD_3.IDX", index_file());
    std::string input;
    for (std::size_t i = 0; i < n; ++i) input += lines[i] + "\n";
    std::string label = std::to_string(n) + " lines";
    auto r = run_checked(site, {"ABCD_3.IDX"}, n == 0 ? std::nullopt : std::optional<std::string>(input),
                         {"LOG/ABCD_3.IDX"}, label);
    EXPECT_EQ(r.exit_code, 0) << label;
    std::string after = test::read_bytes(site.log + "/ABCD_3.IDX");
    if (n < lines.size()) {
      EXPECT_EQ(after, index_file()) << label;
    } else {
      changed_file = after;
    }
  }
  EXPECT_EQ(changed_file.substr(55, 14), with_nuls("\x0C\0NEWNAME\0\0\0\0\0"));
  EXPECT_EQ(changed_file.substr(69, 11), with_nuls("Room three\0"));

  // The last answer without its line end still counts.
  Site site;
  test::write_bytes(site.log + "/ABCD_3.IDX", index_file());
  run_checked(site, {"ABCD_3.IDX"}, "1\nNEW\ny\nn\ny", {"LOG/ABCD_3.IDX"}, "no final line end");
  EXPECT_EQ(test::read_bytes(site.log + "/ABCD_3.IDX").substr(57, 4), std::string("NEW\0", 4));
}

TEST(BadInput, TypedLinesLongOrWithNul) {
  Site site;
  test::write_bytes(site.log + "/ABCD_3.IDX", index_file());
  // 1 MB at the item prompt is one line that chooses nothing.
  std::string input = std::string(1 << 20, '9') + "\n1\n" + std::string(1 << 20, 'N') + "\ny\nn\ny\n";
  auto r = run_checked(site, {"ABCD_3.IDX"}, input, {"LOG/ABCD_3.IDX"}, "1 MB lines");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(test::read_bytes(site.log + "/ABCD_3.IDX").substr(57, 12), std::string(11, 'N') + '\0');

  // A NUL ends what was typed.
  test::write_bytes(site.log + "/ABCD_3.IDX", index_file());
  r = run_checked(site, {"ABCD_3.IDX"}, with_nuls("1\nAB\0XY\ny\nn\ny\n"), {"LOG/ABCD_3.IDX"}, "NUL");
  EXPECT_EQ(r.exit_code, 0);
  std::string after = test::read_bytes(site.log + "/ABCD_3.IDX");
  EXPECT_EQ(after.substr(57, 12), with_nuls("AB\0CD\0\0\0\0\0\0\0"));  // "FABCD" behind the NUL
  EXPECT_NE(r.out.find(test::dialogue::forum_name_asked("AB")), std::string::npos);
}

}  // namespace
}  // namespace veldmor
