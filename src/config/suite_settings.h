// The one record of settings and run state: what the command line, QORV.CFG
// and CRAFT.DAT give, read by the index file operations. Many fields belong
// to the suite and are read here only because QORV.CFG is read whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace veldmor {

enum class ForumKind : std::uint8_t {
  Forum = 0,      // an ordinary forum with numbered rooms
  HomeParty = 1,  // "HP": no room number
  Patio = 2,      // "PATIO": the room number is always 1
};

// One entry of the "x1" to "x6" keys of [OPTION].
struct OptionXEntry {
  std::string name;  // at most 21 bytes
  std::string text;  // at most 40 bytes
};

// One rule class of [TITLE].
struct TitleClass {
  char key = 0;          // 0 while the entry is free
  std::string text;      // at most 48 bytes once the reader has finished
  // Numbers of the class's patterns in title_patterns, ended by -1.
  std::array<std::int16_t, 36> pattern_numbers{};
};

constexpr std::size_t title_class_slots = 35;
constexpr std::size_t title_pattern_slots = 35;

// One entry of the [APPLY] table.
struct ApplyEntry {
  std::string pattern;     // at most 13 bytes; empty in entry 0
  std::uint8_t flags = 0;  // apply_flag_* below
  std::string command;     // at most 49 bytes
};

constexpr std::uint8_t apply_flag_braced = 0x01;
constexpr std::uint8_t apply_flag_backslash = 0x02;
constexpr std::uint8_t apply_flag_backslash_c = 0x04;
constexpr std::size_t apply_table_slots = 16;

// One list of two-stroke bindings of [KEYBIND], for one prefix key.
struct TwoStrokeList {
  std::uint16_t count = 0;
  std::array<std::uint8_t, 50> second_keys{};
  std::array<std::uint8_t, 50> commands{};
};

// Rows of special_key_commands.
constexpr std::size_t special_row_at = 0;         // prefix '@'
constexpr std::size_t special_row_backslash = 1;  // prefix '\'
constexpr std::size_t special_row_caret = 2;      // prefix '^'
constexpr std::size_t special_row_plain = 3;      // no prefix

// Bits of option_flags.
constexpr std::uint16_t option_flag_pa = 0x01;
constexpr std::uint16_t option_flag_m = 0x02;
constexpr std::uint16_t option_flag_d = 0x04;
constexpr std::uint16_t option_flag_i = 0x08;
constexpr std::uint16_t option_flag_a = 0x10;
constexpr std::uint16_t option_flag_pf = 0x20;
constexpr std::uint16_t option_flag_m_plus = 0x40;
constexpr std::uint16_t option_flag_n = 0x80;

struct SuiteSettings {
  // -t: the driver sets it from the command line before the configuration
  // loads; the editor and the signboard title read it.
  std::uint16_t auto_title = 0;
  // While the configuration loads: the first target as typed, against which
  // [MES_MAX], [APPLY] and [HPATIO] match their patterns. Then the driver
  // writes each matching file's bare name before working on it; the CRAFT.DAT
  // reader, the working copy, the editor and the signboard title read that.
  std::string target_path;
  // Written by the CRAFT.DAT reader for each file whose CRAFT.DAT it can read
  // (otherwise the last value stays); read by the signboard title.
  std::string signboard_dir;
  // Set by [HPATIO] while the configuration loads. For each file the CRAFT.DAT
  // reader first restores that configured kind, then its home party and patio
  // table may change it for the file. Read by the editor and the signboard
  // title.
  ForumKind forum_kind = ForumKind::Forum;
  // [OPTION] "d " and then CRAFT.DAT write it; nothing in this program reads it.
  std::string data_dir;
  // Set by the CRAFT.DAT reader once it has read a file with the right
  // signature. [OPTION] empties data_dir only while it is 0, which always
  // holds here: the configuration is loaded once, before the first CRAFT.DAT
  // read. The test is kept because it is the rule of the suite's common
  // [OPTION] reader, which this one follows whole (a load after CRAFT.DAT had
  // been read would keep its data_dir).
  std::uint8_t craft_dat_loaded = 0;

  // [OPTION] settings that the index file operations read; fixed once the
  // configuration has loaded.
  std::string work_dir;
  std::uint8_t index_mode = 0;
  std::string pack_template;
  std::string unpack_template;

  // The groups below are filled only by the configuration and read by
  // nothing in this program: QORV.CFG is read whole, with the suite's rules.

  // [OPTION] "max", then [MES_MAX] for the target as typed.
  std::uint16_t message_max = 0;

  // [APPLY].
  std::array<ApplyEntry, apply_table_slots> apply_table{};
  std::uint16_t apply_count = 0;

  // [KEYBIND].
  std::array<std::uint8_t, 128> key_commands{};
  std::array<std::array<std::uint8_t, 11>, 4> special_key_commands{};
  std::array<TwoStrokeList, 3> two_stroke_lists{};

  // [TITLE], which is also checked: a configuration without a usable rule is
  // refused.
  std::array<TitleClass, title_class_slots> title_classes{};
  std::uint16_t title_class_count = 0;
  std::array<std::string, title_pattern_slots> title_patterns{};

  // The other [OPTION] settings of the suite.
  std::uint16_t option_flags = 0;
  std::uint8_t option_m_bits = 0;
  std::uint8_t option_s_bits = 0;
  std::uint8_t option_bm = 0;
  std::string backup_ext = ".BAK";
  std::uint8_t option_co = 0;
  std::uint8_t option_cr = 0;
  std::uint8_t option_cm = 0;
  std::uint8_t option_ds = 0;
  std::string option_d1;
  std::string option_d2;
  std::uint8_t option_fs = 0;
  std::string option_i;
  std::string option_id;
  std::string option_is;
  std::string option_pf;
  char option_pk = '$';
  std::uint16_t option_pl = 0;
  std::int16_t option_pn = 0;
  std::uint8_t option_pp = 0;
  std::uint8_t option_pr = 0;
  std::uint16_t option_rt = 0;
  std::uint16_t option_s = 0;
  std::uint8_t option_sd = 0;
  std::uint8_t option_st = 0;
  std::string option_sk;
  std::uint16_t option_tm = 0;
  std::string option_to1;
  std::string option_to2;
  std::string option_to3;
  std::uint8_t option_uf = 0;
  std::string option_xd;
  std::array<OptionXEntry, 6> option_x{};
  std::uint8_t option_x_marked = 0;
  std::uint8_t option_version_203 = 0;
};

}  // namespace veldmor
