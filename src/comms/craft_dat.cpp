#include "comms/craft_dat.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/drive_map.h"
#include "platform/environment.h"
#include "platform/host_path.h"
#include "text/little_endian.h"
#include "text/program_message.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr std::uint16_t craft_signature = 0x2417;
constexpr std::size_t signature_size = 4;            // the signature word and a zero word
constexpr std::size_t skip_to_directories = 7936;    // from offset 4 to 7940
constexpr std::size_t directory_block_offset = signature_size + skip_to_directories;
constexpr std::size_t directory_block_size = 320;    // offsets 7940 to 8259
constexpr std::size_t signboard_dir_offset = 0;
constexpr std::size_t signboard_dir_slot = 128;
constexpr std::size_t data_dir_offset = 128;
constexpr std::size_t data_dir_slot = 192;
constexpr std::size_t skip_to_forum_table = 3204;    // from offset 8260 to 11464
constexpr std::size_t forum_table_offset =
    directory_block_offset + directory_block_size + skip_to_forum_table;
constexpr std::size_t forum_record_size = 95;
constexpr std::size_t party_record_size = 97;
constexpr std::size_t table_records = 64;
constexpr std::size_t party_table_offset = forum_table_offset + table_records * forum_record_size;
constexpr std::size_t craft_read_size = party_table_offset + table_records * party_record_size;
static_assert(forum_table_offset == 11464 && party_table_offset == 17544 && craft_read_size == 23752);
constexpr std::size_t party_name_offset = 16;
constexpr std::size_t party_name_slot = 77;
constexpr std::size_t party_kind_offset = 93;
constexpr char party_kind_patio = 1;

// A string in its slot: up to its NUL, or the whole slot when it has none.
std::string_view slot_string(std::string_view bytes, std::size_t offset, std::size_t slot) {
  std::string_view s = bytes.substr(offset, slot);
  return s.substr(0, s.find('\0'));
}

// ASCII letters in upper case, both bytes of a double-byte character as
// they are: two names are the same to equals_sjis_nocase exactly when they
// are the same folded.
std::string folded(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (is_sjis_lead_byte(out[i]) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    out[i] = ascii_upper(out[i]);
  }
  return out;
}

// The first record of the party table whose name slot holds `name`, or
// none. Names copied from another system may be stored in lower case; on
// DOS both sides were upper case. The records are looked up by name, made
// again when the table's bytes are not those of the last read.
const char* party_record_of(std::string_view parties, std::string_view name, CraftDatState& state) {
  const std::size_t records = std::min(table_records, parties.size() / party_record_size);
  parties = parties.substr(0, records * party_record_size);
  if (parties != state.parties) {
    state.parties.assign(parties);
    state.party_by_name.clear();
    for (std::size_t r = 0; r < records; ++r) {
      std::size_t at = r * party_record_size;
      state.party_by_name.emplace(folded(slot_string(parties, at + party_name_offset, party_name_slot)), at);
    }
  }
  // A name with a NUL matches no slot, read up to its NUL.
  if (name.find('\0') != std::string_view::npos) return nullptr;
  auto found = state.party_by_name.find(folded(name));
  return found == state.party_by_name.end() ? nullptr : state.parties.data() + found->second;
}

std::string craft_dat_path(std::string_view dir) {
  PathParts parts;
  parts.dir = std::string(dir);  // empty: the current directory
  parts.name = "CRAFT.DAT";
  return merge_dos_path(parts);
}

// AIR is a host path: one written as the old PC's (C:\AIR, with C mapped to
// a copy) names this PC's folder, where there may be no CRAFT.DAT. When the
// copy's folder holds one, the user is told, once.
void tell_of_the_copys_air(std::string_view air, CraftDatState& state) {
  if (state.air_reading_told) return;
  auto copy = suite_reading_of(air);
  if (!copy || !normal_file_exists(craft_dat_path(*copy))) return;
  state.air_reading_told = true;
  console_err(program_message("AIR=" + std::string(air) + " holds no CRAFT.DAT; AIR names a folder of this PC, " +
                              "not one through VELDMOR_DRIVES: the copy's " + *copy + " holds one"));
}

// Reads what the file holds; false when it is not the communications
// program's file (wrong signature, or too short to hold the directories).
// The parts used lie in the first 23752 bytes, which are read at once: the
// signature, then 7936 bytes passed over to the directory block, 3204 more
// to the two tables.
bool read_craft_file(SuiteSettings& settings, CraftDatState& state) {
  std::string& bytes = state.bytes;
  if (bytes.size() < signature_size) return false;
  if (read_le16(bytes, 0) != craft_signature || read_le16(bytes, 2) != 0) return false;

  if (bytes.size() < directory_block_offset + directory_block_size) return false;
  std::string_view block = std::string_view(bytes).substr(directory_block_offset, directory_block_size);
  settings.data_dir.assign(slot_string(block, data_dir_offset, data_dir_slot));
  settings.signboard_dir.assign(slot_string(block, signboard_dir_offset, signboard_dir_slot));
  // A suite path, as CRAFT.DAT was written on the old PC (AIR, which led
  // here, is the host's).
  note_suite_directory(settings.signboard_dir);

  // The forum table gives nothing here; the home party and patio table
  // follows it. A table cut short by the end of the file counts with the
  // records it holds in full.
  std::string_view parties;
  if (bytes.size() > party_table_offset) parties = std::string_view(bytes).substr(party_table_offset);

  if (const char* record = party_record_of(parties, dos_file_name(settings.target_path), state)) {
    settings.forum_kind = record[party_kind_offset] == party_kind_patio ? ForumKind::Patio : ForumKind::HomeParty;
  }
  return true;
}

}  // namespace

void read_craft_dat(SuiteSettings& settings, CraftDatState& state) {
  // No earlier file's kind carries over: each file starts from the kind the
  // configuration gave.
  if (!state.configured_kind_recorded) {
    state.configured_kind = settings.forum_kind;
    state.configured_kind_recorded = true;
  }
  settings.forum_kind = state.configured_kind;

  // AIR is read again whenever the environment changed; the path is made
  // again only when AIR did.
  if (state.path.empty() || state.air_read_in != environment_generation()) {
    state.air_read_in = environment_generation();
    auto air = get_environment("AIR");
    if (state.path.empty() || air != state.air) {
      state.air = std::move(air);
      state.path = craft_dat_path(state.air.value_or(""));
    }
  }
  if (!read_file_start(state.path, craft_read_size, state.bytes)) {
    // Only where AIR holds none: one that cannot be read is no case for it.
    if (!normal_file_exists(state.path)) tell_of_the_copys_air(state.air.value_or(""), state);
    return;
  }
  if (read_craft_file(settings, state)) settings.craft_dat_loaded = 1;
}

void start_next_target(CraftDatState& state) { state.configured_kind_recorded = false; }

}  // namespace veldmor
