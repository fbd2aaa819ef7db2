// Line-by-line reading of a text already in memory, with a byte limit per
// read: a longer line comes back in pieces, one piece per read, the way a
// fixed line buffer reads it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veldmor {

struct TextReader {
  std::string_view text;
  std::size_t pos = 0;
};

// Reads at most `max_bytes` bytes, stopping after a '\n' (which is kept).
// `line` receives them up to the first NUL byte, as the suite's C strings
// end there: the NUL and what follows it in that piece are never shown or
// stored (so `line` may be empty, or lack its '\n'); the next read starts
// after the whole piece. Returns false, with `line` empty, at the end of
// the text.
bool read_text_line(TextReader& reader, std::size_t max_bytes, std::string& line);

// The same, `line` viewing the reader's text instead of a copy of it.
bool read_text_line(TextReader& reader, std::size_t max_bytes, std::string_view& line);

inline void rewind_text(TextReader& reader) { reader.pos = 0; }

}  // namespace veldmor
