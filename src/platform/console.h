// The console. The program's texts are Shift-JIS bytes; this layer converts
// them at its edge to the terminal's encoding and converts typed lines back
// (VELDMOR_CONSOLE=sjis passes bytes unchanged; otherwise the named codeset,
// or the locale's, decides).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veldmor {

void console_out(std::string_view sjis);
void console_err(std::string_view sjis);
void console_flush();

enum class ConsoleRead { Line, EndOfInput };

// Flushes standard output, then reads one line. The line end is not stored;
// at most `max_bytes` Shift-JIS bytes are kept and the rest of the line is
// consumed and dropped. EndOfInput only when no byte at all could be read.
// A line with no Shift-JIS form is asked for again: the message says so and
// `prompt_again` is shown, so that the next line is read as the answer to
// the question on the screen.
ConsoleRead console_read_line(std::string& line, std::size_t max_bytes, std::string_view prompt_again = {});

// The host's part of console_read_line: one line as typed, in Shift-JIS,
// none when it has no Shift-JIS form (it is then asked for again).
struct TypedLine {
  bool ended = false;  // no byte at all could be read
  std::optional<std::string> sjis;
};
TypedLine read_typed_line(std::size_t max_bytes);

// A command-line argument typed on POSIX, in Shift-JIS: converted from the
// console's codeset as a typed line is. Bytes that are not valid in that
// codeset but are valid Shift-JIS are taken as they stand: the shell's
// expansion of a wild card gives the names stored on the disk, which are
// Shift-JIS. None when the argument has no Shift-JIS form. (Windows takes
// its arguments as wide characters, program_arguments.h.)
std::optional<std::string> typed_argument_to_sjis(std::string_view bytes);

// One line of raw bytes from standard input (console_input_byte, the
// host's), its line end removed; at most `raw_limit` bytes are kept and the
// rest of the line is dropped (`cut`).
struct RawLine {
  bool ended = false;  // no byte at all could be read
  bool cut = false;
  std::string bytes;
};
RawLine read_raw_line(std::size_t raw_limit);
std::optional<char> console_input_byte();

}  // namespace veldmor
