// Writes the benchmark's data: a QORV installation, a CRAFT.DAT, signboard
// files and N plain index files spread over a few forums; or a QORV.CFG of
// a given number of lines for the configuration load.
//
//   bench_generate set <dir> <N>          dir/QORV, dir/AIR, dir/SIGN, dir/LOG
//   bench_generate archived <dir> <N> <unpack template> <pack template> [<work>]
//                                         the same with index files kept
//                                         archived (im 2, td C:\WORK, or td
//                                         empty when <work> is "-"): each
//                                         one an LZH archive of the one
//                                         member QORVIND.$$$
//   bench_generate config <file> <lines>  a QORV.CFG with all six sections
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_texts.h"
#include "lzh/lzh_writer.h"

namespace fs = std::filesystem;
using namespace veldmor::bench;

namespace {

// Three-letter forum codes: the name part of the index and signboard files.
constexpr std::string_view forum_codes[] = {"FPC", "FGM", "FBK", "FMU"};
// Runs parallel to forum_codes: one forum index picks from both, so the order and length of the
// two must agree.
constexpr std::string_view forum_official[] = {"FPCGEN", "FGAME", "FBOOKS", "FMUSIC"};
constexpr std::size_t forum_count = 4;
constexpr std::size_t rooms_per_forum = 19;  // rooms 1-9 ("_d") and 10-19 ("~d")

constexpr std::size_t craft_dat_size = 23752;
// These offsets must match the layout read by src/comms/craft_dat.cpp. The tables adjoin: 11464 +
// 64 * 95 = 17544, and 17544 + 64 * 97 = 23752, the file's size.
constexpr std::size_t craft_signboard_offset = 7940;
constexpr std::size_t craft_data_dir_offset = 8068;
constexpr std::size_t craft_forum_table_offset = 11464;
constexpr std::size_t craft_forum_record = 95;
constexpr std::size_t craft_hp_table_offset = 17544;
constexpr std::size_t craft_hp_record = 97;
constexpr std::size_t craft_table_records = 64;

constexpr std::size_t header_size = 110;
constexpr std::size_t index_body_size = 512;

// Ends the process with status 1. Callers rely on it not returning: make_set dereferences the
// archive right after the check.
void fail(const std::string& what) {
  std::fprintf(stderr, "bench_generate: %s\n", what.c_str());
  std::exit(1);
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test, so that a failure to flush the last bytes is reported too.
  out.close();
  if (!out) fail("cannot write " + path.string());
}

// Overwrites in place and keeps the buffer's length only while offset + bytes.size() stays within
// it; beyond that the string would grow and the fixed layout would be lost. No NUL is written, so
// strings end at the zeros already there.
void put(std::string& buffer, std::size_t offset, std::string_view bytes) {
  buffer.replace(offset, bytes.size(), bytes);
}

std::string craft_dat() {
  std::string d(craft_dat_size, '\0');
  // Filler for the stretch the reader passes over between the signature and the directories.
  for (std::size_t i = 4; i < craft_signboard_offset; ++i) d[i] = static_cast<char>(i * 7);
  // Stored low byte first, this is the word 0x2417, followed by a zero word; read_craft_file
  // refuses the file without both.
  d[0] = 0x17;
  d[1] = 0x24;
  d[2] = 0;
  d[3] = 0;
  put(d, craft_signboard_offset, "C:\\SIGN");
  put(d, craft_data_dir_offset, "C:\\DATA\\");
  for (std::size_t r = 0; r < craft_table_records; ++r) {
    std::size_t at = craft_forum_table_offset + r * craft_forum_record;
    if (r < forum_count) {
      put(d, at, forum_codes[r]);
      put(d, at + 16, forum_official[r]);
    }
  }
  // Home parties and patios that none of the index files belongs to, so the
  // reader walks the whole table for every file.
  for (std::size_t r = 0; r < craft_table_records; ++r) {
    std::size_t at = craft_hp_table_offset + r * craft_hp_record;
    char name[16];
    std::snprintf(name, sizeof name, "HQ%02zu", r);
    put(d, at + 16, name);
    // The byte at 93 is 1 for a patio, so odd records are patios and even ones home parties.
    d[at + 93] = static_cast<char>(r % 2);
  }
  return d;
}

// The numbers take 18 bytes and blanks fill the line to 28, the offset at which floor.cpp takes
// the title. Room 5 gives "  5    696 (   15)", ten blanks and the title, which is written whole
// even when it is longer than 40 bytes.
std::string room_line(std::size_t room) {
  char head[40];
  std::snprintf(head, sizeof head, "%3zu %6zu (%5zu)", room, room * 137 + 11, room * 3);
  std::string line = head;
  line.resize(28, ' ');
  line += room_title_text(room);
  line += "\r\n";
  return line;
}

std::string signboard(std::size_t forum) {
  std::string s;
  s += forum_title(forum);
  s += "\r\n";
  for (std::size_t i = 0; i < signboard_preamble_count(); ++i) {
    s += signboard_preamble_line(i);
    s += "\r\n";
  }
  // floor.cpp looks for room numbers only after it has met this line, so it has to come before the
  // rooms.
  s += signboard_column_header;
  s += "\r\n";
  // Lists rooms 1 to 20, one more than the index files use.
  for (std::size_t room = 1; room <= rooms_per_forum + 1; ++room) s += room_line(room);
  return s;
}

// Splits i into forum, room and sequence number, so no two files share a name. For i = 41 the
// forum is 1, the room 10 % 19 + 1 = 11 and the sequence 0, giving FGM~1000.IDX; i = 76 is back at
// forum 0, room 1 with sequence 1, FPC_1001.IDX. The stem keeps to eight characters while the
// sequence is below 1000, that is for up to 76000 files.
std::string index_name(std::size_t i) {
  std::size_t forum = i % forum_count;
  std::size_t room = (i / forum_count) % rooms_per_forum + 1;
  std::size_t seq = i / (forum_count * rooms_per_forum);
  char name[32];
  // Passing data() to %s works because the codes are views of whole literals, which end in a NUL.
  std::snprintf(name, sizeof name, "%s%c%zu%03zu.IDX", forum_codes[forum].data(),
                room < 10 ? '_' : '~', room % 10, seq);
  return name;
}

// Forum and room must be worked out exactly as in index_name, or the header would disagree with
// the file's name. The result is 110 header bytes and 512 body bytes.
std::string index_file(std::size_t i) {
  std::size_t forum = i % forum_count;
  std::size_t room = (i / forum_count) % rooms_per_forum + 1;
  std::string h(header_size, '\0');
  put(h, 0, "qorv index file ver1.9");
  // The room number as a 16-bit value, low byte first.
  h[55] = static_cast<char>(room & 0xFF);
  h[56] = static_cast<char>(room >> 8);
  put(h, 57, forum_official[forum]);
  // The title that a run replaces; floor.cpp overwrites 40 bytes from this offset.
  put(h, 69, unset_room_title);
  std::string body(index_body_size, '\0');
  // The pattern shifts with i, so neighbouring files have different bodies.
  for (std::size_t b = 0; b < body.size(); ++b) body[b] = static_cast<char>((b * 31 + i) & 0xFF);
  return h + body;
}

// The defaults describe the plain set. main fills the fields by position, so their order matters,
// and archived must agree with index_mode: the first decides how make_set stores the files, the
// second what QORV.CFG says about them.
struct Storage {
  bool archived = false;
  std::string index_mode = "0";
  std::string work_dir = "C:\\DATA";
  std::string unpack = "jlha e $z $d";
  std::string pack = "jlha a $z $f";
};

// An empty work_dir leaves a bare "td" line rather than dropping the setting.
std::string small_config(const Storage& storage) {
  return
      "; QORV.CFG for the benchmark\r\n"
      "[OPTION]\r\n"
      "v 2.03\r\n"
      "im " + storage.index_mode + "\r\n"
      "td" + (storage.work_dir.empty() ? "" : " " + storage.work_dir) + "\r\n"
      "bx BAK\r\n"
      "max 500\r\n"
      "pt " + storage.pack + "\r\n"
      "ut " + storage.unpack + "\r\n"
      "[KEYBIND]\r\n"
      "2s\r\n"
      "^K\r\n"
      ";;\r\n"
      "kc\r\n"
      "^K^B\r\n"
      "UP\r\n"
      ";;\r\n"
      "[MES_MAX]\r\n"
      "*.IDX\\800\r\n"
      "[APPLY]\r\n"
      "{RTN}\\{COPY $f A:}\r\n"
      "*.LZH\\{copy $f B:}\r\n"
      "[HPATIO]\r\n"
      "HQ*.IDX\\P\r\n"
      "[TITLE]\r\n"
      "tc#1title\r\n"
      "tp#1*\r\n";
}

void make_set(const fs::path& dir, std::size_t count, const Storage& storage) {
  // The directories come first, since write_file does not create them; ones that already exist are
  // left as they are.
  for (const char* sub : {"QORV", "AIR", "SIGN", "DATA", "LOG", "WORK"}) fs::create_directories(dir / sub);
  write_file(dir / "QORV" / "QORV.EXE", std::string("MZ") + std::string(62, '\0'));
  write_file(dir / "QORV" / "QORV.CFG", small_config(storage));
  write_file(dir / "AIR" / "CRAFT.DAT", craft_dat());
  for (std::size_t f = 0; f < forum_count; ++f) {
    // The name is the forum code and an underscore with no extension, such as FPC_, which is how
    // floor.cpp builds the path.
    write_file(dir / "SIGN" / (std::string(forum_codes[f]) + "_"), signboard(f));
  }
  // Start from exactly N index files.
  for (const auto& entry : fs::directory_iterator(dir / "LOG")) fs::remove(entry.path());
  for (std::size_t i = 0; i < count; ++i) {
    std::string bytes = index_file(i);
    if (storage.archived) {
      // The member's time is fixed rather than taken from the clock, so each run hands the archive
      // writer the same member.
      veldmor::LzhFileToStore member{"QORVIND.$$$", bytes, 0, veldmor::dos_date_time(1995, 3, 12, 9, 0, 0)};
      std::string error;
      auto archive = veldmor::updated_lzh_archive("", veldmor::LzhArchive{true, "", {}}, {member}, &error);
      if (!archive) fail("cannot make an archive: " + error);
      bytes = *archive;
    }
    // An archived file keeps its .IDX name; only its contents differ.
    write_file(dir / "LOG" / index_name(i), bytes);
  }
}

// A QORV.CFG of exactly `lines` lines: every section the loader reads, with
// many lines of the forms its readers handle, and sections it passes over.
void make_config(const fs::path& file, std::size_t lines) {
  std::vector<std::string> out;
  auto add = [&](std::string line) { out.push_back(std::move(line)); };
  char buf[128];

  add("; QORV.CFG: a large configuration for timing the loader");
  for (int i = 0; i < 20; ++i) {
    std::snprintf(buf, sizeof buf, "; comment line %d before any section", i);
    add(buf);
  }

  // The sections take about nine of these shares plus some 80 fixed lines, and comments fill the
  // rest. For 1000 lines the share is 100: the sections end at 981 lines and 19 comments follow.
  std::size_t share = lines / 10;

  add("[OPTION]");
  static const char* option_lines[] = {
      "v 2.03",        "im 0",           "td %TEMP%\\QORV", "pt jlha a $z $f ; pack",
      "ut jlha e $z $d", "bx BAK",        "max 500",         "d1 C:\\QORV\\D1",
      "x1 name\\text",  "to1 \"abc\"",   "is raw text here", "pn -1",
      "sk word",        "fs 3",          "; a comment",     "s 12",
  };
  for (std::size_t i = 0; i < 3 * share; ++i) add(option_lines[i % std::size(option_lines)]);

  add("[FKEYBIND]");
  for (std::size_t i = 0; i < share / 2; ++i) {
    std::snprintf(buf, sizeof buf, "f%zu never read", i);
    add(buf);
  }

  add("[KEYBIND]");
  add("2s");
  add("^K");
  add("^Q");
  add(";;");
  static const char* keys[] = {"UP", "DOWN", "LEFT", "RIGHT", "^UP", "\\HOME", "@DEL", "ROLLUP", "a", "^B"};
  std::size_t keybind_lines = 2 * share;
  // i counts lines, not bindings: a block is a command line, ten keys and ";;", so i / 12 moves on
  // one letter per block. The closing ";;" is added even when the count runs out inside a block,
  // so the section may go one line over: 200 lines make 16 full blocks, then a command, seven keys
  // and the 201st line.
  for (std::size_t i = 0; i < keybind_lines;) {
    std::snprintf(buf, sizeof buf, "k%c", static_cast<char>('a' + (i / 12) % 26));
    add(buf);
    ++i;
    for (int k = 0; k < 10 && i < keybind_lines; ++k, ++i) add(keys[k]);
    add(";;");
    ++i;
  }
  // A few two-stroke bindings, well inside a list's 50.
  add("kz");
  add("^K^B");
  add("^Q^C");
  add(";;");

  add("[COLORS]");
  for (std::size_t i = 0; i < share / 2; ++i) add("c1 7");

  add("[MES_MAX]");
  for (std::size_t i = 0; i < share; ++i) {
    std::snprintf(buf, sizeof buf, "Q%04zu*.LOG\\300", i);
    add(buf);
  }
  // config_load.cpp loads with the target *.IDX and stops unless the limit comes out as 800, so
  // this line has to stay. Placed last, it follows all the .LOG patterns.
  add("*.IDX\\800");

  add("[APPLY]");
  add("{RTN}\\{COPY $f A:}");
  for (std::size_t i = 0; i < share / 2; ++i) {
    std::snprintf(buf, sizeof buf, "*.L%02zu\\{copy $f B:}", i % 100);
    add(buf);
  }

  add("[LOG-DEPENDENCE]");
  for (std::size_t i = 0; i < share / 2; ++i) add("l1 never read");

  add("[HPATIO]");
  for (std::size_t i = 0; i < share; ++i) {
    std::snprintf(buf, sizeof buf, "HQ%03zu*.IDX\\P", i % 1000);
    add(buf);
  }

  add("[TITLE]");
  // Ten classes with three patterns each, whatever the size asked for; config_load.cpp also stops
  // when no title class was read.
  for (int c = 0; c < 10; ++c) {
    std::snprintf(buf, sizeof buf, "tc#%drule text of class %d", c, c);
    add(buf);
    for (int p = 0; p < 3; ++p) {
      std::snprintf(buf, sizeof buf, "tp#%d*pattern %d of class %d*", c, p, c);
      add(buf);
    }
  }
  while (out.size() < lines) {
    std::snprintf(buf, sizeof buf, "; trailing comment %zu", out.size());
    add(buf);
  }
  // Checked before anything is written. 800 lines are refused, for example: the share of 80 gives
  // 720 lines, the fixed ones 80 and the last key block one more, 801 in all.
  if (out.size() > lines) fail("too few lines asked for the sections");

  std::string text;
  for (const auto& line : out) text += line + "\r\n";
  write_file(file, text);
}

}  // namespace

int main(int argc, char** argv) {
  // A count that is not a number is read as 0, which here empties LOG and writes no index files.
  if (argc == 4 && std::strcmp(argv[1], "set") == 0) {
    make_set(argv[2], std::strtoul(argv[3], nullptr, 10), Storage{});
    return 0;
  }
  if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "archived") == 0) {
    // Only "-" as the last argument gives the empty work directory; without it, or with other
    // text, C:\WORK is used.
    std::string work = argc == 7 && std::strcmp(argv[6], "-") == 0 ? "" : "C:\\WORK";
    make_set(argv[2], std::strtoul(argv[3], nullptr, 10), Storage{true, "2", work, argv[4], argv[5]});
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "config") == 0) {
    make_config(argv[2], std::strtoul(argv[3], nullptr, 10));
    return 0;
  }
  std::fprintf(stderr,
               "usage: bench_generate set <dir> <N> | archived <dir> <N> <unpack> <pack> [-] | config <file> <lines>\n");
  return 2;
}
