// Shift-JIS texts of the generated signboard files.
#pragma once

#include <cstddef>
#include <string_view>

namespace veldmor::bench {

// The column header line that opens the room list.
extern const std::string_view signboard_column_header;

// Lines the communications program writes above the room list; %s-free.
std::string_view signboard_preamble_line(std::size_t index);
std::size_t signboard_preamble_count();

// Official forum names, and room titles (some longer than 40 bytes).
std::string_view forum_title(std::size_t forum);
std::string_view room_title_text(std::size_t room);

// The room title an index file holds before the run.
extern const std::string_view unset_room_title;

}  // namespace veldmor::bench
