// Bytes of the files the program reads, built from named fields: an index
// file, CRAFT.DAT, and the room lines of a signboard file. The layouts are
// written out here on their own, not taken from the program's code, so that
// a test built on them also checks where the program looks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veldmor::test {

// Index file header: where each field begins, and its size.
constexpr std::size_t index_leading_area_size = 55;  // the magic first
constexpr std::size_t index_room_number_at = 55;     // 16-bit, low byte first
constexpr std::size_t index_forum_name_at = 57;
constexpr std::size_t index_forum_name_size = 12;
constexpr std::size_t index_room_title_at = 69;
constexpr std::size_t index_room_title_size = 41;
constexpr std::size_t index_header_bytes = 110;

// A text shorter than its field is padded with NULs (put a NUL in it to
// show bytes behind the text); a longer one fails the test.
struct IndexFileFields {
  std::string leading_area = "qorv index file ver1.9";
  std::int16_t room_number = 3;
  std::string forum_name = "FABCD";
  std::string room_title = "title";
  std::string body{};  // the index file's entries, behind the header
};

std::string index_file_bytes(const IndexFileFields& fields);

// CRAFT.DAT: the signature word 0x2417 and a zero word, the directory block
// with two string slots, the forum table, then the home party and patio
// table; 23752 bytes in all.
constexpr std::size_t craft_signboard_dir_at = 7940;
constexpr std::size_t craft_signboard_dir_slot = 128;
constexpr std::size_t craft_data_dir_at = 8068;
constexpr std::size_t craft_data_dir_slot = 192;
constexpr std::size_t craft_forum_table_at = 11464;
constexpr std::size_t craft_forum_record_size = 95;
constexpr std::size_t craft_party_table_at = 17544;
constexpr std::size_t craft_party_record_size = 97;
constexpr std::size_t craft_record_name_at = 16;  // in a record of either table
constexpr std::size_t craft_party_kind_at = 93;   // 1: a patio; anything else: a home party
constexpr std::size_t craft_dat_size = 23752;

struct CraftParty {
  std::string name{};
  char kind = 0;
};

struct CraftDatFields {
  std::string signboard_dir{};
  std::string data_dir{};
  std::vector<std::string> forums{};  // names in the forum table, which decides nothing
  std::vector<CraftParty> parties{};
  // The bytes the reader passes over (before the directory block, and the
  // start of every party record) hold letters and digits instead of NULs.
  bool filler = false;
};

std::string craft_dat_bytes(const CraftDatFields& fields);

// A room line of a signboard file: `lead` (the room number and whatever
// follows it) padded with blanks to the title's column 28, the title, and
// the line end.
std::string signboard_room_line(std::string_view lead, std::string_view title,
                                std::string_view line_end = "\r\n");

}  // namespace veldmor::test
