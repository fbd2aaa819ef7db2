/*
 * Reads console lines in two layers: read_raw_line gathers bytes up to a line feed, and
 * console_read_line repeats read_typed_line until a line has a Shift-JIS form or input ends.
 */
#include "platform/console.h"

#include "platform/console_codeset.h"

namespace veldmor {

RawLine read_raw_line(std::size_t raw_limit) {
  RawLine line;
  bool any = false;
  while (auto c = console_input_byte()) {
    any = true;
    if (*c == '\n') break;
    if (line.bytes.size() < raw_limit) {
      line.bytes.push_back(*c);
    } else {
      line.cut = true;
    }
  }
  // A bare line feed counts as a byte read, so an empty line is not taken for the end of input.
  line.ended = !any;
  if (!line.cut && !line.bytes.empty() && line.bytes.back() == '\r') line.bytes.pop_back();
  return line;
}

ConsoleRead console_read_line(std::string& line, std::size_t max_bytes, std::string_view prompt_again) {
  console_flush();
  for (;;) {
    line.clear();
    TypedLine typed = read_typed_line(max_bytes);
    if (typed.ended) return ConsoleRead::EndOfInput;
    if (typed.sjis) {
      line = typed.sjis->size() > max_bytes ? typed.sjis->substr(0, max_bytes) : *typed.sjis;
      return ConsoleRead::Line;
    }
    console_err(retype_line_message());
    console_out(prompt_again);
    console_flush();
  }
}

}  // namespace veldmor
