/*
 * Cuts the next piece off a text in memory and moves reader.pos past it; the string overload
 * copies the view overload's result.
 */
#include "text/text_lines.h"

namespace veldmor {

bool read_text_line(TextReader& reader, std::size_t max_bytes, std::string_view& line) {
  line = {};
  if (reader.pos >= reader.text.size() || max_bytes == 0) return false;
  std::string_view rest = reader.text.substr(reader.pos);
  std::size_t take = rest.size() < max_bytes ? rest.size() : max_bytes;
  std::size_t newline = rest.substr(0, take).find('\n');
  if (newline != std::string_view::npos) take = newline + 1;
  std::string_view piece = rest.substr(0, take);
  // Without a NUL, find gives npos and substr keeps the whole piece.
  line = piece.substr(0, piece.find('\0'));
  reader.pos += take;
  return true;
}

bool read_text_line(TextReader& reader, std::size_t max_bytes, std::string& line) {
  std::string_view piece;
  bool read = read_text_line(reader, max_bytes, piece);
  line.assign(piece);
  return read;
}

}  // namespace veldmor
