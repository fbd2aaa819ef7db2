/*
 * Builds test files in memory as strings with fixed offsets. A buffer of NULs of the full header
 * or file size comes first, then the fields are laid over it in place, so its length and the
 * offsets in it stay valid. Texts go through one bounded writer, which throws rather than cut a
 * text or let it run into the next field. Signboard lines are put together by appending instead.
 */
#include "support/file_bytes.h"

#include <stdexcept>

namespace veldmor::test {

namespace {

constexpr std::size_t craft_signature_size = 4;
constexpr std::size_t signboard_title_column = 28;
constexpr std::size_t craft_table_records = 64;

// Ties offsets and sizes together at compile time: 69 + 41 = 110 here, then 11464 + 64 * 95 =
// 17544 and 17544 + 64 * 97 = 23752.
static_assert(index_room_title_at + index_room_title_size == index_header_bytes);
static_assert(craft_forum_table_at + craft_table_records * craft_forum_record_size == craft_party_table_at);
static_assert(craft_party_table_at + craft_table_records * craft_party_record_size == craft_dat_size);

// Writes `text` at `at` into a slot of `size` bytes (the rest stays as it is).
void put(std::string& bytes, std::size_t at, std::size_t size, std::string_view text, const char* what) {
  // A text of exactly `size` bytes is accepted and then has no NUL behind it within the field.
  if (text.size() > size) throw std::length_error(std::string(what) + " is longer than its field");
  bytes.replace(at, text.size(), text);
}

}  // namespace

std::string index_file_bytes(const IndexFileFields& fields) {
  std::string bytes(index_header_bytes, '\0');
  put(bytes, 0, index_leading_area_size, fields.leading_area, "leading_area");
  // Made unsigned so that the shift brings in zeros: 3 is stored as 03 00, -1 as FF FF.
  auto number = static_cast<std::uint16_t>(fields.room_number);
  bytes[index_room_number_at] = static_cast<char>(number & 0xFF);
  bytes[index_room_number_at + 1] = static_cast<char>(number >> 8);
  put(bytes, index_forum_name_at, index_forum_name_size, fields.forum_name, "forum_name");
  put(bytes, index_room_title_at, index_room_title_size, fields.room_title, "room_title");
  return bytes + fields.body;
}

std::string craft_dat_bytes(const CraftDatFields& fields) {
  std::string bytes(craft_dat_size, '\0');
  // The length is passed because the literal holds NULs, at which a plain C string would end.
  bytes.replace(0, craft_signature_size, std::string("\x17\x24\0\0", craft_signature_size));
  if (fields.filler) {
    for (std::size_t i = craft_signature_size; i < craft_signboard_dir_at; ++i) {
      bytes[i] = static_cast<char>('A' + i % 26);
    }
  }
  put(bytes, craft_signboard_dir_at, craft_signboard_dir_slot, fields.signboard_dir, "signboard_dir");
  put(bytes, craft_data_dir_at, craft_data_dir_slot, fields.data_dir, "data_dir");
  // A 65th forum would begin at 11464 + 64 * 95 = 17544, which is already the party table.
  if (fields.forums.size() > craft_table_records || fields.parties.size() > craft_table_records) {
    throw std::length_error("more records than a CRAFT.DAT table holds");
  }
  for (std::size_t r = 0; r < fields.forums.size(); ++r) {
    std::size_t at = craft_forum_table_at + r * craft_forum_record_size;
    put(bytes, at + craft_record_name_at, craft_forum_record_size - craft_record_name_at, fields.forums[r],
        "forum record name");
  }
  for (std::size_t r = 0; r < fields.parties.size(); ++r) {
    std::size_t at = craft_party_table_at + r * craft_party_record_size;
    // Replaces 16 bytes by 16, so the name and kind behind them do not shift.
    if (fields.filler) bytes.replace(at, craft_record_name_at, "0123456789abcdef");
    put(bytes, at + craft_record_name_at, craft_party_kind_at - craft_record_name_at, fields.parties[r].name,
        "party record name");
    bytes[at + craft_party_kind_at] = fields.parties[r].kind;
  }
  return bytes;
}

std::string signboard_room_line(std::string_view lead, std::string_view title, std::string_view line_end) {
  // A lead of exactly 28 bytes passes, and the title then follows it without a blank.
  if (lead.size() > signboard_title_column) throw std::length_error("room line lead reaches the title");
  std::string line(lead);
  line.resize(signboard_title_column, ' ');
  line += title;
  line += line_end;
  return line;
}

}  // namespace veldmor::test
