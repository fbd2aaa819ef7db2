// The communications program's settings file CRAFT.DAT, in the directory
// named by AIR: the signboard directory, a second directory, and whether the
// current file belongs to a home party or a patio.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "config/suite_settings.h"

namespace veldmor {

// What the reader keeps from one call to the next: the forum kind that the
// configuration gave, recorded at the first call for a target as typed.
struct CraftDatState {
  bool configured_kind_recorded = false;
  ForumKind configured_kind = ForumKind::Forum;
  bool air_reading_told = false;
  // What CRAFT.DAT is read into, kept from file to file so that its room
  // is not made and cleared again for each.
  std::string bytes;
  // The party table as last read, and the offset of the first record of
  // each name in it, the name's ASCII letters in upper case: the table comes
  // again, byte for byte, for every file of a run.
  std::string parties;
  std::unordered_map<std::string, std::size_t> party_by_name;
  // AIR as last read (while environment_generation stays at `air_read_in`),
  // and the path of CRAFT.DAT it gives.
  std::optional<std::string> air;
  std::uint64_t air_read_in = 0;
  std::string path;
};

// Reads CRAFT.DAT for the file named by settings.target_path. Silent, but
// for one message a run when AIR names no CRAFT.DAT while the old PC's
// reading of AIR through VELDMOR_DRIVES (Windows) would: AIR is a folder of
// this PC.
void read_craft_dat(SuiteSettings& settings, CraftDatState& state);

// A further target as typed, with the kind the configuration gives it in
// settings.forum_kind: the next call records that kind afresh.
void start_next_target(CraftDatState& state);

}  // namespace veldmor
