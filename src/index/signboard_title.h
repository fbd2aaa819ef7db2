// The room title taken from the signboard file: the communications
// program's listing of a forum's rooms and their titles.
#pragma once

#include <string>
#include <string_view>

#include "config/suite_settings.h"
#include "index/index_header.h"

namespace veldmor {

// The part of an index file's name in front of its room marker, and the
// room the marker names.
struct RoomMarker {
  std::string name_part;  // at most 8 bytes
  int room_number = 0;
};

RoomMarker find_room_marker(std::string_view file_name);

// The signboard file of a name part: `signboard_dir` (a '\' added when it
// needs one; empty means the current directory), the name part, then "_".
std::string signboard_path(std::string_view signboard_dir, std::string_view name_part);

// A title picked from the text of a signboard file.
struct SignboardTitle {
  bool found = false;
  std::string shown;  // as the user sees it
  std::string title;  // what goes into room_title: at most 40 bytes
};

// `text` is the whole file as read as text (CRs dropped). A home party takes
// the first line; a forum or patio the room line of `wanted_room` below the
// column header line.
SignboardTitle find_signboard_title(std::string_view text, ForumKind kind, int wanted_room);

// The first 40 bytes of room_title receive the title and NULs behind it; the
// field's last byte stays as it was.
void store_signboard_title(IndexHeader& header, std::string_view title);

// What the signboard file holds for settings.target_path (its name part and
// room marker, signboard_dir and forum_kind), without a word on the console.
// title_from_signboard and the listing's preview both take the title from
// here, so what is shown before a -t run is what that run stores.
enum class SignboardLookup {
  Found,   // `title` holds it
  NoFile,  // the signboard file at `path` cannot be read
  NoRoom,  // no title for the room (for a home party: an empty file)
};

struct SignboardLookupResult {
  SignboardLookup outcome = SignboardLookup::NoRoom;
  std::string path;  // the signboard file looked at
  SignboardTitle title;
};

SignboardLookupResult look_up_signboard_title(const SuiteSettings& settings);

enum class SignboardOutcome {
  Taken,     // room_title of the header now holds the title
  Declined,  // a title was shown and the user did not confirm it
  NotFound,  // no signboard file (reported) or no title for the room
};

// Finds the title for settings.target_path, shows it, and with auto_title
// takes it at once; otherwise asks first.
SignboardOutcome title_from_signboard(const SuiteSettings& settings, IndexHeader& header);

}  // namespace veldmor
