// Lines typed by the user, as the editor and the signboard prompt read them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veldmor {

// Bytes of one typed line that are kept; the rest of a longer line is dropped.
constexpr std::size_t console_line_limit = 99;

// Shows the prompt, then reads one line from standard input without its
// line end, at most 99 bytes; a NUL byte ends its text. A line that has to
// be typed again is asked for with the prompt's last line (its question)
// shown again.
// Once standard input has ended, every read gives an empty line.
std::string read_console_line(std::string_view prompt);

// The read at the item prompt: as above, except that the end of input
// reads as "0", which ends the dialogue instead of repeating the prompt.
std::string read_item_choice(std::string_view prompt);

// Yes when the first byte, upper-cased, is 'Y'.
bool is_yes_answer(std::string_view line);

}  // namespace veldmor
