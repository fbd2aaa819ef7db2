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

// Reads at most `max_bytes` bytes into `line`, stopping after a '\n' (which
// is kept). Returns false, with `line` empty, at the end of the text.
bool read_text_line(TextReader& reader, std::size_t max_bytes, std::string& line);

inline void rewind_text(TextReader& reader) { reader.pos = 0; }

}  // namespace veldmor
